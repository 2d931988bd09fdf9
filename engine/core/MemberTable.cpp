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
  index();
}

void MemberTable::index() {
  std::uint32_t size = 8;
  while (size < members_.size() * 2 + 2) size *= 2;
  mask_ = size - 1;
  slots_.assign(size, -1);
  hashes_.resize(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    hashes_[i] = HashMemberName(members_[i].name);
    std::uint32_t s = hashes_[i] & mask_;
    while (slots_[s] >= 0) s = (s + 1) & mask_;
    slots_[s] = static_cast<std::int32_t>(i);
  }
}

const MemberDef* MemberTable::Find(StringView name) const noexcept { return Find(name, HashMemberName(name)); }

const MemberDef* MemberTable::Find(StringView name, std::uint32_t h) const noexcept {
  if (members_.empty()) return nullptr;
  std::uint32_t s = h & mask_;
  while (slots_[s] >= 0) {
    const auto i = static_cast<std::size_t>(slots_[s]);
    // The full hash settles nearly every miss before the names are compared.
    if (hashes_[i] == h && EqualsIgnoreCase(members_[i].name, name)) return &members_[i];
    s = (s + 1) & mask_;
  }
  return nullptr;
}

}  // namespace kvx
