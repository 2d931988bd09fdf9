/*
 * Passes each call to the audio system, which holds the listener's state, so listeners of one
 * system share it. Setters go through the system's methods, while getters read its fields
 * directly.
 */
#include "platform/audio/SoundListener.h"

#include "platform/audio/AudioSystem.h"

namespace kvx {

void SoundListener::SetRolloffFactor(double factor) { system_->setRolloff(factor); }
double SoundListener::GetRolloffFactor() const { return system_->rolloff_; }
void SoundListener::SetOrientation(AudioVector front, AudioVector up) { system_->setListenerOrientation(front, up); }
AudioVector SoundListener::GetFront() const { return system_->listenerFront_; }
AudioVector SoundListener::GetUp() const { return system_->listenerUp_; }
void SoundListener::SetPosition(AudioVector position) { system_->setListenerPosition(position); }
AudioVector SoundListener::GetPosition() const { return system_->listenerPosition_; }

}  // namespace kvx
