/*
 * Ties a platform sound buffer to a body. Attach stores the buffer with its 3D side and subscribes
 * FollowBody to the engine cycle; playing, stopping and pitch then go straight to that buffer.
 * Attach has to run first: until it does, those calls raise an error through buffer(), while
 * Status just reads as stopped.
 */
#include "audio/SoundInstanceClass.h"

#include "audio/SoundBaseClass.h"
#include "core/ClassRegistry.h"
#include "core/EngineBase.h"
#include "core/Error.h"

namespace kvx {

KVX_DEFINE_MEMBERS(SoundInstanceClass, Object) {
  using C = SoundInstanceClass;
  return {
      Field<&C::SoundBase>(u"SoundBase"),      Field<&C::DXBuffer3D>(u"DXBuffer3D"),
      Field<&C::DXBuffer>(u"DXBuffer"),        Field<&C::Body>(u"Body"),
      Field<&C::Looping>(u"Looping"),          Method<&C::Play>(u"Play"),
      Method<&C::Stop>(u"Stop"),
      ReadOnlyProperty<&C::Status>(u"Status"), Property<&C::GetPitch, &C::LetPitch>(u"Pitch"),
  };
}
KVX_REGISTER_CLASS(SoundInstanceClass)

void SoundInstanceClass::Attach(Ref<SoundBuffer> buffer) {
  // Taken before the next line moves the reference away.
  DXBuffer3D = buffer->Get3D();
  DXBuffer = std::move(buffer);
  // Placed at once, so a Play before the next cycle is already heard from the body.
  if (Body) FollowBody();
  // The callback holds a bare this, so the subscription is kept as a member and ends with the
  // instance. With no current engine the sound stays where it was placed.
  if (const Ref<EngineBase> engine = CurrentEngineBase())
    runKVX_ = engine->RunKVX.SubscribeWithoutHolding([this] { FollowBody(); });
}

SoundBuffer& SoundInstanceClass::buffer() const {
  if (!DXBuffer)
    ThrowNothing("SoundInstanceClass has no DXBuffer (instances are made by SoundBaseClass.CreateInstance)");
  return *DXBuffer;
}

void SoundInstanceClass::Play(Boolean LoopSound) {
  SoundBuffer& b = buffer();
  b.Play(LoopSound != kFalse);
  // Written last, so a Play that raises leaves the old value.
  Looping = LoopSound;
}

void SoundInstanceClass::Stop() { buffer().Rewind(); }

kvxSoundStatusConstants SoundInstanceClass::Status() const {
  return DXBuffer && DXBuffer->Status() != 0 ? kvxSoundStatusConstants::SS_PLAYING
                                             : kvxSoundStatusConstants::SS_STOPPED;
}

Long SoundInstanceClass::GetPitch() const { return buffer().GetFrequency(); }

void SoundInstanceClass::LetPitch(Long samplesPerSecond) { buffer().SetFrequency(samplesPerSecond); }

void SoundInstanceClass::FollowBody() {
  if (!Body)
    ThrowNothing("SoundInstanceClass has no Body to follow (instances are made by SoundBaseClass.CreateInstance)");
  // A sound whose audio system has closed is silent; there is nothing to move.
  if (!DXBuffer3D || !DXBuffer3D->Buffer()->IsOpen()) return;
  const Point3DClass& p = *Body->Position;
  // A body at (10, 20, 30) is sent as (20, 30, 10).
  DXBuffer3D->SetPosition(AudioVector{p.Y, p.Z, p.X});
}

}  // namespace kvx
