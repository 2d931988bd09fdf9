/*
 * Ties a mounting place to its entity: it sets up the extension container, saves and loads the
 * hard point, and works out where it stands in the world. Save and Load both go through the parent
 * entity's base, because a record names its template by position in the base's BaseHardPoints.
 * Load works in stages: checkRecord reads without changing the object, the extension loads next,
 * and takeRecord fills the own parts last. placeOn writes only the translated pair, so Position
 * and Orientation stay relative to the body.
 */
#include "world/HardPointInstanceClass.h"

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "extensions/internal/PendingExtentions.h"
#include "geometry/Vector3DClass.h"
#include "physics/internal/Records.h"
#include "storage/PCKFileClass.h"
#include "world/EntityBaseClass.h"
#include "world/EntityInstanceClass.h"
#include "world/HardPointBaseClass.h"

namespace kvx {

namespace {
// The base whose templates this hard point's record refers to: that of its entity.
Ref<EntityBaseClass> baseOf(const WeakRef<EntityInstanceClass>& parent) {
  // The weak link becomes a Ref first, so the entity cannot go away between the tests and the
  // return.
  Ref<EntityInstanceClass> entity = parent.Get();
  if (!entity) ThrowNothing("ParentEntity");
  if (!entity->EntityBase) ThrowNothing("ParentEntity.EntityBase");
  return entity->EntityBase;
}
}  // namespace

Ref<HardPointInstanceClass> HardPointInstanceClass::Create() {
  Ref<HardPointInstanceClass> hp = MakeRef<HardPointInstanceClass>();
  // The container needs a reference to its finished owner, so the link is made here and not in the
  // constructor; MakeRef alone would skip it.
  hp->HardPointComponentExtention->SetParentObject(hp);
  return hp;
}

HardPointInstanceClass::HardPointInstanceClass() : HardPointComponentExtention(MakeRef<ExtentionContainerClass>()) {}

HardPointInstanceClass::~HardPointInstanceClass() {
  // The container may outlive this hard point in a game's hands; it must not name a dead owner.
  if (HardPointComponentExtention) HardPointComponentExtention->SetParentObject(nullptr);
}

void HardPointInstanceClass::Shutdown() {
  // Terminate may drop the last outside reference; this one keeps the object alive to the end of
  // the method.
  Ref<HardPointInstanceClass> keep(this);
  if (HardPointComponentExtention && HardPointComponentExtention->HasObject() != kFalse) {
    HardPointComponentExtention->Terminate();
    HardPointComponentExtention->ExtentionObject = nullptr;
  }
  // Cleared after Terminate, so ParentEntity is still set while the extension ends. From here on
  // Save and Load fail until a parent is set again.
  ParentEntity = nullptr;
}

Ref<PCKFileClass> HardPointInstanceClass::Save() const {
  Ref<EntityBaseClass> base = baseOf(ParentEntity);
  const Long templatePosition = base->BaseHardPoints->GetIndex_ByObject(BaseHardPoint);
  if (!HardPointComponentExtention) ThrowNothing("HardPointComponentExtention");
  // The order is the format: checkRecord takes the parts back by index, from the values at
  // files[0] to the properties at files[4].
  return CompositeRecord::Pack({RecordWriter().Put(HardPointType).Put(templatePosition).Finish(),
                                HardPointComponentExtention->Save(), Position->Save(), Orientation->Save(),
                                Properties->Save()});
}

HardPointInstanceClass::CheckedRecord HardPointInstanceClass::checkRecord(const Ref<PCKFileClass>& File) const {
  static constexpr std::string_view kRecord = "hard point";
  Ref<EntityBaseClass> base = baseOf(ParentEntity);
  CheckedRecord record;
  record.files = CompositeRecord::Open(File, 5, kRecord);
  const auto& files = record.files;
  Long templatePosition = 0;
  // Errors count members from 1 while files counts from 0, so member 3, Position, is files[2].
  ReadingMember(kRecord, 1, "values", [&] {
    RecordReader r(*files[0]);
    record.type = r.GetLong();
    templatePosition = r.GetLong();
    record.templ = RefCast<HardPointBaseClass>(base->BaseHardPoints->StoredObjects(templatePosition));
  });
  if (!record.templ) {
    ThrowError(ErrorNumber::InvalidFileFormat, "hard point record, member 1 (values): template " +
                                                   std::to_string(templatePosition) + " is not a hard point template");
  }
  ReadingMember(kRecord, 3, "Position", [&] { CheckLoads<Point3DClass>(files[2]); });
  ReadingMember(kRecord, 4, "Orientation", [&] { CheckLoads<Orientation3DClass>(files[3]); });
  ReadingMember(kRecord, 5, "Properties", [&] { CheckLoads<PropertyGroupClass>(files[4]); });
  // Load dereferences the container straight after this check, so an empty one must fail here,
  // before anything has changed.
  if (!HardPointComponentExtention) ThrowNothing("HardPointComponentExtention");
  return record;
}

void HardPointInstanceClass::takeRecord(CheckedRecord& record) {
  HardPointType = record.type;
  BaseHardPoint = std::move(record.templ);
  Position->Load(record.files[2]);
  Orientation->Load(record.files[3]);
  Properties->Load(record.files[4]);
}

void HardPointInstanceClass::Load(const Ref<PCKFileClass>& File) {
  Ref<HardPointInstanceClass> keep(this);
  CheckedRecord record = checkRecord(File);
  // The extension comes last: loading it runs game code, which a later failure could not undo.
  PendingExtentions extension;
  ReadingMember("hard point", 2, "HardPointComponentExtention",
                [&] { extension.Load(*HardPointComponentExtention, record.files[1]); });
  // Reached only once the extension has loaded, so a failure there leaves type, template and
  // placement as they were.
  takeRecord(record);
  extension.Keep();
}

void HardPointInstanceClass::placeOn(const Point3DClass& bodyPosition, const Orientation3DClass& bodyOrientation) {
  const Orientation3DClass& own = *Orientation;
  Orientation3DClass& turned = *TranslatedOrientation;
  // The angles are added axis by axis: an own yaw of 30 on a body yaw of 45 passes 75 to LetYaw.
  turned.LetYaw(static_cast<Single>(static_cast<double>(own.GetYaw()) + bodyOrientation.GetYaw()));
  turned.LetPitch(static_cast<Single>(static_cast<double>(own.GetPitch()) + bodyOrientation.GetPitch()));
  turned.LetRoll(static_cast<Single>(static_cast<double>(own.GetRoll()) + bodyOrientation.GetRoll()));
  const Point3DClass& offset = *Position;
  Point3DClass& placed = *TranslatedPosition;
  placed.SetProperties(static_cast<Single>(static_cast<double>(offset.X) + bodyPosition.X),
                       static_cast<Single>(static_cast<double>(offset.Y) + bodyPosition.Y),
                       static_cast<Single>(static_cast<double>(offset.Z) + bodyPosition.Z));
  auto centre = MakeRef<Point3DClass>(bodyPosition.X, bodyPosition.Y, bodyPosition.Z);
  auto amounts = MakeRef<Vector3DClass>();
  amounts->Pitch = bodyOrientation.GetPitch();
  amounts->Yaw = bodyOrientation.GetYaw();
  amounts->Roll = bodyOrientation.GetRoll();
  // The offset was added unturned, so the turn goes around the body's position: a body at X 10 and
  // an offset of X 2 start from X 12, which is then rotated about X 10.
  placed.RotateAroundPoint(centre, amounts);
}

KVX_DEFINE_MEMBERS(HardPointInstanceClass, Object) {
  using C = HardPointInstanceClass;
  return {
      Field<&C::HardPointType>(u"HardPointType"),
      ReadOnlyField<&C::HardPointComponentExtention>(u"HardPointComponentExtention"),
      Field<&C::Position>(u"Position"),
      Field<&C::Orientation>(u"Orientation"),
      Field<&C::TranslatedPosition>(u"TranslatedPosition"),
      Field<&C::TranslatedOrientation>(u"TranslatedOrientation"),
      Field<&C::Properties>(u"Properties"),
      Field<&C::ParentEntity>(u"ParentEntity"),
      Field<&C::BaseHardPoint>(u"BaseHardPoint"),
      Method<&C::Shutdown>(u"Shutdown"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}

namespace {
// Creation by name goes through Create too, so the container learns its owner there as well.
const detail::ClassRegistration registration(u"HardPointInstanceClass",
                                             [] { return ObjectRef(HardPointInstanceClass::Create()); });
}  // namespace

}  // namespace kvx
