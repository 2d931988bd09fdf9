// 64 looping 3D sounds following moving bodies, mixed at 48 kHz stereo: what the engine's
// sound classes cost on top of the mixing, measured beside the same 64 sources driven
// straight through OpenAL Soft's loopback device in the same run. One iteration is one second
// of sound: 60 engine cycles, each moving every body, following them and mixing 1/60 s.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/SoundBaseClass.h"
#include "audio/SoundInstanceClass.h"
#include "audio/internal/AudioDeviceControl.h"
#include "core/Clock.h"
#include "core/MessagePump.h"
#include "physics/BodyClass.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "storage/PCKFileClass.h"

namespace {

using namespace kvx;

constexpr int kSounds = 64;
constexpr int kCyclesPerSecond = 60;
constexpr unsigned kMixRate = 48000;
constexpr std::uint32_t kToneRate = 22050;

// One second of a 441 Hz tone: a whole number of cycles, so it loops cleanly.
std::vector<std::int16_t> toneSamples() {
  std::vector<std::int16_t> s(kToneRate);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(8000 * std::sin(2 * std::numbers::pi * 441.0 * i / kToneRate));
  }
  return s;
}

// Where body i is at a cycle: each on its own circle around the listener, in world axes.
void placeOf(int i, long cycle, float& x, float& y, float& z) {
  const double radius = 20.0 + 2.5 * i;  // all within the clip distance of 200
  const double angle = 0.01 * static_cast<double>(cycle) * (1 + i % 5) + i;
  x = static_cast<float>(radius * std::cos(angle));
  y = static_cast<float>(radius * std::sin(angle));
  z = static_cast<float>(i % 7);
}

Ref<PCKFileClass> wavFile(const std::vector<std::int16_t>& samples) {
  std::vector<Byte> b;
  auto put = [&](std::uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<Byte>(v >> (8 * k)));
  };
  const auto bytes = static_cast<std::uint32_t>(samples.size() * 2);
  for (char c : {'R', 'I', 'F', 'F'}) b.push_back(static_cast<Byte>(c));
  put(36 + bytes, 4);
  for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) b.push_back(static_cast<Byte>(c));
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(kToneRate, 4);
  put(kToneRate * 2, 4);
  put(2, 2);
  put(16, 2);
  for (char c : {'d', 'a', 't', 'a'}) b.push_back(static_cast<Byte>(c));
  put(bytes, 4);
  for (std::int16_t s : samples) put(static_cast<std::uint16_t>(s), 2);
  return MakeRef<PCKFileClass>(u"Tone.wav", std::move(b));
}

// The engine's scene: an engine, its listener and 64 sound instances of one base, each
// following its own body.
class EngineScene {
 public:
  EngineScene() {
    Clock::SetSourceForTesting([this] { return now_; });
    engine_ = Globals().CreateEngine();
    device_ = MakeRef<OutputDeviceClass_Audio>();
    AudioOptions options;
    options.output = AudioOutput::Null;
    options.mixRate = kMixRate;
    AudioDeviceControl::Open(*device_, AudioSystem::Create(options));
    device_->Body->Position->SetProperties(0, 0, 0);
    Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
    base->ClipDistance = 200;
    base->ImportWAVSound(wavFile(toneSamples()));
    for (int i = 0; i < kSounds; ++i) {
      bodies_.push_back(MakeRef<BodyClass>());
      sounds_.push_back(base->CreateInstance(bodies_.back()));
      sounds_.back()->Play(kTrue);
    }
  }
  ~EngineScene() {
    sounds_.clear();
    AudioDeviceControl::Close(*device_);
    engine_->Shutdown();
    Clock::SetSourceForTesting({});
  }

  // One second of sound: 60 cycles, each moving every body, running the engine (the listener
  // and every sound follow their bodies) and mixing 1/60 s.
  void Second() {
    for (int c = 0; c < kCyclesPerSecond; ++c, ++cycle_) {
      for (int i = 0; i < kSounds; ++i) {
        float x, y, z;
        placeOf(i, cycle_, x, y, z);
        bodies_[static_cast<std::size_t>(i)]->Position->SetProperties(x, y, z);
      }
      device_->Body->Orientation->LetYaw(static_cast<float>(cycle_ % 360));
      engine_->Run();
      now_ += 1.0 / kCyclesPerSecond;
      MessagePump::ProcessPendingMessages();
    }
  }

 private:
  double now_ = 5000;
  long cycle_ = 0;
  Ref<EngineDeviceClass> engine_;
  Ref<OutputDeviceClass_Audio> device_;
  std::vector<Ref<BodyClass>> bodies_;
  std::vector<Ref<SoundInstanceClass>> sounds_;
};

