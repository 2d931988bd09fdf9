/*
 * Gives handlers the dropped files by 1-based position, while the vector counts from zero: File(1)
 * reads files_[0], and an empty drop rejects every index.
 */
#include "platform/window/DragDropData.h"

#include "core/Error.h"

namespace kvx {

KVX_DEFINE_MEMBERS(DragDropData, Object) {
  using C = DragDropData;
  return {Method<&C::GetFormat>(u"GetFormat"), ReadOnlyProperty<&C::FileCount>(u"FileCount"),
          Method<&C::File>(u"File")};
}

String DragDropData::File(Long index) const {
  if (index < 1 || index > FileCount()) ThrowOutOfRange("File", index, 1, FileCount());
  return files_[static_cast<std::size_t>(index - 1)];
}

}  // namespace kvx
