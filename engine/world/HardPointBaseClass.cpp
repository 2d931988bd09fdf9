/*
 * Turns a hard-point template into instances and moves the template to and from a six-entry
 * record. CreateInstance copies what belongs to the instance alone, links it to its entity and to
 * this template, and attaches the extension last. Load tries every entry on locals or temporary
 * objects before it touches a field, and depends on the order in which Save packs them.
 */
#include "world/HardPointBaseClass.h"

#include "core/ClassRegistry.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/EntityBaseClass.h"
#include "world/EntityInstanceClass.h"
#include "world/HardPointInstanceClass.h"

namespace kvx {

Ref<HardPointInstanceClass> HardPointBaseClass::CreateInstance(const Ref<EntityInstanceClass>& ParentEntity) {
  Ref<HardPointInstanceClass> hp = HardPointInstanceClass::Create();
  hp->HardPointType = HardPointType;
  // Duplicates keep instances apart: moving one leaves the template and its other instances where
  // they are.
  hp->Orientation = Orientation->CreateDuplicate();
  hp->Position = Position->CreateDuplicate();
  hp->Properties = InstanceProperties->CreateDuplicate();
  hp->ParentEntity = ParentEntity;
  hp->BaseHardPoint = Ref<HardPointBaseClass>(this);
  // Runs after the other fields are set, so an extension that looks at its hard point finds the
  // parent, position and properties in place.
  hp->HardPointComponentExtention->GetExtention(HardPointComponentExtentionName);
  return hp;
}

// CreateInstance does not read ParentBaseEntity, so the template can still make instances
// afterwards.
void HardPointBaseClass::Shutdown() { ParentBaseEntity = nullptr; }

Ref<PCKFileClass> HardPointBaseClass::Save() const {
  return CompositeRecord::Pack({RecordWriter().Put(HardPointType).Put(HardPointComponentExtentionName).Finish(),
                                Position->Save(), Orientation->Save(), BaseProperties->Save(),
                                InstanceProperties->Save(), AssociatedDataFiles->ExportToPCKFile()});
}

void HardPointBaseClass::Load(const Ref<PCKFileClass>& File) {
  static constexpr std::string_view kRecord = "hard point template";
  // ReadingMember counts from 1 and files from 0: InstanceProperties is member 5 but files[4].
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 6, kRecord);
  Long type;
  String extension;
  ReadingMember(kRecord, 1, "values", [&] {
    RecordReader r(*files[0]);
    type = r.GetLong();
    extension = r.GetString();
  });
  ReadingMember(kRecord, 2, "Position", [&] { CheckLoads<Point3DClass>(files[1]); });
  ReadingMember(kRecord, 3, "Orientation", [&] { CheckLoads<Orientation3DClass>(files[2]); });
  ReadingMember(kRecord, 4, "BaseProperties", [&] { CheckLoads<PropertyGroupClass>(files[3]); });
  ReadingMember(kRecord, 5, "InstanceProperties", [&] { CheckLoads<PropertyGroupClass>(files[4]); });
  ReadingMember(kRecord, 6, "AssociatedDataFiles", [&] { MakeRef<PCKLibraryClass>()->ImportPCKLibrary(files[5]); });

  // Changes to the template start here. ParentBaseEntity is not in the record and keeps its value.
  HardPointType = type;
  HardPointComponentExtentionName = std::move(extension);
  Position->Load(files[1]);
  Orientation->Load(files[2]);
  BaseProperties->Load(files[3]);
  InstanceProperties->Load(files[4]);
  AssociatedDataFiles->ImportPCKLibrary(files[5]);
}

KVX_DEFINE_MEMBERS(HardPointBaseClass, Object) {
  using C = HardPointBaseClass;
  return {
      Field<&C::HardPointType>(u"HardPointType"),
      Field<&C::HardPointComponentExtentionName>(u"HardPointComponentExtentionName"),
      Field<&C::Position>(u"Position"),
      Field<&C::Orientation>(u"Orientation"),
      Field<&C::BaseProperties>(u"BaseProperties"),
      Field<&C::InstanceProperties>(u"InstanceProperties"),
      Field<&C::ParentBaseEntity>(u"ParentBaseEntity"),
      Field<&C::AssociatedDataFiles>(u"AssociatedDataFiles"),
      Method<&C::CreateInstance>(u"CreateInstance"),
      Method<&C::Shutdown>(u"Shutdown"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

KVX_REGISTER_CLASS(HardPointBaseClass)

}  // namespace kvx
