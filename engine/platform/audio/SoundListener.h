// The 3D listener of an audio system: where the sound is heard from, which way is ahead and
// up, and how steeply sound fades with distance.
#pragma once

#include "core/Object.h"
#include "platform/audio/AudioVector.h"

namespace kvx {

class AudioSystem;

class SoundListener : public Object {
 public:
  explicit SoundListener(Ref<AudioSystem> system) noexcept : system_(std::move(system)) {}
  StringView ClassName() const override { return u"SoundListener"; }

  // The distance rolloff factor, 0 (no fading) to 10; 1 is the physical fall-off. Values
  // outside raise error 5. Applies to every buffer of the system at once.
  void SetRolloffFactor(double factor);
  double GetRolloffFactor() const;
  // Front and up must be non-zero and not parallel (error 5).
  void SetOrientation(AudioVector front, AudioVector up);
  AudioVector GetFront() const;
  AudioVector GetUp() const;
  void SetPosition(AudioVector position);
  AudioVector GetPosition() const;

 private:
  Ref<AudioSystem> system_;
};

}  // namespace kvx
