#include "geometry/internal/AngleMath.h"

#include <cmath>
#include <limits>
#include <numbers>

#include "core/AngleTables.h"

namespace kvx {

namespace {
constexpr double kLastIndex = 360.0;

bool inTable(double index) { return index >= 0.0 && index <= kLastIndex; }
}  // namespace

Single AngleMath::Wrap(Single v) {
  if (v >= 0.0f && v <= 359.0f) return v;
  const double d = v;
  return static_cast<Single>(d - 360.0 * std::floor(d * kWrapFactor));
}

std::size_t AngleMath::TableIndex(Single a) {
  double index = std::floor(static_cast<double>(a) + 0.5);
  if (inTable(index)) return static_cast<std::size_t>(index);
  if (!std::isfinite(a)) return 0;
  index = std::floor(static_cast<double>(Wrap(a)) + 0.5);
  if (inTable(index)) return static_cast<std::size_t>(index);
  // Very large angles: the wrap factor's excess over 1/360 can leave the single wrap just
  // below 0. A true remainder lies in [0, 360), so its index is at most 360.
  double turn = std::fmod(static_cast<double>(a), 360.0);
  if (turn < 0.0) turn += 360.0;
  return static_cast<std::size_t>(std::floor(turn + 0.5));
}

Single AngleMath::Sine(Single a) { return AngleTables::Sine()[TableIndex(a)]; }

Single AngleMath::NegCosine(Single a) { return AngleTables::NegCosine()[TableIndex(a)]; }

double AngleMath::FloorAcosDegrees(double c) {
  if (std::isnan(c)) return std::numeric_limits<double>::quiet_NaN();
  double acos = 0.0;
  if (c <= -1.0) {
    acos = std::numbers::pi / 2 + 2 * kQuarterTurn;  // atan(+infinity) + 2 * kQuarterTurn
  } else if (c < 1.0) {
    acos = std::atan(-c / std::sqrt(1.0 - c * c)) + 2 * kQuarterTurn;
  }
  return std::floor(acos * kRadiansToDegrees);
}

}  // namespace kvx
