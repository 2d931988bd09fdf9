/*
 * Drives the world: it keeps the groups of entities, bases, players, factions, cameras and lights,
 * advances them and ends them. A cycle takes three calls from outside, which this class does not
 * chain itself: Run moves entities and cameras, UpdateScene copies body positions into the scene
 * frames, and RenderAllCameras draws. Run works on a snapshot of raw pointers for speed, so the
 * order of snapshot, quiet step, pinning and game code matters. Creation and destruction go
 * through the groups and raise events synchronously, so handlers may re-enter these methods.
 * Shutdown blocks new entities, empties the active group and reports the first error at the end.
 */
#include "world/EnvironmentClass.h"

#include <array>
#include <utility>

#include "containers/BoundedArray.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/FirstError.h"
#include "core/MemberName.h"
#include "core/QuietStep.h"
#include "physics/BodyClass.h"
#include "physics/internal/DeviceGroupLink.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Frame.h"
#include "world/CameraClass.h"
#include "world/EntityBaseClass.h"
#include "world/EntityInstanceClass.h"
#include "world/FactionClass.h"
#include "world/PathClass.h"
#include "world/PlayerClass.h"
#include "world/internal/CollisionPass.h"
#include "world/internal/EntityQueries.h"
#include "world/internal/StepPrefetch.h"

