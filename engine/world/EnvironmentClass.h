// The environment: the world of a game. The engine creates one at initialisation and
// publishes it as the current environment; it holds the entity templates, the active entity
// instances, factions, players, cameras and lights, the ambient force and drag, the world
// box and the background colour, and the frame of the static map model.
//
// One cycle: Run (extensions, entities, ambient force and drag, the collision pass, the
// cameras), then UpdateScene and RenderAllCameras. Handlers of RunExtentions,
// CollidedWithEntity and the entity events run synchronously inside Run, CreateEntity and
// DestroyEntity and may create and destroy entities: Run works on a snapshot of the active
// entities taken after RunExtentions, so entities created later in the cycle first run in the
// next one.
//
// Ownership: the environment holds its groups and their members; cameras and lights are
// reached by name (Run, IsOn, Render, Body). Shutdown ends the map frame, the extension and
// every entity and may run twice (from the engine and from the device group). Errors of
// entities, bodies, handlers and cameras pass to the caller and end the operation there.
#pragma once

#include <optional>

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "extensions/ExtentionContainerClass.h"
#include "geometry/ColorClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "render3d/LightClass.h"
#include "render3d/ModelClass.h"
#include "world/CameraClass.h"
#include "world/EntityBaseClass.h"
#include "world/EntityInstanceClass.h"
#include "world/FactionClass.h"
#include "world/PathClass.h"
#include "world/PlayerClass.h"
#include "world/UserClass.h"

namespace kvx {

class BodyClass;
class FirstError;
class PCKFileClass;
namespace scene {
class Frame;
}

enum kvxGameFileModeConstants : Long {
  FM_INSTANCE = 1,
  FM_BASE = 2,
  FM_ALL = 3,
};

class EnvironmentClass : public Object {
  KVX_OBJECT(EnvironmentClass)

  // A new environment whose extension container knows it as its owner (the owner must be
  // held by a reference before it can be named, so construction goes through here).
  static Ref<EnvironmentClass> Create();

  EnvironmentClass();
  ~EnvironmentClass() override;

  AutoRef<ObjectGroupClass> CameraGroup;
  AutoRef<ObjectGroupClass> EntityBaseGroup;
  AutoRef<ObjectGroupClass> FactionGroup;
  AutoRef<ObjectGroupClass> PlayerGroup;
  // The environment's own extension, owned by it.
  Ref<ExtentionContainerClass> Extention;
  AutoRef<PropertyGroupClass> EnvironmentProperties;
  AutoRef<ObjectGroupClass> ActiveEntityInstancesGroup;  // in creation order
  AutoRef<ObjectGroupClass> LightGroup;
  AutoRef<Vector3DClass> AmbientForceVector;  // target velocities pushing every mobile body
  Single AmbientForcePower = 0;
  // Drag applied to every mobile body each cycle; all six components start at 1.
  AutoRef<Vector3DClass> AmbientDragFactors;
  AutoRef<RectClass> EnvironmentBoundaries;
  Boolean UseCollisionDetection = kFalse;
  AutoRef<ColorClass> BackgroundColor;

  Event<> RunExtentions{this};
  Event<const Ref<EntityInstanceClass>&> EntityInstanceDestroyed{this};
  Event<const Ref<EntityInstanceClass>&> EntityInstaceCreated{this};
  Event<> ShuttingDown{this};

  // The world step: RunExtentions; a snapshot of the active entities; each active one runs
  // and, unless its body is immobile, gets the ambient force and drag; the collision pass
  // over the snapshot when UseCollisionDetection is set; then Run of every camera.
  void Run();
  // Places the scene frames of the active entities' bodies and of the lights' bodies.
  void UpdateScene();
  // Render of every camera whose IsOn reads true (an empty value counts as false).
  void RenderAllCameras();
  // The universe frame's background becomes BackgroundColor (error 91 with no display open).
  void ApplyEnvironmentalChanges();
  // A new map frame under the universe frame showing the model's mesh, replacing the old one;
  // the environment then shuts down with the device group.
  void SetMapModel(const Ref<ModelClass>& Model);

