#include "geometry/internal/NumberRules.h"

#include <cmath>
#include <limits>

#include "core/Error.h"

namespace kvx {

namespace {
[[noreturn]] void throwOverflow() {
  ThrowError(ErrorNumber::Overflow, "Overflow: the result does not fit a 32-bit integer");
}
}  // namespace

Long NumberRules::RoundToLong(double value) {
  // nearbyint honours the default rounding mode, which is round half to even.
  const double r = std::nearbyint(value);
  if (!(r >= std::numeric_limits<Long>::min() && r <= std::numeric_limits<Long>::max())) throwOverflow();
  return static_cast<Long>(r);
}

Long NumberRules::CheckedLong(std::int64_t value) {
  if (value < std::numeric_limits<Long>::min() || value > std::numeric_limits<Long>::max()) throwOverflow();
  return static_cast<Long>(value);
}

}  // namespace kvx
