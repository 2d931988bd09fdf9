// The 3D control of a sound buffer: its position and the distance beyond which it is muted.
#pragma once

#include "core/Object.h"
#include "platform/audio/AudioVector.h"

namespace kvx {

class SoundBuffer;

class SoundBuffer3D : public Object {
 public:
  explicit SoundBuffer3D(Ref<SoundBuffer> buffer) noexcept : buffer_(std::move(buffer)) {}
  StringView ClassName() const override { return u"SoundBuffer3D"; }

  void SetPosition(AudioVector position);
  AudioVector GetPosition() const;
  // Must be greater than 0 (error 5).
  void SetMaxDistance(double distance);
  double GetMaxDistance() const;
  const Ref<SoundBuffer>& Buffer() const noexcept { return buffer_; }

 private:
  Ref<SoundBuffer> buffer_;
};

}  // namespace kvx
