#include "world/EntityInstanceClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/MemberName.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/EntityBaseClass.h"
#include "world/HardPointInstanceClass.h"
#include "world/PlayerClass.h"
#include "world/internal/EntityQueries.h"

namespace kvx {

Ref<EntityInstanceClass> EntityInstanceClass::Create() {
  Ref<EntityInstanceClass> instance = MakeRef<EntityInstanceClass>();
  instance->Extention->SetParentObject(instance);
  return instance;
}

EntityInstanceClass::EntityInstanceClass() : Extention(MakeRef<ExtentionContainerClass>()) {}

EntityInstanceClass::~EntityInstanceClass() {
  // The container may outlive this instance in a game's hands; it must not name a dead owner.
  if (Extention) Extention->SetParentObject(nullptr);
}

void EntityInstanceClass::RaiseEntityCollision(const Ref<EntityInstanceClass>& CollidedWith) {
  CollidedWithEntity.Raise(CollidedWith);
}

Ref<HardPointInstanceClass> EntityInstanceClass::HardPoint(Long Index) const {
  return RefCast<HardPointInstanceClass>(HardPoints->StoredObjects(Index));
}

void EntityInstanceClass::Run() {
  BodyClass& body = *Body;
  if (body.Immobile == kFalse) body.Run();
  VisualSetInstance->Run();
  const Ref<ObjectGroupClass>& points = HardPoints.Peek();
  if (!points || points->Count == 0) return;
  Ref<EntityInstanceClass> keep(this);
  const Point3DClass& position = *body.Position;
  const Orientation3DClass& orientation = *body.Orientation;
  for (Long i = 1; i <= points->Count; ++i) {
    if (Ref<HardPointInstanceClass> hp = points->StoredAs<HardPointInstanceClass>(i))
      hp->placeOn(position, orientation);
  }
}

Ref<EntityInstanceClass> EntityInstanceClass::GetClosestEntity(const Ref<ObjectGroupClass>& EntityGroup) {
  if (!EntityGroup) ThrowNothing("EntityGroup");
  return EntityQueries::Closest(*Body->Position, *EntityGroup, 0, this);
}

Ref<ObjectGroupClass> EntityInstanceClass::GetEntitiesInUnobstructedView() { return nullptr; }

Ref<PCKFileClass> EntityInstanceClass::Save() {
  if (!EntityBase) ThrowNothing("EntityBase");
  if (!Extention) ThrowNothing("Extention");
  Ref<PCKFileClass> record =
      RecordWriter().Put(Name).Put(Active.Value()).Put(EntityType).Put(EntityBase->Name).Put(TriggersCollisions.Value()).Finish();
  return CompositeRecord::Pack(
      {record, Body->Save(), Properties->Save(), Extention->Save(), HardPoints->Save(), VisualSetInstance->Save()});
}

void EntityInstanceClass::Load(const Ref<PCKFileClass>& File) {
  if (!EntityBase) ThrowNothing("EntityBase");
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 6, "entity instance");
  Ref<EntityInstanceClass> self(this);
  String name;
  Boolean active, triggers;
  Long type;
  {
    RecordReader r(*files[0]);
    name = r.GetString();
    active = r.GetBoolean();
    type = r.GetLong();
    (void)r.GetString();  // the base's name: the base is the one set before Load
    triggers = r.GetBoolean();
  }
  MakeRef<BodyClass>()->Load(files[1]);  // tried first; loaded into the own body at the end
  auto properties = MakeRef<PropertyGroupClass>();
  properties->Load(files[2]);
  // A base whose set has no states makes invisible entities, whose visual record is unused.
  const Ref<VisualSetBaseClass>& visualSet = EntityBase->VisualSet;
  const bool visible = visualSet->StateGroup->Count > 0;
  if (visible) MakeRef<VisualSetInstanceClass>()->Load(files[5], visualSet);  // tried first, as the body
  // Hard points and the extension last: their loads run game code through the factory.
  Ref<PCKLibraryClass> pointFiles = files[4]->GetContainedLibrary();
  auto points = MakeRef<ObjectGroupClass>();
  for (Long i = 1; i <= pointFiles->LibraryFilesGroup->Count; ++i) {
    Ref<HardPointInstanceClass> hp = HardPointInstanceClass::Create();
    hp->ParentEntity = self;
    hp->Load(pointFiles->LibraryFile_ByIndex(i));
    points->Add(hp);
  }
  auto container = MakeRef<ExtentionContainerClass>();
  container->SetParentObject(self);
  container->Load(files[3]);

  Name = std::move(name);
  Active = active;
  EntityType = type;
  TriggersCollisions = triggers;
  Body->Load(files[1]);
  Properties = std::move(properties);
  if (Extention) Extention->SetParentObject(nullptr);
  Extention = std::move(container);
  HardPoints = std::move(points);
  if (visible) VisualSetInstance->Load(files[5], visualSet);
}

void EntityInstanceClass::DestructionStep() {
  Ref<EntityInstanceClass> keep(this);
  Active = kFalse;
  if (Extention && Extention->HasObject() != kFalse) {
    static const MemberName terminate(u"Terminate");
    ObjectRef extension = Extention->ExtentionObject;
    extension->Invoke(terminate);
    Extention->ExtentionObject = nullptr;
  }
  if (const Ref<ObjectGroupClass>& points = HardPoints.Peek()) {
    for (Long i = 1; i <= points->Count; ++i) {
      ObjectRef hp = points->StoredObjects(i);
      if (auto typed = RefCast<HardPointInstanceClass>(hp)) {
        typed->Shutdown();
      } else if (hp) {
        hp->Invoke(u"Shutdown");
      }
    }
    points->Clear();
  }
  if (Ref<VisualSetInstanceClass> visual = VisualSetInstance.Peek()) {
    VisualSetInstance = nullptr;
    visual->ReleaseStep();
  }
  Destroyed.Raise();
}

KVX_DEFINE_MEMBERS(EntityInstanceClass, Object) {
  using C = EntityInstanceClass;
  return {
      EventMember<&C::Destroyed>(u"Destroyed"),
      EventMember<&C::CollidedWithEntity>(u"CollidedWithEntity"),
      Field<&C::Name>(u"Name"),
      Field<&C::TriggersCollisions>(u"TriggersCollisions"),
      Field<&C::EntityBase>(u"EntityBase"),
      Field<&C::VisualSetInstance>(u"VisualSetInstance"),
      ReadOnlyField<&C::Extention>(u"Extention"),
      Field<&C::Body>(u"Body"),
      Field<&C::Properties>(u"Properties"),
      Field<&C::OwnerPlayer>(u"OwnerPlayer"),
      Field<&C::EntityType>(u"EntityType"),
      Field<&C::Inventory>(u"Inventory"),
      Field<&C::HardPoints>(u"HardPoints"),
      Field<&C::Active>(u"Active"),
      Method<&C::RaiseEntityCollision>(u"RaiseEntityCollision"),
      ReadOnlyProperty<&C::HardPoint>(u"HardPoint"),
      Method<&C::Run>(u"Run"),
      Method<&C::GetClosestEntity>(u"GetClosestEntity"),
      Method<&C::GetEntitiesInUnobstructedView>(u"GetEntitiesInUnobstructedView"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

namespace {
const detail::ClassRegistration registration(u"EntityInstanceClass",
                                             [] { return ObjectRef(EntityInstanceClass::Create()); });
}  // namespace

}  // namespace kvx
