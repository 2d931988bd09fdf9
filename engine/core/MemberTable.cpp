#include "core/MemberTable.h"

#include "core/StringUtil.h"

namespace kvx {

std::uint32_t HashMemberName(StringView name) noexcept {
  std::uint32_t h = 2166136261u;  // FNV-1a over the case-folded code units
  for (char16_t c : name) {
    h ^= FoldCase(c);
    h *= 16777619u;
  }
  return h;
}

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
  for (std::size_t i = 0; i < members_.size(); ++i) {
    std::uint32_t s = HashMemberName(members_[i].name) & mask_;
    while (slots_[s] >= 0) s = (s + 1) & mask_;
    slots_[s] = static_cast<std::int32_t>(i);
  }
}

const MemberDef* MemberTable::Find(StringView name) const noexcept {
  if (members_.empty()) return nullptr;
  std::uint32_t s = HashMemberName(name) & mask_;
  while (slots_[s] >= 0) {
    const MemberDef& m = members_[static_cast<std::size_t>(slots_[s])];
    if (EqualsIgnoreCase(m.name, name)) return &m;
    s = (s + 1) & mask_;
  }
  return nullptr;
}

}  // namespace kvx
