/*
 * Builds the by-name lookup of a class: the base's members are copied, replaced or extended, then
 * hashed into the slots that Find probes. SubscribeByName uses such a table to attach event
 * handlers.
 */
#include "core/MemberTable.h"

#include "core/StringUtil.h"

namespace kvx {

MemberTable::MemberTable(const MemberTable* base, std::vector<MemberDef> own) {
  if (base != nullptr) members_ = base->members_;
  for (auto& m : own) {
    // A derived class's member of the same name replaces the base's.
    bool replaced = false;
    for (auto& existing : members_) {
      if (EqualsIgnoreCase(existing.name, m.name)) {
        existing = m;
        replaced = true;
        break;
      }
    }
    if (!replaced) members_.push_back(std::move(m));
  }
  // Must come last: slots_ points into members_, and growing that vector would move its elements.
  index();
}

void MemberTable::index() {
  // A power of two lets mask_ wrap the probe, and the spare room guarantees the free slot that
  // ends it: 4 members need 10, so 16.
  std::uint32_t size = 8;
  while (size < members_.size() * 2 + 2) size *= 2;
  mask_ = size - 1;
  slots_.assign(size, Slot{});
  for (const MemberDef& m : members_) {
    const std::uint32_t h = HashMemberName(m.name);
    std::uint32_t s = h & mask_;
    while (slots_[s].def != nullptr) s = (s + 1) & mask_;
    slots_[s] = Slot{h, static_cast<std::uint32_t>(m.name.size()), m.name.data(), &m};
  }
}

Subscription SubscribeByName(Object& obj, StringView event, EventHandler handler) {
  const MemberDef* m = obj.Members().Find(event);
  if (m == nullptr || m->subscribe == nullptr) {
    std::string text = "Object doesn't support this event: ";
    text += ToUtf8(obj.ClassName());
    text += ".";
    text += ToUtf8(event);
    throw Error(ErrorNumber::MemberNotSupported, text);
  }
  return m->subscribe(obj, std::move(handler));
}

}  // namespace kvx
