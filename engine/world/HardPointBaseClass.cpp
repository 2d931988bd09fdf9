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
  hp->Orientation = Orientation->CreateDuplicate();
  hp->Position = Position->CreateDuplicate();
  hp->Properties = InstanceProperties->CreateDuplicate();
  hp->ParentEntity = ParentEntity;
  hp->BaseHardPoint = Ref<HardPointBaseClass>(this);
  hp->HardPointComponentExtention->GetExtention(HardPointComponentExtentionName);
  return hp;
}

void HardPointBaseClass::Shutdown() { ParentBaseEntity = nullptr; }

Ref<PCKFileClass> HardPointBaseClass::Save() const {
  return CompositeRecord::Pack({RecordWriter().Put(HardPointType).Put(HardPointComponentExtentionName).Finish(),
                                Position->Save(), Orientation->Save(), BaseProperties->Save(),
                                InstanceProperties->Save(), AssociatedDataFiles->ExportToPCKFile()});
}

void HardPointBaseClass::Load(const Ref<PCKFileClass>& File) {
  const std::vector<Ref<PCKFileClass>> files = CompositeRecord::Open(File, 6, "hard point template");
  Long type;
  String extension;
  {
    RecordReader r(*files[0]);
    type = r.GetLong();
    extension = r.GetString();
  }
  auto position = MakeRef<Point3DClass>();
  position->Load(files[1]);
  auto orientation = MakeRef<Orientation3DClass>();
  orientation->Load(files[2]);
  auto baseProperties = MakeRef<PropertyGroupClass>();
  baseProperties->Load(files[3]);
  auto instanceProperties = MakeRef<PropertyGroupClass>();
  instanceProperties->Load(files[4]);
  auto dataFiles = MakeRef<PCKLibraryClass>();
  dataFiles->ImportPCKLibrary(files[5]);

  HardPointType = type;
  HardPointComponentExtentionName = std::move(extension);
  Position = std::move(position);
  Orientation = std::move(orientation);
  BaseProperties = std::move(baseProperties);
  InstanceProperties = std::move(instanceProperties);
  AssociatedDataFiles = std::move(dataFiles);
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
