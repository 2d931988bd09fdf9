// Variant: the tagged value of the object interface. The tag numbers are the numbers the
// value encoding stores; copying a Variant copies strings and numbers and shares objects.
#pragma once

#include <compare>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/NameCache.h"
#include "core/Object.h"
#include "core/Types.h"

namespace kvx {

enum class VarType : std::int16_t {
  Empty = 0,
  Null = 1,
  Integer = 2,   // 16-bit signed
  Long = 3,      // 32-bit signed
  Single = 4,    // IEEE binary32
  Double = 5,    // IEEE binary64
  Currency = 6,  // 64-bit integer scaled by 10,000
  Date = 7,      // days since 30 December 1899, as a double
  String = 8,
  Object = 9,
  Error = 10,    // an error code
  Boolean = 11,  // 16-bit, true = -1
  Byte = 17,
};

// A value that owns nothing (a number, a boolean, a date, an error, Empty, Null) as two
// words, the tag and the payload: what a member's scalar thunk returns, in registers.
struct VariantScalar {
  std::uint64_t tag;
  std::uint64_t payload;
};

class Variant {
 public:
  Variant() noexcept : type_(VarType::Empty) {}
  Variant(std::int16_t v) noexcept : type_(VarType::Integer) { setPayload(v); }  // NOLINT
  Variant(std::int32_t v) noexcept : type_(VarType::Long) { setPayload(v); }     // NOLINT
  Variant(float v) noexcept : type_(VarType::Single) { setPayload(v); }          // NOLINT
  Variant(double v) noexcept : type_(VarType::Double) { f64_ = v; }              // NOLINT
  Variant(std::uint8_t v) noexcept : type_(VarType::Byte) { setPayload(v); }     // NOLINT
  Variant(bool v) noexcept : type_(VarType::Boolean) { setPayload(v ? kTrue : kFalse); }
  Variant(Boolean v) noexcept : type_(VarType::Boolean) {
    setPayload(static_cast<std::int16_t>(v));
  }                                                                  // NOLINT  // NOLINT
  Variant(String v) : type_(VarType::String), owns_(true), str_(std::move(v)) {}  // NOLINT
  Variant(const char16_t* v) : type_(VarType::String), owns_(true), str_(v) {}    // NOLINT
  Variant(StringView v) : type_(VarType::String), owns_(true), str_(v) {}         // NOLINT
  template <class T>
  Variant(const Ref<T>& v) : type_(VarType::Object), owns_(true), obj_(v) {}  // NOLINT
  Variant(std::nullptr_t) : type_(VarType::Object), owns_(true), obj_() {}    // NOLINT: an empty object

  // A number copies as its tag and eight bytes; only a string or an object has more to do.
  Variant(const Variant& o) : type_(o.type_), owns_(o.owns_) {
    if (o.holdsResource()) {
      constructResourceFrom(o);
    } else {
      copyPayload(o);
    }
  }
  // The source keeps its kind, holding an empty string or Nothing.
  Variant(Variant&& o) noexcept : type_(o.type_), owns_(o.owns_) {
    if (o.holdsResource()) {
      constructResourceFrom(std::move(o));
    } else {
      copyPayload(o);
    }
  }
  Variant& operator=(const Variant& o) {
    if (!holdsResource() && !o.holdsResource()) {
      type_ = o.type_;
      copyPayload(o);
    } else if (this != &o) {
      Variant copy(o);  // first, since o may live inside what this one holds
      *this = std::move(copy);
    }
    return *this;
  }
  Variant& operator=(Variant&& o) noexcept {
    if (!holdsResource() && !o.holdsResource()) {
      type_ = o.type_;
      copyPayload(o);
    } else if (this != &o) {
      Variant taken(std::move(o));  // first, since o may live inside what this one holds
      releaseResource();
      type_ = taken.type_;
      if (taken.holdsResource()) {
        constructResourceFrom(std::move(taken));
        owns_ = true;
      } else {
        copyPayload(taken);
      }
    }
    return *this;
  }
  ~Variant() { releaseResource(); }

  // From the two words of a value that owns nothing (a scalar thunk's result); the tag must
  // not be String or Object.
  explicit Variant(VariantScalar v) noexcept : type_(static_cast<VarType>(v.tag)) {
    std::memcpy(&f64_, &v.payload, sizeof v.payload);
  }
  // The two words of a value that owns nothing; only for such a value.
  VariantScalar Scalar() const noexcept {
    VariantScalar v{static_cast<std::uint64_t>(static_cast<std::uint16_t>(type_)), 0};
    std::memcpy(&v.payload, &f64_, sizeof v.payload);
    return v;
  }

  static Variant Null() noexcept { return Variant(VarType::Null); }
  static Variant FromBoolean(Boolean v) noexcept;
  static Variant FromCurrency(std::int64_t scaled) noexcept;
  static Variant FromDate(double days) noexcept;
  static Variant FromError(Long code) noexcept;
  // An empty value of a given kind: the typed variable that GetVariable reads into.
  static Variant OfType(VarType type);

