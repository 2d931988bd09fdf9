/*
 * Exercises the audio system on a clock that the tests step by hand and judges it mostly by the
 * mix it produces. The fixture opens the system through a loopback object, tests fill buffers with
 * sine tones and play them, and stepping moves time forward. A test then asks a buffer for its
 * status, or reads back the whole mix and compares channel energies in chosen time windows. Those
 * windows count from the start of the mix, so they have to agree with the steps made before.
 * Separate tests without the fixture cover options from the environment and the fallback when no
 * device is found.
 */
#include "platform/audio/AudioSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <vector>

#include "WaveBuilder.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/MessagePump.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundBuffer3D.h"
#include "platform/audio/SoundListener.h"
#include "platform/audio/WaveData.h"
#include "support/LoopbackMix.h"

namespace kvx {
namespace {

constexpr unsigned kMixRate = test::LoopbackMix::kMixRate;
// At this rate one second of mono 16-bit tone is 22050 frames, or 44100 bytes.
constexpr std::uint32_t kToneRate = 22050;

WaveFormat mono16(std::uint32_t rate) { return test::Mono16(rate); }

// One second of a sine at `hz` (a whole number of cycles, so it loops without a click).
std::vector<Byte> tone(double hz, double seconds = 1.0, double amplitude = 12000) {
  return test::ToneSamples(hz, seconds, kToneRate, amplitude);
}

// Runs the audio system on a clock the test steps, writing the mix to a WAV file.
class HeadlessAudio : public testing::Test {
 protected:
  void SetUp() override {
    loopback_.emplace();
    system_ = loopback_->OpenSystem();
    listener_ = system_->GetListener();
  }
  // Releases in the reverse order of SetUp: the loopback opened the system and reads its mix, so
  // it goes last.
  void TearDown() override {
    listener_.Reset();
    system_.Reset();
    loopback_.reset();
  }

  void step(double seconds) { loopback_->Step(seconds); }

  // The buffer is sized in bytes from the generated samples, so Fill covers it exactly. Shorter
  // tones should still hold whole cycles if they are to loop: 440 Hz for 0.1 s gives 44.
  Ref<SoundBuffer> toneBuffer(double hz, double seconds = 1.0) {
    auto samples = tone(hz, seconds);
    auto b = system_->CreateSoundBuffer(mono16(kToneRate), static_cast<std::uint32_t>(samples.size()));
    b->Fill(samples);
    return b;
  }

  // The stereo mix written so far, as frames of (left, right).
  test::StereoFrames mix() { return loopback_->Mix(*system_); }

  // The window is given in seconds from the first step of the test, not from the moment a buffer
  // started playing.
  static std::pair<double, double> energy(const test::StereoFrames& f, double from, double to) {
    return test::ChannelEnergy(f, kMixRate, from, to);
  }

