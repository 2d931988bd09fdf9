// kvx::Object: the root of every public class. It carries the intrusive reference count, the
// class name the object system reports, and by-name access to the members of the class's
// member table (the stored-object and extension protocols, and scripting).
#pragma once

#include <span>

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class Variant;
class MemberTable;
class MemberName;

class Object {
 public:
  Object() noexcept = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  // The public class name: "EntityInstanceClass", or a game class's own name. The view
  // refers to static storage.
  virtual StringView ClassName() const = 0;

  // The members this class offers by name. The default table is empty; every public class
  // returns its own, which includes those of its bases.
  virtual const MemberTable& Members() const;
  static const MemberTable& StaticMembers();

  // By-name access; a member the object lacks raises error 438. Invoke calls a method or
  // reads a property (index arguments first). Arguments are passed by reference: a method
  // that takes an argument by reference writes back into the caller's Variant.
  Variant Invoke(StringView member, std::span<Variant> args = {});
  Variant GetProperty(StringView member);
  // The same through a name made once: its hash is computed once and it remembers where it
  // was found in the last class it was used with, so repeated calls skip the lookup.
  inline Variant Invoke(const MemberName& member, std::span<Variant> args = {});  // in MemberName.h
  void LetProperty(StringView member, const Variant& value, std::span<Variant> index = {});
  bool HasMember(StringView member) const;

  void AddRef() const noexcept { ++refs_; }
  void Release() const noexcept {
    if (--refs_ == 0) Destroy();
  }
  long RefCount() const noexcept { return refs_; }

 protected:
  // Error 438 naming this object's class and the member.
  [[noreturn]] void ThrowMissingMember(StringView member) const;

 private:
  friend class MemberName;
  void Destroy() const noexcept;
  mutable long refs_ = 0;
};

using ObjectRef = Ref<Object>;

// The class name of a possibly empty reference; an empty one is "Nothing".
StringView ClassNameOf(const Object* obj);

}  // namespace kvx
