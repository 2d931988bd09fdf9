// The world the sound tests play in: a running engine, an audio device opened on the
// loopback output, and sounds made from WAV data held in PCK files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/SoundBaseClass.h"
#include "audio/SoundInstanceClass.h"
#include "audio/internal/AudioDeviceControl.h"
#include "physics/BodyClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "storage/PCKFileClass.h"
#include "support/LoopbackMix.h"

namespace kvx::test {

inline void PutLE(std::vector<Byte>& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<Byte>(v >> (8 * i)));
}

// A standard RIFF/WAVE file: a 16-byte fmt chunk, then the data chunk.
inline Ref<PCKFileClass> WavFile(const WaveFormat& f, const std::vector<Byte>& samples) {
  std::vector<Byte> b{'R', 'I', 'F', 'F'};
  PutLE(b, static_cast<std::uint32_t>(36 + samples.size()), 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(static_cast<Byte>(c));
  PutLE(b, 16, 4);
  PutLE(b, f.formatTag, 2);
  PutLE(b, f.channels, 2);
  PutLE(b, f.samplesPerSec, 4);
  PutLE(b, f.avgBytesPerSec, 4);
  PutLE(b, f.blockAlign, 2);
  PutLE(b, f.bitsPerSample, 2);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(static_cast<Byte>(c));
  PutLE(b, static_cast<std::uint32_t>(samples.size()), 4);
  b.insert(b.end(), samples.begin(), samples.end());
  return MakeRef<PCKFileClass>(u"Sound.wav", std::move(b));
}

class SoundWorld : public testing::Test {
 protected:
  static constexpr std::uint32_t kToneRate = 22050;

  void SetUp() override {
    engine = Globals().CreateEngine();
    device = MakeRef<OutputDeviceClass_Audio>();
    AudioDeviceControl::Open(*device, loopback.OpenSystem());
    // The listener at the origin, facing north (-Y) with Z up: east (+X) is on its right.
    device->Body->Position->SetProperties(0, 0, 0);
  }
  void TearDown() override {
    if (device) AudioDeviceControl::Close(*device);
    device.Reset();
    if (engine) engine->Shutdown();
    engine.Reset();
  }

  // One engine cycle (listener and sounds follow their bodies), then `seconds` of sound.
  void cycle(double seconds) {
    engine->Run();
    loopback.Step(seconds);
  }

  Ref<SoundBaseClass> toneBase(double hz, double seconds, Single clip = 0) {
    Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
    base->ClipDistance = clip;
    base->ImportWAVSound(WavFile(Mono16(kToneRate), ToneSamples(hz, seconds, kToneRate)));
    return base;
  }

  static Ref<BodyClass> bodyAt(Single x, Single y, Single z) {
    Ref<BodyClass> b = MakeRef<BodyClass>();
    b->Position->SetProperties(x, y, z);
    return b;
  }

  StereoFrames mix() { return loopback.Mix(*AudioDeviceControl::System(*device)); }
  static std::pair<double, double> energy(const StereoFrames& f, double from, double to) {
    return ChannelEnergy(f, LoopbackMix::kMixRate, from, to);
  }
  // The time of the last frame louder than a whisper, in seconds from the start of the mix.
  static double lastSound(const StereoFrames& f) {
    for (std::size_t i = f.size(); i-- > 0;) {
      if (std::abs(f[i].first) + std::abs(f[i].second) > 50) return static_cast<double>(i) / LoopbackMix::kMixRate;
    }
    return 0;
  }

  LoopbackMix loopback;
  Ref<EngineDeviceClass> engine;
  Ref<OutputDeviceClass_Audio> device;
};

}  // namespace kvx::test
