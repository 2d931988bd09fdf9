// Where by-name calls with a string last found a name, by the object's class and by where the
// caller's characters sit: a script passes the same string object for a name each time, so a
// name seen before is found without asking the object for its table or hashing the name. Only
// class-wide tables are remembered. A hit is checked against the member's own name as
// spelt, so a string that was changed or freed and reused for another name is looked up
// afresh. The engine is single-threaded (by-name calls belong to its thread), so the cache
// needs no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <typeinfo>

#include "core/Object.h"
#include "core/StringUtil.h"
#include "core/Types.h"

namespace kvx {

struct MemberDef;

class NameCache {
 public:
  // A cache line each: the probe's address is a shift, and no entry straddles two lines.
  struct alignas(64) Entry {
    const std::type_info* cls = nullptr;
    const char16_t* text = nullptr;  // the caller's characters
    std::size_t length = 0;
    const char16_t* spelling = nullptr;  // the member's own name
    GetThunk get = nullptr;              // never nullptr in a used entry
    ScalarThunk scalar = nullptr;        // the member's, if it has one
    const MemberDef* def = nullptr;
  };

  static Entry& EntryFor(const std::type_info* cls, StringView name) noexcept {
    const auto key = reinterpret_cast<std::uintptr_t>(name.data()) ^ reinterpret_cast<std::uintptr_t>(cls);
    return entries_[((key >> 4) ^ (key >> 12)) % kEntries];
  }

  // Whether the entry was made for this class and where this string sits.
  static bool IsFor(const Entry& e, const std::type_info* cls, StringView name) noexcept {
    const auto bits = [](const void* p) { return reinterpret_cast<std::uintptr_t>(p); };
    // One branch for all three.
    return ((bits(e.cls) ^ bits(cls)) | (bits(e.text) ^ bits(name.data())) | (e.length ^ name.size())) == 0;
  }
  // ... and the string still spells the member's name as declared. (A name spelt in another
  // case is compared by the miss path.)
  static bool Holds(const Entry& e, const std::type_info* cls, StringView name) noexcept {
    return IsFor(e, cls, name) && SameCodeUnits(e.spelling, name.data(), name.size());
  }

  // Remembers where a name was found in obj's table, which must be class-wide. Only members
  // that can be read or called are remembered, so a hit needs no test of its getter.
  static void Remember(const Object& obj, StringView name, const MemberDef& def) noexcept;

 private:
  static constexpr std::size_t kEntries = 256;
  static Entry entries_[kEntries];
};

}  // namespace kvx
