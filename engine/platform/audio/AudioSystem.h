// engine/platform/audio: the audio platform layer (3D sound buffers and their listener over OpenAL
// Soft) and WAV data. Depends on engine/core only; the engine's sound classes build on it.
//
// AudioSystem is the audio device as the engine uses it: it creates sound buffers and their
// duplicates, owns the listener's state, and mixes the headless outputs from the message
// pump. Coordinates are the platform's: left-handed, x right, y up, z forward.
//
// Distance model: inverse distance, clamped, reference distance 1. The gain of a buffer is
//   volume * 1 / (1 + rolloff * (clamp(d, 1, max) - 1))
// for its distance d to the listener, and 0 (muted) when d is beyond the buffer's maximum
// distance. The rolloff factor is the listener's and applies to every buffer.
#pragma once

#include <memory>
#include <vector>

#include "core/MessagePump.h"
#include "core/Object.h"
#include "platform/audio/AudioOptions.h"
#include "platform/audio/AudioVector.h"
#include "platform/audio/WaveFormat.h"

namespace kvx {

class OpenALOutput;
class SoundBuffer;
class SoundListener;

class AudioSystem : public Object, private MessageSource {
 public:
  static constexpr double kDefaultRolloff = 1.0;
  static constexpr double kMaxRolloff = 10.0;

  // Opens the output the options name (by default the one KVX_AUDIO names). A machine with
  // no audio device gets the silent output rather than an error.
  static Ref<AudioSystem> Create(const AudioOptions& options = AudioOptions::FromEnvironment());
  explicit AudioSystem(const AudioOptions& options);
  ~AudioSystem() override;
  StringView ClassName() const override { return u"AudioSystem"; }

  // Ends every buffer's sound and closes the output; buffers that outlive it are silent and
  // refuse to play. Closing twice does nothing.
  void Close() noexcept;
  bool IsClosed() const noexcept;
  // "device", "null", "wave" or "silent".
  const char* OutputKind() const noexcept;

  // The exclusive cooperation level with a window. OpenAL shares the device with every
  // program, so there is nothing to set; the call is kept for the order of the open steps.
  void SetCooperativeLevel(const void* window, Long level);

  // The primary buffer's 3D listener. Every listener object of a system controls the same
  // listener.
  Ref<SoundListener> GetListener();

  // A secondary buffer of byteCount bytes (silence until filled) with 3D, frequency and
  // volume control, muted beyond its maximum distance. Only 8- and 16-bit PCM and 32-bit
  // float (host byte order, full scale +-1), mono or stereo, at 100 to 200000 samples per
  // second: anything else raises error 5. WaveData brings other WAV formats to these.
  Ref<SoundBuffer> CreateSoundBuffer(const WaveFormat& format, std::uint32_t byteCount);
  // A new buffer that shares the original's samples and plays on its own, starting with the
  // original's frequency, volume, position and maximum distance.
  Ref<SoundBuffer> DuplicateSoundBuffer(const Ref<SoundBuffer>& original);

  // Mixes the headless outputs up to the engine clock (also done by every message pass).
  void Update();

 private:
  friend class SoundBuffer;
  friend class SoundListener;
  void PumpMessages() override;
  void setRolloff(double factor);
  void setListenerPosition(AudioVector position);
  void setListenerOrientation(AudioVector front, AudioVector up);
  void requireOpen() const;

  std::shared_ptr<OpenALOutput> output_;
  std::vector<SoundBuffer*> buffers_;  // live buffers, which unlist themselves as they end
  double rolloff_ = kDefaultRolloff;
  AudioVector listenerPosition_;
  AudioVector listenerFront_{0, 0, 1};
  AudioVector listenerUp_{0, 1, 0};
};

}  // namespace kvx
