// The one exception type of the object interface: an error number and a description, passed
// to the caller of the failing operation.
#pragma once

#include <exception>
#include <string>

#include "core/Types.h"

namespace kvx {

// Numbers of the classic automation errors the engine raises.
namespace ErrorNumber {
inline constexpr Long InvalidArgument = 5;  // invalid procedure call or argument
inline constexpr Long Overflow = 6;         // a value does not fit its type
inline constexpr Long OutOfMemory = 7;
inline constexpr Long SubscriptOutOfRange = 9;  // positions and indexes
inline constexpr Long DivisionByZero = 11;
inline constexpr Long TypeMismatch = 13;  // a Variant of the wrong kind
inline constexpr Long BadFileNameOrNumber = 52;
inline constexpr Long FileNotFound = 53;
inline constexpr Long DeviceIoError = 57;  // a file could not be read or written
inline constexpr Long PathNotFound = 76;
inline constexpr Long ObjectVariableNotSet = 91;  // call on an empty object reference
inline constexpr Long InvalidFileFormat = 321;    // damaged or hostile data
inline constexpr Long MemberNotSupported = 438;   // by-name member the object lacks
inline constexpr Long EngineError = 999;          // GenerateError
}  // namespace ErrorNumber

class Error : public std::exception {
 public:
  Error(Long number, String description);
  Error(Long number, std::string_view utf8Description);

  Long Number() const noexcept { return number_; }
  const String& Description() const noexcept { return description_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Long number_;
  String description_;
  std::string what_;  // "Error <n>: <description>" in UTF-8, for logs and test output
};

// Shorthands for the errors the containers and stores raise.
[[noreturn]] void ThrowError(Long number, std::string_view utf8Description);
[[noreturn]] void ThrowOutOfRange(std::string_view what, long long value, long long low, long long high);
[[noreturn]] void ThrowNothing(std::string_view what);  // error 91
// Passes on an error raised while reading member `member` of a `record` record, with that
// place in front of its description ("entity instance record, member 2 (Body): ..."; `name`,
// when not empty, says what the member holds), so a refusal from deep inside nested records
// says where it came from. The number stays, or becomes `number` when that is not 0.
[[noreturn]] void ThrowFromRecordMember(const Error& e, std::string_view record, long long member,
                                        std::string_view name, Long number = 0);

}  // namespace kvx