// The same scene with nothing of the engine: 64 sources on one buffer, the listener turned and
// every source moved each cycle (scene axes: x = world Y, y = world Z, z = world X, and
// OpenAL's z negated), then 1/60 s rendered.
class DirectScene {
 public:
  DirectScene() {
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    render_ = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    dev_ = open ? open(nullptr) : nullptr;
    if (!dev_ || !render_) return;
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                            ALC_STEREO_SOFT,
                            ALC_FORMAT_TYPE_SOFT,
                            ALC_FLOAT_SOFT,
                            ALC_FREQUENCY,
                            static_cast<ALCint>(kMixRate),
                            ALC_HRTF_SOFT,
                            ALC_FALSE,
                            0};
    ctx_ = alcCreateContext(dev_, attrs);
    alcMakeContextCurrent(ctx_);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    const auto samples = toneSamples();
    alGenBuffers(1, &buffer_);
    alBufferData(buffer_, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), kToneRate);
    sources_.resize(kSounds);
    alGenSources(kSounds, sources_.data());
    for (ALuint s : sources_) {
      alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer_));
      alSourcei(s, AL_LOOPING, AL_TRUE);
      alSourcef(s, AL_REFERENCE_DISTANCE, 1);
      alSourcef(s, AL_ROLLOFF_FACTOR, 0.005f);
      alSourcef(s, AL_MAX_DISTANCE, 200);
      alSourcePlay(s);
    }
    mix_.resize(static_cast<std::size_t>(kMixRate / kCyclesPerSecond) * 2);
  }
  ~DirectScene() {
    if (!ctx_) return;
    alcMakeContextCurrent(ctx_);
    alDeleteSources(kSounds, sources_.data());
    alDeleteBuffers(1, &buffer_);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(ctx_);
    alcCloseDevice(dev_);
  }
  bool Ok() const { return ctx_ != nullptr; }

  void Second() {
    alcMakeContextCurrent(ctx_);
    for (int c = 0; c < kCyclesPerSecond; ++c, ++cycle_) {
      const double yaw = static_cast<double>(cycle_ % 360) * std::numbers::pi / 180;
      // Facing the yaw's heading, level, Z up: front (sin y, -cos y, 0) in world axes.
      const ALfloat orientation[6] = {
          static_cast<ALfloat>(-std::cos(yaw)), 0, static_cast<ALfloat>(-std::sin(yaw)), 0, 1, 0};
      alListenerfv(AL_ORIENTATION, orientation);
      alListener3f(AL_POSITION, 0, 0, 0);
      for (int i = 0; i < kSounds; ++i) {
        float x, y, z;
        placeOf(i, cycle_, x, y, z);
        alSource3f(sources_[static_cast<std::size_t>(i)], AL_POSITION, y, z, -x);
      }
      render_(dev_, mix_.data(), static_cast<ALCsizei>(mix_.size() / 2));
      benchmark::DoNotOptimize(mix_.data());
    }
  }

 private:
  LPALCRENDERSAMPLESSOFT render_ = nullptr;
  ALCdevice* dev_ = nullptr;
  ALCcontext* ctx_ = nullptr;
  ALuint buffer_ = 0;
  std::vector<ALuint> sources_;
  std::vector<float> mix_;
  long cycle_ = 0;
};

double threadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_EngineSounds(benchmark::State& state) {
  EngineScene scene;
  for (auto _ : state) scene.Second();
  state.counters["seconds_of_sound"] = benchmark::Counter(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EngineSounds)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_OpenALDirect(benchmark::State& state) {
  DirectScene scene;
  if (!scene.Ok()) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  for (auto _ : state) scene.Second();
  state.counters["seconds_of_sound"] = benchmark::Counter(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_OpenALDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Both scenes side by side, a second of each in turn on the same thread, so that a busy
// machine slows both alike: engine_over_direct is the engine's CPU time over the direct
// one's, minus 1 (0.05 means the engine adds 5%).
void BM_EngineOverDirect(benchmark::State& state) {
  EngineScene engine;
  DirectScene direct;
  if (!direct.Ok()) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  double engineSeconds = 0;
  double directSeconds = 0;
  for (auto _ : state) {
    const double t0 = threadSeconds();
    engine.Second();
    const double t1 = threadSeconds();
    direct.Second();
    const double t2 = threadSeconds();
    engineSeconds += t1 - t0;
    directSeconds += t2 - t1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["engine_ms"] = benchmark::Counter(engineSeconds * 1000 / n);
  state.counters["direct_ms"] = benchmark::Counter(directSeconds * 1000 / n);
  state.counters["engine_over_direct"] = benchmark::Counter(engineSeconds / directSeconds - 1);
}
BENCHMARK(BM_EngineOverDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