  std::optional<test::LoopbackMix> loopback_;
  Ref<AudioSystem> system_;
  Ref<SoundListener> listener_;
};

// A frequency of 0 stands for the buffer's own rate, so that case expects the tone unchanged at
// 440 Hz.
struct PitchCase {
  Long frequency;
  double expectedHz;
};

class PlaybackFrequency : public HeadlessAudio, public testing::WithParamInterface<PitchCase> {};

// Playing samples at another rate moves the pitch in proportion: 440 Hz samples made for 22050 Hz
// and played at 11025 Hz are heard at 220 Hz.
TEST_P(PlaybackFrequency, ScalesTheToneItPlays) {
  auto b = toneBuffer(440);
  b->SetFrequency(GetParam().frequency);
  b->Play(true);
  step(1.0);
  auto f = mix();
  // The loop below indexes frames up to kMixRate - 1, so a short mix has to end the test here.
  ASSERT_GE(f.size(), kMixRate);
  int crossings = 0;
  // Leaves out the first tenth of a second, so the onset of playback does not disturb the count.
  const std::size_t from = kMixRate / 10;
  for (std::size_t i = from + 1; i < kMixRate; ++i) {
    crossings += (f[i - 1].first < 0) != (f[i].first < 0);
  }
  // A sine changes sign twice per cycle and 0.9 s were examined: 792 crossings give 792 / 2 / 0.9
  // = 440 Hz. One crossing more or less shifts the result by about 0.56 Hz, well within the
  // tolerance of 3.
  const double hz = crossings / 2.0 / 0.9;
  EXPECT_NEAR(hz, GetParam().expectedHz, 3.0);
}

INSTANTIATE_TEST_SUITE_P(Tone440, PlaybackFrequency,
                         testing::Values(PitchCase{kToneRate / 2, 220}, PitchCase{0, 440}, PitchCase{kToneRate, 440},
                                         PitchCase{kToneRate * 2, 880}),
                         [](const auto& i) { return "Frequency" + std::to_string(i.param.frequency); });

TEST_F(HeadlessAudio, FrequencyReadsBackAndRefusesOutOfRange) {
  auto b = toneBuffer(440);
  EXPECT_EQ(b->GetFrequency(), static_cast<Long>(kToneRate));
  b->SetFrequency(11025);
  EXPECT_EQ(b->GetFrequency(), 11025);
  b->SetFrequency(0);
  EXPECT_EQ(b->GetFrequency(), static_cast<Long>(kToneRate));
  // Zero is accepted as a reset, but -1, 99 and 200001 are refused. The check after the loop shows
  // that a refused call leaves the previous frequency in place.
  for (Long bad : {-1, 99, 200001}) {
    EXPECT_THROW(b->SetFrequency(bad), Error) << bad;
  }
  EXPECT_EQ(b->GetFrequency(), static_cast<Long>(kToneRate));
}

// The one-shot lasts 0.1 s: after 0.05 s it is halfway, and after 0.15 s it has ended without a
// call to Stop. Its looping duplicate has the same length, so by the last check on it, at 1.15 s,
// it has wrapped around many times.
TEST_F(HeadlessAudio, OneShotGoesFromPlayingToStoppedAndLoopingKeepsPlaying) {
  auto once = toneBuffer(440, 0.1);
  auto loop = system_->DuplicateSoundBuffer(once);
  EXPECT_EQ(once->Status(), 0);
  once->Play(false);
  loop->Play(true);
  EXPECT_EQ(once->Status(), SoundBuffer::kStatusPlaying);
  EXPECT_EQ(loop->Status(), SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping);
  step(0.05);
  EXPECT_EQ(once->Status(), SoundBuffer::kStatusPlaying);
  step(0.1);
  EXPECT_EQ(once->Status(), 0);
  step(1.0);
  EXPECT_EQ(loop->Status(), SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping);
  // A finished one-shot plays again from the top.
  once->Play(false);
  step(0.05);
  EXPECT_EQ(once->Status(), SoundBuffer::kStatusPlaying);
  step(0.1);
  EXPECT_EQ(once->Status(), 0);
}

// Of 0.2 s of sound, 0.15 s play before Stop, and the second spent stopped must not use up the
// rest. The final step of 0.1 s is longer than the 0.05 s remaining but shorter than the whole
// tone, so a rewind by Stop or by either Play would leave the buffer still playing and fail the
// last check.
TEST_F(HeadlessAudio, StopKeepsThePositionAndPlayingAgainOnlyChangesLooping) {
  auto b = toneBuffer(440, 0.2);
  b->Play(false);
  step(0.15);
  b->Stop();
  EXPECT_EQ(b->Status(), 0);
  step(1.0);
  b->Play(false);  // 0.05 s are left
  b->Play(false);  // does not restart
  step(0.1);
  EXPECT_EQ(b->Status(), 0);
}

// What counts is the distance between source and listener, not either position alone: a source at
// 400 with the listener at -200 is 600 away and muted, while a source at 600 with the listener at
// 200 is 400 away and heard.
struct DistanceCase {
  const char* name;
  double sourceZ;
  double listenerZ;
  bool audible;
};

class MaximumDistance : public HeadlessAudio, public testing::WithParamInterface<DistanceCase> {};

TEST_P(MaximumDistance, MutesBeyondIt) {
  // A small factor keeps the tone strong at a distance of 400, so the audible cases stay clear of
  // their threshold and silence is down to the maximum distance.
  listener_->SetRolloffFactor(0.005);
  listener_->SetPosition({0, 0, GetParam().listenerZ});
  auto b = toneBuffer(440);
  auto b3 = b->Get3D();
  b3->SetMaxDistance(500);
  b3->SetPosition({0, 0, GetParam().sourceZ});
  b->Play(true);
  step(0.5);
  auto [l, r] = energy(mix(), 0.05, 0.5);
  if (GetParam().audible) {
    EXPECT_GT(l + r, 1e9);
  } else {
    // Beyond the limit the mix must be exactly zero, not merely faint, which tells muting apart
    // from ordinary rolloff.
    EXPECT_EQ(l + r, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Clip500, MaximumDistance,
                         testing::Values(DistanceCase{"Inside", 400, 0, true}, DistanceCase{"Beyond", 600, 0, false},
                                         DistanceCase{"ListenerMovedAway", 400, -200, false},
                                         DistanceCase{"ListenerMovedClose", 600, 200, true}),
                         [](const auto& i) { return std::string(i.param.name); });

// The factor is changed while the buffer plays, so this also shows that the listener's setting
// reaches sounds already started. Both windows are 0.4 s long and begin 0.1 s after a change,
// which makes their energies directly comparable.
TEST_F(HeadlessAudio, RolloffLowersTheVolumeWithDistance) {
  auto b = toneBuffer(440);
  b->Get3D()->SetPosition({0, 0, 10});
  b->Play(true);
  listener_->SetRolloffFactor(0);
  step(0.5);
  listener_->SetRolloffFactor(1);
  step(0.5);
  auto f = mix();
  auto [l0, r0] = energy(f, 0.1, 0.5);
  auto [l1, r1] = energy(f, 0.6, 1.0);
  // Gain 1 without rolloff, 1 / 10 with factor 1 at distance 10: energy falls a hundredfold.
  EXPECT_NEAR((l0 + r0) / (l1 + r1), 100.0, 10.0);
  EXPECT_DOUBLE_EQ(listener_->GetRolloffFactor(), 1.0);
  EXPECT_THROW(listener_->SetRolloffFactor(-0.1), Error);
  EXPECT_THROW(listener_->SetRolloffFactor(10.5), Error);
}

// The mix has three parts of half a second: both duplicates, the right one alone, then the left
// one alone. Stopping one must not affect the other, although they share samples.
TEST_F(HeadlessAudio, DuplicatesShareSamplesAndPlayAtTheirOwnPositions) {
  auto base = toneBuffer(440);
  auto left = system_->DuplicateSoundBuffer(base);
  auto right = system_->DuplicateSoundBuffer(base);
  EXPECT_EQ(left->ByteCount(), base->ByteCount());
  EXPECT_THROW(base->Fill(tone(220)), Error);  // shared samples stay as they are
  // Facing +z with +y up puts +x on the listener's right, so the axes are left-handed.
  listener_->SetOrientation({0, 0, 1}, {0, 1, 0});
  left->Get3D()->SetPosition({-5, 0, 0});
  right->Get3D()->SetPosition({5, 0, 0});

  left->Play(true);
  right->Play(true);
  step(0.5);
  left->Stop();
  EXPECT_EQ(right->Status(), SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping);
  step(0.5);
  right->Stop();
  left->Play(true);
  step(0.5);

  auto f = mix();
  auto [bothL, bothR] = energy(f, 0.1, 0.45);
  auto [rightL, rightR] = energy(f, 0.6, 0.95);
  auto [leftL, leftR] = energy(f, 1.1, 1.45);
  EXPECT_GT(rightR, 2 * rightL);
  EXPECT_GT(leftL, 2 * leftR);
  // The two sources mirror each other about the listener, so together they should load both
  // channels about equally.
  EXPECT_NEAR(bothL / bothR, 1.0, 0.1);
}

// The source stays at +x while the listener makes a half turn from +z to -z, which moves the sound
// from the right ear to the left.
TEST_F(HeadlessAudio, TurningTheListenerSwapsLeftAndRight) {
  auto b = toneBuffer(440);
  b->Get3D()->SetPosition({5, 0, 0});
  b->Play(true);
  listener_->SetOrientation({0, 0, 1}, {0, 1, 0});
  step(0.5);
  listener_->SetOrientation({0, 0, -1}, {0, 1, 0});
  step(0.5);
  auto f = mix();
  auto [aL, aR] = energy(f, 0.1, 0.45);
  auto [bL, bR] = energy(f, 0.6, 0.95);
  EXPECT_GT(aR, 2 * aL);
  EXPECT_GT(bL, 2 * bR);
  // A top vector parallel to the front, whatever its length, leaves left and right undefined, and
  // a zero front has no direction. Both are refused.
  EXPECT_THROW(listener_->SetOrientation({0, 0, 1}, {0, 0, 2}), Error);
  EXPECT_THROW(listener_->SetOrientation({0, 0, 0}, {0, 1, 0}), Error);
}

TEST_F(HeadlessAudio, VolumeInHundredthsOfADecibel) {
  auto b = toneBuffer(440);
  b->Play(true);
  step(0.5);
  b->SetVolume(-2000);  // -20 dB: a tenth of the amplitude
  step(0.5);
  auto f = mix();
  auto [l0, r0] = energy(f, 0.1, 0.5);
  auto [l1, r1] = energy(f, 0.6, 1.0);
  // Energy goes with the square of amplitude, so a tenth of the amplitude leaves a hundredth of
  // the energy. The refused values after this lie just outside 0 and -10000.
  EXPECT_NEAR((l0 + r0) / (l1 + r1), 100.0, 10.0);
  EXPECT_EQ(b->GetVolume(), -2000);
  EXPECT_THROW(b->SetVolume(1), Error);
  EXPECT_THROW(b->SetVolume(-10001), Error);
}

struct FormatCase {
  const char* name;
  WaveFormat format;
};

class RefusedFormat : public HeadlessAudio, public testing::WithParamInterface<FormatCase> {};

// Checks the error number and the wording, so a failure for some unrelated reason does not pass.
// FAIL ends the test when no error is raised at all.
TEST_P(RefusedFormat, RaisesAClearError) {
  try {
    system_->CreateSoundBuffer(GetParam().format, 64);
    FAIL() << "created";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), ErrorNumber::InvalidArgument);
    EXPECT_NE(std::string(e.what()).find("Unsupported sound"), std::string::npos) << e.what();
  }
}

// The byte rate and frame size in most rows agree with the other fields, for example 22050 * 3 =
// 66150 for 24 bits, which leaves the sample type, channel count or rate as the reason for
// refusal.
INSTANTIATE_TEST_SUITE_P(Formats, RefusedFormat,
                         testing::Values(FormatCase{"Float64", {3, 1, 22050, 176400, 8, 64, 0}},
                                         FormatCase{"Adpcm", {2, 1, 22050, 11025, 512, 4, 32}},
                                         FormatCase{"TwentyFourBit", {1, 1, 22050, 66150, 3, 24, 0}},
                                         FormatCase{"ThreeChannels", {1, 3, 22050, 132300, 6, 16, 0}},
                                         FormatCase{"NoChannels", {1, 0, 22050, 0, 0, 16, 0}},
                                         FormatCase{"ZeroRate", {1, 1, 0, 0, 2, 16, 0}}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(HeadlessAudio, AcceptedFormatsPlay) {
  for (WaveFormat f : {WaveFormat{1, 1, 8000, 8000, 1, 8, 0}, WaveFormat{1, 2, 8000, 16000, 2, 8, 0},
                       WaveFormat{1, 1, 8000, 16000, 2, 16, 0}, WaveFormat{1, 2, 8000, 32000, 4, 16, 0},
                       WaveFormat{3, 1, 8000, 32000, 4, 32, 0}, WaveFormat{3, 2, 8000, 64000, 8, 32, 0}}) {
    // With 8-byte frames, 801 bytes hold 100 frames and one spare byte. The longest case is 8-bit
    // mono at about 0.1 s, so a step of 0.2 s outlasts them all.
    auto b = system_->CreateSoundBuffer(f, 801);  // a trailing part of a frame is dropped
    EXPECT_EQ(b->Format(), f);
    b->Play(false);
    EXPECT_EQ(b->Status(), SoundBuffer::kStatusPlaying);
    step(0.2);
    EXPECT_EQ(b->Status(), 0);
  }
}

// A WAV file of 24- or 32-bit PCM or of float samples holding the 16-bit tone's values at
// its own scale must be heard exactly as the 16-bit file: the same mix, frame for frame.
struct WideCase {
  const char* name;
  std::uint16_t tag;
  std::uint16_t bits;
};

class WideFormatHeard : public HeadlessAudio, public testing::WithParamInterface<WideCase> {};

TEST_P(WideFormatHeard, MixesExactlyAsItsSixteenBitForm) {
  using namespace wavtest;
  const std::vector<Byte> narrow = tone(440, 0.25, 30000);
  Bytes wide;
  for (std::size_t i = 0; i + 1 < narrow.size(); i += 2) {
    // Joins two bytes, low byte first, and the cast restores the sign.
    const auto v = static_cast<std::int16_t>(narrow[i] | narrow[i + 1] << 8);
    if (GetParam().tag == WaveFormat::kIeeeFloat) {
      // Each form scales by a power of two, so no precision is lost: 16384 becomes 0.5 as a float,
      // 4194304 in 24 bits and 1073741824 in 32 bits.
      if (GetParam().bits == 32) putFloat(wide, static_cast<float>(v) / 32768.0f);
      if (GetParam().bits == 64) putDouble(wide, v / 32768.0);
    } else if (GetParam().bits == 24) {
      put24(wide, v * 256);
    } else {
      put32(wide, static_cast<std::uint32_t>(v * 65536));
    }
  }
  auto play = [&](const Bytes& file) {
    const WaveData w = WaveData::Parse(file);
    // The buffer takes the format reported by the parsed data, not the one in the file header.
    // CreateSoundBuffer refuses 24-bit PCM and 64-bit float, so parsing has to deliver those
    // samples in a form it accepts.
    auto b = system_->CreateSoundBuffer(w.Format(), static_cast<std::uint32_t>(w.Samples().size()));
    b->Fill(w.Samples());
    b->Play(false);
    // Twice the length of the tone, so the first sound has ended and the second begins exactly
    // half a second into the mix.
    step(0.5);
    EXPECT_EQ(b->Status(), 0);
  };
  play(wavFile(fmtBody(mono16(kToneRate)), narrow));
  play(wavFile(fmtBody(formatOf(GetParam().tag, 1, GetParam().bits, kToneRate)), wide));
  const auto f = mix();
  const std::size_t half = kMixRate / 2;
  ASSERT_GE(f.size(), 2 * half);
  // Two silent halves would also compare equal, so loudness is checked first.
  EXPECT_GT(energy(f, 0.05, 0.2).first, 1e9);  // the tone is heard
  std::size_t differing = 0;
  for (std::size_t i = 0; i < half; ++i) differing += f[i] != f[half + i];
  EXPECT_EQ(differing, 0u);
}

INSTANTIATE_TEST_SUITE_P(Tone440, WideFormatHeard,
                         testing::Values(WideCase{"Pcm24", WaveFormat::kPcm, 24},
                                         WideCase{"Pcm32", WaveFormat::kPcm, 32},
                                         WideCase{"Float32", WaveFormat::kIeeeFloat, 32},
                                         WideCase{"Float64", WaveFormat::kIeeeFloat, 64}),
                         [](const auto& i) { return std::string(i.param.name); });

// A buffer reference may outlive the closed system: it reports itself stopped and refuses to play.
// The second Close at the end must be harmless.
TEST_F(HeadlessAudio, CloseSilencesBuffersThatOutliveIt) {
  auto b = toneBuffer(440);
  b->Play(true);
  system_->SetCooperativeLevel(nullptr, 3);
  system_->Close();
  EXPECT_TRUE(system_->IsClosed());
  EXPECT_EQ(b->Status(), 0);
  EXPECT_THROW(b->Play(false), Error);
  EXPECT_THROW(system_->CreateSoundBuffer(mono16(kToneRate), 4), Error);
  EXPECT_THROW(system_->SetCooperativeLevel(nullptr, 3), Error);
  system_->Close();
}

TEST(AudioOptions, ReadFromTheEnvironment) {
  struct Case {
    const char* value;
    AudioOutput output;
  };
  const char* saved = std::getenv("KVX_AUDIO");
  // Copied because the setenv calls below may invalidate the pointer from getenv. Afterwards that
  // pointer only tells whether the variable was set, so an unset variable is removed again instead
  // of being left empty.
  const std::string keep = saved ? saved : "";
  for (Case c : {Case{"null", AudioOutput::Null}, Case{"wave", AudioOutput::Wave}, Case{"device", AudioOutput::Device},
                 Case{"", AudioOutput::Device}}) {
    ::setenv("KVX_AUDIO", c.value, 1);
    EXPECT_EQ(AudioOptions::FromEnvironment().output, c.output) << c.value;
  }
  ::setenv("KVX_AUDIO", "null", 1);
  EXPECT_STREQ(AudioSystem::Create()->OutputKind(), "null");
  ::setenv("KVX_AUDIO", "speakers", 1);
  EXPECT_THROW(AudioOptions::FromEnvironment(), Error);
  if (saved) {
    ::setenv("KVX_AUDIO", keep.c_str(), 1);
  } else {
    ::unsetenv("KVX_AUDIO");
  }
}

TEST(AudioWaveOutput, NeedsAFileName) {
  AudioOptions o;
  o.output = AudioOutput::Wave;
  EXPECT_THROW(AudioSystem::Create(o), Error);
}

// A machine where OpenAL finds no device at all still gets a working, silent system. The
// child process starts OpenAL afresh with a driver list that matches nothing.
TEST(AudioSilentFallback, NoDeviceStillPlays) {
  // The threadsafe style runs the test program again for the child instead of only forking, so no
  // OpenAL state is inherited.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child reports through its exit code: 0 requires both the silent output and a buffer that
  // shows playing and looping. The variable is set inside the child, so the parent's environment
  // stays as it was.
  EXPECT_EXIT(
      {
        ::setenv("ALSOFT_DRIVERS", "no-such-driver", 1);
        AudioOptions o;
        o.output = AudioOutput::Device;
        auto s = AudioSystem::Create(o);
        const bool silent = std::string(s->OutputKind()) == "silent";
        auto b = s->CreateSoundBuffer(mono16(kToneRate), 64);
        b->Play(true);
        std::exit(silent && b->Status() == (SoundBuffer::kStatusPlaying | SoundBuffer::kStatusLooping) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kvx
