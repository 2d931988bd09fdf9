/*
 * Runs, saves, loads and takes apart one live entity. Run moves the body first and then places the
 * hard points from it. Load works in stages: it checks the record on throwaway objects, builds new
 * hard points out of sight, lets the extensions load, and then changes the entity's own values.
 * DestructionStep goes the other way, ending extension, hard points and visual before it raises
 * Destroyed. Extension code and event handlers can run in the middle of these methods, which is
 * why they hold references and copy lists before calling out.
 */
#include "world/EntityInstanceClass.h"

#include "containers/IgnoringErrors.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/MemberName.h"
#include "extensions/internal/PendingExtentions.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/EntityBaseClass.h"
#include "world/HardPointInstanceClass.h"
#include "world/PlayerClass.h"
#include "world/internal/EntityQueries.h"

namespace kvx {

// The container is told its owner after construction, when a counted reference to the finished
// instance exists. An instance made with a bare MakeRef has a container that was given no owner.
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

// Raises the event on this entity alone; telling the other entity takes a call on that one.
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
  // Peek may give no group at all, which counts as no hard points. Returning here also spares such
  // entities the reference taken below.
  const Ref<ObjectGroupClass>& points = HardPoints.Peek();
  if (!points || points->Count == 0) return;
  Ref<EntityInstanceClass> keep(this);
  // Read after body.Run(), so the hard points follow this cycle's position. Both are plain
  // references into the body, so nothing in the loop may replace them.
  const Point3DClass& position = *body.Position;
  const Orientation3DClass& orientation = *body.Orientation;
  for (Long i = 1; i <= points->Count; ++i) {
    if (Ref<HardPointInstanceClass> hp = points->StoredAs<HardPointInstanceClass>(i))
      hp->placeOn(position, orientation);
  }
}

Ref<EntityInstanceClass> EntityInstanceClass::GetClosestEntity(const Ref<ObjectGroupClass>& EntityGroup) {
  if (!EntityGroup) ThrowNothing("EntityGroup");
  // The type 0 is what the environment's by-name queries pass when no type is given; the last
  // argument is the entity to skip.
  return EntityQueries::Closest(*Body->Position, *EntityGroup, 0, this);
}

Ref<ObjectGroupClass> EntityInstanceClass::GetEntitiesInUnobstructedView() { return nullptr; }

Ref<PCKFileClass> EntityInstanceClass::Save() {
  if (!EntityBase) ThrowNothing("EntityBase");
  if (!Extention) ThrowNothing("Extention");
  // The base's name is written although Load reads past it; dropping it would shift the flag that
  // follows. OwnerPlayer and Inventory are not recorded.
  Ref<PCKFileClass> record =
      RecordWriter().Put(Name).Put(Active.Value()).Put(EntityType).Put(EntityBase->Name).Put(TriggersCollisions.Value()).Finish();
  return CompositeRecord::Pack(
      {record, Body->Save(), Properties->Save(), Extention->Save(), HardPoints->Save(), VisualSetInstance->Save()});
}

namespace {
// The release of hard points an entity lets go of: each ends its extension; errors are
// ignored when `ignoring`, since the caller has nothing left to undo.
void shutDownPoints(const std::vector<ObjectRef>& points, bool ignoring) {
  for (const ObjectRef& hp : points) {
    // The typed call covers the engine's own hard points; other objects in the group are reached
    // by name, and empty slots are passed over.
    if (auto typed = RefCast<HardPointInstanceClass>(hp)) {
      typed->Shutdown();
    } else if (hp) {
      if (ignoring) {
        CallIgnoringErrors([&] { hp->Invoke(u"Shutdown"); });
      } else {
        hp->Invoke(u"Shutdown");
      }
    }
  }
}

std::vector<ObjectRef> membersOf(const ObjectGroupClass& group) {
  // A copy with its own references: the members outlive a Clear of the group, and code that edits
  // the group cannot disturb a walk over the copy.
  std::vector<ObjectRef> members;
  for (Long i = 1; i <= group.Count; ++i) members.push_back(group.StoredObjects(i));
  return members;
}
}  // namespace