  VarType Type() const noexcept { return type_; }
  bool IsEmpty() const noexcept { return type_ == VarType::Empty; }
  bool IsNull() const noexcept { return type_ == VarType::Null; }
  bool IsNumeric() const noexcept;
  bool IsString() const noexcept { return type_ == VarType::String; }
  bool IsObject() const noexcept { return type_ == VarType::Object; }

  // Raw payloads; a number's is valid only for the matching type. The string of a value that
  // is not a string is empty, and so is the object of a value that is not an object.
  std::int16_t RawInteger() const noexcept { return i16_; }
  std::int32_t RawLong() const noexcept { return i32_; }
  float RawSingle() const noexcept { return f32_; }
  double RawDouble() const noexcept { return f64_; }
  std::int64_t RawCurrency() const noexcept { return i64_; }
  std::uint8_t RawByte() const noexcept { return u8_; }
  const String& RawString() const noexcept { return type_ == VarType::String ? str_ : kNoString; }
  const ObjectRef& RawObject() const noexcept { return type_ == VarType::Object ? obj_ : kNoObject; }

  // Conversions in the manner of the object interface. Numbers convert between each other
  // (to integers by rounding half to even, error 6 when out of range); strings holding a
  // number convert to numbers; other mismatches raise error 13.
  double ToDouble() const;
  float ToSingle() const { return static_cast<float>(ToDouble()); }
  std::int32_t ToLong() const { return type_ == VarType::Long ? i32_ : toLongSlow(); }
  std::int16_t ToInteger() const;
  std::uint8_t ToByte() const;
  Boolean ToBoolean() const;   // any non-zero number is true (-1)
  String ToText() const;       // the value as text, as the debug file writes it
  ObjectRef ToObject() const;  // Nothing for Empty; error 13 for a non-object

  template <class T>
  Ref<T> ToObjectOf() const {
    return RefCast<T>(ToObject());
  }

  // Comparison rules: numbers by value, strings by UTF-16 code units, a number is less than
  // any string, Empty is 0 against a number and "" against a string. Null sorts as Empty.
  // Objects are equal only to the same object; ordering an object raises error 13.
  friend bool operator==(const Variant& a, const Variant& b);
  static int Compare(const Variant& a, const Variant& b);

 private:
  explicit Variant(VarType t) noexcept : type_(t) {}
  std::int32_t toLongSlow() const;
  // Writes a small payload with one 8-byte store: zeroing the payload and then writing part
  // of it makes the next 8-byte copy of the Variant wait for store forwarding.
  template <class T>
  void setPayload(T v) noexcept {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    std::memcpy(&f64_, &bits, sizeof bits);
  }

  // Strings and objects are the kinds whose payload owns something.
  bool holdsResource() const noexcept { return owns_; }
  void copyPayload(const Variant& o) noexcept { std::memcpy(&f64_, &o.f64_, sizeof f64_); }
  // Out of line, so that code handling a number never sees a string's destructor that it
  // would have to prove unreachable.
  void constructResourceFrom(const Variant& o);
  void constructResourceFrom(Variant&& o) noexcept;
  void releaseResource() noexcept {
    if (holdsResource()) releaseResourceNow();
  }
  void releaseResourceNow() noexcept;

  static const String kNoString;
  static const ObjectRef kNoObject;

  // A number is its tag and eight bytes; a string or an object lives in the same bytes, so a
  // numeric result is built with two stores and destroyed with one test.
  VarType type_;
  bool owns_ = false;  // a string or an object: the one test a destruction makes
  union {
    std::int16_t i16_;
    std::int32_t i32_;
    float f32_;
    double f64_ = 0;
    std::int64_t i64_;
    std::uint8_t u8_;
    String str_;
    ObjectRef obj_;
  };
};

// The by-string calls of Object, here because they need the result's type complete.
inline Variant Object::Invoke(StringView member, std::span<Variant> args) {
#ifndef NDEBUG
  detail::CheckObjectThread();
#endif
  const std::type_info* cls = &typeid(*this);
  const NameCache::Entry& hit = NameCache::EntryFor(cls, member);
  // One test at a time, each marked: g++ lays out a chain of && with the miss path first.
  if (!NameCache::IsFor(hit, cls, member)) [[unlikely]] return invokeUnremembered(member, args);
  if (!SameCodeUnits(hit.spelling, member.data(), member.size())) [[unlikely]] {
    return invokeUnremembered(member, args);
  }
  if (hit.scalar != nullptr) return Variant(hit.scalar(*this, args));
  return hit.get(*this, args);
}

inline Variant Object::GetProperty(StringView member) { return Invoke(member); }

}  // namespace kvx
