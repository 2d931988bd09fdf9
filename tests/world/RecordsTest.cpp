// Save and load of the world's records: round trips, and damaged records that are refused
// whole.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "WorldFixtures.h"
#include "archive/PCKLibraryClass.h"
#include "world/WorldDigest.h"

namespace kvx::worldtest {
namespace {

using RecordsTest = WithFactory;

// Fills nearly every part that a template's record carries, so a part lost on the way shows up in
// a comparison: both property sets, the body, an attached data file and two hard points.
Ref<EntityBaseClass> RichBase() {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  base->Name = u"truck";
  base->EntityType = 12;
  base->InstanceExtentionName = u"Recorder";
  base->TriggersCollisions = kTrue;
  // Slot 1 holds a Long, slot 2 a text and the base property below a floating-point number, so
  // three kinds of Variant pass through the record.
  base->InstanceProperties->LetAmount(2);
  base->InstanceProperties->LetProperty(1, Variant(Long{5}));
  base->InstanceProperties->LetProperty(2, Variant(u"cargo"));
  base->BaseProperties->LetProperty(1, Variant(2.5));
  base->Body->LetMassAmount(3);
  base->Body->BodyRect->SetProperties(-4, 4, -8, 8, 0, 6);
  base->AssociatedDataFiles->LibraryName = u"extras";
  base->AssociatedDataFiles->LibraryFilesGroup->Add(MakeRef<PCKFileClass>(u"note", std::vector<Byte>{1, 2, 3}));
  Ref<HardPointBaseClass> gun = base->CreateBaseHardPoint();
  gun->HardPointType = 2;
  gun->HardPointComponentExtentionName = u"Recorder";
  gun->Position->SetProperties(0, -5, 3);
  gun->Orientation->SetProperties(80, 90, 0);
  gun->InstanceProperties->LetProperty(1, Variant(u"ammo"));
  gun->BaseProperties->LetProperty(1, Variant(Long{9}));
  // The second hard point keeps its default position and properties, so a sparsely filled template
  // is saved beside a full one.
  Ref<HardPointBaseClass> lamp = base->CreateBaseHardPoint();
  lamp->HardPointType = 4;
  lamp->HardPointComponentExtentionName = u"Recorder";
  return base;
}

// Compares chosen values of each part, not whole objects. A failed ASSERT leaves only this helper;
// the calling test goes on.
void ExpectSameBase(const EntityBaseClass& a, const EntityBaseClass& b) {
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.EntityType, b.EntityType);
  EXPECT_EQ(a.InstanceExtentionName, b.InstanceExtentionName);
  EXPECT_EQ(a.TriggersCollisions, b.TriggersCollisions);
  EXPECT_EQ(a.InstanceProperties->Amount(), b.InstanceProperties->Amount());
  EXPECT_TRUE(a.InstanceProperties->Property(2) == b.InstanceProperties->Property(2));
  EXPECT_TRUE(a.BaseProperties->Property(1) == b.BaseProperties->Property(1));
  EXPECT_EQ(a.Body->MassAmount(), b.Body->MassAmount());
  EXPECT_EQ(a.Body->BodyRect->Right, b.Body->BodyRect->Right);
  EXPECT_EQ(a.AssociatedDataFiles->LibraryName, b.AssociatedDataFiles->LibraryName);
  EXPECT_EQ(a.AssociatedDataFiles->LibraryFilesGroup->Count, b.AssociatedDataFiles->LibraryFilesGroup->Count);
  // Has to hold before the loop, which indexes both groups by the count of the first.
  ASSERT_EQ(a.BaseHardPoints->Count, b.BaseHardPoints->Count);
  for (Long i = 1; i <= a.BaseHardPoints->Count; ++i) {
    auto ha = a.BaseHardPoints->StoredAs<HardPointBaseClass>(i);
    auto hb = b.BaseHardPoints->StoredAs<HardPointBaseClass>(i);
    ASSERT_TRUE(ha && hb);
    EXPECT_EQ(ha->HardPointType, hb->HardPointType);
    EXPECT_EQ(ha->HardPointComponentExtentionName, hb->HardPointComponentExtentionName);
    EXPECT_EQ(ha->Position->Y, hb->Position->Y);
    EXPECT_EQ(ha->Orientation->GetPitch(), hb->Orientation->GetPitch());
    // The second template of RichBase never set slot 1, so there the two unset values are
    // compared.
    EXPECT_TRUE(ha->InstanceProperties->Property(1) == hb->InstanceProperties->Property(1));
    EXPECT_TRUE(ha->BaseProperties->Property(1) == hb->BaseProperties->Property(1));
  }
}

TEST_F(RecordsTest, ABaseLoadsBackWhatItSavedAndItsTemplatesNameIt) {
  Ref<EntityBaseClass> original = RichBase();
  Ref<EntityBaseClass> loaded = MakeRef<EntityBaseClass>();
  loaded->Load(original->Save());
  ExpectSameBase(*original, *loaded);
  // ExpectSameBase does not look at parents. The templates must point back to the base that loaded
  // them, not to the one that was saved.
  for (Long i = 1; i <= loaded->BaseHardPoints->Count; ++i) {
    EXPECT_TRUE(loaded->BaseHardPoints->StoredAs<HardPointBaseClass>(i)->ParentBaseEntity == loaded);
  }
}

// A base carried to another world makes the same instances there: the same digest cycle by
// cycle.
TEST_F(RecordsTest, ABaseLoadedIntoANewWorldCreatesTheSameInstances) {
  // Both worlds start from this one file: the first base reads it with Load, the second through
  // its world's LoadEntityBase.
  Ref<PCKFileClass> saved = RichBase()->Save();
  // Places five instances at X = 0, 3, 6, 9 and 12 with collision detection on, runs ten cycles
  // and takes a digest after each. Comparing the whole list, not just the last digest, also
  // catches runs that differ only for a while.
  auto play = [&](const Ref<EnvironmentClass>& world, const Ref<EntityBaseClass>& base) {
    std::vector<std::uint64_t> digests;
    world->UseCollisionDetection = kTrue;
    for (int k = 0; k < 5; ++k) {
      Ref<EntityInstanceClass> e = world->CreateEntity(nullptr, base);
      e->Body->Position->SetProperties(static_cast<Single>(3 * k), 0, 0);
      e->Body->InertiaVector->SetProperties(1, 0.5f, 0, 0, 2, 0);
    }
    for (int c = 0; c < 10; ++c) {
      world->Run();
      digests.push_back(WorldDigest::Of(*world));
    }
    world->Shutdown();
    return digests;
  };
  Ref<EnvironmentClass> first = EnvironmentClass::Create();
  Ref<EntityBaseClass> original = MakeRef<EntityBaseClass>();
  original->Load(saved);
  Ref<EnvironmentClass> second = EnvironmentClass::Create();
  second->LoadEntityBase(saved);
  // Stops here if the base did not arrive, before it is looked up by name and played.
  ASSERT_EQ(second->EntityBaseGroup->Count, 1);
  Ref<EntityBaseClass> carried = second->EntityBase(u"truck");
  // C++ does not fix which of the two calls runs first, so each has to work on its own world and
  // its own base.
  EXPECT_EQ(play(first, original), play(second, carried));
}

TEST_F(RecordsTest, AnInstanceLoadsBackUnderItsBase) {
  Ref<EntityBaseClass> base = RichBase();
  Ref<EntityInstanceClass> e = base->CreateInstance();
  e->Name = u"unit 7";
  e->Body->Position->SetProperties(4, 5, 6);
  // The values set from here on differ from the template's where it has its own, such as "gold"
  // against "cargo" in slot 2. Finding them after the load shows that they came from the record.
  e->Body->InertiaVector->X = 2;
  e->Properties->LetProperty(2, Variant(u"gold"));
  // Made lists the extensions in the order the factory created them. Two different states, 77 and
  // 88, would expose a load that swapped them.
  factory->Made[0]->State = 77;  // the instance's extension
  factory->Made[1]->State = 88;  // its first hard point's
  e->HardPoint(1)->Position->X = 42;
  Ref<PCKFileClass> saved = e->Save();

  Ref<EntityInstanceClass> loaded = EntityInstanceClass::Create();
  // The base must be set before Load; the next test shows that loading without one raises
  // ObjectVariableNotSet.
  loaded->EntityBase = base;
  loaded->Load(saved);
  EXPECT_EQ(loaded->Name, u"unit 7");
  // Nothing above sets this on the instance: 12 is the type RichBase gave the template.
  EXPECT_EQ(loaded->EntityType, 12);
  EXPECT_EQ(loaded->TriggersCollisions, kTrue);
  EXPECT_EQ(loaded->Body->Position->Y, 5.0f);
  EXPECT_EQ(loaded->Body->InertiaVector->X, 2.0f);
  EXPECT_EQ(loaded->Properties->Property(2).ToText(), u"gold");
  auto ext = RefCast<RecorderClass>(loaded->Extention->ExtentionObject);
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->State, 77);
  // The restored extension must be attached to the loaded instance, not to the one that was saved.
  EXPECT_EQ(ext->Parent, loaded.Get());
  ASSERT_EQ(loaded->HardPoints->Count, 2);
  Ref<HardPointInstanceClass> hp = loaded->HardPoint(1);
  // Compares references: the hard point must be tied to the very template held by the base, not to
  // an equal copy.
  EXPECT_TRUE(hp->BaseHardPoint == base->BaseHardPoints->StoredAs<HardPointBaseClass>(1));
  EXPECT_TRUE(hp->ParentEntity == loaded);
  // The template has X = 0 here, so 42 can only come from the record.
  EXPECT_EQ(hp->Position->X, 42.0f);
  EXPECT_EQ(hp->HardPointType, 2);
  auto hpExt = RefCast<RecorderClass>(hp->HardPointComponentExtention->ExtentionObject);
  ASSERT_TRUE(hpExt);
  EXPECT_EQ(hpExt->State, 88);
  EXPECT_TRUE(loaded->HardPoint(2)->BaseHardPoint == base->BaseHardPoints->StoredAs<HardPointBaseClass>(2));
}

