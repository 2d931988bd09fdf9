/*
 * Composes the messages of the engine's exceptions and throws them. Descriptions given as UTF-8
 * are stored as String and converted back for what().
 */
#include "core/Error.h"

#include "core/StringUtil.h"

namespace kvx {

Error::Error(Long number, String description) : number_(number), description_(std::move(description)) {
  // Reads description_ because the parameter has already been moved from.
  what_ = "Error " + std::to_string(number_) + ": " + ToUtf8(description_);
}

Error::Error(Long number, std::string_view utf8Description) : Error(number, FromUtf8(utf8Description)) {}

void ThrowError(Long number, std::string_view utf8Description) { throw Error(number, utf8Description); }

void ThrowOutOfRange(std::string_view what, long long value, long long low, long long high) {
  // Appended piece by piece: g++ 12 at -O3 takes the text-first concatenations for
  // overlapping copies (a false -Wrestrict inside the standard library).
  std::string text(what);
  // For an index of 7 the text reads "index 7 is out of range 1..5".
  text += ' ';
  text += std::to_string(value);
  text += " is out of range ";
  text += std::to_string(low);
  text += "..";
  text += std::to_string(high);
  throw Error(ErrorNumber::SubscriptOutOfRange, text);
}

void ThrowNothing(std::string_view what) {
  std::string text = "Object variable not set: ";
  text += what;
  throw Error(ErrorNumber::ObjectVariableNotSet, text);
}

void ThrowFromRecordMember(const Error& e, std::string_view record, long long member, std::string_view name,
                           Long number) {
  // Each enclosing record that catches and passes the error on adds its place in front, so the
  // outermost record is named first.
  std::string text(record);
  text += " record, member ";
  text += std::to_string(member);
  if (!name.empty()) {
    text += " (";
    text += name;
    text += ')';
  }
  text += ": ";
  text += ToUtf8(e.Description());
  throw Error(number != 0 ? number : e.Number(), text);
}

}  // namespace kvx
