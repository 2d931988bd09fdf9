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
//
// Each member also carries what a binding needs to call it without knowing its class: its
// kind, and (where the C++ signature is visible to the templates) its parameters' value
// types, which of them are optional and which the member writes back. Events are members
// too: EventMember<&C::KeyDown>(u"KeyDown") lets SubscribeByName attach a handler over
// Variants to the C++ event, with the same Subscription a C++ subscriber gets.
#pragma once

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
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
#include "core/Event.h"
#include "core/StringUtil.h"
#include "core/Subscription.h"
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

using LetThunk = void (*)(Object& self, std::span<Variant> index, const Variant& value);
// An event handler by name: the event's arguments as Variants. A handler that assigns to an
// argument the event passes by reference hands the new value back to the raiser.
using EventHandler = std::function<void(std::span<Variant> args)>;
using SubscribeThunk = Subscription (*)(Object& self, EventHandler handler);

// One parameter (or a result) as a binding sees it. VarType::Empty stands for "any value"
// (a Variant parameter); objectClass names the class an object parameter must be, empty for
// any object.
struct ParamInfo {
  VarType type = VarType::Empty;
  bool byRef = false;     // the member writes the caller's value back
  bool optional = false;  // may be left out by name (only a tail of the parameters)
  StringView objectClass = {};
};

// The parameters of a method, an indexed property's index, or an event's arguments, and the
// value a method or property gives. Members whose by-name thunk is written by hand declare
// theirs with SignatureFor; a member without one accepts whatever its thunk checks.
struct MemberSignature {
  std::span<const ParamInfo> params;
  ParamInfo result;
  std::size_t Required() const noexcept {
    std::size_t n = 0;
    for (const ParamInfo& p : params) n += p.optional ? 0 : 1;
    return n;
  }
};

enum class MemberKind : std::uint8_t { Field, Property, Method, Event };

struct MemberDef {
  String name;
  GetThunk get = nullptr;  // method call or property read
  LetThunk let = nullptr;  // property write
  bool isMethod = false;
  const MemberSignature* signature = nullptr;  // nullptr: not declared
  SubscribeThunk subscribe = nullptr;          // events only
  bool isField = false;                        // a data member rather than property procedures
  // Events only: the event member of an object of the class, so that a raise can be named.
  const void* (*eventOf)(const Object&) = nullptr;
  // The same call as get, for a member whose result never owns anything (a number, a
  // boolean, nothing); nullptr: call get. Set by the builders below.
  ScalarThunk scalar = nullptr;

  MemberKind Kind() const noexcept {
    if (subscribe != nullptr) return MemberKind::Event;
    if (isMethod) return MemberKind::Method;
    return isField ? MemberKind::Field : MemberKind::Property;
  }
};

class MemberTable {
 public:
  MemberTable() = default;
  MemberTable(const MemberTable* base, std::vector<MemberDef> own);
  // A table of a C++ class (KVX_DEFINE_MEMBERS): an object whose Members() gives it gives
  // it for every object of the same dynamic class, so a prepared name may remember it by
  // class and skip asking. A table made per object or per script class is not class-wide.
  struct ClassWideTag {};
  static constexpr ClassWideTag kClassWide{};
  MemberTable(ClassWideTag, const MemberTable* base, std::vector<MemberDef> own)
      : MemberTable(base, std::move(own)) {
    classWide_ = true;
  }
  // The slots point into the members' names.
  MemberTable(const MemberTable&) = delete;
  MemberTable& operator=(const MemberTable&) = delete;

  // nullptr when the class has no member of that name. Always inline: a by-name call costs
  // little more than this lookup, and an out-of-line copy of an inline function is called
  // through the shared library's PLT.
  [[gnu::always_inline]] inline const MemberDef* Find(StringView name) const noexcept;
  // The same with the name's hash already computed (HashMemberName).
  [[gnu::always_inline]] inline const MemberDef* Find(StringView name, std::uint32_t hash) const noexcept;
  const std::vector<MemberDef>& All() const noexcept { return members_; }
  bool ClassWide() const noexcept { return classWide_; }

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
  bool classWide_ = false;
};

