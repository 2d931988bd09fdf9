// HardPointBaseClass: the template of a mounting place on an entity: a typed position and
// orientation relative to the entity's body, properties, and the name of the component
// extension each instance gets. An entity base lists its templates in BaseHardPoints and
// each CreateInstance of the base asks every template for a hard-point instance.
//
// Ownership: the base holds its templates; ParentBaseEntity names the base without holding
// it. Load reads the entries where Save writes them and changes nothing unless the whole
// record is good.
#pragma once

#include "archive/PCKLibraryClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"

namespace kvx {

class EntityBaseClass;
class EntityInstanceClass;
class HardPointInstanceClass;

class HardPointBaseClass : public Object {
  KVX_OBJECT(HardPointBaseClass)

  Long HardPointType = 0;
  String HardPointComponentExtentionName;   // given to the factory for each instance
  AutoRef<Point3DClass> Position;           // relative to the body
  AutoRef<Orientation3DClass> Orientation;  // relative to the body
  AutoRef<PropertyGroupClass> BaseProperties;
  AutoRef<PropertyGroupClass> InstanceProperties;  // prototype of each instance's Properties
  WeakRef<EntityBaseClass> ParentBaseEntity;       // the base that lists it
  AutoRef<PCKLibraryClass> AssociatedDataFiles;

  // A hard-point instance on ParentEntity with copies of the position, orientation and
  // instance properties, and the component extension attached (empty name: none).
  Ref<HardPointInstanceClass> CreateInstance(const Ref<EntityInstanceClass>& ParentEntity);
  // Forgets the base.
  void Shutdown();
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
