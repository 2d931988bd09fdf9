#include "core/Variant.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <utility>

#include "core/Error.h"
#include "core/StringUtil.h"

namespace kvx {

namespace {

[[noreturn]] void typeMismatch(const char* what) {
  std::string text = "Type mismatch: ";
  text += what;
  throw Error(ErrorNumber::TypeMismatch, text);
}

// The whole text must be one number, with spaces or tabs allowed at either end: " 12 " gives 12,
// while "12a" and blank text fail. On failure the output is left untouched.
bool parseNumber(const String& s, double& out) {
  std::string u = ToUtf8(s);
  size_t b = u.find_first_not_of(" \t");
  if (b == std::string::npos) return false;
  const char* start = u.c_str() + b;
  char* end = nullptr;
  errno = 0;
  double d = std::strtod(start, &end);
  if (end == start) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  out = d;
  return true;
}

// Numbers, booleans, bytes and dates take part in numeric comparison; Empty and Null join
// as 0 (against numbers) or "" (against strings).
bool isNumberLike(VarType t) {
  switch (t) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Boolean:
    case VarType::Byte:
      return true;
    default:
      return false;
  }
}

bool isBlank(VarType t) { return t == VarType::Empty || t == VarType::Null; }

}  // namespace

// RawString and RawObject return references, so values of other kinds need these long-lived
// empties to refer to.
const String Variant::kNoString;
const ObjectRef Variant::kNoObject;

// Placement new, because no string or object is alive in the union yet; assigning to the member
// would act on an unconstructed one. This value must hold no resource on entry, and the caller
// sets the tag and ownership flag.
void Variant::constructResourceFrom(const Variant& o) {
  if (o.type_ == VarType::String) {
    new (&str_) String(o.str_);
  } else {
    new (&obj_) ObjectRef(o.obj_);
  }
}

// The source keeps its tag and flag, so its own destructor still ends the moved-from member.
void Variant::constructResourceFrom(Variant&& o) noexcept {
  if (o.type_ == VarType::String) {
    new (&str_) String(std::move(o.str_));
  } else {
    new (&obj_) ObjectRef(std::move(o.obj_));
  }
}

// Call only while a resource is held. Clearing the flag keeps a later release from destroying the
// same member twice.
void Variant::releaseResourceNow() noexcept {
  if (type_ == VarType::String) {
    str_.~String();
  } else {
    obj_.~ObjectRef();
  }
  type_ = VarType::Empty;
  owns_ = false;
}

Variant Variant::FromBoolean(Boolean v) noexcept {
  Variant r(VarType::Boolean);
  // Any non-zero input is stored as -1, whereas the Boolean constructor keeps the value it is
  // given.
  r.i16_ = v ? kTrue : kFalse;
  return r;
}

// Takes the amount already multiplied by 10,000: 12500 stands for 1.25.
Variant Variant::FromCurrency(std::int64_t scaled) noexcept {
  Variant r(VarType::Currency);
  r.i64_ = scaled;
  return r;
}

Variant Variant::FromDate(double days) noexcept {
  Variant r(VarType::Date);
  r.f64_ = days;
  return r;
}

Variant Variant::FromError(Long code) noexcept {
  Variant r(VarType::Error);
  r.i32_ = code;
  return r;
}

Variant Variant::OfType(VarType type) {
  switch (type) {
    case VarType::Integer:
      return Variant(std::int16_t{0});
    case VarType::Long:
      return Variant(std::int32_t{0});
    case VarType::Single:
      return Variant(0.0f);
    case VarType::Double:
      return Variant(0.0);
    case VarType::Currency:
      return FromCurrency(0);
    case VarType::Date:
      return FromDate(0);
    case VarType::String:
      return Variant(String());
    case VarType::Object:
      return Variant(nullptr);
    case VarType::Error:
      return FromError(0);
    case VarType::Boolean:
      return FromBoolean(kFalse);
    case VarType::Byte:
      return Variant(std::uint8_t{0});
    case VarType::Null:
      return Null();
    case VarType::Empty:
      return Variant();
  }
  // Reached only by a tag that matches no enumerator.
  return Variant();
}

bool Variant::IsNumeric() const noexcept { return isNumberLike(type_); }

double Variant::ToDouble() const {
  switch (type_) {
    case VarType::Empty:
      return 0;
    case VarType::Integer:
      return i16_;
    case VarType::Long:
      return i32_;
    case VarType::Single:
      return f32_;
    case VarType::Double:
      return f64_;
    case VarType::Currency:
      return static_cast<double>(i64_) / 10000.0;
    case VarType::Date:
      return f64_;
    case VarType::Boolean:
      // True therefore counts as -1 in arithmetic, not 1.
      return i16_;
    case VarType::Byte:
      return u8_;
    case VarType::String: {
      double d = 0;
      if (!parseNumber(str_, d)) typeMismatch("the text is not a number");
      return d;
    }
    case VarType::Null:
      throw Error(94, "Invalid use of Null");
    case VarType::Object:
      typeMismatch("an object is not a number");
    case VarType::Error:
      typeMismatch("an error code is not a number");
  }
  typeMismatch("unknown kind");
}

