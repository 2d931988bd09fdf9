// A member name made once and used for many by-name calls (the stored-object and extension
// protocols ask every member of a group for the same names). It carries its hash and a
// one-entry cache of where it was last found (for the last class it was used with, when
// that class's table is class-wide); the engine is single-threaded, so the cache needs no
// lock.
#pragma once

#include <typeinfo>

#include "core/MemberTable.h"

namespace kvx {

class MemberName {
 public:
  explicit MemberName(StringView name) : name_(name), hash_(HashMemberName(name_)) {}

  StringView View() const noexcept { return name_; }

  // The member of that name in a class's table, or nullptr.
  const MemberDef* Resolve(const MemberTable& table) const noexcept {
    if (cachedTable_ != &table) {
      cachedDef_ = table.Find(name_, hash_);
      cachedTable_ = &table;
      cachedGet_ = cachedDef_ != nullptr ? cachedDef_->get : nullptr;
      cachedScalar_ = cachedDef_ != nullptr ? cachedDef_->scalar : nullptr;
      cachedClass_ = nullptr;
    }
    return cachedDef_;
  }

  // Calls the method or reads the property on obj; error 438 when its class lacks it.
  Variant InvokeOn(Object& obj, std::span<Variant> args) const {
#ifndef NDEBUG
    detail::CheckObjectThread();
#endif
    // The object's class is known from its vtable without a call; asking for its table is a
    // virtual call, which would double the cost of the call itself. A class is remembered
    // only when it has the member, so a hit needs no further test.
    if (&typeid(obj) != cachedClass_) [[unlikely]] return invokeAfresh(obj, args);
    if (cachedScalar_ != nullptr) return Variant(cachedScalar_(obj, args));
    return cachedGet_(obj, args);
  }

 private:
  // Another class than last time, a table made per object, or a member the class lacks.
  [[gnu::noinline]] Variant invokeAfresh(Object& obj, std::span<Variant> args) const {
    const MemberTable& table = obj.Members();
    const MemberDef* def = Resolve(table);
    if (def == nullptr || def->get == nullptr) obj.ThrowMissingMember(name_);
    cachedClass_ = table.ClassWide() ? &typeid(obj) : nullptr;
    return def->get(obj, args);
  }

  String name_;
  std::uint32_t hash_;
  mutable const MemberTable* cachedTable_ = nullptr;
  mutable const MemberDef* cachedDef_ = nullptr;
  mutable GetThunk cachedGet_ = nullptr;
  mutable ScalarThunk cachedScalar_ = nullptr;
  // The class cachedTable_ was found for when it is class-wide and has the member with a
  // getter (cachedGet_); nullptr otherwise.
  mutable const std::type_info* cachedClass_ = nullptr;
};

inline Variant Object::Invoke(const MemberName& member, std::span<Variant> args) {
  return member.InvokeOn(*this, args);
}

}  // namespace kvx
