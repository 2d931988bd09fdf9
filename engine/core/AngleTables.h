// The whole-degree sine and negated-cosine tables that orientations, vectors and the display
// read at index floor(angle + 0.5). They are filled when the library loads, so geometry works
// before (and without) an engine; an engine's initialisation fills them again with the same
// values.
#pragma once

#include <array>

#include "core/Types.h"

namespace kvx {

class AngleTables {
 public:
  static constexpr int kEntries = 361;
  // The degree-to-radian factor the tables are computed with.
  static constexpr double kDegToRad = 0.0174532925199444;

  // Entry i = sin(i degrees), i = 0..360.
  static const std::array<Single, kEntries>& Sine();
  // Entry i = -cos(i degrees), i = 0..360.
  static const std::array<Single, kEntries>& NegCosine();

  // Recomputes both tables (the engine's initialisation step).
  static void Fill();
};

}  // namespace kvx
