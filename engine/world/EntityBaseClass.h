// EntityBaseClass: the template of a kind of thing in the world: a body prototype, a visual
// set, property lists, the extension name that gives instances their behaviour, and
// hard-point templates. CreateInstance makes an entity instance from it (usually through
// the environment's CreateEntity).
//
// Ownership: the base holds its parts and hard-point templates; templates name it weakly.
// Instances hold their base; the base does not know its instances. Load reads the entries
// where Save writes them and changes nothing unless the whole record is good.
#pragma once

#include "archive/PCKLibraryClass.h"
#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "physics/BodyClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "world/HardPointBaseClass.h"

namespace kvx {

class EntityInstanceClass;
class FactionClass;
class HardPointBaseClass;

class EntityBaseClass : public Object {
  KVX_OBJECT(EntityBaseClass)

  // Named by a pseudo-random whole number of at most six digits.
  EntityBaseClass();
  ~EntityBaseClass() override;

  String Name;
  Boolean TriggersCollisions = kFalse;    // copied to instances
  Long EntityType = 0;                    // game-defined kind; copied to instances
  AutoRef<VisualSetBaseClass> VisualSet;  // the animation template; one without states shows nothing
  AutoRef<BodyClass> Body;                // the body prototype
  Ref<FactionClass> DefaultOwnerFaction;  // informational
  AutoRef<PropertyGroupClass> BaseProperties;
  AutoRef<PropertyGroupClass> InstanceProperties;  // prototype of each instance's Properties
  String InstanceExtentionName;                    // empty: instances get no extension
  AutoRef<ObjectGroupClass> BaseHardPoints;        // of HardPointBaseClass
  AutoRef<PCKLibraryClass> AssociatedDataFiles;

  // A new hard-point template appended to BaseHardPoints, naming this base as its parent.
  Ref<HardPointBaseClass> CreateBaseHardPoint();
  // Element Index of BaseHardPoints (error 9 outside 1..Count).
  ObjectRef BaseHardPoint(Long Index) const;
  // A new instance: the base, a copy of the body prototype and of the instance properties,
  // name, collision flag and type; its extension attached, one hard point per template, and
  // its visual set started (a set without states gives the instance no visual and no frame).
  Ref<EntityInstanceClass> CreateInstance();
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