namespace kvx {

namespace {

// Cameras are called by name, so the camera group may hold other objects that have these members.
const MemberName kRun(u"Run");
const MemberName kRender(u"Render");

// The world step's working lists, kept from cycle to cycle and lent to one step at a time: a
// nested Run (from a collision handler, or of another world) finds them taken and makes its own.
struct StepLists {
  // Filled by ExportFast with uncounted pointers; snapshot holds the same objects in the same
  // order after the type check, and noted, when collisions are on, has one entry per snapshot
  // position.
  std::vector<Object*> members;
  std::vector<EntityInstanceClass*> snapshot;
  std::vector<CollisionPass::Noted> noted;
};
// If Run ends with an error its lists are not handed back. The next cycle then starts from empty
// ones, which costs an allocation and nothing else.
StepLists spareLists;

// The active group as entity instances, without counting references: until game code runs
// again the group holds them all (the step pins them before it lets any run). A member of
// another kind cannot take part in a cycle.
void snapshotOf(const ObjectGroupClass& group, StepLists& lists) {
  // ExportFast writes through a bare address, so the buffer must have one slot per member before
  // the call. The max keeps a negative Count from becoming a huge size.
  lists.members.assign(static_cast<std::size_t>(std::max<Long>(group.Count, 0)), nullptr);
  Object* none = nullptr;
  // An empty vector may have a null data pointer, so the address of a local slot is passed in its
  // place.
  group.ExportFast(reinterpret_cast<Address>(lists.members.empty() ? &none : lists.members.data()));
  lists.snapshot.resize(lists.members.size());
  for (std::size_t i = 0; i < lists.members.size(); ++i) {
    Object* obj = lists.members[i];
    // One empty slot or foreign object stops the cycle here, before an entity has moved.
    if (!obj) ThrowNothing("an active entity");
    EntityInstanceClass* e = MemberCast<EntityInstanceClass>(obj);
    if (!e) ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: an active entity is not an entity instance");
    lists.snapshot[i] = e;
  }
}

// Position Index of the active group, without taking a reference: for passes that run no game
// code while they use it.
EntityInstanceClass& activeAt(const ObjectGroupClass& group, Long Index) {
  Object* obj = group.Peek(Index);
  if (!obj) ThrowNothing("the active entity");
  EntityInstanceClass* e = MemberCast<EntityInstanceClass>(obj);
  if (!e) ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: an active entity is not an entity instance");
  return *e;
}

}  // namespace

// The second step of construction: the container needs a counted reference to its owner, which is
// there once MakeRef has returned.
Ref<EnvironmentClass> EnvironmentClass::Create() {
  Ref<EnvironmentClass> environment = MakeRef<EnvironmentClass>();
  environment->Extention->SetParentObject(environment);
  return environment;
}

EnvironmentClass::EnvironmentClass() : Extention(MakeRef<ExtentionContainerClass>()) {
  AmbientDragFactors->SetProperties(1, 1, 1, 1, 1, 1);
}

// The container names this environment weakly, so one that outlives it finds Nothing there.
EnvironmentClass::~EnvironmentClass() { deleteMapFrame(); }

void EnvironmentClass::Run() {
  Ref<EnvironmentClass> keep(this);
  // Raised before the snapshot is taken, so entities that a handler creates or destroys here
  // already count for this cycle. Entities created later, by a collision handler or a camera, are
  // first stepped in the next one.
  RunExtentions.Raise();
  StepLists lists = std::move(spareLists);
  // Leaves a well-defined empty set behind after the move, which is what a nested Run picks up.
  spareLists = StepLists{};
  snapshotOf(*ActiveEntityInstancesGroup, lists);
  // A view into lists.snapshot, so that vector must not be resized or moved while the step uses
  // it.
  const std::span<EntityInstanceClass* const> snapshot = lists.snapshot;
  // References to the snapshot's entities, taken before the first game code that runs while
  // it is in use (a collision handler, a camera), so that code cannot end one under the step.
  std::vector<Ref<EntityInstanceClass>> pins;
  if (!snapshot.empty()) {
    // The steps run no game code, so nothing changes UseCollisionDetection before the pass.
    const bool collisions = UseCollisionDetection != kFalse;
    std::vector<CollisionPass::Noted>& noted = lists.noted;
    // With collisions on, the size equals the snapshot's, so index k means the same entity in
    // both. Inactive entities keep the default entry.
    noted.assign(collisions ? snapshot.size() : 0, CollisionPass::Noted{});
    {
      // Until the pass, the step walks the snapshot's raw pointers: no event may run game code.
      const QuietStep quiet("an entity's own step in EnvironmentClass.Run (body, visual set, hard points)");
      for (std::size_t k = 0; k < snapshot.size(); ++k) {
        StepPrefetch::Step(snapshot, k);
        EntityInstanceClass* e = snapshot[k];
        // An inactive entity gets no step, no ambient force, no drag and no collision note, though
        // it stays in the group.
        if (e->Active == kFalse) continue;
        e->Run();
        BodyClass& body = *e->Body;
        if (body.Immobile == kFalse) {
          // Applied after e->Run(), so the body's own step of this cycle has been made without
          // them. Immobile bodies get neither.
          body.ApplyForceVector(AmbientForceVector, AmbientForcePower);
          body.ApplyDrag(AmbientDragFactors);
        }
        // Noted once the entity has moved and had its force and drag, so the pass below works from
        // this cycle's state.
        if (collisions) noted[k] = CollisionPass::Note(*e);
      }
    }
    // Starts after the loop, when the whole snapshot has moved; running it inside would compare
    // moved entities with unmoved ones. Its handlers are game code, which the quiet step above
    // forbids.
    if (collisions) CollisionPass(snapshot, noted, pins).Run();
  }
  // Counted once, so a camera added by another camera's Run waits for the next cycle.
  const Long cameras = CameraGroup->Count;
  if (cameras > 0) CollisionPass::Pin(snapshot, pins);
  for (Long i = 1; i <= cameras; ++i) {
    // The reference holds the camera through its own Run, even if that call takes it out of the
    // group.
    ObjectRef camera = CameraGroup->StoredObjects(i);
    if (!camera) ThrowNothing("a camera");
    camera->Invoke(kRun);
  }
  // Handed back with their capacity, so the next cycle can fill them without allocating. Lists
  // that a nested Run left here are replaced.
  spareLists = std::move(lists);
}

void EnvironmentClass::UpdateScene() {
  ObjectGroupClass& active = *ActiveEntityInstancesGroup;
  const Long n = active.Count;
  // Placing frames runs no game code, so the group cannot change under the walk.
  for (Long i = 1; i <= n; ++i) activeAt(active, i).Body->UpdateD3DFrame();
  ObjectGroupClass& lights = *LightGroup;
  const Long m = lights.Count;
  for (Long i = 1; i <= m; ++i) {
    // Lights are read by name too: an object with a Body property will do, and one whose body is
    // Nothing is an error.
    ObjectRef light = lights.StoredObjects(i);
    if (!light) ThrowNothing("a light");
    Ref<BodyClass> body = light->GetProperty(u"Body").ToObjectOf<BodyClass>();
    if (!body) ThrowNothing("a light's body");
    body->UpdateD3DFrame();
  }
}

void EnvironmentClass::RenderAllCameras() {
  static const MemberName isOn(u"IsOn");
  const Long n = CameraGroup->Count;
  for (Long i = 1; i <= n; ++i) {
    ObjectRef camera = CameraGroup->StoredObjects(i);
    if (!camera) ThrowNothing("a camera");
    // Read just before the camera's turn, so a camera switched off while an earlier one renders is
    // skipped. An Empty answer counts as off.
    Variant on = camera->Invoke(isOn);
    if (!on.IsEmpty() && on.ToBoolean() != kFalse) camera->Invoke(kRender);
  }
}

void EnvironmentClass::ApplyEnvironmentalChanges() {
  scene::Frame* universe = DeviceGroupLink::UniverseFrame();
  if (!universe) ThrowNothing("the universe frame (no display is open)");
  const ColorClass& c = *BackgroundColor;
  // Red, green and blue take one byte each from the top down: 255, 128, 0 gives 16711680 + 32768 +
  // 0 = 16744448. The sum is made in 64 bits so it cannot overflow before the cast.
  const std::int64_t packed = std::int64_t{c.Red} * 65536 + std::int64_t{c.Green} * 256 + c.Blue;
  universe->SetSceneBackground(static_cast<std::uint32_t>(packed));
}

void EnvironmentClass::SetMapModel(const Ref<ModelClass>& Model) {
  if (!Model) ThrowNothing("Model");
  // Subscribed once, at the first map set while a device group exists; from then on the group's
  // shutdown shuts this world down too. Without a group the next call tries again.
  if (!deviceGroupShuttingDown_.IsActive()) {
    if (const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase()) {
      deviceGroupShuttingDown_ = group->ShuttingDown.Subscribe([this] { Shutdown(); });
    }
  }
  Ref<scene::MeshBuilder> mesh = Model->MeshBuilder;
  // Checked before the old frame goes, so a released model leaves the present map standing.
  if (!mesh) ThrowNothing("the model's mesh (the model was released)");
  deleteMapFrame();
  scene::Frame* universe = DeviceGroupLink::UniverseFrame();
  if (!universe) ThrowNothing("the universe frame (no display is open)");
  Ref<scene::Frame> frame = MakeRef<scene::Frame>();
  universe->AddChild(frame);
  mapFrame_ = frame;
  frame->AddVisual(mesh);
}

void EnvironmentClass::deleteMapFrame() {
  // The field is emptied before the universe frame is touched, so a second call finds nothing to
  // do. With no universe frame left, letting go of the reference is enough. SetMapModel, Shutdown
  // and the destructor all rely on this being repeatable.
  Ref<scene::Frame> frame = std::move(mapFrame_);
  mapFrame_ = nullptr;
  if (!frame) return;
  if (scene::Frame* universe = DeviceGroupLink::UniverseFrame()) universe->DeleteChild(frame.Get());
}

Ref<EntityInstanceClass> EnvironmentClass::CreateEntity(const Ref<PlayerClass>& OwnerPlayer,
                                                        const Ref<EntityBaseClass>& EntityBase) {
  if (!EntityBase) ThrowNothing("EntityBase");
  // Tested before the instance is made, so a refused call leaves no half-joined entity and runs no
  // extension code.
  if (shuttingDown_) {
    ThrowError(ErrorNumber::InvalidArgument,
               "CreateEntity: the environment is shutting down, so no entity can join it (debris made by a Destroyed "
               "handler during Shutdown is refused)");
  }
  Ref<EnvironmentClass> keep(this);
  Ref<EntityInstanceClass> instance = EntityBase->CreateInstance();
  instance->OwnerPlayer = OwnerPlayer;
  // Nothing is a valid owner: the entity then belongs to no player's list.
  if (OwnerPlayer) OwnerPlayer->OwnedEntities->Add(instance);
  ActiveEntityInstancesGroup->Add(instance);
  // Raised when the entity has its owner and its place in the active group, so a handler may use
  // it fully or even destroy it. The caller gets the instance back in either case.
  EntityInstaceCreated.Raise(instance);
  return instance;
}

void EnvironmentClass::DestroyEntity(const Ref<EntityInstanceClass>& XEntity) {
  if (!XEntity) ThrowNothing("XEntity");
  Ref<EnvironmentClass> keep(this);
  Ref<EntityInstanceClass> entity = XEntity;  // the caller's reference may be a handler's
  // Announced while the entity is still whole and in the group. An error from a handler leaves it
  // there, and endEntities depends on that to tell how far a failed call got.
  EntityInstanceDestroyed.Raise(entity);
  ObjectGroupClass& active = *ActiveEntityInstancesGroup;
  // Taken out before its destruction step, so the extension's Terminate and the Destroyed handlers
  // no longer find it in the group.
  active.Remove_ByObject(entity);
  entity->DestructionStep();
}

Ref<EntityInstanceClass> EnvironmentClass::Entity(Long Index) const {
  return Ref<EntityInstanceClass>(&activeAt(*ActiveEntityInstancesGroup, Index));
}

Ref<EntityBaseClass> EnvironmentClass::EntityBase(const String& Name) const {
  ObjectGroupClass& bases = *EntityBaseGroup;
  return RefCast<EntityBaseClass>(bases.StoredObjects(bases.GetIndex_ByName(Name)));
}

void EnvironmentClass::LoadEntityBase(const Ref<PCKFileClass>& File) {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  // Loaded before it is added, so a bad record leaves the group as it was. The record carries no
  // visual set, which has to be given to the base separately.
  base->Load(File);
  EntityBaseGroup->Add(base);
}

Ref<ObjectGroupClass> EnvironmentClass::GetEntitiesInRect(const Ref<RectClass>& ScanRect,
                                                          const Ref<ObjectGroupClass>& EntitiesToScan,
                                                          Long EntityType) {
  if (!EntitiesToScan) ThrowNothing("EntitiesToScan");
  // The last argument picks the side: true for entities inside the rectangle, and false in
  // GetEntitiesOutsideRect, which shares the same search.
  return EntityQueries::InRect(ScanRect, *EntitiesToScan, EntityType, true);
}

Ref<ObjectGroupClass> EnvironmentClass::GetEntitiesOutsideRect(const Ref<RectClass>& ScanRect,
                                                               const Ref<ObjectGroupClass>& EntitiesToScan,
                                                               Long EntityType) {
  if (!EntitiesToScan) ThrowNothing("EntitiesToScan");
  return EntityQueries::InRect(ScanRect, *EntitiesToScan, EntityType, false);
}

Ref<EntityInstanceClass> EnvironmentClass::GetClosestEntityToPoint(const Ref<Point3DClass>& Point,
                                                                   const Ref<ObjectGroupClass>& EntitiesToScan,
                                                                   Long EntityType) {
  if (!Point) ThrowNothing("Point");
  if (!EntitiesToScan) ThrowNothing("EntitiesToScan");
  // The null means no entity is skipped, whereas EntityInstanceClass::GetClosestEntity passes
  // itself there.
  return EntityQueries::Closest(*Point, *EntitiesToScan, EntityType, nullptr);
}

template <class T>
void EnvironmentClass::removeFrom(ObjectGroupClass& group, const Ref<T>& obj, const char* what) {
  // Tested before the search so that the error names the caller's own argument, passed in as what.
  if (!obj) ThrowNothing(what);
  group.Remove(group.GetIndex_ByObject(obj));
}

Ref<FactionClass> EnvironmentClass::CreateFaction() {
  Ref<FactionClass> faction = MakeRef<FactionClass>();
  FactionGroup->Add(faction);
  return faction;
}

void EnvironmentClass::DestroyFaction(const Ref<FactionClass>& XFaction) {
  // There is no release step for a faction: the group lets go of it, and it lives on while
  // something else refers to it.
  removeFrom(*FactionGroup, XFaction, "XFaction");
}

Ref<FactionClass> EnvironmentClass::Faction(Long Index) const {
  return RefCast<FactionClass>(FactionGroup->StoredObjects(Index));
}

Ref<PlayerClass> EnvironmentClass::CreatePlayer() {
  Ref<PlayerClass> player = PlayerClass::Create();
  PlayerGroup->Add(player);
  return player;
}

void EnvironmentClass::DestroyPlayer(const Ref<PlayerClass>& XPlayer) {
  if (!XPlayer) ThrowNothing("XPlayer");
  // A reference of its own, since the release step may drop the one the caller passed. The player
  // leaves the group after that step, so an error in it leaves the player listed.
  Ref<PlayerClass> player = XPlayer;
  player->ReleaseStep();
  removeFrom(*PlayerGroup, player, "XPlayer");
}

Ref<PlayerClass> EnvironmentClass::Player(Long Index) const {
  return RefCast<PlayerClass>(PlayerGroup->StoredObjects(Index));
}

Ref<CameraClass> EnvironmentClass::CreateCamera() {
  // Raises error 91 when no display is open, before the group is touched.
  Ref<CameraClass> camera = CameraClass::Create();
  CameraGroup->Add(camera);
  return camera;
}

void EnvironmentClass::DestroyCamera(const Ref<CameraClass>& XCamera) {
  if (!XCamera) ThrowNothing("XCamera");
  Ref<CameraClass> camera = XCamera;
  // Frees the camera's scene viewport and frame first; an outside holder is then left with a
  // camera that reports IsReleased.
  camera->ReleaseStep();
  removeFrom(*CameraGroup, camera, "XCamera");
}

Ref<CameraClass> EnvironmentClass::Camera(Long Index) const {
  return RefCast<CameraClass>(CameraGroup->StoredObjects(Index));
}

Ref<LightClass> EnvironmentClass::CreateLight() {
  Ref<LightClass> light = MakeRef<LightClass>();
  LightGroup->Add(light);
  return light;
}

void EnvironmentClass::DestroyLight(const Ref<LightClass>& xLight) { removeFrom(*LightGroup, xLight, "xLight"); }

Ref<LightClass> EnvironmentClass::Light(Long Index) const {
  return RefCast<LightClass>(LightGroup->StoredObjects(Index));
}

void EnvironmentClass::Shutdown() {
  Ref<EnvironmentClass> keep(this);
  // A handler may shut the world down again from inside: the inner run ends what is left and
  // the world only takes entities again once the outermost run is over.
  struct Closing {
    bool& flag;
    bool was;
    ~Closing() { flag = was; }
  } closing{shuttingDown_, std::exchange(shuttingDown_, true)};
  // Gathers errors so that one failing handler does not stop the rest of the shutdown; the first
  // is rethrown once the groups are empty.
  FirstError failure;
  deleteMapFrame();
  // Raised while entities, players and cameras are still in their groups, so handlers can make a
  // last use of them.
  failure.Run([&] { ShuttingDown.Raise(); });
  if (Extention && Extention->HasObject() != kFalse) {
    failure.Run([&] { Extention->Terminate(); });
    // Emptied even when Terminate failed, unlike in an entity's DestructionStep, so an inner or
    // later Shutdown does not end the same extension twice.
    Extention->ExtentionObject = nullptr;
  }
  endEntities(failure);
  // Clearing drops the group's references and calls no release step; a camera has its own from
  // DestroyCamera or from the device group.
  PlayerGroup->Clear();
  CameraGroup->Clear();
  FactionGroup->Clear();
  EntityBaseGroup->Clear();
  failure.Rethrow();
}

// Destroys from the front until the group is empty: a Destroyed handler that destroys another
// entity (a truck taking its trailer) shortens the work, and one that creates debris is refused
// by CreateEntity, so the loop ends. An entity whose announcement failed still leaves the world
// with its destruction step. Only entities a handler adds to the group by itself, past
// CreateEntity, could keep it going: after as many entities again as the group held, the rest
// are let go without their destruction step.
void EnvironmentClass::endEntities(FirstError& failure) {
  ObjectGroupClass& active = *ActiveEntityInstancesGroup;
  // With 3 entities at the start the loop makes at most 6 turns. Count is read anew each turn
  // because handlers change the group.
  for (Long left = 2 * std::max<Long>(active.Count, 0); active.Count > 0 && left > 0; --left) {
    ObjectRef front;
    if (!failure.Run([&] { front = active.StoredObjects(1); })) break;
    Ref<EntityInstanceClass> entity = RefCast<EntityInstanceClass>(front);
    if (!entity) {
      active.Remove(1);  // not an entity: it has no destruction step
      continue;
    }
    if (failure.Run([&] { DestroyEntity(entity); })) continue;
    // The failed entity is still at the front if the announcement threw, before DestroyEntity
    // removed it, so it gets its destruction step here. If it is gone, the error came later, and
    // repeating the step would end its parts twice.
    if (active.Count > 0 && active.StoredObjects(1).Get() == entity.Get()) {
      active.Remove(1);
      failure.Run([&] { entity->DestructionStep(); });
    }
  }
  active.Clear();
}

Ref<PathClass> EnvironmentClass::FindPath(const Ref<Point3DClass>&, const Ref<Point3DClass>&) { return nullptr; }

Variant EnvironmentClass::Save(kvxGameFileModeConstants) { return Variant(); }

std::vector<Ref<BodyClass>> EnvironmentClass::activeBodies() const {
  std::vector<Ref<BodyClass>> bodies;
  const ObjectGroupClass& active = *ActiveEntityInstancesGroup;
  // The max matters for the cast: a negative Count would turn into an enormous reservation.
  bodies.reserve(static_cast<std::size_t>(std::max<Long>(active.Count, 0)));
  for (Long i = 1; i <= active.Count; ++i) {
    // Inactive entities and members of another kind are left out, so positions in the result need
    // not match those in the group. The references keep the bodies alive for the caller.
    if (Ref<EntityInstanceClass> e = active.StoredAs<EntityInstanceClass>(i); e && e->Active != kFalse) {
      bodies.push_back(e->Body.Get());
    }
  }
  return bodies;
}

namespace {

// The by-name queries: ScanRect (or Point), EntitiesToScan and an optional EntityType.
Long typeFilter(std::span<Variant> args) {
  // The count is checked first because the callers index args[0] and args[1] right after this. Two
  // arguments give type 0; three give the third as a number, unless it is a Variant of type Error,
  // which stands for an omitted argument and also gives 0.
  if (args.size() < 2) ThrowError(ErrorNumber::ArgumentNotOptional, "Argument not optional");
  if (args.size() > 3) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  return args.size() == 3 && args[2].Type() != VarType::Error ? args[2].ToLong() : 0;
}

constexpr const MemberSignature* rectQuerySignature =
    SignatureFor<Ref<ObjectGroupClass>(Ref<RectClass>, Ref<ObjectGroupClass>, Long), 1>();

template <bool Inside>
Variant rectQueryByName(Object& self, std::span<Variant> args) {
  // Must stay ahead of the conversions below, which assume at least two arguments.
  const Long type = typeFilter(args);
  auto& env = static_cast<EnvironmentClass&>(self);
  auto rect = detail::FromVariant<Ref<RectClass>>(args[0]);
  auto group = detail::FromVariant<Ref<ObjectGroupClass>>(args[1]);
  return Variant(Inside ? env.GetEntitiesInRect(rect, group, type) : env.GetEntitiesOutsideRect(rect, group, type));
}

Variant closestByName(Object& self, std::span<Variant> args) {
  const Long type = typeFilter(args);
  auto& env = static_cast<EnvironmentClass&>(self);
  return Variant(env.GetClosestEntityToPoint(detail::FromVariant<Ref<Point3DClass>>(args[0]),
                                             detail::FromVariant<Ref<ObjectGroupClass>>(args[1]), type));
}

}  // namespace

KVX_DEFINE_MEMBERS(EnvironmentClass, Object) {
  using C = EnvironmentClass;
  // The three queries with an optional type use hand-written entries, since typeFilter has to
  // settle the missing argument before the C++ method is called; the other methods are bound
  // directly.
  return {
      EventMember<&C::RunExtentions>(u"RunExtentions"),
      EventMember<&C::EntityInstanceDestroyed>(u"EntityInstanceDestroyed"),
      EventMember<&C::EntityInstaceCreated>(u"EntityInstaceCreated"),
      EventMember<&C::ShuttingDown>(u"ShuttingDown"),
      Field<&C::CameraGroup>(u"CameraGroup"),
      Field<&C::EntityBaseGroup>(u"EntityBaseGroup"),
      Field<&C::FactionGroup>(u"FactionGroup"),
      Field<&C::PlayerGroup>(u"PlayerGroup"),
      ReadOnlyField<&C::Extention>(u"Extention"),
      Field<&C::EnvironmentProperties>(u"EnvironmentProperties"),
      Field<&C::ActiveEntityInstancesGroup>(u"ActiveEntityInstancesGroup"),
      Field<&C::LightGroup>(u"LightGroup"),
      Field<&C::AmbientForceVector>(u"AmbientForceVector"),
      Field<&C::AmbientForcePower>(u"AmbientForcePower"),
      Field<&C::AmbientDragFactors>(u"AmbientDragFactors"),
      Field<&C::EnvironmentBoundaries>(u"EnvironmentBoundaries"),
      Field<&C::UseCollisionDetection>(u"UseCollisionDetection"),
      Field<&C::BackgroundColor>(u"BackgroundColor"),
      Method<&C::Run>(u"Run"),
      Method<&C::UpdateScene>(u"UpdateScene"),
      Method<&C::RenderAllCameras>(u"RenderAllCameras"),
      Method<&C::ApplyEnvironmentalChanges>(u"ApplyEnvironmentalChanges"),
      Method<&C::SetMapModel>(u"SetMapModel"),
      Method<&C::CreateEntity>(u"CreateEntity"),
      Method<&C::DestroyEntity>(u"DestroyEntity"),
      ReadOnlyProperty<&C::Entity>(u"Entity"),
      ReadOnlyProperty<&C::EntityBase>(u"EntityBase"),
      Method<&C::LoadEntityBase>(u"LoadEntityBase"),
      MemberDef{String(u"GetEntitiesInRect"), &rectQueryByName<true>, nullptr, true, rectQuerySignature},
      MemberDef{String(u"GetEntitiesOutsideRect"), &rectQueryByName<false>, nullptr, true, rectQuerySignature},
      MemberDef{String(u"GetClosestEntityToPoint"), &closestByName, nullptr, true,
                SignatureFor<Ref<EntityInstanceClass>(Ref<Point3DClass>, Ref<ObjectGroupClass>, Long), 1>()},
      Method<&C::CreateFaction>(u"CreateFaction"),
      Method<&C::DestroyFaction>(u"DestroyFaction"),
      ReadOnlyProperty<&C::Faction>(u"Faction"),
      Method<&C::CreatePlayer>(u"CreatePlayer"),
      Method<&C::DestroyPlayer>(u"DestroyPlayer"),
      ReadOnlyProperty<&C::Player>(u"Player"),
      Method<&C::CreateCamera>(u"CreateCamera"),
      Method<&C::DestroyCamera>(u"DestroyCamera"),
      ReadOnlyProperty<&C::Camera>(u"Camera"),
      Method<&C::CreateLight>(u"CreateLight"),
      Method<&C::DestroyLight>(u"DestroyLight"),
      ReadOnlyProperty<&C::Light>(u"Light"),
      Method<&C::Shutdown>(u"Shutdown"),
      Method<&C::FindPath>(u"FindPath"),
      Method<&C::Save>(u"Save"),
  };
}

namespace {
// Uses Create as the factory, so a world made by class name also has a container that knows its
// owner.
const detail::ClassRegistration registration(u"EnvironmentClass", [] { return ObjectRef(EnvironmentClass::Create()); });
}  // namespace

}  // namespace kvx
