// What a Load of the world's records does to the objects already there: parts a game holds
// are filled rather than replaced, extensions are made last and terminated when they are not
// kept, what a load replaces is released, and a refusal says where in the record it failed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WorldFixtures.h"
#include "archive/PCKLibraryClass.h"
#include "support/EditedRecord.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"

namespace kvx::worldtest {
namespace {

using RecordLoadTest = WithFactory;

// A base with an extension for its instances, two hard points with extensions of theirs and
// a visual set of one frame.
Ref<EntityBaseClass> ArmedBase() {
  // Each instance made from this base gets three extensions: one for the entity and one for each
  // hard point. The tests below rely on that number when they index the factory's list.
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  base->VisualSet->CreateNewState()->CreateNewFrame();
  base->InstanceExtentionName = u"Recorder";
  // The two types differ so that a test can tell which point's record was loaded.
  for (Long type : {2, 4}) {
    Ref<HardPointBaseClass> hp = base->CreateBaseHardPoint();
    hp->HardPointType = type;
    hp->HardPointComponentExtentionName = u"Recorder";
  }
  return base;
}

using test::Emptied;

// Shorter to read in the tables below.
Ref<PCKFileClass> Edited(const Ref<PCKFileClass>& record, const std::vector<Long>& path,
                         const std::function<void(PCKFileClass&)>& edit) {
  // The path gives member numbers from the outermost record inwards, counted from 1: {5, 2, 4} is
  // the Orientation of the second hard point. Several cases edit the same record, so they depend
  // on the original staying as it was.
  return test::EditedRecord(record, path, edit);
}

TEST_F(RecordLoadTest, PartsTakenBeforeALoadSeeWhatWasLoaded) {
  struct Case {
    const char* name;
    std::function<void()> check;
  };
  // Each check follows one pattern: fill a saved object, take references to the parts of a second
  // one, load the record into that second one, then read the values through the references taken
  // earlier. A Load that put new parts in place would leave those references with the old values.
  const Case cases[] = {
      {"entity base",
       [&] {
         Ref<EntityBaseClass> saved = ArmedBase();
         saved->Body->Position->X = 7;
         saved->BaseProperties->LetProperty(1, Variant(u"base"));
         saved->InstanceProperties->LetProperty(1, Variant(u"each"));
         saved->AssociatedDataFiles->CreateBlankFile();
         Ref<EntityBaseClass> target = MakeRef<EntityBaseClass>();
         Ref<BodyClass> body = target->Body;
         Ref<PropertyGroupClass> baseProperties = target->BaseProperties, instanceProperties = target->InstanceProperties;
         Ref<ObjectGroupClass> templates = target->BaseHardPoints;
         Ref<PCKLibraryClass> dataFiles = target->AssociatedDataFiles;
         target->Load(saved->Save());
         EXPECT_EQ(body->Position->X, 7.0f);
         EXPECT_EQ(baseProperties->Property(1).ToText(), u"base");
         EXPECT_EQ(instanceProperties->Property(1).ToText(), u"each");
         // A failed assertion leaves only this lambda, so the remaining cases still run.
         ASSERT_EQ(templates->Count, 2);
         // The loaded templates must belong to the object that was loaded, not to the one that was
         // saved.
         EXPECT_TRUE(templates->StoredAs<HardPointBaseClass>(1)->ParentBaseEntity == target);
         EXPECT_EQ(dataFiles->LibraryFilesGroup->Count, 1);
         // The values alone would not show whether the target still holds the same parts, so
         // identity is checked too.
         EXPECT_TRUE(target->Body == body && target->BaseHardPoints == templates);
       }},
      {"entity instance",
       [&] {
         Ref<EntityBaseClass> base = ArmedBase();
         Ref<EntityInstanceClass> saved = base->CreateInstance();
         saved->Properties->LetProperty(1, Variant(u"cargo"));
         Ref<EntityInstanceClass> target = base->CreateInstance();
         Ref<PropertyGroupClass> properties = target->Properties;
         Ref<ObjectGroupClass> points = target->HardPoints;
         Ref<ExtentionContainerClass> container = target->Extention;
         target->Load(saved->Save());
         EXPECT_EQ(properties->Property(1).ToText(), u"cargo");
         EXPECT_EQ(points->Count, 2);
         EXPECT_TRUE(target->Properties == properties && target->HardPoints == points);
         // The container is the part that stays; the extension object inside it is replaced by a
         // load.
         EXPECT_TRUE(target->Extention == container);
         EXPECT_TRUE(container->ParentObject() == target);
       }},
      {"hard point template",
       [&] {
         Ref<HardPointBaseClass> saved = MakeRef<HardPointBaseClass>();
         saved->Position->SetProperties(1, 2, 3);
         saved->Orientation->SetProperties(80, 90, 10);
         saved->BaseProperties->LetProperty(1, Variant(u"b"));
         saved->InstanceProperties->LetProperty(1, Variant(u"i"));
         Ref<HardPointBaseClass> target = MakeRef<HardPointBaseClass>();
         Ref<Point3DClass> position = target->Position;
         Ref<Orientation3DClass> orientation = target->Orientation;
         Ref<PropertyGroupClass> b = target->BaseProperties, i = target->InstanceProperties;
         target->Load(saved->Save());
         EXPECT_EQ(position->Z, 3.0f);
         EXPECT_EQ(orientation->GetYaw(), 90.0f);
         EXPECT_EQ(b->Property(1).ToText(), u"b");
         EXPECT_EQ(i->Property(1).ToText(), u"i");
       }},
      {"hard point",
       [&] {
         Ref<EntityInstanceClass> entity = ArmedBase()->CreateInstance();
         // The second point's record goes into the first point of the same entity, so the type
         // must change from 2 to 4.
         Ref<HardPointInstanceClass> saved = entity->HardPoint(2);
         saved->Position->SetProperties(4, 5, 6);
         saved->Orientation->SetProperties(70, 45, 0);
         saved->Properties->LetProperty(1, Variant(u"p"));
         Ref<HardPointInstanceClass> target = entity->HardPoint(1);
         Ref<Point3DClass> position = target->Position;
         Ref<Orientation3DClass> orientation = target->Orientation;
         Ref<PropertyGroupClass> properties = target->Properties;
         target->Load(saved->Save());
         EXPECT_EQ(target->HardPointType, 4);
         EXPECT_EQ(position->Y, 5.0f);
         EXPECT_EQ(orientation->GetYaw(), 45.0f);
         EXPECT_EQ(properties->Property(1).ToText(), u"p");
       }},
      {"faction",
       [&] {
         Ref<FactionClass> saved = MakeRef<FactionClass>();
         saved->Properties->LetProperty(1, Variant(u"flag"));
         Ref<FactionClass> target = MakeRef<FactionClass>();
         Ref<PropertyGroupClass> properties = target->Properties;
         Ref<ObjectGroupClass> members = target->FactionMembers;
         target->Load(saved->Save());
         EXPECT_EQ(properties->Property(1).ToText(), u"flag");
         EXPECT_TRUE(target->FactionMembers == members);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

TEST_F(RecordLoadTest, ARefusedInstanceRecordTerminatesEveryExtensionItMadeAndChangesNothing) {
  Ref<EntityBaseClass> base = ArmedBase();
  const Ref<PCKFileClass> good = base->CreateInstance()->Save();
  struct Case {
    const char* name;
    Ref<PCKFileClass> record;
    std::size_t made;  // extensions the factory makes for the record before it is refused
  } cases[] = {
      // Made last: a fault anywhere else of the record makes none.
      {"the second hard point's position", Edited(good, {5, 2, 3}, Emptied), 0},
      {"the visual set instance", Edited(good, {6}, Emptied), 0},
      {"the entity's extension state", Edited(good, {4, 1}, Emptied), 1},
      {"the second hard point's extension state", Edited(good, {5, 2, 2, 1}, Emptied), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<EntityInstanceClass> target = base->CreateInstance();
    // The record carries no such name, so a load that was applied in part before failing would
    // show here.
    target->Name = u"kept";
    // Taken after the target is made, so the last three entries before this index are the target's
    // own extensions.
    const std::size_t before = factory->Made.size();
    ObjectRef oldExtension = target->Extention->ExtentionObject;
    Ref<HardPointInstanceClass> oldPoint = target->HardPoint(1);
    EXPECT_NE(ErrorOf([&] { target->Load(c.record); }), 0);
    // Extensions are made for the entity first, then for each hard point in order. A fault in the
    // entity's extension state therefore comes after one was made, and a fault in the second
    // point's after three.
    ASSERT_EQ(factory->Made.size() - before, c.made);
    // Exactly one ending each: those made for a refused record must neither be left running nor be
    // ended twice.
    for (std::size_t i = before; i < factory->Made.size(); ++i) EXPECT_EQ(factory->Made[i]->Terminations, 1) << i;
    for (std::size_t i = before - 3; i < before; ++i) EXPECT_EQ(factory->Made[i]->Terminations, 0) << i;  // the target's
    EXPECT_EQ(target->Name, u"kept");
    EXPECT_TRUE(target->Extention->ExtentionObject == oldExtension);
    EXPECT_TRUE(target->HardPoint(1) == oldPoint);
    // A hard point that has been shut down loses its ParentEntity, so this shows the old point is
    // still in use.
    EXPECT_TRUE(oldPoint->ParentEntity == target);
  }
}

TEST_F(RecordLoadTest, ALoadThatSucceedsTerminatesTheExtensionAndHardPointsItReplaces) {
  Ref<EntityBaseClass> base = ArmedBase();
  // This instance adds three extensions of its own to the factory's list, ahead of the target's.
  const Ref<PCKFileClass> record = base->CreateInstance()->Save();
  Ref<EntityInstanceClass> target = base->CreateInstance();
  // Held past the load so that the replaced point can still be looked at afterwards.
  Ref<HardPointInstanceClass> oldPoint = target->HardPoint(1);
  const std::size_t before = factory->Made.size();  // the target's 3 among them
  target->Load(record);
  ASSERT_EQ(factory->Made.size(), before + 3);
  // The target's former extensions are each ended once, while the three made for the record go on
  // running.
  for (std::size_t i = before - 3; i < before; ++i) EXPECT_EQ(factory->Made[i]->Terminations, 1) << i;
  for (std::size_t i = before; i < before + 3; ++i) EXPECT_EQ(factory->Made[i]->Terminations, 0) << i;
  EXPECT_FALSE(oldPoint->ParentEntity);  // shut down
  // The new entries follow the order of making: the entity's at before, the first point's at
  // before + 1 and the second point's at before + 2.
  EXPECT_TRUE(target->Extention->ExtentionObject == factory->Made[before]);
  EXPECT_TRUE(target->HardPoint(2)->HardPointComponentExtention->ExtentionObject == factory->Made[before + 2]);
  // Each new extension is told its own owner: the entity for the first, the hard point for the
  // next.
  EXPECT_EQ(factory->Made[before]->Parent, target.Get());
  EXPECT_EQ(factory->Made[before + 1]->Parent, target->HardPoint(1).Get());
}

TEST_F(RecordLoadTest, ARefusalFromDeepInARecordNamesTheRecordsAndMembersOnTheWay) {
  Ref<EntityBaseClass> base = ArmedBase();
  const Ref<PCKFileClass> instance = base->CreateInstance()->Save();
  const Ref<PCKFileClass> baseRecord = base->Save();
  struct Case {
    const char* name;
    std::function<void()> load;
    std::u16string_view where;
  } cases[] = {
      {"an instance's body",
       [&] {
         // Made without the help of the base, so EntityBase is set by hand before the record is
         // loaded.
         auto e = EntityInstanceClass::Create();
         e->EntityBase = base;
         e->Load(Edited(instance, {2, 3}, Emptied));
       },
       u"entity instance record, member 2 (Body): "},
      {"an instance's second hard point's orientation",
       [&] {
         auto e = EntityInstanceClass::Create();
         e->EntityBase = base;
         e->Load(Edited(instance, {5, 2, 4}, Emptied));
       },
       u"entity instance record, member 5 (HardPoints): hard points record, member 2 (hard point): hard point "
       u"record, member 4 (Orientation): "},
      {"an instance's values", [&] {
         auto e = EntityInstanceClass::Create();
         e->EntityBase = base;
         e->Load(Edited(instance, {1}, Emptied));
       },
       u"entity instance record, member 1 (values): "},
      {"a base's body", [&] { MakeRef<EntityBaseClass>()->Load(Edited(baseRecord, {4, 2}, Emptied)); },
       u"entity base record, member 4 (Body): "},
      {"a template's position",
       [&] {
         Ref<PCKFileClass> templ = RefCast<HardPointBaseClass>(base->BaseHardPoint(1))->Save();
         MakeRef<HardPointBaseClass>()->Load(Edited(templ, {2}, Emptied));
       },
       u"hard point template record, member 2 (Position): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Caught here rather than through ErrorOf, because the text of the error is checked and not
    // just its number.
    try {
      c.load();
      // Reached only when the load returns normally; it records the failure and lets the other
      // cases run.
      ADD_FAILURE() << "the damaged record was read";
    } catch (const Error& e) {
      // A position of 0 means the description begins with the expected path. The reason that
      // follows the path is left open, so its wording can change without breaking this test.
      EXPECT_EQ(e.Description().find(c.where), 0u) << e.what();
    }
  }
}

}  // namespace
}  // namespace kvx::worldtest
