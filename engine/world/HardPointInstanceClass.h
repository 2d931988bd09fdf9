// HardPointInstanceClass: a mounting place on one entity, made by its template. The entity
// recomputes TranslatedPosition and TranslatedOrientation from its body every Run.
//
// Ownership: the entity holds its hard points in HardPoints; ParentEntity names the entity
// without holding it. The component extension lives in HardPointComponentExtention, whose
// owner is this hard point. Shutdown (the entity's destruction step) ends the extension;
// a second Shutdown finds none. Load needs ParentEntity, with its EntityBase, set first; it
// checks the whole record, then loads the extension (which runs game code) and only when that
// succeeds fills the own parts and terminates the extension held before.
#pragma once

#include <vector>

#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "extensions/ExtentionContainerClass.h"
#include "geometry/Orientation3DClass.h"
#include "geometry/Point3DClass.h"

namespace kvx {

class EntityInstanceClass;
class HardPointBaseClass;
class PCKFileClass;

class HardPointInstanceClass : public Object {
  KVX_OBJECT(HardPointInstanceClass)

  // A new instance whose extension container knows it as its owner.
  static Ref<HardPointInstanceClass> Create();
  HardPointInstanceClass();
  ~HardPointInstanceClass() override;

  Long HardPointType = 0;
  Ref<ExtentionContainerClass> HardPointComponentExtention;
  AutoRef<Point3DClass> Position;            // relative to the body
  AutoRef<Orientation3DClass> Orientation;   // relative to the body
  AutoRef<Point3DClass> TranslatedPosition;  // in the world, after the entity's Run
  AutoRef<Orientation3DClass> TranslatedOrientation;
  AutoRef<PropertyGroupClass> Properties;
  WeakRef<EntityInstanceClass> ParentEntity;
  Ref<HardPointBaseClass> BaseHardPoint;

  // Ends the component extension (its errors are ignored) and forgets the entity.
  void Shutdown();
  // Fails (error 91) when the container holds no extension.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);

  // Places the hard point from its carrier's body (the entity's Run).
  void placeOn(const Point3DClass& bodyPosition, const Orientation3DClass& bodyOrientation);

 private:
  friend class EntityInstanceClass;
  // A record read and checked whole, all but its extension, which loads last.
  struct CheckedRecord {
    Long type = 0;
    Ref<HardPointBaseClass> templ;
    std::vector<Ref<PCKFileClass>> files;  // files[1] is the extension's record
  };
  CheckedRecord checkRecord(const Ref<PCKFileClass>& File) const;
  // The own parts take a checked record; this cannot fail.
  void takeRecord(CheckedRecord& record);
};

}  // namespace kvx
