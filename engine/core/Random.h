// The engine's pseudo-random generator (xoshiro128**, seeded through SplitMix64). One
// generator serves Distort, default names and the sample game, so a fixed seed replays a
// run exactly.
#pragma once

namespace kvx {

class Random {
 public:
  // Re-seeds from a single-precision seed; the same seed gives the same sequence.
  static void Seed(float seed);
  // A uniform value in [0, 1), single precision as the object interface's random source.
  static float Next();
};

}  // namespace kvx