namespace detail {
// Every pair of letters that FoldCase makes equal differs only in bit 5 of its code unit, so
// setting that bit in all four units of a word makes names equal ignoring case look alike.
// (Some other pairs look alike too; the lookup compares the names.)
inline constexpr std::uint64_t kFoldBits = 0x0020002000200020ull;

inline std::uint64_t NameWord(const char16_t* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// The last 1-3 code units of a name, in a word's low units.
inline std::uint64_t NameTail(const char16_t* p, std::size_t n) noexcept {
  std::uint64_t w = p[0];
  if (n > 1) w |= static_cast<std::uint64_t>(p[1]) << 16;
  if (n > 2) w |= static_cast<std::uint64_t>(p[2]) << 32;
  return w;
}
}  // namespace detail

// A hash of a member name that ignores letter case, four code units at a time: a by-name
// call with a fresh string hashes it on every call.
inline std::uint32_t HashMemberName(StringView name) noexcept {
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char16_t* p = name.data();
  std::size_t n = name.size();
  std::uint64_t h = n * kMul;
  for (; n >= 4; n -= 4, p += 4) {
    h = (h ^ (detail::NameWord(p) | detail::kFoldBits)) * kMul;
    h ^= h >> 32;
  }
  if (n > 0) {
    h = (h ^ (detail::NameTail(p, n) | detail::kFoldBits)) * kMul;
    h ^= h >> 32;
  }
  return static_cast<std::uint32_t>(h);
}

// EqualsIgnoreCase for names of the same length: first as spelt (the usual case, a name
// written as declared), then unit by unit with letter case folded.
inline bool SameMemberName(const char16_t* a, const char16_t* b, std::size_t n) noexcept {
  if (SameCodeUnits(a, b, n)) [[likely]] return true;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

const MemberDef* MemberTable::Find(StringView name) const noexcept { return Find(name, HashMemberName(name)); }

const MemberDef* MemberTable::Find(StringView name, std::uint32_t h) const noexcept {
  if (slots_.empty()) return nullptr;
  for (std::uint32_t s = h & mask_;; s = (s + 1) & mask_) {
    const Slot& slot = slots_[s];
    if (slot.def == nullptr) return nullptr;
    // The full hash and the length settle nearly every miss before the names are compared.
    if (slot.hash == h && slot.length == name.size() && SameMemberName(slot.name, name.data(), name.size())) {
      return slot.def;
    }
  }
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

// The parameter types a value can be passed as by reading its payload (objects are cast to
// the parameter's class).
template <class D>
inline constexpr bool kHasRawForm = std::is_same_v<D, bool> || std::is_same_v<D, Boolean> ||
                                    std::is_same_v<D, float> || std::is_same_v<D, double> ||
                                    std::is_same_v<D, std::int32_t> || std::is_enum_v<D> ||
                                    std::is_same_v<D, std::int16_t> || std::is_same_v<D, std::uint8_t> ||
                                    std::is_same_v<D, String>;

// Whether a value already is of the kind a parameter of type D takes, so that reading its
// payload gives what FromVariant<D> would; RawAs<D> reads it.
template <class D>
  requires kHasRawForm<D>
bool HoldsExactly(const Variant& v) noexcept {
  if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, Boolean>) {
    return v.Type() == VarType::Boolean;
  } else if constexpr (std::is_same_v<D, float>) {
    return v.Type() == VarType::Single;
  } else if constexpr (std::is_same_v<D, double>) {
    return v.Type() == VarType::Double;
  } else if constexpr (std::is_same_v<D, std::int32_t> || std::is_enum_v<D>) {
    return v.Type() == VarType::Long;
  } else if constexpr (std::is_same_v<D, std::int16_t>) {
    return v.Type() == VarType::Integer;
  } else if constexpr (std::is_same_v<D, std::uint8_t>) {
    return v.Type() == VarType::Byte;
  } else {
    return v.Type() == VarType::String;
  }
}

template <class D>
  requires kHasRawForm<D>
decltype(auto) RawAs(const Variant& v) noexcept {
  if constexpr (std::is_same_v<D, bool>) {
    return v.RawInteger() != 0;
  } else if constexpr (std::is_same_v<D, Boolean>) {
    return ToBoolean(v.RawInteger() != 0);
  } else if constexpr (std::is_same_v<D, float>) {
    return v.RawSingle();
  } else if constexpr (std::is_same_v<D, double>) {
    return v.RawDouble();
  } else if constexpr (std::is_same_v<D, std::int32_t>) {
    return v.RawLong();
  } else if constexpr (std::is_enum_v<D>) {
    return static_cast<D>(v.RawLong());
  } else if constexpr (std::is_same_v<D, std::int16_t>) {
    return v.RawInteger();
  } else if constexpr (std::is_same_v<D, std::uint8_t>) {
    return v.RawByte();
  } else {
    return v.RawString();  // a reference to the caller's string
  }
}

// One argument as the callee sees it: a by-reference parameter works on a local copy that
// is written back into the caller's Variant after the call.
template <class P>
struct Arg {
  using D = std::remove_cvref_t<P>;
  static constexpr bool kByRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
  static constexpr bool kDirect = std::is_same_v<D, Variant>;  // Variant& binds the slot

  // Whether the slot can be passed as it is: no conversion, and no local copy to write back.
  static constexpr bool kMayPassPlain = kDirect || (!kByRef && kHasRawForm<D>);
  static bool Plain(const Variant& slot) noexcept {
    if constexpr (kDirect) {
      return true;
    } else {
      return HoldsExactly<D>(slot);
    }
  }
  static decltype(auto) PlainValue(Variant& slot) noexcept {
    if constexpr (kDirect) {
      return static_cast<P>(slot);
    } else {
      return RawAs<D>(slot);
    }
  }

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

// Any call: counts checked, each argument converted to its parameter's type, by-reference
// arguments written back.
template <class R, class... P, class F, std::size_t... I>
[[gnu::noinline]] Variant CallConverting(F f, std::span<Variant> args, std::index_sequence<I...>) {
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

template <class R, class... P, class F, std::size_t... I>
[[gnu::noinline]] VariantScalar CallConvertingScalar(F f, std::span<Variant> args, std::index_sequence<I...> order) {
  return CallConverting<R, P...>(f, args, order).Scalar();
}

// The usual call gives every argument in its parameter's own kind: it reads the payloads as
// they are and keeps nothing but the result across the call, so it saves no registers for
// the conversions, which stay out of line. Scalar: the result as two words (for a result
// type whose Variant owns nothing).
template <class R, bool Scalar, class... P, class F, std::size_t... I>
auto CallWith(F&& f, std::span<Variant> args, std::index_sequence<I...> order)
    -> std::conditional_t<Scalar, VariantScalar, Variant> {
  const auto converting = [&] {
    if constexpr (Scalar) {
      return CallConvertingScalar<R, P...>(f, args, order);
    } else {
      return CallConverting<R, P...>(f, args, order);
    }
  };
  if constexpr ((Arg<P>::kMayPassPlain && ...)) {
    if (args.size() != sizeof...(P) || !(Arg<P>::Plain(args[I]) && ...)) [[unlikely]] return converting();
    if constexpr (std::is_void_v<R>) {
      f(Arg<P>::PlainValue(args[I])...);
      if constexpr (Scalar) {
        return Variant().Scalar();
      } else {
        return Variant();
      }
    } else if constexpr (Scalar) {
      return ToVariant(f(Arg<P>::PlainValue(args[I])...)).Scalar();
    } else {
      return ToVariant(f(Arg<P>::PlainValue(args[I])...));
    }
  } else {
    return converting();
  }
}

template <auto M>
struct MethodTraits;
template <class Self, auto M, class R, class... P>
struct MethodCall {
  template <bool Scalar>
  static auto invoke(Object& self, std::span<Variant> args) {
    auto& obj = static_cast<Self&>(self);
    return CallWith<R, Scalar, P...>([&](auto&&... a) -> R { return (obj.*M)(std::forward<decltype(a)>(a)...); },
                                     args, std::index_sequence_for<P...>{});
  }
  static Variant call(Object& self, std::span<Variant> args) { return invoke<false>(self, args); }
  static VariantScalar callScalar(Object& self, std::span<Variant> args) { return invoke<true>(self, args); }
};

template <class C, class R, class... P, R (C::*M)(P...)>
struct MethodTraits<M> : MethodCall<C, M, R, P...> {
  using Class = C;
};
template <class C, class R, class... P, R (C::*M)(P...) const>
struct MethodTraits<M> : MethodCall<const C, M, R, P...> {
  using Class = C;
};

template <auto F>
struct FieldTraits;
template <class C, class T, T C::*F>
struct FieldTraits<F> {
  static Variant get(Object& self, std::span<Variant> args) {
    if (!args.empty()) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
    return ToVariant(static_cast<C&>(self).*F);
  }
  static VariantScalar callScalar(Object& self, std::span<Variant> args) { return get(self, args).Scalar(); }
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

// ---- what a binding is told about a C++ parameter type -------------------------------

template <class T>
constexpr StringView ObjectClassOf() {
  if constexpr (requires { T::StaticClassName(); }) {
    return T::StaticClassName();
  } else {
    return {};
  }
}

template <class T>
constexpr ParamInfo ValueInfo() {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_void_v<D> || std::is_same_v<D, Variant>) {
    return {};
  } else if constexpr (std::is_same_v<D, bool> || std::is_same_v<D, Boolean>) {
    return {VarType::Boolean};
  } else if constexpr (std::is_same_v<D, float>) {
    return {VarType::Single};
  } else if constexpr (std::is_same_v<D, double>) {
    return {VarType::Double};
  } else if constexpr (std::is_same_v<D, std::int32_t> || std::is_enum_v<D>) {
    return {VarType::Long};
  } else if constexpr (std::is_same_v<D, std::int16_t>) {
    return {VarType::Integer};
  } else if constexpr (std::is_same_v<D, std::uint8_t>) {
    return {VarType::Byte};
  } else if constexpr (std::is_same_v<D, String> || std::is_same_v<D, StringView>) {
    return {VarType::String};
  } else if constexpr (IsRef<D>::value) {
    return {VarType::Object, false, false, ObjectClassOf<typename IsRef<D>::Pointee>()};
  } else if constexpr (IsAutoRef<D>::value) {
    return {VarType::Object, false, false, ObjectClassOf<typename IsAutoRef<D>::Pointee>()};
  } else if constexpr (IsWeakRef<D>::value) {
    return {VarType::Object, false, false, ObjectClassOf<typename IsWeakRef<D>::Pointee>()};
  } else if constexpr (IsWatched<D>::value) {
    return ValueInfo<typename D::ValueType>();
  } else if constexpr (std::is_integral_v<D>) {
    return {VarType::Double};  // sizes and addresses: by name they read as doubles
  } else {
    return {};
  }
}

template <class P>
constexpr ParamInfo ParamInfoOf(bool optional) {
  ParamInfo info = ValueInfo<P>();
  info.byRef = std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>;
  info.optional = optional;
  return info;
}

template <class Fn, std::size_t Optional>
struct SignatureOf;
template <class R, class... P, std::size_t Optional>
struct SignatureOf<R(P...), Optional> {
  static_assert(Optional <= sizeof...(P));
  template <std::size_t... I>
  static constexpr std::array<ParamInfo, sizeof...(P)> make(std::index_sequence<I...>) {
    return {ParamInfoOf<P>(I >= sizeof...(P) - Optional)...};
  }
  static constexpr std::array<ParamInfo, sizeof...(P)> params = make(std::index_sequence_for<P...>{});
  static constexpr MemberSignature value{std::span<const ParamInfo>(params), ValueInfo<R>()};
};

template <auto M>
struct FunctionTypeOf;
template <class C, class R, class... P, R (C::*M)(P...)>
struct FunctionTypeOf<M> {
  using Type = R(P...);
};
template <class C, class R, class... P, R (C::*M)(P...) const>
struct FunctionTypeOf<M> {
  using Type = R(P...);
};
template <class C, class T, T C::*F>
  requires(!std::is_function_v<T>)
struct FunctionTypeOf<F> {
  using Type = T();
};

// The result types whose Variant owns nothing: their members get a scalar thunk, which
// hands the result back as two words.
template <class R>
inline constexpr bool kScalarResult =
    std::is_void_v<R> || (kHasRawForm<std::remove_cvref_t<R>> && !std::is_same_v<std::remove_cvref_t<R>, String>);

template <class Fn>
struct ResultOf;
template <class R, class... P>
struct ResultOf<R(P...)> {
  using Type = R;
};

template <auto Member, class Traits>
constexpr ScalarThunk ScalarFor() {
  if constexpr (kScalarResult<typename ResultOf<typename FunctionTypeOf<Member>::Type>::Type>) {
    return &Traits::callScalar;
  } else {
    return nullptr;
  }
}

// A write-only property's setter takes the index arguments and then the value.
template <auto M>
struct WriteOnlySignature;
template <class C, class R, class... P, R (C::*M)(P...)>
struct WriteOnlySignature<M> {
  using Tuple = std::tuple<P...>;
  static constexpr std::size_t N = sizeof...(P) - 1;
  template <std::size_t... I>
  static constexpr std::array<ParamInfo, N> make(std::index_sequence<I...>) {
    return {ParamInfoOf<std::tuple_element_t<I, Tuple>>(false)...};
  }
  static constexpr std::array<ParamInfo, N> params = make(std::make_index_sequence<N>{});
  static constexpr MemberSignature value{std::span<const ParamInfo>(params), ValueInfo<std::tuple_element_t<N, Tuple>>()};
};

// Calls a handler over Variants for one raise of Event<Args...>, then writes what it left in
// the by-reference arguments back into the raiser's variables.
template <class... Args>
struct EventBridge {
  template <std::size_t... I>
  static void call(const EventHandler& handler, std::index_sequence<I...>, Args... args) {
    Variant values[sizeof...(Args) + 1] = {ToVariant(args)...};
    handler(std::span<Variant>(values, sizeof...(Args)));
    (writeBack<Args>(values[I], args), ...);
  }
  template <class P, class A>
  static void writeBack(const Variant& v, A& arg) {
    if constexpr (std::is_lvalue_reference_v<P> && !std::is_const_v<std::remove_reference_t<P>>) {
      arg = FromVariant<std::remove_cvref_t<P>>(v);
    }
  }
};

template <auto E>
struct EventTraits;
template <class C, class... Args, Event<Args...> C::*E>
struct EventTraits<E> {
  static Subscription subscribe(Object& self, EventHandler handler) {
    return (static_cast<C&>(self).*E).Subscribe([h = std::move(handler)](Args... args) {
      EventBridge<Args...>::call(h, std::index_sequence_for<Args...>{}, static_cast<Args>(args)...);
    });
  }
  static constexpr const MemberSignature* signature() { return &SignatureOf<void(Args...), 0>::value; }
  static const void* address(const Object& self) { return &(static_cast<const C&>(self).*E); }
};

}  // namespace detail

// The signature of a member whose by-name thunk is written by hand: Fn is the function type
// it behaves as (void(Ref<PCKFileClass>, Boolean, Single&)), the last Optional parameters
// may be left out.
template <class Fn, std::size_t Optional = 0>
constexpr const MemberSignature* SignatureFor() {
  return &detail::SignatureOf<Fn, Optional>::value;
}

// Subscribes a handler over Variants to obj's event of that name. Error 438 when the class
// has no event of that name. The subscription holds obj, as a C++ subscriber's does.
[[nodiscard]] Subscription SubscribeByName(Object& obj, StringView event, EventHandler handler);

// ---- the builders used inside KVX_DEFINE_MEMBERS ---------------------------------------

template <auto M>
MemberDef Method(StringView name) {
  MemberDef def{String(name), &detail::MethodTraits<M>::call, nullptr, true,
                SignatureFor<typename detail::FunctionTypeOf<M>::Type>()};
  def.scalar = detail::ScalarFor<M, detail::MethodTraits<M>>();
  return def;
}

template <auto F>
MemberDef Field(StringView name) {
  MemberDef def{String(name),
                &detail::FieldTraits<F>::get,
                &detail::FieldTraits<F>::let,
                false,
                SignatureFor<typename detail::FunctionTypeOf<F>::Type>(),
                nullptr,
                true};
  def.scalar = detail::ScalarFor<F, detail::FieldTraits<F>>();
  return def;
}

template <auto F>
MemberDef ReadOnlyField(StringView name) {
  MemberDef def = Field<F>(name);
  def.let = nullptr;
  return def;
}

template <auto Get>
MemberDef ReadOnlyProperty(StringView name) {
  MemberDef def = Method<Get>(name);
  def.isMethod = false;
  return def;
}

template <auto Get, auto Let>
MemberDef Property(StringView name) {
  MemberDef def = ReadOnlyProperty<Get>(name);
  def.let = &detail::LetTraits<Let>::let;
  return def;
}

template <auto Let>
MemberDef WriteOnlyProperty(StringView name) {
  return MemberDef{String(name), nullptr, &detail::LetTraits<Let>::let, false, &detail::WriteOnlySignature<Let>::value};
}

// An event member: subscribable by name (SubscribeByName), neither read nor called.
template <auto E>
MemberDef EventMember(StringView name) {
  MemberDef def{String(name), nullptr, nullptr, false, detail::EventTraits<E>::signature(),
                &detail::EventTraits<E>::subscribe};
  def.eventOf = &detail::EventTraits<E>::address;
  return def;
}

}  // namespace kvx

// Declares ClassName() and the member table of a public class; put it first in the body.
#define KVX_OBJECT(ClassIdent)                                                   \
 public:                                                                         \
  ::kvx::StringView ClassName() const override { return u"" #ClassIdent; }       \
  static constexpr ::kvx::StringView StaticClassName() { return u"" #ClassIdent; } \
  const ::kvx::MemberTable& Members() const override;                            \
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
    static const ::kvx::MemberTable table(::kvx::MemberTable::kClassWide, &BaseIdent::StaticMembers(), BuildMembers()); \
    return table;                                                                       \
  }                                                                                     \
  const ::kvx::MemberTable& ClassIdent::Members() const { return StaticMembers(); }    \
  std::vector<::kvx::MemberDef> ClassIdent::BuildMembers()
