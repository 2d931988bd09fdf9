// The member table of a class: name -> getter / setter / method thunk over Variant
// arguments. Object::Invoke, GetProperty and LetProperty dispatch through it; the same table
// is what a scripting binding uses, so every public member of a class is listed.
//
// A class declares its table with KVX_OBJECT in the class body and defines it with
// KVX_DEFINE_MEMBERS in its source:
//
//   KVX_DEFINE_MEMBERS(Point3DClass, Object) {
//     using C = Point3DClass;
//     return {Field<&C::X>(u"X"), Method<&C::AddDirect>(u"AddDirect")};
//   }
//
// Names are matched ignoring letter case, as by-name calls of the object interface are.
#pragma once

#include <cmath>
#include <initializer_list>
#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/AutoRef.h"
#include "core/Error.h"
#include "core/Object.h"
#include "core/StringUtil.h"
#include "core/Variant.h"
#include "core/Watched.h"
#include "core/WeakRef.h"

namespace kvx {

namespace ErrorNumber {
inline constexpr Long ArgumentNotOptional = 449;
inline constexpr Long WrongNumberOfArguments = 450;
inline constexpr Long PropertyIsReadOnly = 383;
inline constexpr Long PropertyIsWriteOnly = 394;
}  // namespace ErrorNumber

using GetThunk = Variant (*)(Object& self, std::span<Variant> args);
using LetThunk = void (*)(Object& self, std::span<Variant> index, const Variant& value);

struct MemberDef {
  String name;
  GetThunk get = nullptr;  // method call or property read
  LetThunk let = nullptr;  // property write
  bool isMethod = false;
};

class MemberTable {
 public:
  MemberTable() = default;
  MemberTable(const MemberTable* base, std::vector<MemberDef> own);
  // The slots point into the members' names.
  MemberTable(const MemberTable&) = delete;
  MemberTable& operator=(const MemberTable&) = delete;

  // nullptr when the class has no member of that name.
  const MemberDef* Find(StringView name) const noexcept;
  // The same with the name's hash already computed (HashMemberName).
  const MemberDef* Find(StringView name, std::uint32_t hash) const noexcept;
  const std::vector<MemberDef>& All() const noexcept { return members_; }

 private:
  // One open-addressing slot: everything a lookup compares sits together, so a hit costs
  // one slot load and the name's characters.
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t length = 0;
    const char16_t* name = nullptr;
    const MemberDef* def = nullptr;  // nullptr: free
  };

  void index();
  std::vector<MemberDef> members_;
  std::vector<Slot> slots_;
  std::uint32_t mask_ = 0;
};

// FNV-1a over the code units with bit 5 set: every pair of letters that FoldCase makes
// equal differs only in that bit, so names equal ignoring case hash alike, without a branch
// per character. (Some other pairs collide too; the lookup compares the names.)
inline std::uint32_t HashMemberName(StringView name) noexcept {
  std::uint32_t h = 2166136261u;
  for (char16_t c : name) {
    h ^= static_cast<std::uint32_t>(c | 0x20);
    h *= 16777619u;
  }
  return h;
}

// ---- conversions between C++ parameter types and Variants ----------------------------

namespace detail {

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {
  using Pointee = T;
};

template <class T>
struct IsAutoRef : std::false_type {};
template <class T, bool W>
struct IsAutoRef<AutoRef<T, W>> : std::true_type {
  using Pointee = T;
};

template <class T>
struct IsWeakRef : std::false_type {};
template <class T>
struct IsWeakRef<WeakRef<T>> : std::true_type {
  using Pointee = T;
};

template <class T>
struct IsWatched : std::false_type {};
template <class T>
struct IsWatched<Watched<T>> : std::true_type {};

template <class T>
T FromVariant(const Variant& v) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, Variant>) {
    return v;
  } else if constexpr (std::is_same_v<D, bool>) {
    return v.ToBoolean() != 0;
  } else if constexpr (std::is_same_v<D, Boolean>) {
    return v.ToBoolean();
  } else if constexpr (std::is_same_v<D, float>) {
    return v.ToSingle();
  } else if constexpr (std::is_same_v<D, double>) {
    return v.ToDouble();
  } else if constexpr (std::is_same_v<D, std::int32_t>) {
    return v.ToLong();
  } else if constexpr (std::is_same_v<D, std::int16_t>) {
    return v.ToInteger();
  } else if constexpr (std::is_same_v<D, std::uint8_t>) {
    return v.ToByte();
  } else if constexpr (std::is_same_v<D, String>) {
    return v.ToText();
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<D>(v.ToLong());
  } else if constexpr (IsRef<D>::value) {
    ObjectRef o = v.ToObject();
    if (!o) return D();
    auto r = RefCast<typename IsRef<D>::Pointee>(o);
    if (!r) ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: an object of another class");
    return r;
  } else {
    static_assert(sizeof(D) == 0, "no Variant conversion for this parameter type");
  }
}

template <class T>
Variant ToVariant(T&& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, Variant>) {
    return std::forward<T>(value);
  } else if constexpr (std::is_same_v<D, Boolean>) {
    return Variant(value);
  } else if constexpr (std::is_enum_v<D>) {
    return Variant(static_cast<std::int32_t>(value));
  } else if constexpr (IsAutoRef<D>::value || IsWeakRef<D>::value) {
    return Variant(value.Get());
  } else if constexpr (IsWatched<D>::value) {
    return ToVariant(value.Value());
  } else {
    return Variant(std::forward<T>(value));
  }
}

// One argument as the callee sees it: a by-reference parameter works on a local copy that
// is written back into the caller's Variant after the call.
template <class P>
struct Arg {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kByRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
  static constexpr bool kDirect = std::is_same_v<D, Variant>;  // Variant& binds the slot

