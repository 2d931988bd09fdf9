// What audio tests use to hear what the engine plays: a clock the test steps, the loopback
// output mixing into a WAV file named after the running test, and readers of that mix. The
// mix advances exactly as far as the test clock has moved, so a test steps time and then
// measures the samples, with no real time passing.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "core/Clock.h"
#include "core/MessagePump.h"
#include "platform/audio/AudioOptions.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/WaveData.h"
#include "platform/audio/WaveFormat.h"

namespace kvx::test {

// 16-bit mono samples of a sine at `hz`, `seconds` long at `rate` samples per second.
inline std::vector<Byte> ToneSamples(double hz, double seconds, std::uint32_t rate, double amplitude = 12000) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<Byte> b;
  b.reserve(frames * 2);
  for (std::size_t i = 0; i < frames; ++i) {
    const auto s = static_cast<std::int16_t>(amplitude * std::sin(2 * std::numbers::pi * hz * i / rate));
    b.push_back(static_cast<Byte>(s));
    b.push_back(static_cast<Byte>(static_cast<std::uint16_t>(s) >> 8));
  }
  return b;
}

inline WaveFormat Mono16(std::uint32_t rate) { return WaveFormat{WaveFormat::kPcm, 1, rate, rate * 2, 2, 16, 0}; }

using StereoFrames = std::vector<std::pair<int, int>>;

// Sum of squares of each channel over [from, to) seconds of a mix at `rate`.
inline std::pair<double, double> ChannelEnergy(const StereoFrames& f, unsigned rate, double from, double to) {
  double l = 0;
  double r = 0;
  const auto end = std::min(f.size(), static_cast<std::size_t>(to * rate));
  for (auto i = static_cast<std::size_t>(from * rate); i < end; ++i) {
    l += double(f[i].first) * f[i].first;
    r += double(f[i].second) * f[i].second;
  }
  return {l, r};
}

// Owns the test clock and the loopback output's file for one test.
class LoopbackMix {
 public:
  static constexpr unsigned kMixRate = 44100;

  LoopbackMix() {
    Clock::SetSourceForTesting([this] { return now_; });
    std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    path_ = std::filesystem::temp_directory_path() / ("kvx-audio-" + std::to_string(::getpid()) + "-" + name + ".wav");
  }
  ~LoopbackMix() {
    Clock::SetSourceForTesting({});
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  LoopbackMix(const LoopbackMix&) = delete;
  LoopbackMix& operator=(const LoopbackMix&) = delete;

  // A new audio system mixing into this test's file (replacing what an earlier one wrote).
  Ref<AudioSystem> OpenSystem() {
    AudioOptions o;
    o.output = AudioOutput::Wave;
    o.waveFile = path_.string();
    o.mixRate = kMixRate;
    return AudioSystem::Create(o);
  }

  // Moves the clock on and lets the message pump mix up to it.
  void Step(double seconds) {
    now_ += seconds;
    MessagePump::ProcessPendingMessages();
  }
  double Now() const noexcept { return now_; }

  // The stereo mix written so far, after mixing up to now.
  StereoFrames Mix(AudioSystem& system) const {
    system.Update();
    std::ifstream in(path_, std::ios::binary);
    std::vector<Byte> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    WaveData w = WaveData::Parse(file);
    EXPECT_EQ(w.Format().channels, 2);
    EXPECT_EQ(w.Format().samplesPerSec, kMixRate);
    StereoFrames frames;
    const auto& s = w.Samples();
    for (std::size_t i = 0; i + 3 < s.size(); i += 4) {
      frames.emplace_back(static_cast<std::int16_t>(s[i] | s[i + 1] << 8),
                          static_cast<std::int16_t>(s[i + 2] | s[i + 3] << 8));
    }
    return frames;
  }

 private:
  double now_ = 1000.0;
  std::filesystem::path path_;
};

}  // namespace kvx::test
