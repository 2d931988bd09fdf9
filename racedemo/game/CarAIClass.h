// The race car's behaviour, attached by the engine to every entity of the "Racecar" template.
// It plays a looping engine sound whose pitch follows the car's speed, and pushes the car
// away from whatever it collides with. It works only through events: the environment's
// RunExtentions (once per world step, before the entities run) and its entity's
// CollidedWithEntity.
//
// Ownership: the entity's extension container holds this object. It holds its subscriptions
// (each keeps its source alive), the car's body and the playing sound. Terminate, called when
// the entity is destroyed, drops the entity and its subscription, which breaks the cycle
// entity -> container -> extension -> entity; the environment subscription, the body and the
// sound stay until this object is released.
#pragma once

#include "audio/SoundInstanceClass.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "physics/BodyClass.h"
#include "world/EntityInstanceClass.h"

namespace racedemo {

class CarAIClass : public kvx::Object {
  KVX_OBJECT(CarAIClass)

 public:
  // The sound of the car's engine; Nothing until SetParent.
  kvx::Ref<kvx::SoundInstanceClass> EngineSound;

  // Attaches to the entity Parent: listens to the world and to the entity, and starts the
  // engine sound on the entity's body. Raises when TankSound.Wav cannot be loaded (the
  // extension container swallows it; the game checks the file before the world is built).
  void SetParent(const kvx::ObjectRef& Parent);
  // Stops listening to the entity.
  void Terminate();

  // The engine sound's pitch for a body speed: 160 per unit of inertia above 6000, rounded
  // to the nearest integer with halves to even.
  static kvx::Long PitchForInertia(double inertia);
  // The push-off speed of a collision: inertia + 4 when faster than 0.5, otherwise 1.
  static double BounceSpeed(double inertia);

 private:
  void onRunExtentions();
  void onCollision(const kvx::Ref<kvx::EntityInstanceClass>& other);

  kvx::Subscription world_;
  kvx::Subscription entityEvents_;
  kvx::Ref<kvx::EntityInstanceClass> entity_;
  kvx::Ref<kvx::BodyClass> body_;
};

}  // namespace racedemo
