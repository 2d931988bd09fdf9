// 64 looping 3D sounds following moving bodies, mixed at 48 kHz stereo: what the engine's
// sound classes cost on top of the mixing, measured beside the same 64 sources driven
// straight through OpenAL Soft's loopback device in the same run. One iteration is one second
// of sound: 60 engine cycles, each moving every body, following them and mixing 1/60 s.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/SoundBaseClass.h"
#include "audio/SoundInstanceClass.h"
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

void BM_EngineSounds(benchmark::State& state) {
  double now = 5000;
  Clock::SetSourceForTesting([&] { return now; });
  {
    Ref<EngineDeviceClass> engine = Globals().CreateEngine();
    Ref<OutputDeviceClass_Audio> device = MakeRef<OutputDeviceClass_Audio>();
    AudioOptions options;
    options.output = AudioOutput::Null;
    options.mixRate = kMixRate;
    device->Open(AudioSystem::Create(options));
    device->Body->Position->SetProperties(0, 0, 0);
    Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
    base->ClipDistance = 200;
    base->ImportWAVSound(wavFile(toneSamples()));
    std::vector<Ref<BodyClass>> bodies;
    std::vector<Ref<SoundInstanceClass>> sounds;
    for (int i = 0; i < kSounds; ++i) {
      bodies.push_back(MakeRef<BodyClass>());
      sounds.push_back(base->CreateInstance(bodies.back()));
      sounds.back()->Play(kTrue);
    }
    long cycle = 0;
    for (auto _ : state) {
      for (int c = 0; c < kCyclesPerSecond; ++c, ++cycle) {
        for (int i = 0; i < kSounds; ++i) {
          float x, y, z;
          placeOf(i, cycle, x, y, z);
          bodies[static_cast<std::size_t>(i)]->Position->SetProperties(x, y, z);
        }
        device->Body->Orientation->LetYaw(static_cast<float>(cycle % 360));
        engine->Run();  // the listener and every sound follow their bodies; pending mixing
        now += 1.0 / kCyclesPerSecond;
        MessagePump::ProcessPendingMessages();  // mixes the cycle's 1/60 s
      }
    }
    state.counters["seconds_of_sound"] = benchmark::Counter(static_cast<double>(state.iterations()));
    sounds.clear();
    device->Close();
    engine->Shutdown();
  }
  Clock::SetSourceForTesting({});
}
BENCHMARK(BM_EngineSounds)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same scene with nothing of the engine: 64 sources on one buffer, the listener turned and
// every source moved each cycle (scene axes: x = world Y, y = world Z, z = world X, and OpenAL's
// z negated), then 1/60 s rendered.
void BM_OpenALDirect(benchmark::State& state) {
  auto openLoopback =
      reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  ALCdevice* dev = openLoopback ? openLoopback(nullptr) : nullptr;
  if (!dev || !render) {
    state.SkipWithError("no OpenAL loopback device");
    return;
  }
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,
                          static_cast<ALCint>(kMixRate),
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  ALCcontext* ctx = alcCreateContext(dev, attrs);
  ALCcontext* previous = alcGetCurrentContext();
  alcMakeContextCurrent(ctx);
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  const auto samples = toneSamples();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  alBufferData(buffer, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * 2), kToneRate);
  std::vector<ALuint> sources(kSounds);
  alGenSources(kSounds, sources.data());
  for (ALuint s : sources) {
    alSourcei(s, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(s, AL_LOOPING, AL_TRUE);
    alSourcef(s, AL_REFERENCE_DISTANCE, 1);
    alSourcef(s, AL_ROLLOFF_FACTOR, 0.005f);
    alSourcef(s, AL_MAX_DISTANCE, 200);
    alSourcePlay(s);
  }
  std::vector<float> mix(static_cast<std::size_t>(kMixRate / kCyclesPerSecond) * 2);
  long cycle = 0;
  for (auto _ : state) {
    for (int c = 0; c < kCyclesPerSecond; ++c, ++cycle) {
      const double yaw = static_cast<double>(cycle % 360) * std::numbers::pi / 180;
      // Facing the yaw's heading, level, Z up: front (sin y, -cos y, 0) in world axes.
      const ALfloat orientation[6] = {
          static_cast<ALfloat>(-std::cos(yaw)), 0, static_cast<ALfloat>(-std::sin(yaw)), 0, 1, 0};
      alListenerfv(AL_ORIENTATION, orientation);
      alListener3f(AL_POSITION, 0, 0, 0);
      for (int i = 0; i < kSounds; ++i) {
        float x, y, z;
        placeOf(i, cycle, x, y, z);
        alSource3f(sources[static_cast<std::size_t>(i)], AL_POSITION, y, z, -x);
      }
      render(dev, mix.data(), static_cast<ALCsizei>(mix.size() / 2));
      benchmark::DoNotOptimize(mix.data());
    }
  }
  state.counters["seconds_of_sound"] = benchmark::Counter(static_cast<double>(state.iterations()));
  alDeleteSources(kSounds, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(previous);
  alcDestroyContext(ctx);
  alcCloseDevice(dev);
}
BENCHMARK(BM_OpenALDirect)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
