/*
 * Plays voices over sample buffers through OpenAL, on the default device or on a loopback device
 * that produces sound only when asked to mix. The loopback also stands in when the device does not
 * open. There, Advance mixes the frames the clock has moved on by and can append them to a wave
 * file. Creating, playing and changing sounds starts with enter, which mixes up to now first, so a
 * change does not reach back to the last mix. After Close, creating throws and the other calls
 * have no effect.
 */
#include "platform/audio/internal/OpenALOutput.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "core/Clock.h"
#include "core/Error.h"
#include "platform/audio/internal/WaveFileWriter.h"

namespace kvx {

namespace {

constexpr unsigned kMixChannels = 2;
constexpr ALCsizei kMixChunkFrames = 4096;
// A clock that jumps (a debugger pause, a test stepping hours) must not stall the engine
// mixing the gap; beyond this much time the headless outputs skip ahead instead.
constexpr double kMaxCatchUpSeconds = 10.0;

ALCdevice* dev(void* p) { return static_cast<ALCdevice*>(p); }
ALCcontext* ctx(void* p) { return static_cast<ALCcontext*>(p); }

// Left-handed platform coordinates to OpenAL's right-handed ones.
void toAL(AudioVector v, ALfloat out[3]) {
  // Only z changes sign: (1, 2, 3) becomes (1, 2, -3), since OpenAL by default looks along
  // negative z.
  out[0] = static_cast<ALfloat>(v.x);
  out[1] = static_cast<ALfloat>(v.y);
  out[2] = static_cast<ALfloat>(-v.z);
}

// Float samples go through AL_EXT_FLOAT32, which OpenAL Soft always offers; its mixer works
// in float, so they reach the mix exactly.
ALenum alFormat(const WaveFormat& f) {
  // Tests only for float, mono and 8 bits; the rest counts as stereo or 16-bit, so the format must
  // already be one of these six.
  if (f.formatTag == WaveFormat::kIeeeFloat) return f.channels == 1 ? AL_FORMAT_MONO_FLOAT32 : AL_FORMAT_STEREO_FLOAT32;
  if (f.channels == 1) return f.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16;
  return f.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16;
}

}  // namespace

OpenALOutput::OpenALOutput(const AudioOptions& options) {
  if (options.output == AudioOutput::Device && openDevice()) return;
  if (options.output == AudioOutput::Device) kind_ = "silent";
  openLoopback(options);
}

OpenALOutput::~OpenALOutput() { Close(); }

bool OpenALOutput::openDevice() {
  ALCdevice* d = alcOpenDevice(nullptr);
  if (!d) return false;
  ALCcontext* c = alcCreateContext(d, nullptr);
  if (!c) {
    alcCloseDevice(d);
    return false;
  }
  device_ = d;
  context_ = c;
  kind_ = "device";
  makeCurrent();
  // With the reference distance of 1 set in CreateVoice, gain is 1 / (1 + rolloff * (d - 1)): a
  // quarter at distance 4 with rolloff 1. Past the maximum distance it stops falling, so muting
  // there has to come through SetGain.
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  return true;
}

void OpenALOutput::openLoopback(const AudioOptions& options) {
  if (options.output == AudioOutput::Null) kind_ = "null";
  if (options.output == AudioOutput::Wave) {
    kind_ = "wave";
    if (options.waveFile.empty()) {
      ThrowError(ErrorNumber::InvalidArgument, "The wave audio output needs a file name (KVX_AUDIO_FILE)");
    }
  }
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
    ThrowError(ErrorNumber::DeviceIoError, "No audio device, and OpenAL has no loopback output");
  }
  auto openFn = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  render_ = reinterpret_cast<void*>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  rate_ = std::clamp(options.mixRate, 8000u, 192000u);
  ALCdevice* d = openFn ? openFn(nullptr) : nullptr;
  if (!d || !render_) ThrowError(ErrorNumber::DeviceIoError, "Cannot open OpenAL's loopback output");
  // Plain stereo panning: an HRTF would make the left/right balance depend on the user's
  // OpenAL configuration. Float output is not dithered, so silence is written as zeros.
  const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT,
                          ALC_STEREO_SOFT,
                          ALC_FORMAT_TYPE_SOFT,
                          ALC_FLOAT_SOFT,
                          ALC_FREQUENCY,
                          static_cast<ALCint>(rate_),
                          ALC_HRTF_SOFT,
                          ALC_FALSE,
                          0};
  ALCcontext* c = alcCreateContext(d, attrs);
  if (!c) {
    alcCloseDevice(d);
    ThrowError(ErrorNumber::DeviceIoError, "Cannot create a context on OpenAL's loopback output");
  }
  device_ = d;
  context_ = c;
  loopback_ = true;
  makeCurrent();
  alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
  if (options.output == AudioOutput::Wave) {
    try {
      wave_ = std::make_unique<WaveFileWriter>(options.waveFile, kMixChannels, rate_);
    } catch (...) {
      // The destructor does not run when the constructor throws, so the context and device must be
      // released here.
      Close();
      throw;
    }
  }
  mixBuffer_.resize(static_cast<std::size_t>(kMixChunkFrames) * kMixChannels);
  pcm_.resize(mixBuffer_.size());
  // Frame 0 belongs to this moment, taken last so that the time spent opening is not mixed.
  clockStart_ = Clock::Now();
}

