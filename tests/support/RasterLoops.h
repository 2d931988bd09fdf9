// Puts the fill on the vector span loops or on the one-pixel loops for a scope, and back to
// what it found at the end: a process may start on either (KVX_RASTER=scalar chooses the
// one-pixel loops, as the ThreadSanitizer run does).
#pragma once

#include "platform/scene/RasterStage.h"

namespace kvx::test {

class RasterLoops {
 public:
  explicit RasterLoops(bool vector) : was_(scene::RasterVectorWidth()), vector_(scene::SetRasterSimd(vector)) {}
  ~RasterLoops() { scene::SetRasterVectorWidth(was_); }
  RasterLoops(const RasterLoops&) = delete;
  RasterLoops& operator=(const RasterLoops&) = delete;

  // Whether the vector loops are in use (false on a processor without them).
  bool Vector() const { return vector_; }

 private:
  int was_;  // the vector loops' width
  bool vector_;
};

}  // namespace kvx::test