void EntityInstanceClass::Load(const Ref<PCKFileClass>& File) {
  static constexpr std::string_view kRecord = "entity instance";
  if (!EntityBase) ThrowNothing("EntityBase");
  if (!Extention) ThrowNothing("Extention");
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 6, kRecord);
  Ref<EntityInstanceClass> self(this);
  String name;
  Boolean active, triggers;
  Long type;
  ReadingMember(kRecord, 1, "values", [&] {
    RecordReader r(*files[0]);
    name = r.GetString();
    active = r.GetBoolean();
    type = r.GetLong();
    (void)r.GetString();  // the base's name: the base is the one set before Load
    triggers = r.GetBoolean();
  });
  ReadingMember(kRecord, 2, "Body", [&] { CheckLoads<BodyClass>(files[1]); });
  ReadingMember(kRecord, 3, "Properties", [&] { CheckLoads<PropertyGroupClass>(files[2]); });
  // A base whose set has no states makes invisible entities, whose visual record is unused.
  const Ref<VisualSetBaseClass> visualSet = EntityBase->VisualSet;
  // Decided once, before extension code runs, so the check below and the real load further down
  // take the same branch with the same set.
  const bool visible = visualSet->StateGroup->Count > 0;
  if (visible) {
    ReadingMember(kRecord, 6, "VisualSetInstance",
                  [&] { MakeRef<VisualSetInstanceClass>()->Load(files[5], visualSet); });
  }
  // The hard points, all but their extensions: new ones, which nobody sees until the end.
  std::vector<Ref<HardPointInstanceClass>> points;
  // Runs parallel to points: entry i is the extension record of points[i], kept aside until the
  // extensions are loaded.
  std::vector<Ref<PCKFileClass>> pointExtentions;
  ReadingMember(kRecord, 5, "HardPoints", [&] {
    Ref<PCKLibraryClass> pointFiles = files[4]->GetContainedLibrary();
    for (Long i = 1; i <= pointFiles->LibraryFilesGroup->Count; ++i) {
      Ref<HardPointInstanceClass> hp = HardPointInstanceClass::Create();
      // Set before the record is looked at, so the hard point already has its parent during
      // checkRecord and takeRecord.
      hp->ParentEntity = self;
      ReadingMember("hard points", static_cast<int>(i), "hard point", [&] {
        HardPointInstanceClass::CheckedRecord record = hp->checkRecord(pointFiles->LibraryFile_ByIndex(i));
        pointExtentions.push_back(record.files[1]);
        hp->takeRecord(record);
      });
      points.push_back(std::move(hp));
    }
  });

  const Ref<ObjectGroupClass> group = HardPoints.Get();  // held: extension code may replace the field
  // Taken before the extensions load, so the list holds the points to be replaced, whatever that
  // code does to the group.
  const std::vector<ObjectRef> oldPoints = membersOf(*group);

  // The extensions last, once everything else is known good: their loads run game code.
  // Either all of them are kept or all the new ones are terminated.
  PendingExtentions extentions;
  ReadingMember(kRecord, 4, "Extention", [&] { extentions.Load(*Extention, files[3]); });
  ReadingMember(kRecord, 5, "HardPoints", [&] {
    for (std::size_t i = 0; i < points.size(); ++i) {
      ReadingMember("hard point", 2, "HardPointComponentExtention",
                    [&] { extentions.Load(*points[i]->HardPointComponentExtention, pointExtentions[i]); });
    }
  });
  if (visible) {
    // The extensions' code may have edited the set since it was checked.
    try {
      VisualSetInstance->Load(files[5], visualSet);
    } catch (...) {
      // The entity's name, flags, body, properties and hard points are still the old ones here, so
      // dropping the new extensions comes before passing the error on.
      extentions.Drop();
      throw;
    }
  }

  // From here the entity itself changes. The body and property entries loaded below have already
  // been read once without error.
  Name = std::move(name);
  Active = active;
  EntityType = type;
  TriggersCollisions = triggers;
  Body->Load(files[1]);
  Properties->Load(files[2]);
  group->Clear();
  for (auto& hp : points) group->Add(hp);
  extentions.Keep();  // the old extension is terminated here
  // Comes after the new points are in the group and the new extensions are kept, so the old points
  // end when the entity no longer uses them.
  shutDownPoints(oldPoints, true);
}

void EntityInstanceClass::DestructionStep() {
  Ref<EntityInstanceClass> keep(this);
  // Cleared first, so an environment step that reaches this entity later in its cycle passes it
  // over.
  Active = kFalse;
  if (Extention && Extention->HasObject() != kFalse) {
    static const MemberName terminate(u"Terminate");
    // The local reference keeps the extension alive through its own Terminate. The container's
    // field is emptied after that call returns, so an error leaves the extension in place.
    ObjectRef extension = Extention->ExtentionObject;
    extension->Invoke(terminate);
    Extention->ExtentionObject = nullptr;
  }
  if (const Ref<ObjectGroupClass>& points = HardPoints.Peek()) {
    shutDownPoints(membersOf(*points), false);
    points->Clear();
  }
  if (Ref<VisualSetInstanceClass> visual = VisualSetInstance.Peek()) {
    // The field is emptied before the release, so code that looks at the entity meanwhile does not
    // find a half-released visual.
    VisualSetInstance = nullptr;
    visual->ReleaseStep();
  }
  // Raised last: handlers see an inactive entity without extension, hard points or visual, but
  // with its body, properties and owner untouched by this step.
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
// Registers Create and not the plain constructor, so that instances made by class name also have a
// container that knows its owner.
const detail::ClassRegistration registration(u"EntityInstanceClass",
                                             [] { return ObjectRef(EntityInstanceClass::Create()); });
}  // namespace

}  // namespace kvx
