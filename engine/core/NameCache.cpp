#include "core/NameCache.h"

#include "core/MemberTable.h"

namespace kvx {

NameCache::Entry NameCache::entries_[NameCache::kEntries];

void NameCache::Remember(const Object& obj, StringView name, const MemberDef& def) noexcept {
  if (def.get == nullptr) return;  // a write-only property or an event
  const std::type_info* cls = &typeid(obj);
  EntryFor(cls, name) = Entry{cls, name.data(), name.size(), def.name.data(), def.get, def.scalar, &def};
}

}  // namespace kvx