  explicit Arg(Variant& slot) : slot_(slot) {
    if constexpr (!kDirect) value_ = FromVariant<D>(slot);
  }
  decltype(auto) get() {
    if constexpr (kDirect) {
      return static_cast<P>(slot_);
    } else {
      return static_cast<P>(value_);
    }
  }
  void writeBack() {
    if constexpr (kByRef && !kDirect) slot_ = ToVariant(value_);
  }
  Variant& slot_;
  std::conditional_t<kDirect, char, D> value_{};
};

template <class R, class... P, class F, std::size_t... I>
Variant CallWith(F&& f, std::span<Variant> args, std::index_sequence<I...>) {
  if (args.size() < sizeof...(P)) {
    ThrowError(ErrorNumber::ArgumentNotOptional, "Argument not optional");
  }
  if (args.size() > sizeof...(P)) {
    ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  }
  std::tuple<Arg<P>...> holders{args[I]...};
  if constexpr (std::is_void_v<R>) {
    f(std::get<I>(holders).get()...);
    (std::get<I>(holders).writeBack(), ...);
    return Variant();
  } else {
    Variant result = ToVariant(f(std::get<I>(holders).get()...));
    (std::get<I>(holders).writeBack(), ...);
    return result;
  }
}

template <auto M>
struct MethodTraits;
template <class C, class R, class... P, R (C::*M)(P...)>
struct MethodTraits<M> {
  using Class = C;
  static Variant call(Object& self, std::span<Variant> args) {
    auto& obj = static_cast<C&>(self);
    return CallWith<R, P...>([&](auto&&... a) -> R { return (obj.*M)(std::forward<decltype(a)>(a)...); }, args,
                             std::index_sequence_for<P...>{});
  }
};
template <class C, class R, class... P, R (C::*M)(P...) const>
struct MethodTraits<M> {
  using Class = C;
  static Variant call(Object& self, std::span<Variant> args) {
    auto& obj = static_cast<const C&>(self);
    return CallWith<R, P...>([&](auto&&... a) -> R { return (obj.*M)(std::forward<decltype(a)>(a)...); }, args,
                             std::index_sequence_for<P...>{});
  }
};

template <auto F>
struct FieldTraits;
template <class C, class T, T C::*F>
struct FieldTraits<F> {
  static Variant get(Object& self, std::span<Variant> args) {
    if (!args.empty()) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
    return ToVariant(static_cast<C&>(self).*F);
  }
  static void let(Object& self, std::span<Variant> index, const Variant& v) {
    if (!index.empty()) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
    auto& field = static_cast<C&>(self).*F;
    if constexpr (IsAutoRef<T>::value) {
      field = FromVariant<Ref<typename IsAutoRef<T>::Pointee>>(v);
    } else if constexpr (IsWeakRef<T>::value) {
      field = FromVariant<Ref<typename IsWeakRef<T>::Pointee>>(v);
    } else if constexpr (IsWatched<T>::value) {
      field = FromVariant<typename T::ValueType>(v);
    } else {
      field = FromVariant<T>(v);
    }
  }
};

// A property setter is a method whose last parameter is the new value; those before it are
// the index arguments.
template <auto M>
struct LetTraits;
template <class C, class R, class... P, R (C::*M)(P...)>
struct LetTraits<M> {
  static void let(Object& self, std::span<Variant> index, const Variant& value) {
    std::vector<Variant> all(index.begin(), index.end());
    all.push_back(value);
    MethodTraits<M>::call(self, all);
  }
};

}  // namespace detail

// ---- the builders used inside KVX_DEFINE_MEMBERS ---------------------------------------

template <auto M>
MemberDef Method(StringView name) {
  return MemberDef{String(name), &detail::MethodTraits<M>::call, nullptr, true};
}

template <auto F>
MemberDef Field(StringView name) {
  return MemberDef{String(name), &detail::FieldTraits<F>::get, &detail::FieldTraits<F>::let, false};
}

template <auto F>
MemberDef ReadOnlyField(StringView name) {
  return MemberDef{String(name), &detail::FieldTraits<F>::get, nullptr, false};
}

template <auto Get>
MemberDef ReadOnlyProperty(StringView name) {
  return MemberDef{String(name), &detail::MethodTraits<Get>::call, nullptr, false};
}

template <auto Get, auto Let>
MemberDef Property(StringView name) {
  return MemberDef{String(name), &detail::MethodTraits<Get>::call, &detail::LetTraits<Let>::let, false};
}

template <auto Let>
MemberDef WriteOnlyProperty(StringView name) {
  return MemberDef{String(name), nullptr, &detail::LetTraits<Let>::let, false};
}

}  // namespace kvx

// Declares ClassName() and the member table of a public class; put it first in the body.
#define KVX_OBJECT(ClassIdent)                                                   \
 public:                                                                         \
  ::kvx::StringView ClassName() const override { return u"" #ClassIdent; }       \
  const ::kvx::MemberTable& Members() const override { return StaticMembers(); } \
  static const ::kvx::MemberTable& StaticMembers();                              \
                                                                                 \
 private:                                                                        \
  static std::vector<::kvx::MemberDef> BuildMembers();                           \
                                                                                 \
 public:

// Defines the member table of ClassIdent on top of its base class's table. The braces that
// follow are the body of a function returning the class's own members.
#define KVX_DEFINE_MEMBERS(ClassIdent, BaseIdent)                                       \
  const ::kvx::MemberTable& ClassIdent::StaticMembers() {                               \
    static const ::kvx::MemberTable table(&BaseIdent::StaticMembers(), BuildMembers()); \
    return table;                                                                       \
  }                                                                                     \
  std::vector<::kvx::MemberDef> ClassIdent::BuildMembers()
