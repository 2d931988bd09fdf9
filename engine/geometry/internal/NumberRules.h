// How the geometry classes turn their double-precision intermediate results into the stored
// field types: singles by plain narrowing, integers by rounding half to even. A value that
// does not fit a 32-bit integer is an overflow error (6), the classic platform's answer,
// rather than undefined behaviour.
#pragma once

#include <cstdint>

#include "core/Types.h"

namespace kvx {

class NumberRules {
 public:
  // Round half to even, as the object interface converts floats to integers.
  static Long RoundToLong(double value);
  // Plain 32-bit integer arithmetic done in 64 bits, checked on the way back.
  static Long CheckedLong(std::int64_t value);

  static Long Add(Long a, Long b) { return CheckedLong(std::int64_t{a} + b); }
  static Long Subtract(Long a, Long b) { return CheckedLong(std::int64_t{a} - b); }
};

}  // namespace kvx