namespace {
template <class T>
T toIntegral(double d) {
  // NaN fails both range comparisons below, so without this test it would reach the cast, which is
  // undefined for it.
  if (std::isnan(d)) throw Error(ErrorNumber::Overflow, "Overflow: not a number");
  // Rounding comes before the range check: for 16 bits, 32767.4 becomes 32767 and fits, while
  // 32767.5 becomes 32768 and overflows. Ties go to even, so 2.5 gives 2 and 3.5 gives 4.
  double r = std::nearbyint(d);  // round half to even in the default rounding mode
  if (r < static_cast<double>(std::numeric_limits<T>::min()) ||
      r > static_cast<double>(std::numeric_limits<T>::max())) {
    throw Error(ErrorNumber::Overflow, "Overflow");
  }
  return static_cast<T>(r);
}
}  // namespace

std::int32_t Variant::toLongSlow() const {
  if (type_ == VarType::Integer || type_ == VarType::Boolean) return i16_;
  return toIntegral<std::int32_t>(ToDouble());
}

std::int16_t Variant::ToInteger() const {
  if (type_ == VarType::Integer || type_ == VarType::Boolean) return i16_;
  return toIntegral<std::int16_t>(ToDouble());
}

std::uint8_t Variant::ToByte() const {
  if (type_ == VarType::Byte) return u8_;
  return toIntegral<std::uint8_t>(ToDouble());
}

Boolean Variant::ToBoolean() const {
  // The two words are tried first; other text must parse as a number, so "0" is false and "abc"
  // raises a type mismatch.
  if (type_ == VarType::String) {
    if (EqualsIgnoreCase(str_, u"True")) return kTrue;
    if (EqualsIgnoreCase(str_, u"False")) return kFalse;
  }
  // Nothing is rounded first, so 0.4 is true.
  return ToDouble() != 0 ? kTrue : kFalse;
}

String Variant::ToText() const {
  switch (type_) {
    case VarType::Empty:
      return String();
    case VarType::Null:
      return u"Null";
    case VarType::String:
      return str_;
    case VarType::Boolean:
      return i16_ ? u"True" : u"False";
    case VarType::Error:
      return u"Error " + NumberToText(i32_);
    case VarType::Object:
      typeMismatch("an object has no text");
    default:
      // A date comes out as its day count, not as a calendar date.
      return NumberToText(ToDouble());
  }
}

ObjectRef Variant::ToObject() const {
  if (type_ == VarType::Object) return obj_;
  if (type_ == VarType::Empty) return ObjectRef();
  typeMismatch("the value is not an object");
}

int Variant::Compare(const Variant& a, const Variant& b) {
  VarType ta = a.type_, tb = b.type_;
  if (ta == VarType::Object || tb == VarType::Object || ta == VarType::Error || tb == VarType::Error) {
    typeMismatch("objects and error codes have no order");
  }
  bool sa = ta == VarType::String, sb = tb == VarType::String;
  if (sa || sb) {
    if (sa && sb) return a.str_.compare(b.str_) < 0 ? -1 : (a.str_ == b.str_ ? 0 : 1);
    if (sa && isBlank(tb)) return a.str_.empty() ? 0 : 1;
    if (sb && isBlank(ta)) return b.str_.empty() ? 0 : -1;
    // The string is not parsed, so 5 sorts before "3".
    return sa ? 1 : -1;  // a number is less than any string
  }
  double x = isBlank(ta) ? 0.0 : a.ToDouble();
  double y = isBlank(tb) ? 0.0 : b.ToDouble();
  if (x < y) return -1;
  if (x > y) return 1;
  if (x == y) return 0;
  // NaN sorts after every number, and two NaNs are alike, so a sort still terminates.
  bool nx = std::isnan(x), ny = std::isnan(y);
  return nx == ny ? 0 : (nx ? 1 : -1);
}

bool operator==(const Variant& a, const Variant& b) {
  // Settled before Compare, which would throw; an object against any other kind is simply unequal.
  // The tag test also guards the read of the object member.
  if (a.type_ == VarType::Object || b.type_ == VarType::Object) {
    return a.type_ == b.type_ && a.obj_ == b.obj_;
  }
  if (a.type_ == VarType::Error || b.type_ == VarType::Error) {
    return a.type_ == b.type_ && a.i32_ == b.i32_;
  }
  double x = 0, y = 0;
  if (a.IsNumeric() && b.IsNumeric()) {
    x = a.ToDouble();
    y = b.ToDouble();
    // Plain floating-point equality, so NaN differs from itself here although Compare ranks two
    // NaNs as alike.
    return x == y;
  }
  return Variant::Compare(a, b) == 0;
}

}  // namespace kvx
