// The angle arithmetic shared by points, vectors, orientations and lines: the wrap rule,
// lookups in the sine and negated-cosine tables and the whole-degree arc cosine (the
// short-way routines live in EngineUtilities). Angles are degrees held as singles and
// computed in double.
#pragma once

#include <cstddef>

#include "core/AngleTables.h"
#include "core/Types.h"

namespace kvx {

class AngleMath {
 public:
  // Constants kept exactly as the engine has always used them: the recorded numbers of every
  // saved game and replay depend on these digits, not on the true values of pi.
  static constexpr double kDegreesToRadians = AngleTables::kDegToRad;
  static constexpr double kRadiansToDegrees = 57.295780490443;
  static constexpr double kWrapFactor = 0.002777778;  // slightly above 1/360
  static constexpr double kQuarterTurn = 0.785398163397448;

  // The wrap rule, applied once: 0..359 stays, anything else becomes
  // v - 360 * floor(v * kWrapFactor). So 360 -> 0, -360 -> 360, -0.0001 -> 359.9999,
  // NaN stays NaN.
  static Single Wrap(Single v);

  // Table index floor(a + 0.5) for a in [-0.5, 360.5). Other angles are brought into range
  // first (the wrap rule, then a full-turn remainder for what the single wrap cannot fold),
  // and a non-finite angle reads entry 0, so a lookup never leaves the table.
  static std::size_t TableIndex(Single a);
  static Single Sine(Single a);
  static Single NegCosine(Single a);

  // floor(acos(c) * kRadiansToDegrees) with acos(c) = atan(-c / sqrt(1 - c^2)) + 2 * kQuarterTurn.
  // At c = 1 that formula divides by zero; its limit, 0, is used (so a bearing due south
  // comes out 180), and c is clamped into [-1, 1] against rounding. NaN gives NaN.
  static double FloorAcosDegrees(double c);
};

}  // namespace kvx