TEST_F(RecordsTest, SavingNeedsABaseAndAnExtension) {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  Ref<EntityInstanceClass> e = base->CreateInstance();
  EXPECT_EQ(ErrorOf([&] { e->Save(); }), ErrorNumber::ObjectVariableNotSet);  // no extension
  Ref<EntityInstanceClass> orphan = EntityInstanceClass::Create();
  EXPECT_EQ(ErrorOf([&] { orphan->Save(); }), ErrorNumber::ObjectVariableNotSet);
  // The record itself is good, made from a complete instance, so the error comes from the orphan's
  // missing base.
  EXPECT_EQ(ErrorOf([&] { orphan->Load(RichBase()->CreateInstance()->Save()); }), ErrorNumber::ObjectVariableNotSet);
}

TEST_F(RecordsTest, FactionsWithoutMembersAndUsersLoadBack) {
  Ref<FactionClass> f = MakeRef<FactionClass>();
  f->Name = u"red";
  f->CollectiveScore = 100;
  f->Wins = 3;
  // A negative number, to show that the sign survives the record.
  f->Losses = -2;
  f->Properties->LetProperty(1, Variant(u"flag"));
  Ref<FactionClass> g = MakeRef<FactionClass>();
  g->Load(f->Save());
  EXPECT_EQ(g->Name, u"red");
  EXPECT_EQ(g->CollectiveScore, 100);
  EXPECT_EQ(g->Wins, 3);
  EXPECT_EQ(g->Losses, -2);
  EXPECT_EQ(g->Properties->Property(1).ToText(), u"flag");

  // Players have no record: a faction with members cannot be saved.
  PlayerClass::Create()->JoinFaction(f);
  // The player was created as a temporary; this reference also keeps it alive while the save is
  // tried.
  Ref<PlayerClass> member = f->Member(1);
  EXPECT_EQ(ErrorOf([&] { f->Save(); }), ErrorNumber::MemberNotSupported);

  Ref<UserClass> u = MakeRef<UserClass>();
  u->Name = u"ann";
  u->Credits = 250;
  Ref<UserClass> v = MakeRef<UserClass>();
  v->Load(u->Save());
  EXPECT_EQ(v->Name, u"ann");
  EXPECT_EQ(v->Credits, 250);
}

