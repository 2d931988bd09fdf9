/*
 * Binds one voice of the output to a block of samples that duplicates may share. The buffer
 * remembers frequency, volume, position and maximum distance itself, so that Fill can restore them
 * on a replacement voice. The attached_ flag tells whether the voice exists: public controls raise
 * an error without it, while the internal apply methods return quietly. Gain depends on the
 * listener as well, so the audio system also calls applyGain when the listener moves.
 */
#include "platform/audio/SoundBuffer.h"

#include <algorithm>
#include <cmath>

#include "core/Error.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/SoundBuffer3D.h"
#include "platform/audio/internal/OpenALOutput.h"
#include "platform/audio/internal/SampleStore.h"

namespace kvx {

SoundBuffer::SoundBuffer(Ref<AudioSystem> system, std::shared_ptr<SampleStore> samples)
    : system_(std::move(system)), samples_(std::move(samples)) {
  voice_ = system_->output_->CreateVoice(samples_->id);
  // Must be set before the apply calls below, which do nothing on a detached buffer.
  attached_ = true;
  frequency_ = static_cast<Long>(samples_->format.samplesPerSec);
  system_->buffers_.push_back(this);
  applyDistance();
  applyGain();
}

SoundBuffer::~SoundBuffer() {
  std::erase(system_->buffers_, this);
  detach();
}

// Reached from both AudioSystem::Close and the destructor; the flag ensures that the voice is
// deleted only once.
void SoundBuffer::detach() noexcept {
  if (!attached_) return;
  attached_ = false;
  system_->output_->DeleteVoice(voice_);
}

void SoundBuffer::requireOpen() const {
  if (!attached_)
    ThrowError(ErrorNumber::ObjectVariableNotSet, "The audio system of this sound buffer has been closed");
}

const WaveFormat& SoundBuffer::Format() const noexcept { return samples_->format; }

std::uint32_t SoundBuffer::ByteCount() const noexcept { return static_cast<std::uint32_t>(samples_->bytes.size()); }

void SoundBuffer::Fill(std::span<const Byte> bytes) {
  requireOpen();
  if (bytes.size() > samples_->bytes.size()) {
    ThrowError(ErrorNumber::InvalidArgument, "More sample bytes than the sound buffer holds");
  }
  // Another holder of the store means a duplicate plays from it, and replacing the samples here
  // would leave the two with different sound.
  if (samples_.use_count() > 1) {
    ThrowError(ErrorNumber::InvalidArgument,
               "A sound buffer whose samples are shared with duplicates cannot be filled");
  }
  if (Status() != 0) ThrowError(ErrorNumber::InvalidArgument, "A playing sound buffer cannot be filled");
  // Starting from a copy keeps the tail: 4 new bytes in a 10-byte buffer replace the first 4 and
  // leave the other 6. The new store is also built before the old voice goes, so a failure there
  // leaves the buffer as it was.
  std::vector<Byte> next = samples_->bytes;
  std::copy(bytes.begin(), bytes.end(), next.begin());
  // OpenAL does not rewrite samples a source holds: make a new store and move the source.
  auto store = std::make_shared<SampleStore>(samples_->output, samples_->format, std::move(next));
  system_->output_->DeleteVoice(voice_);
  // Cleared until the new voice exists; if CreateVoice throws, the destructor will not delete the
  // old voice a second time.
  attached_ = false;
  samples_ = std::move(store);
  voice_ = system_->output_->CreateVoice(samples_->id);
  attached_ = true;
  // No computed gain is negative, so this forces applyGain to send the value even if it equals the
  // previous voice's.
  appliedGain_ = -1;  // a new voice
  SetFrequency(frequency_);
  applyDistance();
  applyGain();
  system_->output_->SetPosition(voice_, position_);
}

void SoundBuffer::Play(bool looping) {
  requireOpen();
  system_->output_->Play(voice_, looping);
  looping_ = looping;
}

void SoundBuffer::Stop() {
  requireOpen();
  // Pauses without rewinding; going back to the start takes a separate Rewind.
  system_->output_->Pause(voice_);
}

void SoundBuffer::Rewind() {
  requireOpen();
  system_->output_->Rewind(voice_);
}

Long SoundBuffer::Status() {
  if (!attached_ || !system_->output_->IsPlaying(voice_)) return 0;
  // The looping bit is reported only while the voice plays, so looping_ may stay set after the
  // sound has stopped.
  return kStatusPlaying | (looping_ ? kStatusLooping : 0);
}

void SoundBuffer::SetFrequency(Long samplesPerSec) {
  requireOpen();
  const auto recorded = static_cast<Long>(samples_->format.samplesPerSec);
  if (samplesPerSec == 0) samplesPerSec = recorded;
  if (samplesPerSec < kMinFrequency || samplesPerSec > kMaxFrequency) {
    ThrowError(ErrorNumber::InvalidArgument, "A sound's frequency must be between 100 and 200000 samples per second");
  }
  frequency_ = samplesPerSec;
  // Pitch is relative to the recorded rate: 44100 requested for samples recorded at 22050 gives
  // 2.0. A request of 0 was replaced by the recorded rate above and gives 1.0.
  system_->output_->SetPitch(voice_, static_cast<double>(samplesPerSec) / recorded);
}

void SoundBuffer::SetVolume(Long hundredthsOfDecibel) {
  requireOpen();
  if (hundredthsOfDecibel < kMinVolume || hundredthsOfDecibel > 0) {
    ThrowError(ErrorNumber::InvalidArgument, "A sound's volume must be between -10000 and 0 hundredths of a decibel");
  }
  volume_ = hundredthsOfDecibel;
  applyGain();
}

Ref<SoundBuffer3D> SoundBuffer::Get3D() {
  requireOpen();
  return MakeRef<SoundBuffer3D>(Ref<SoundBuffer>(this));
}

void SoundBuffer::setPosition(AudioVector position) {
  requireOpen();
  position_ = position;
  system_->output_->SetPosition(voice_, position_);
  applyGain();
}

void SoundBuffer::setMaxDistance(double distance) {
  requireOpen();
  // The negated test also refuses NaN.
  if (!(distance > 0)) ThrowError(ErrorNumber::InvalidArgument, "A sound's maximum distance must be greater than 0");
  maxDistance_ = distance;
  applyDistance();
  applyGain();
}

void SoundBuffer::applyDistance() {
  if (attached_) system_->output_->SetDistance(voice_, system_->rolloff_, maxDistance_);
}

void SoundBuffer::applyGain() {
  if (!attached_) return;
  const AudioVector& l = system_->listenerPosition_;
  const double dx = position_.x - l.x;
  const double dy = position_.y - l.y;
  const double dz = position_.z - l.z;
  // Comparing squares avoids a square root; a buffer exactly at its maximum distance is still
  // heard.
  const bool beyond = dx * dx + dy * dy + dz * dz > maxDistance_ * maxDistance_;
  // Volume is in hundredths of a decibel, so -2000 (-20 dB) gives 10^-1 = 0.1 and 0 gives 1. The
  // minimum, -10000, would give 0.00001 and is turned into true silence instead.
  const double gain = beyond || volume_ <= kMinVolume ? 0.0 : std::pow(10.0, volume_ / 2000.0);
  // Every listener move comes through here for each buffer, so an unchanged gain is not sent
  // again.
  if (gain == appliedGain_) return;
  appliedGain_ = gain;
  system_->output_->SetGain(voice_, gain);
}

}  // namespace kvx
