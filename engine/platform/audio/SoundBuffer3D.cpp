/*
 * Forwards the 3D settings to the sound buffer, which holds the values, so controls made for the
 * same buffer share them.
 */
#include "platform/audio/SoundBuffer3D.h"

#include "platform/audio/SoundBuffer.h"

namespace kvx {

void SoundBuffer3D::SetPosition(AudioVector position) { buffer_->setPosition(position); }
AudioVector SoundBuffer3D::GetPosition() const { return buffer_->position_; }
void SoundBuffer3D::SetMaxDistance(double distance) { buffer_->setMaxDistance(distance); }
double SoundBuffer3D::GetMaxDistance() const { return buffer_->maxDistance_; }

}  // namespace kvx
