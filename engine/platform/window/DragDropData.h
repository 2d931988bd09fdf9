// The data of a drag and drop onto a window: the dropped files, in the form a handler of
// the display's OLEDragDrop and OLEDragOver events asks for them.
#pragma once

#include <vector>

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class DragDropData : public Object {
  KVX_OBJECT(DragDropData)

 public:
  // The clipboard format number of a list of files.
  static constexpr Integer kFilesFormat = 15;

  DragDropData() = default;
  explicit DragDropData(std::vector<String> files) : files_(std::move(files)) {}

  // True when the data holds the format (only the file list exists).
  Boolean GetFormat(Integer format) const noexcept { return ToBoolean(format == kFilesFormat && !files_.empty()); }
  Long FileCount() const noexcept { return static_cast<Long>(files_.size()); }
  // The dropped file at a 1-based position; error 9 outside 1..FileCount.
  String File(Long index) const;
  const std::vector<String>& Files() const noexcept { return files_; }

 private:
  std::vector<String> files_;
};

}  // namespace kvx
