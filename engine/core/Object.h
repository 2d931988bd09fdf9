// kvx::Object: the root of every public class. It carries the intrusive reference count, the
// class name the object system reports, and by-name access to the members of the class's
// member table (the stored-object and extension protocols, and scripting).
#pragma once

#include <cstddef>
#include <span>

#include "core/Ref.h"
#include "core/Types.h"

namespace kvx {

class Variant;
class MemberTable;
class MemberName;
class Object;

// A member's by-name entry point: a method call or a property read, index arguments first.
using GetThunk = Variant (*)(Object& self, std::span<Variant> args);
// The same for a member whose result never owns anything: the result comes back in two
// registers instead of through memory, and the caller's Variant needs no destruction test.
struct VariantScalar;
using ScalarThunk = VariantScalar (*)(Object& self, std::span<Variant> args);

namespace detail {
// Shared by an object and the weak references that name it; `object` is cleared when the
// object's destruction begins. `holders` counts the weak references, plus one for the object
// while it lives.
struct WeakBlock {
  const Object* object;
  std::size_t holders;
};
WeakBlock* WeakBlockOf(const Object& obj);
void ReleaseWeakBlock(WeakBlock* block) noexcept;
// Debug builds: reference counts and by-name calls belong to the engine's thread.
void CheckObjectThread() noexcept;
void CheckAdoptable(const Object& obj) noexcept;
}  // namespace detail

// Binds the object model to the calling thread while an engine runs on it: a debug build then
// stops a reference count or a by-name call made on any other thread (the engine is
// single-threaded, its counts are not atomic). Unbinding ends the check.
void BindObjectThread() noexcept;
void UnbindObjectThread() noexcept;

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
  // Inline (in Variant.h, which every caller includes for the result): a name seen before
  // with the same string costs a probe of the remembered names and the member's call.
  inline Variant Invoke(StringView member, std::span<Variant> args = {});
  inline Variant GetProperty(StringView member);
  // The same through a name made once: its hash is computed once and it remembers where it
  // was found in the last class it was used with, so repeated calls skip the lookup.
  inline Variant Invoke(const MemberName& member, std::span<Variant> args = {});  // in MemberName.h
  void LetProperty(StringView member, const Variant& value, std::span<Variant> index = {});
  bool HasMember(StringView member) const;

  void AddRef() const noexcept {
#ifndef NDEBUG
    detail::CheckObjectThread();
#endif
    ++refs_;
  }
  void Release() const noexcept {
#ifndef NDEBUG
    detail::CheckObjectThread();
#endif
    if (--refs_ == 0) Destroy();
  }
  // How many counted references hold the object now (during its destruction, how many it
  // has taken and not yet given back).
  long RefCount() const noexcept;
  // True for an object made by MakeRef (or AdoptRef), which its last reference deletes. An
  // object on the stack, a by-value member or one made by a bare `new` is not: references to
  // it count, but the library never deletes it.
  bool IsCounted() const noexcept { return refs_ < kUncounted / 2; }

 protected:
  // The release step of an object that its owner may drop without ending it first (an engine
  // dropped without Shutdown): it runs when the last counted reference goes, while the object
  // is still whole, so it may raise events and call game code, which its destructors never
  // do. A reference it hands out that outlives the step keeps the object alive; the step runs
  // again when that one goes. Errors cannot be reported from here.
  virtual void LastReferenceReleased() noexcept {}

  // Error 438 naming this object's class and the member.
  [[noreturn]] void ThrowMissingMember(StringView member) const;

 private:
  // Invoke of a name not remembered for this class and string: looked up, then called.
  Variant invokeUnremembered(StringView member, std::span<Variant> args);

  friend class MemberName;
  friend detail::WeakBlock* detail::WeakBlockOf(const Object& obj);
  template <class T>
  friend Ref<T> AdoptRef(T* fresh) noexcept;

  // The count starts far from zero, so references taken to an object that no count owns
  // (during its construction, or to one on the stack) never bring it to zero; AdoptRef moves a
  // freshly made object down to the real count. While the object is destroyed the count sits
  // at kDying, so references taken and given back by its destructors delete nothing twice.
  static constexpr long kUncounted = 1L << 60;
  static constexpr long kDying = 1L << 58;
  static_assert(sizeof(long) >= 8, "the reference count needs 64 bits");

  void Destroy() const noexcept;
  void expireWeak() const noexcept;
  mutable long refs_ = kUncounted;
  mutable detail::WeakBlock* weak_ = nullptr;
};

// Turns a freshly made object (`new T(...)`, from a factory that can reach a private
// constructor) into a counted one and returns its first reference.
template <class T>
Ref<T> AdoptRef(T* fresh) noexcept {
  const Object* obj = fresh;
#ifndef NDEBUG
  detail::CheckAdoptable(*obj);
#endif
  obj->refs_ -= Object::kUncounted;
  return Ref<T>(fresh);
}

using ObjectRef = Ref<Object>;

// The class name of a possibly empty reference; an empty one is "Nothing".
StringView ClassNameOf(const Object* obj);

}  // namespace kvx
