// EntityInstanceClass: one thing in the world, made by its base. It owns a body, properties,
// an extension container, hard points and a running visual set; the environment keeps it in
// its active group, runs it every cycle and reports its collisions.
//
// Ownership: the instance holds its parts; hard points and the extension container name it
// without holding it; OwnerPlayer names the player weakly (the player lists its entities).
// The destruction step (environment's DestroyEntity) ends the extension, the hard points and
// the visual and raises Destroyed once; the object lives on while referenced. Events are
// raised synchronously; handlers may create and destroy entities and move bodies.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Watched.h"
#include "core/WeakRef.h"
#include "extensions/ExtentionContainerClass.h"
#include "physics/BodyClass.h"
#include "visuals/VisualSetInstanceClass.h"
#include "world/HardPointInstanceClass.h"

namespace kvx {

class EntityBaseClass;
class HardPointInstanceClass;
class PlayerClass;

class EntityInstanceClass : public Object {
  KVX_OBJECT(EntityInstanceClass)

  // A new, active instance whose extension container knows it as its owner.
  static Ref<EntityInstanceClass> Create();
  EntityInstanceClass();
  ~EntityInstanceClass() override;

  String Name;
  Watched<Boolean> TriggersCollisions = kFalse;
  Ref<EntityBaseClass> EntityBase;
  AutoRef<VisualSetInstanceClass> VisualSetInstance;  // the running animation
  Ref<ExtentionContainerClass> Extention;
  AutoRef<BodyClass, true> Body;
  AutoRef<PropertyGroupClass> Properties;
  WeakRef<PlayerClass> OwnerPlayer;
  Long EntityType = 0;
  AutoRef<ObjectGroupClass> Inventory;   // the game's own
  AutoRef<ObjectGroupClass> HardPoints;  // of HardPointInstanceClass
  Watched<Boolean> Active = kTrue;

  Event<> Destroyed{this};
  Event<const Ref<EntityInstanceClass>&> CollidedWithEntity{this};

  void RaiseEntityCollision(const Ref<EntityInstanceClass>& CollidedWith);
  // Element Index of HardPoints (error 9 outside 1..Count); Nothing when it is not a hard point.
  Ref<HardPointInstanceClass> HardPoint(Long Index) const;
  // The per-cycle step: the body (unless immobile), the visual set, then the hard points
  // placed from the body.
  void Run();
  // The entity of EntityGroup nearest to this one's body, this one skipped; Nothing when none.
  Ref<EntityInstanceClass> GetClosestEntity(const Ref<ObjectGroupClass>& EntityGroup);
  // No visibility search is made: always Nothing.
  Ref<ObjectGroupClass> GetEntitiesInUnobstructedView();
  // Needs EntityBase (its name is recorded) and an extension object (the container saves it).
  Ref<PCKFileClass> Save();
  // EntityBase must be set first: hard points and the visual set are resolved against it.
  void Load(const Ref<PCKFileClass>& File);

  // Engine-internal: the destruction step of the environment's DestroyEntity. An error of the
  // extension's Terminate passes to the caller and ends the step there.
  void DestructionStep();

 private:
  friend class EntityBaseClass;
};

}  // namespace kvx
