/*
 * Ties a car entity to its engine sound and its bounces. SetParent makes the subscriptions and
 * starts the sound; from then on the world's event retunes the sound from the body's inertia, and
 * the collision event turns the same inertia into a push on the body.
 */
#include "game/CarAIClass.h"

#include <cmath>
#include <limits>

#include "audio/SoundBaseClass.h"
#include "game/InitModule.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Vector3DClass.h"

namespace racedemo {

kvx::Long CarAIClass::PitchForInertia(double inertia) {
  const double pitch = std::nearbyint(inertia * 160.0 + 6000.0);
  // A speed no car reaches still gives a defined pitch rather than an out-of-range conversion.
  constexpr double kHighest = std::numeric_limits<kvx::Long>::max();
  // The negated test sends NaN to the maximum too, since an ordered comparison with NaN is false.
  if (!(pitch < kHighest)) return std::numeric_limits<kvx::Long>::max();
  return static_cast<kvx::Long>(pitch);
}

double CarAIClass::BounceSpeed(double inertia) { return inertia > 0.5 ? inertia + 4 : 1; }

void CarAIClass::SetParent(const kvx::ObjectRef& Parent) {
  auto entity = kvx::RefCast<kvx::EntityInstanceClass>(Parent);
  if (!entity) throw kvx::Error(kvx::ErrorNumber::TypeMismatch, "CarAIClass is attached to an entity instance");
  world_ = GameEngine()->Environment->RunExtentions.Subscribe([this] { onRunExtentions(); });
  entityEvents_ = entity->CollidedWithEntity.Subscribe(
      [this](const kvx::Ref<kvx::EntityInstanceClass>& other) { onCollision(other); });
  entity_ = entity;
  body_ = entity->Body;

  auto sound = kvx::MakeRef<kvx::SoundBaseClass>();
  sound->ImportWAVSound(LoadDataFile(u"TankSound.Wav"));
  EngineSound = sound->CreateInstance(body_);
  EngineSound->Play(kvx::kTrue);
}

void CarAIClass::Terminate() {
  entityEvents_.Reset();
  entity_ = {};
}

void CarAIClass::onRunExtentions() {
  if (EngineSound && body_) EngineSound->LetPitch(PitchForInertia(body_->Inertia()));
}

void CarAIClass::onCollision(const kvx::Ref<kvx::EntityInstanceClass>& other) {
  if (!body_ || !other) return;
  auto away = kvx::MakeRef<kvx::Orientation3DClass>();
  away->LookFromPointToPoint(body_->Position, other->Body->Position);
  // The negative length turns a vector aimed at the other entity into one pointing away: at
  // inertia 2 it is -6, at 0.5 or less it is -1.
  auto push = away->CreateVector(static_cast<kvx::Single>(-BounceSpeed(body_->Inertia())));
  // Only the level part is kept, so the push has no lift of its own.
  push->Z = 0;
  body_->ApplyForceVector(push, 999);
}

KVX_DEFINE_MEMBERS(CarAIClass, kvx::Object) {
  using C = CarAIClass;
  return {kvx::Field<&C::EngineSound>(u"EngineSound"), kvx::Method<&C::SetParent>(u"SetParent"),
          kvx::Method<&C::Terminate>(u"Terminate")};
}

}  // namespace racedemo
