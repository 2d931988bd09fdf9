// The four component-wise arithmetic operations of points, vectors and orientations, each
// computed in double and stored back as a single.
#pragma once

#include "core/Types.h"

namespace kvx {

class Componentwise {
 public:
  using Op = double (*)(double, double);

  static double Plus(double a, double b) { return a + b; }
  static double Minus(double a, double b) { return a - b; }
  static double Times(double a, double b) { return a * b; }
  // IEEE division: a zero divisor gives an infinity or NaN, never an error.
  static double Over(double a, double b) { return a / b; }

  static void Apply(Single& field, Single other, Op op) { field = static_cast<Single>(op(field, other)); }

  // X, Y and Z of any two classes that have them, in that order (so a point combined with
  // itself reads each component before it is overwritten).
  template <class A, class B>
  static void ApplyXYZ(A& self, const B& other, Op op) {
    Apply(self.X, other.X, op);
    Apply(self.Y, other.Y, op);
    Apply(self.Z, other.Z, op);
  }
};

}  // namespace kvx
