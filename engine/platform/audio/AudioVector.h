// A point or direction in the audio platform's coordinates: left-handed, x right, y up,
// z forward (the scene graph's axes). Distances are in the engine's world units.
#pragma once

namespace kvx {

struct AudioVector {
  double x = 0;
  double y = 0;
  double z = 0;

  friend bool operator==(const AudioVector&, const AudioVector&) = default;
};

}  // namespace kvx