void OpenALOutput::Close() noexcept {
  if (!context_) return;
  makeCurrent();
  // Sources go before buffers, since OpenAL refuses to delete a buffer still attached to a source.
  for (Id v : voices_) alDeleteSources(1, &v);
  for (Id s : samples_) alDeleteBuffers(1, &s);
  voices_.clear();
  samples_.clear();
  if (alcGetCurrentContext() == ctx(context_)) alcMakeContextCurrent(nullptr);
  alcDestroyContext(ctx(context_));
  alcCloseDevice(dev(device_));
  context_ = nullptr;
  device_ = nullptr;
  wave_.reset();
}

void OpenALOutput::checkOrUndo(const char* what, const std::function<void()>& undo) {
  try {
    check(what);
  } catch (...) {
    undo();
    throw;
  }
}

bool OpenALOutput::enter() {
  if (!context_) return false;
  Advance();
  makeCurrent();
  return true;
}

void OpenALOutput::makeCurrent() {
  if (alcGetCurrentContext() != ctx(context_)) alcMakeContextCurrent(ctx(context_));
}

void OpenALOutput::check(const char* what) {
  // Reading the error also clears it. The create methods call alGetError beforehand so that an
  // older error is not taken for theirs.
  const ALenum e = alGetError();
  if (e != AL_NO_ERROR) {
    ThrowError(ErrorNumber::InvalidArgument, std::string("The audio platform refused to ") + what + " (" +
                                                 (alGetString(e) ? alGetString(e) : "error") + ")");
  }
}

void OpenALOutput::Advance() {
  if (!context_ || !loopback_) return;
  const double now = Clock::Now();
  // When the clock falls behind the start, the start moves so that the frames already mixed end
  // now, and mixing goes on from there.
  if (now < clockStart_) clockStart_ = now - static_cast<double>(framesMixed_) / rate_;
  // Counted from the start, not from the last call, so rounding does not add up: 0.1 s at 48000 is
  // frame 4800, mixed as 4096 and 704.
  const auto target = static_cast<std::uint64_t>(std::floor((now - clockStart_) * rate_));
  if (target <= framesMixed_) return;
  std::uint64_t frames = target - framesMixed_;
  const auto cap = static_cast<std::uint64_t>(kMaxCatchUpSeconds * rate_);
  if (frames > cap) frames = cap;
  auto renderFn = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(render_);
  makeCurrent();
  while (frames > 0) {
    const auto n = static_cast<ALCsizei>(std::min<std::uint64_t>(frames, kMixChunkFrames));
    renderFn(dev(device_), mixBuffer_.data(), n);
    if (wave_) {
      const std::size_t count = static_cast<std::size_t>(n) * kMixChannels;
      for (std::size_t i = 0; i < count; ++i) {
        // Voices can add up past full scale, so the clamp must come before the conversion to 16
        // bits; 1.0 gives 32767 and -1.0 gives -32767.
        pcm_[i] = static_cast<std::int16_t>(std::lrint(std::clamp(mixBuffer_[i], -1.0f, 1.0f) * 32767.0f));
      }
      wave_->Append(std::span(pcm_.data(), count));
    }
    frames -= static_cast<std::uint64_t>(n);
  }
  // Set to the target even when capped: after a 60 s gap at 48000, 480000 frames are mixed and the
  // other 50 s are dropped for good.
  framesMixed_ = target;
}

