// The OpenAL Soft back end of the audio system: one device and context, their sources
// (one per sound buffer) and buffers (one per sample store). Nothing outside engine/platform/audio
// sees OpenAL; this class speaks the platform's left-handed coordinates and converts them.
//
// Headless outputs (null, wave, and the silent fallback when no device opens) use OpenAL
// Soft's loopback device: the same mixer, driven by the engine clock instead of a sound
// card. Every operation first mixes up to the current time, so a change takes effect from
// the moment it is made and a query sees the state at that moment.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/Types.h"
#include "platform/audio/AudioOptions.h"
#include "platform/audio/AudioVector.h"
#include "platform/audio/WaveFormat.h"

namespace kvx {

class WaveFileWriter;

class OpenALOutput {
 public:
  // Opens the output the options ask for; error 57 when even the silent output fails.
  explicit OpenALOutput(const AudioOptions& options);
  ~OpenALOutput();
  OpenALOutput(const OpenALOutput&) = delete;
  OpenALOutput& operator=(const OpenALOutput&) = delete;

  // Releases every source and buffer and the device. Later calls do nothing or, for
  // creation, raise error 91.
  void Close() noexcept;
  bool IsOpen() const noexcept { return context_ != nullptr; }
  // "device", "null", "wave" or "silent" (no device could be opened).
  const char* Kind() const noexcept { return kind_; }

  // Mixes the headless outputs up to the engine clock; does nothing on a device.
  void Advance();

  using Id = std::uint32_t;
  Id CreateSamples(const WaveFormat& format, std::span<const Byte> bytes);
  void DeleteSamples(Id samples) noexcept;
  Id CreateVoice(Id samples);
  void DeleteVoice(Id voice) noexcept;

  void Play(Id voice, bool looping);  // from the current position
  void Pause(Id voice);
  void Rewind(Id voice);  // stopped, at the start
  bool IsPlaying(Id voice);
  void SetPitch(Id voice, double ratio);
  void SetGain(Id voice, double gain);
  void SetPosition(Id voice, AudioVector position);
  void SetDistance(Id voice, double rolloff, double maxDistance);
  void SetListener(AudioVector position, AudioVector front, AudioVector up);

 private:
  bool openDevice();
  void openLoopback(const AudioOptions& options);
  // False once closed; otherwise mixes up to now and makes the context current.
  bool enter();
  void makeCurrent();
  void check(const char* what);
  // Like check, but first undoes a half-made object.
  void checkOrUndo(const char* what, const std::function<void()>& undo);

  void* device_ = nullptr;   // ALCdevice*
  void* context_ = nullptr;  // ALCcontext*
  const char* kind_ = "device";
  bool loopback_ = false;
  void* render_ = nullptr;  // alcRenderSamplesSOFT
  unsigned rate_ = 0;
  double clockStart_ = 0;
  std::uint64_t framesMixed_ = 0;
  std::vector<float> mixBuffer_;
  std::vector<std::int16_t> pcm_;  // the mix as the wave file stores it
  std::unique_ptr<WaveFileWriter> wave_;
  std::unordered_set<Id> voices_;
  std::unordered_set<Id> samples_;
};

}  // namespace kvx
