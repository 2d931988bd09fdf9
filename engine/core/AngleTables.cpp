/*
 * Computes one shared pair of tables on the first call that reaches them. Fill rewrites the
 * entries in place, so references handed out earlier stay valid.
 */
#include "core/AngleTables.h"

#include <cmath>

namespace kvx {

namespace {
struct Tables {
  std::array<Single, AngleTables::kEntries> sine{};
  std::array<Single, AngleTables::kEntries> negCosine{};
  Tables() { fill(); }
  void fill() {
    // Entry 360 is needed beside entry 0 because rounding can reach it: 359.7 gives floor(360.2) =
    // 360.
    for (int i = 0; i < AngleTables::kEntries; ++i) {
      const double radians = i * AngleTables::kDegToRad;
      sine[static_cast<std::size_t>(i)] = static_cast<Single>(std::sin(radians));
      negCosine[static_cast<std::size_t>(i)] = static_cast<Single>(-std::cos(radians));
    }
  }
};

Tables& tables() {
  static Tables t;
  return t;
}
}  // namespace

const std::array<Single, AngleTables::kEntries>& AngleTables::Sine() { return tables().sine; }
const std::array<Single, AngleTables::kEntries>& AngleTables::NegCosine() { return tables().negCosine; }
void AngleTables::Fill() { tables().fill(); }

}  // namespace kvx
