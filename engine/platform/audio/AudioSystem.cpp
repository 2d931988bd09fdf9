/*
 * Creates sound buffers over one shared output and keeps the listener state they depend on.
 * Changes to the listener are checked, stored, and then passed to the output or to the listed
 * buffers, which recompute their own distance settings or gain. The message pump drives mixing
 * through PumpMessages from construction until Close. After Close, calls that need the output
 * raise error 91.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "platform/audio/SoundBuffer.h"
#include "platform/audio/SoundListener.h"
#include "platform/audio/internal/OpenALOutput.h"
#include "platform/audio/internal/SampleStore.h"

namespace kvx {

namespace {

void requireFormat(const WaveFormat& f) {
  const bool isFloat = f.formatTag == WaveFormat::kIeeeFloat;
  if (f.formatTag != WaveFormat::kPcm && !isFloat) {
    ThrowError(ErrorNumber::InvalidArgument,
               "Unsupported sound format " + std::to_string(f.formatTag) + ": only PCM and 32-bit float play");
  }
  if (f.channels != 1 && f.channels != 2) {
    ThrowError(ErrorNumber::InvalidArgument,
               "Unsupported sound with " + std::to_string(f.channels) + " channels: only mono and stereo play");
  }
  // The permitted width depends on the tag: 32 bits pass as float but fail as PCM, and 16 bits the
  // reverse.
  if (isFloat ? f.bitsPerSample != 32 : (f.bitsPerSample != 8 && f.bitsPerSample != 16)) {
    ThrowError(ErrorNumber::InvalidArgument, "Unsupported sound of " + std::to_string(f.bitsPerSample) +
                                                 " bits per sample: only 8- and 16-bit PCM and 32-bit float play");
  }
  if (f.samplesPerSec < static_cast<std::uint32_t>(SoundBuffer::kMinFrequency) ||
      f.samplesPerSec > static_cast<std::uint32_t>(SoundBuffer::kMaxFrequency)) {
    ThrowError(ErrorNumber::InvalidArgument,
               "Unsupported sound of " + std::to_string(f.samplesPerSec) + " samples per second");
  }
}

double length(AudioVector v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

}  // namespace

Ref<AudioSystem> AudioSystem::Create(const AudioOptions& options) { return MakeRef<AudioSystem>(options); }

AudioSystem::AudioSystem(const AudioOptions& options) : output_(std::make_shared<OpenALOutput>(options)) {
  MessagePump::Register(this);
}

AudioSystem::~AudioSystem() { Close(); }

// Leaving the pump comes first, so that no message pass reaches a closing output. The buffers
// detach while the output is still open, because detaching deletes their voices through it. A
// second call, such as the destructor's after an explicit Close, stops at the IsOpen test.
void AudioSystem::Close() noexcept {
  MessagePump::Unregister(this);
  if (!output_->IsOpen()) return;
  for (SoundBuffer* b : buffers_) b->detach();
  output_->Close();
}

bool AudioSystem::IsClosed() const noexcept { return !output_->IsOpen(); }

const char* AudioSystem::OutputKind() const noexcept { return output_->Kind(); }

void AudioSystem::requireOpen() const {
  if (IsClosed()) ThrowError(ErrorNumber::ObjectVariableNotSet, "The audio system has been closed");
}

void AudioSystem::SetCooperativeLevel(const void* /*window*/, Long /*level*/) { requireOpen(); }

Ref<SoundListener> AudioSystem::GetListener() {
  requireOpen();
  return MakeRef<SoundListener>(Ref<AudioSystem>(this));
}

Ref<SoundBuffer> AudioSystem::CreateSoundBuffer(const WaveFormat& format, std::uint32_t byteCount) {
  requireOpen();
  requireFormat(format);
  // Silence in 8-bit PCM is the midpoint 0x80, since those samples are unsigned; 16-bit and float
  // silence is all zero bytes.
  auto store = std::make_shared<SampleStore>(output_, format,
                                             std::vector<Byte>(byteCount, format.bitsPerSample == 8 ? 0x80 : 0));
  return MakeRef<SoundBuffer>(Ref<AudioSystem>(this), std::move(store));
}

Ref<SoundBuffer> AudioSystem::DuplicateSoundBuffer(const Ref<SoundBuffer>& original) {
  requireOpen();
  if (!original) ThrowNothing("sound buffer");
  if (original->system_.Get() != this) {
    ThrowError(ErrorNumber::InvalidArgument, "The sound buffer belongs to another audio system");
  }
  // Passing the same store raises its use count, which is what makes Fill refuse on the original
  // and the copy alike while both exist.
  auto copy = MakeRef<SoundBuffer>(Ref<AudioSystem>(this), original->samples_);
  copy->SetFrequency(original->frequency_);
  copy->SetVolume(original->volume_);
  copy->setMaxDistance(original->maxDistance_);
  copy->setPosition(original->position_);
  return copy;
}

void AudioSystem::Update() { output_->Advance(); }

void AudioSystem::PumpMessages() { Update(); }

void AudioSystem::setRolloff(double factor) {
  requireOpen();
  // Written as a negated range so that NaN, which fails both comparisons, is rejected too.
  if (!(factor >= 0 && factor <= kMaxRolloff)) {
    ThrowError(ErrorNumber::InvalidArgument, "The rolloff factor must be between 0 and 10");
  }
  rolloff_ = factor;
  for (SoundBuffer* b : buffers_) b->applyDistance();
}

void AudioSystem::setListenerPosition(AudioVector position) {
  requireOpen();
  listenerPosition_ = position;
  output_->SetListener(listenerPosition_, listenerFront_, listenerUp_);
  // The output handles attenuation by itself, but muting beyond the maximum distance is decided in
  // applyGain and has to be redone whenever the listener moves.
  for (SoundBuffer* b : buffers_) b->applyGain();
}

void AudioSystem::setListenerOrientation(AudioVector front, AudioVector up) {
  requireOpen();
  const AudioVector cross{front.y * up.z - front.z * up.y, front.z * up.x - front.x * up.z,
                          front.x * up.y - front.y * up.x};
  // The cross product's length is the product of both lengths times the sine of the angle, so the
  // limit scales with the vectors. Front (0, 0, 2) and up (0, 3, 0) give a cross of length 6
  // against a limit of 6e-9 and pass; parallel vectors give 0 and fail. Nothing is stored until
  // this test passes.
  if (length(front) == 0 || length(up) == 0 || length(cross) <= 1e-9 * length(front) * length(up)) {
    ThrowError(ErrorNumber::InvalidArgument, "The listener's front and up vectors must be non-zero and not parallel");
  }
  listenerFront_ = front;
  listenerUp_ = up;
  output_->SetListener(listenerPosition_, listenerFront_, listenerUp_);
}

}  // namespace kvx
