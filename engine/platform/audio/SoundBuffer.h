// A secondary sound buffer: samples in one wave format, played once or looping at a
// frequency and volume, placed in 3D through its SoundBuffer3D. Duplicates share the
// samples and play independently.
#pragma once

#include <memory>
#include <span>

#include "core/Object.h"
#include "platform/audio/AudioVector.h"
#include "platform/audio/WaveFormat.h"

namespace kvx {

class AudioSystem;
class SoundBuffer3D;
struct SampleStore;

class SoundBuffer : public Object {
 public:
  // Bits of the status word.
  static constexpr Long kStatusPlaying = 0x1;
  static constexpr Long kStatusLooping = 0x4;
  // The frequency range a buffer plays at, in samples per second.
  static constexpr Long kMinFrequency = 100;
  static constexpr Long kMaxFrequency = 200000;
  // Volume in hundredths of a decibel: 0 is the recorded level, -10000 silence.
  static constexpr Long kMinVolume = -10000;
  // The maximum distance of a buffer that never had one set: in effect none.
  static constexpr double kNoMaxDistance = 1e9;

  SoundBuffer(Ref<AudioSystem> system, std::shared_ptr<SampleStore> samples);
  ~SoundBuffer() override;
  StringView ClassName() const override { return u"SoundBuffer"; }

  const WaveFormat& Format() const noexcept;
  std::uint32_t ByteCount() const noexcept;
  // Writes samples from the start of the buffer. Refused (error 5) when they do not fit,
  // while the buffer plays, or once duplicates share its samples.
  void Fill(std::span<const Byte> bytes);

  // Plays from the current position; playing again only changes the looping. A one-shot
  // that reached its end starts again from the top. Error 91 after the system closes.
  void Play(bool looping);
  // Stops, keeping the position for the next Play.
  void Stop();
  // Stops and goes back to the start: the next Play starts from the top.
  void Rewind();
  // kStatusPlaying while it plays, with kStatusLooping when it loops; 0 when stopped.
  Long Status();

  // Playback frequency in samples per second; setting 0 restores the recorded rate, other
  // values outside kMinFrequency..kMaxFrequency raise error 5.
  Long GetFrequency() const noexcept { return frequency_; }
  void SetFrequency(Long samplesPerSec);
  Long GetVolume() const noexcept { return volume_; }
  void SetVolume(Long hundredthsOfDecibel);

  // False once the audio system has closed: the buffer is silent and refuses to play.
  bool IsOpen() const noexcept { return attached_; }
  // The audio system the buffer was made on, which makes its duplicates.
  const Ref<AudioSystem>& System() const noexcept { return system_; }

  // The buffer's 3D control.
  Ref<SoundBuffer3D> Get3D();

 private:
  friend class AudioSystem;
  friend class SoundBuffer3D;
  void setPosition(AudioVector position);
  void setMaxDistance(double distance);
  void applyGain();
  void applyDistance();
  void detach() noexcept;  // the system was closed
  void requireOpen() const;

  Ref<AudioSystem> system_;
  std::shared_ptr<SampleStore> samples_;
  std::uint32_t voice_ = 0;
  bool attached_ = false;
  bool looping_ = false;
  Long frequency_ = 0;
  Long volume_ = 0;
  AudioVector position_;
  double maxDistance_ = kNoMaxDistance;
  // The gain the voice was last given: every listener move re-checks every buffer's mute, and
  // most of them change nothing the mixer needs to hear about. Negative: not given yet.
  double appliedGain_ = -1;
};

}  // namespace kvx