// Each record's bytes cut short at several places, its member files cut or missing: every
// such load raises and leaves the object as it was.
struct Damage {
  // Names the case in failure messages, since all the kinds of record share one loop.
  const char* what;
  std::function<Ref<PCKFileClass>()> save;
  std::function<void(const Ref<PCKFileClass>&)> load;
  std::function<std::uint64_t()> state;  // a fingerprint of the loading object
};

// The damaged variants of a record; `certain` is false for a member file cut in half, which
// may still be a well-formed (shorter) record of its kind.
struct Variant_ {
  Ref<PCKFileClass> file;
  // When true the load has to raise. When false it may succeed, and only a load that raises is
  // checked for leaving the object unchanged.
  bool certain;
};

// Gives five cuts of the whole record and, if it is a library of n member files, n variants with
// one member halved and one without its last member. With n = 3 that makes 5 + 3 + 1 = 9.
std::vector<Variant_> Damaged(const Ref<PCKFileClass>& good) {
  std::vector<Byte> bytes;
  good->GetContents(bytes);
  std::vector<Variant_> out;
  // A record of 300 bytes is cut to 0, 5, 100, 150 and 299. The record must be longer than 5
  // bytes, or the second cut would take nothing away.
  for (std::size_t cut : {std::size_t{0}, std::size_t{5}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
    out.push_back({MakeRef<PCKFileClass>(u"cut", std::vector<Byte>(bytes.begin(), bytes.begin() + cut)), true});
  Ref<PCKLibraryClass> lib = MakeRef<PCKLibraryClass>();
  // Trying the import is how the two kinds of record are told apart: an Error means there are no
  // member files to damage.
  try {
    lib->ImportPCKLibrary(good);
  } catch (const Error&) {
    return out;  // a simple record
  }
  const Long n = lib->LibraryFilesGroup->Count;
  if (n == 0) return out;  // a simple record that happens to read as an empty library
  for (Long i = 1; i <= n; ++i) {
    // Unpacked anew in each round, so that every variant has exactly one damaged member and
    // earlier cuts do not add up.
    Ref<PCKLibraryClass> l = good->GetContainedLibrary();
    Ref<PCKFileClass> f = l->LibraryFile_ByIndex(i);
    // A size of 7 becomes 3, and 1 becomes 0. An empty member stays empty, which leaves the record
    // undamaged and is one more reason why this variant is not certain to be refused.
    f->SetSize(f->Size > 1 ? f->Size / 2 : 0);
    out.push_back({l->ExportToPCKFile(), false});
  }
  Ref<PCKLibraryClass> shorter = good->GetContainedLibrary();
  shorter->LibraryFilesGroup->Remove(n);
  out.push_back({shorter->ExportToPCKFile(), true});
  return out;
}

TEST_F(RecordsTest, DamagedRecordsAreRefusedWholeAndChangeNothing) {
  Ref<EntityBaseClass> base = RichBase();
  Ref<EntityInstanceClass> instance = base->CreateInstance();
  Ref<EntityBaseClass> target = MakeRef<EntityBaseClass>();
  target->Name = u"untouched";
  Ref<EntityInstanceClass> targetInstance = EntityInstanceClass::Create();
  // Without a base every load would raise for that reason alone, and the damage would never be
  // tested. The hard point below gets its parent entity for the same reason.
  targetInstance->EntityBase = base;
  targetInstance->Name = u"untouched";
  Ref<FactionClass> faction = MakeRef<FactionClass>();
  faction->Name = u"blue";
  Ref<FactionClass> targetFaction = MakeRef<FactionClass>();
  Ref<UserClass> user = MakeRef<UserClass>();
  user->Name = u"bob";
  Ref<UserClass> targetUser = MakeRef<UserClass>();
  Ref<HardPointBaseClass> templ = base->BaseHardPoints->StoredAs<HardPointBaseClass>(1);
  Ref<HardPointBaseClass> targetTempl = MakeRef<HardPointBaseClass>();
  Ref<HardPointInstanceClass> point = instance->HardPoint(1);
  Ref<HardPointInstanceClass> targetPoint = HardPointInstanceClass::Create();
  targetPoint->ParentEntity = instance;

  // The lambdas hold references to the locals above, so those objects must outlive the loop.
  const Damage cases[] = {
      {"base", [&] { return base->Save(); }, [&](auto& f) { target->Load(f); },
       [&] { return std::hash<String>()(target->Name) + target->BaseHardPoints->Count; }},
      {"instance", [&] { return instance->Save(); }, [&](auto& f) { targetInstance->Load(f); },
       [&] { return std::hash<String>()(targetInstance->Name) + targetInstance->HardPoints->Count; }},
      {"faction", [&] { return faction->Save(); }, [&](auto& f) { targetFaction->Load(f); },
       [&] { return std::hash<String>()(targetFaction->Name); }},
      {"user", [&] { return user->Save(); }, [&](auto& f) { targetUser->Load(f); },
       [&] { return std::hash<String>()(targetUser->Name); }},
      {"hard point template", [&] { return templ->Save(); }, [&](auto& f) { targetTempl->Load(f); },
       [&] { return static_cast<std::uint64_t>(targetTempl->HardPointType); }},
      {"hard point", [&] { return point->Save(); }, [&](auto& f) { targetPoint->Load(f); },
       [&] { return static_cast<std::uint64_t>(targetPoint->HardPointType) + (targetPoint->BaseHardPoint ? 1 : 0); }},
  };
  for (const Damage& d : cases) {
    const Ref<PCKFileClass> good = d.save();
    int refused = 0;
    for (const Variant_& bad : Damaged(good)) {
      // Taken anew for each variant, because an earlier one may have loaded and changed the
      // target.
      const std::uint64_t before = d.state();
      const long error = ErrorOf([&] { d.load(bad.file); });
      if (bad.certain) {
        EXPECT_NE(error, 0) << d.what << ", " << bad.file->Size << " bytes";
      }
      if (error != 0) {
        ++refused;
        EXPECT_EQ(d.state(), before) << d.what << ", " << bad.file->Size << " bytes";
      }
      if (error == 0) d.load(good);  // a shorter record that loaded: back to the original for the next
    }
    // The five cuts of the whole record are certain refusals, so even a simple record without
    // member files reaches 5.
    EXPECT_GE(refused, 5) << d.what;
  }
}

TEST_F(RecordsTest, AHardPointRecordNamingAMissingTemplateIsRefused) {
  Ref<EntityBaseClass> base = RichBase();
  Ref<EntityInstanceClass> e = base->CreateInstance();
  Ref<HardPointInstanceClass> hp = e->HardPoint(2);
  // Must be saved while the template is still in the base; the removal below is what makes the
  // record stale.
  Ref<PCKFileClass> saved = hp->Save();
  // The base held two templates and now holds one, so the second one that the record names is out
  // of range.
  base->BaseHardPoints->Remove(2);  // its template is gone
  Ref<HardPointInstanceClass> other = HardPointInstanceClass::Create();
  other->ParentEntity = e;
  EXPECT_EQ(ErrorOf([&] { other->Load(saved); }), ErrorNumber::SubscriptOutOfRange);
  // The refused load must not leave a half-made link to a template.
  EXPECT_FALSE(other->BaseHardPoint);
  Ref<HardPointInstanceClass> parentless = HardPointInstanceClass::Create();
  // With no parent entity there is no base to search for the template, so the same record fails
  // with a different error.
  EXPECT_EQ(ErrorOf([&] { parentless->Load(saved); }), ErrorNumber::ObjectVariableNotSet);
}

}  // namespace
}  // namespace kvx::worldtest
