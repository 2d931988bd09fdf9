/*
 * Builds entity instances from a template and moves the template to and from a six-entry archive
 * record. CreateInstance gives the instance copies of the body prototype and the property list,
 * attaches the extension by name, then turns the hard-point templates into hard points and starts
 * the visual set. Load goes through the record twice, first into throwaway objects and then into
 * the base's own parts, so Save and Load must agree on the order of entries.
 */
#include "world/EntityBaseClass.h"

#include <cmath>
#include <string>

#include "core/ClassRegistry.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/EntityInstanceClass.h"
#include "world/FactionClass.h"
#include "world/HardPointBaseClass.h"
#include "world/HardPointInstanceClass.h"

namespace kvx {

EntityBaseClass::EntityBaseClass() {
  // A draw of 0.5 gives 499999.5, floored to the name "499999". Two bases can draw the same
  // number, so this default is no unique key for a lookup by name.
  const auto number = static_cast<long>(std::floor(static_cast<double>(Random::Next()) * 999999.0));
  const std::string digits = std::to_string(number);
  Name.assign(digits.begin(), digits.end());
}

EntityBaseClass::~EntityBaseClass() = default;

Ref<HardPointBaseClass> EntityBaseClass::CreateBaseHardPoint() {
  Ref<HardPointBaseClass> templ = MakeRef<HardPointBaseClass>();
  BaseHardPoints->Add(templ);
  templ->ParentBaseEntity = Ref<EntityBaseClass>(this);
  return templ;
}

ObjectRef EntityBaseClass::BaseHardPoint(Long Index) const { return BaseHardPoints->StoredObjects(Index); }

Ref<EntityInstanceClass> EntityBaseClass::CreateInstance() {
  // Keeps the base alive to the end of the call, even if code run on the way drops the caller's
  // reference.
  Ref<EntityBaseClass> keep(this);
  Ref<EntityInstanceClass> instance = EntityInstanceClass::Create();
  instance->EntityBase = keep;
  instance->Body = Body->CreateInstance();
  instance->Properties = InstanceProperties->CreateDuplicate();
  instance->Name = Name;
  instance->TriggersCollisions = TriggersCollisions;
  instance->EntityType = EntityType;
  // Attached once the body, properties, name and type are in place, so the extension can read
  // them. The hard points and the visual are still to come, and EnvironmentClass::CreateEntity
  // sets OwnerPlayer later still.
  instance->Extention->GetExtention(InstanceExtentionName);
  if (BaseHardPoints.IsSet()) {
    ObjectGroupClass& templates = *BaseHardPoints;
    ObjectGroupClass& points = *instance->HardPoints;
    for (Long i = 1; i <= templates.Count; ++i) {
      ObjectRef templ = templates.StoredObjects(i);
      if (Ref<HardPointBaseClass> typed = RefCast<HardPointBaseClass>(templ)) {
        points.Add(typed->CreateInstance(instance));
      } else {
        // A member that is not a HardPointBaseClass is asked by name, with the instance as its one
        // argument; an empty slot is an error.
        if (!templ) ThrowNothing("a hard point template");
        Variant arg(instance);
        points.Add(templ->Invoke(u"CreateInstance", std::span<Variant>(&arg, 1)).ToObject());
      }
    }
  }
  // A set without states has no first frame to show: such an entity is simply invisible.
  const VisualSetBaseClass& set = *VisualSet;
  if (set.StateGroup->Count > 0) instance->VisualSetInstance->Init(instance->Body, VisualSet);
  return instance;
}

Ref<PCKFileClass> EntityBaseClass::Save() const {
  // Load finds these entries by position, and reads the four values of the first in this same
  // order. VisualSet and DefaultOwnerFaction are not recorded, so Load leaves them as they are.
  return CompositeRecord::Pack(
      {RecordWriter().Put(Name).Put(EntityType).Put(InstanceExtentionName).Put(TriggersCollisions).Finish(),
       InstanceProperties->Save(), BaseProperties->Save(), Body->Save(), AssociatedDataFiles->ExportToPCKFile(),
       BaseHardPoints->Save()});
}

void EntityBaseClass::Load(const Ref<PCKFileClass>& File) {
  static constexpr std::string_view kRecord = "entity base";
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 6, kRecord);
  String name, extension;
  Long type;
  Boolean triggers;
  ReadingMember(kRecord, 1, "values", [&] {
    RecordReader r(*files[0]);
    name = r.GetString();
    type = r.GetLong();
    extension = r.GetString();
    triggers = r.GetBoolean();
  });
  // Entry numbers count from 1 and files from 0, so entry 2 is files[1]. A bad entry raises its
  // error here, before the base has changed.
  ReadingMember(kRecord, 2, "InstanceProperties", [&] { CheckLoads<PropertyGroupClass>(files[1]); });
  ReadingMember(kRecord, 3, "BaseProperties", [&] { CheckLoads<PropertyGroupClass>(files[2]); });
  ReadingMember(kRecord, 4, "Body", [&] { CheckLoads<BodyClass>(files[3]); });
  ReadingMember(kRecord, 5, "AssociatedDataFiles", [&] { MakeRef<PCKLibraryClass>()->ImportPCKLibrary(files[4]); });
  auto templates = MakeRef<ObjectGroupClass>();
  ReadingMember(kRecord, 6, "BaseHardPoints", [&] { templates->Load(u"HardPointBaseClass", files[5]); });

  // The whole record is good: the base's own parts take it.
  Ref<EntityBaseClass> self(this);
  // These templates did not come through CreateBaseHardPoint, so their parent is set here.
  for (Long i = 1; i <= templates->Count; ++i) {
    if (auto t = templates->StoredAs<HardPointBaseClass>(i)) t->ParentBaseEntity = self;
  }
  Name = std::move(name);
  EntityType = type;
  InstanceExtentionName = std::move(extension);
  TriggersCollisions = triggers;
  InstanceProperties->Load(files[1]);
  BaseProperties->Load(files[2]);
  Body->Load(files[3]);
  AssociatedDataFiles->ImportPCKLibrary(files[4]);
  // The group object stays and its content is replaced; without Clear the old templates would
  // remain beside the new ones.
  BaseHardPoints->Clear();
  BaseHardPoints->Merge(templates);
}

KVX_DEFINE_MEMBERS(EntityBaseClass, Object) {
  using C = EntityBaseClass;
  return {
      Field<&C::Name>(u"Name"),
      Field<&C::TriggersCollisions>(u"TriggersCollisions"),
      Field<&C::EntityType>(u"EntityType"),
      Field<&C::VisualSet>(u"VisualSet"),
      Field<&C::Body>(u"Body"),
      Field<&C::DefaultOwnerFaction>(u"DefaultOwnerFaction"),
      Field<&C::BaseProperties>(u"BaseProperties"),
      Field<&C::InstanceProperties>(u"InstanceProperties"),
      Field<&C::InstanceExtentionName>(u"InstanceExtentionName"),
      Field<&C::BaseHardPoints>(u"BaseHardPoints"),
      Field<&C::AssociatedDataFiles>(u"AssociatedDataFiles"),
      Method<&C::CreateBaseHardPoint>(u"CreateBaseHardPoint"),
      ReadOnlyProperty<&C::BaseHardPoint>(u"BaseHardPoint"),
      Method<&C::CreateInstance>(u"CreateInstance"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(EntityBaseClass)

}  // namespace kvx