  // The base's new instance, recorded with its owner (if any), appended to the active group,
  // announced by EntityInstaceCreated. Error 5 while the environment shuts down.
  Ref<EntityInstanceClass> CreateEntity(const Ref<PlayerClass>& OwnerPlayer, const Ref<EntityBaseClass>& EntityBase);
  // Announces, removes from the active group (error 9 when it is not there) and destroys.
  void DestroyEntity(const Ref<EntityInstanceClass>& XEntity);
  Ref<EntityInstanceClass> Entity(Long Index) const;
  // The template named Name (error 9 when none is).
  Ref<EntityBaseClass> EntityBase(const String& Name) const;
  void LoadEntityBase(const Ref<PCKFileClass>& File);

  // Entities of EntitiesToScan whose body position is in (or not in) ScanRect, in scan order;
  // a non-zero EntityType keeps only that type.
  Ref<ObjectGroupClass> GetEntitiesInRect(const Ref<RectClass>& ScanRect, const Ref<ObjectGroupClass>& EntitiesToScan,
                                          Long EntityType = 0);
  Ref<ObjectGroupClass> GetEntitiesOutsideRect(const Ref<RectClass>& ScanRect,
                                               const Ref<ObjectGroupClass>& EntitiesToScan, Long EntityType = 0);
  // The first entity at the least distance from Point; Nothing when none qualifies.
  Ref<EntityInstanceClass> GetClosestEntityToPoint(const Ref<Point3DClass>& Point,
                                                   const Ref<ObjectGroupClass>& EntitiesToScan, Long EntityType = 0);

  Ref<FactionClass> CreateFaction();
  void DestroyFaction(const Ref<FactionClass>& XFaction);
  Ref<FactionClass> Faction(Long Index) const;
  Ref<PlayerClass> CreatePlayer();
  // The player's release step, then its removal from PlayerGroup.
  void DestroyPlayer(const Ref<PlayerClass>& XPlayer);
  Ref<PlayerClass> Player(Long Index) const;
  // Cameras and lights need an open display (error 91 otherwise).
  Ref<CameraClass> CreateCamera();
  // The camera's release step, then its removal from CameraGroup.
  void DestroyCamera(const Ref<CameraClass>& XCamera);
  // The group's members are asked by name, so a member of another class reads as Nothing here.
  Ref<CameraClass> Camera(Long Index) const;
  Ref<LightClass> CreateLight();
  // Only the removal: the light lets go of its scene parts when its last reference goes.
  void DestroyLight(const Ref<LightClass>& xLight);
  Ref<LightClass> Light(Long Index) const;

  // Ends the world; safe to run twice (the engine and the device group may both ask). It
  // always runs to its end: every group but the lights is empty afterwards, whatever the
  // handlers did, and the first error a handler or an extension raised is then passed on.
  // While it runs, CreateEntity is refused (error 5).
  void Shutdown();
  // No path search is made: always Nothing.
  Ref<PathClass> FindPath(const Ref<Point3DClass>& PointFrom, const Ref<Point3DClass>& PointTo);
  // Saves nothing: an empty value.
  Variant Save(kvxGameFileModeConstants SaveMode);

  // The bodies of the active entities, in order (what Pull and Push act on).
  std::vector<Ref<BodyClass>> activeBodies() const;

 private:
  void deleteMapFrame();
  void endEntities(FirstError& failure);
  template <class T>
  static void removeFrom(ObjectGroupClass& group, const Ref<T>& obj, const char* what);

  Ref<scene::Frame> mapFrame_;
  Subscription deviceGroupShuttingDown_;
  bool shuttingDown_ = false;  // inside Shutdown: no entity may join
};

}  // namespace kvx