OpenALOutput::Id OpenALOutput::CreateSamples(const WaveFormat& format, std::span<const Byte> bytes) {
  if (!enter()) ThrowNothing("audio system (closed)");
  alGetError();
  ALuint b = 0;
  alGenBuffers(1, &b);
  check("create a sample buffer");
  samples_.insert(b);
  const std::size_t frame = static_cast<std::size_t>(format.channels) * format.bitsPerSample / 8;
  // Stereo 16-bit frames take 4 bytes, so 10 bytes give 8. Needs a format with at least one
  // channel and 8 bits.
  const std::size_t whole = bytes.size() / frame * frame;  // OpenAL takes whole frames only
  alBufferData(b, alFormat(format), bytes.data(), static_cast<ALsizei>(whole),
               static_cast<ALsizei>(format.samplesPerSec));
  checkOrUndo("take the samples", [&] { DeleteSamples(b); });
  return b;
}

void OpenALOutput::DeleteSamples(Id samples) noexcept {
  // Erasing first makes an unknown or already deleted id a no-op. Voices that use the samples must
  // be deleted beforehand, or OpenAL refuses to free the buffer.
  if (!context_ || !samples_.erase(samples)) return;
  makeCurrent();
  alDeleteBuffers(1, &samples);
  // Drops any error: this method cannot throw, and a later check would report it as its own.
  alGetError();
}

OpenALOutput::Id OpenALOutput::CreateVoice(Id samples) {
  if (!enter()) ThrowNothing("audio system (closed)");
  alGetError();
  ALuint s = 0;
  alGenSources(1, &s);
  check("create a sound source");
  voices_.insert(s);
  alSourcei(s, AL_BUFFER, static_cast<ALint>(samples));
  alSourcef(s, AL_REFERENCE_DISTANCE, 1.0f);
  checkOrUndo("attach the samples to a source", [&] { DeleteVoice(s); });
  return s;
}

void OpenALOutput::DeleteVoice(Id voice) noexcept {
  if (!context_ || !voices_.erase(voice)) return;
  makeCurrent();
  alSourceStop(voice);
  alDeleteSources(1, &voice);
  alGetError();
}

void OpenALOutput::Play(Id voice, bool looping) {
  if (!enter()) return;
  // Set before the state is read so that a voice already playing takes the new looping too. Below,
  // alSourcePlay resumes a paused voice and starts a stopped one from the top.
  alSourcei(voice, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
  ALint state = 0;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  // Playing again only changes the looping; OpenAL would otherwise restart from the top.
  if (state != AL_PLAYING) alSourcePlay(voice);
  check("play a sound");
}

void OpenALOutput::Pause(Id voice) {
  if (!enter()) return;
  ALint state = 0;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  if (state == AL_PLAYING) alSourcePause(voice);
}

void OpenALOutput::Rewind(Id voice) {
  if (!enter()) return;
  alSourceRewind(voice);
  check("rewind a sound");
}

bool OpenALOutput::IsPlaying(Id voice) {
  // On loopback, enter mixes up to now, so a one-shot whose end has passed is reported as stopped.
  if (!enter()) return false;
  ALint state = 0;
  alGetSourcei(voice, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING;
}

void OpenALOutput::SetPitch(Id voice, double ratio) {
  if (!enter()) return;
  alSourcef(voice, AL_PITCH, static_cast<ALfloat>(ratio));
}

void OpenALOutput::SetGain(Id voice, double gain) {
  if (!enter()) return;
  // Linear amplitude, not decibels: 0.5 is about 6 dB down.
  alSourcef(voice, AL_GAIN, static_cast<ALfloat>(gain));
}

void OpenALOutput::SetPosition(Id voice, AudioVector position) {
  if (!enter()) return;
  ALfloat p[3];
  toAL(position, p);
  alSourcefv(voice, AL_POSITION, p);
}

void OpenALOutput::SetDistance(Id voice, double rolloff, double maxDistance) {
  if (!enter()) return;
  alSourcef(voice, AL_ROLLOFF_FACTOR, static_cast<ALfloat>(rolloff));
  alSourcef(voice, AL_MAX_DISTANCE, static_cast<ALfloat>(maxDistance));
}

void OpenALOutput::SetListener(AudioVector position, AudioVector front, AudioVector up) {
  if (!enter()) return;
  ALfloat p[3];
  toAL(position, p);
  alListenerfv(AL_POSITION, p);
  ALfloat o[6];
  toAL(front, o);
  // OpenAL takes the orientation as six floats, front then up, both mirrored like the position.
  toAL(up, o + 3);
  alListenerfv(AL_ORIENTATION, o);
}

}  // namespace kvx
