// Entity bases and instances, and the hard points they carry.
#include <gtest/gtest.h>

#include <set>

#include "WorldFixtures.h"

namespace kvx::worldtest {
namespace {

using EntityTest = WithFactory;

// Digits and length hold for each of the fifty names. Difference is checked more loosely, at the
// end, because two bases may draw the same number.
TEST_F(EntityTest, BasesAreNamedByDifferentNumbersOfAtMostSixDigits) {
  std::set<String> names;
  for (int i = 0; i < 50; ++i) {
    Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
    ASSERT_FALSE(base->Name.empty());
    EXPECT_LE(base->Name.size(), 6u);
    for (char16_t c : base->Name) EXPECT_TRUE(c >= u'0' && c <= u'9');
    names.insert(base->Name);
  }
  // Fifty names may repeat up to four times here: 46 different ones still pass. Asking for all
  // fifty would make the test fail now and then by chance.
  EXPECT_GT(names.size(), 45u);
}

// The template is given values that differ from one another, so a field copied from the wrong
// place shows. The body, the properties and the extension are then checked to belong to the
// instance and not to the base.
TEST_F(EntityTest, CreateInstanceCopiesTheTemplateAndAttachesTheExtensionToTheInstance) {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  base->Name = u"tank";
  base->EntityType = 7;
  base->TriggersCollisions = kTrue;
  base->InstanceExtentionName = u"Recorder";
  base->Body->LetMassAmount(4);
  base->Body->BodyRect->SetProperties(-1, 1, -2, 2, -3, 3);
  base->InstanceProperties->LetAmount(2);
  base->InstanceProperties->LetProperty(2, Variant(u"fuel"));

  Ref<EntityInstanceClass> e = base->CreateInstance();
  EXPECT_EQ(e->Name, u"tank");
  EXPECT_EQ(e->EntityType, 7);
  EXPECT_EQ(e->TriggersCollisions, kTrue);
  EXPECT_EQ(e->Active, kTrue);
  EXPECT_TRUE(e->EntityBase == base);
  EXPECT_NE(e->Body.Get().Get(), base->Body.Get().Get());
  EXPECT_EQ(e->Body->MassAmount(), 4.0f);
  EXPECT_EQ(e->Body->BodyRect->Right, 2);
  EXPECT_EQ(e->Properties->Property(2).ToText(), u"fuel");
  // Writing to the instance must leave the template's value alone; a shared property array would
  // turn both into "empty".
  e->Properties->LetProperty(2, Variant(u"empty"));
  EXPECT_EQ(base->InstanceProperties->Property(2).ToText(), u"fuel");
  EXPECT_EQ(e->HardPoints->Count, 0);
  ASSERT_EQ(factory->Made.size(), 1u);
  EXPECT_EQ(factory->Made[0]->Parent, e.Get());
  EXPECT_TRUE(e->Extention->ExtentionObject == ObjectRef(factory->Made[0]));

  base->InstanceExtentionName = u"";
  EXPECT_EQ(base->CreateInstance()->Extention->HasObject(), kFalse);
  base->InstanceExtentionName = u"Unknown";
  EXPECT_EQ(base->CreateInstance()->Extention->HasObject(), kFalse);
  // The two calls are for Recorder and for Unknown. An unknown name is asked for and yields no
  // object, and creation still succeeds.
  EXPECT_EQ(factory->Calls, 2);  // the empty name does not ask
}

TEST_F(EntityTest, InstanceRunMovesTheBodyUnlessImmobileAndAlwaysPlacesHardPoints) {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  Ref<HardPointBaseClass> mount = base->CreateBaseHardPoint();
  EXPECT_TRUE(mount->ParentBaseEntity == base);
  mount->Position->SetProperties(10, 0, 0);
  // At yaw 180 the mount's offset of 10 stays as it is, 100 + 10 = 110; at yaw 0 it is turned half
  // round, 100 - 10 = 90. These positions are for a body still at X 100, and the loop adds the
  // body's step to them. A mobile body at yaw 180 thus puts its hard point at 111.
  struct Case {
    Single yaw;
    Boolean immobile;
    Single x, y;   // the hard point's translated position
    Single bodyX;  // the body's X after the run
  } cases[] = {{180, kFalse, 110, 100, 101}, {0, kFalse, 90, 100, 101}, {180, kTrue, 110, 100, 100}};
  for (const Case& c : cases) {
    Ref<EntityInstanceClass> e = base->CreateInstance();
    BodyClass& body = *e->Body;
    body.Position->SetProperties(100, 100, 0);
    body.Orientation->SetProperties(90, c.yaw, 0);
    body.InertiaVector->X = 1;
    // Set on the instance's own body, so the shared template serves the next case unchanged.
    body.Immobile = c.immobile;
    e->Run();
    EXPECT_EQ(body.Position->X, c.bodyX) << c.yaw;
    ASSERT_EQ(e->HardPoints->Count, 1);
    Ref<HardPointInstanceClass> hp = e->HardPoint(1);
    // The hard point follows where the body is after its step.
    const Single shift = c.bodyX - 100;
    EXPECT_NEAR(hp->TranslatedPosition->X, c.x + shift, 1e-3) << c.yaw;
    EXPECT_NEAR(hp->TranslatedPosition->Y, c.y, 1e-3) << c.yaw;
    EXPECT_NEAR(hp->TranslatedPosition->Z, 0, 1e-3) << c.yaw;
    // The mount's own orientation was left as created and adds nothing, so the body's yaw comes
    // through exactly.
    EXPECT_EQ(hp->TranslatedOrientation->GetYaw(), c.yaw);
  }
}

// The first mount has everything set and the second nothing, so the extension that was made can
// belong to the first one alone.
TEST_F(EntityTest, HardPointsCopyTheirTemplateAndGetTheirOwnExtension) {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  Ref<HardPointBaseClass> mount = base->CreateBaseHardPoint();
  mount->HardPointType = 3;
  mount->HardPointComponentExtentionName = u"Recorder";
  mount->Position->SetProperties(1, 2, 3);
  mount->Orientation->SetProperties(10, 20, 30);
  mount->InstanceProperties->LetAmount(1);
  mount->InstanceProperties->LetProperty(1, Variant(Long{42}));
  Ref<HardPointBaseClass> bare = base->CreateBaseHardPoint();

  Ref<EntityInstanceClass> e = base->CreateInstance();
  ASSERT_EQ(e->HardPoints->Count, 2);
  Ref<HardPointInstanceClass> hp = e->HardPoint(1);
  EXPECT_EQ(hp->HardPointType, 3);
  EXPECT_TRUE(hp->ParentEntity == e);
  EXPECT_TRUE(hp->BaseHardPoint == mount);
  EXPECT_EQ(hp->Properties->Property(1).ToLong(), 42);
  // Neither the entity nor the second hard point names an extension, which leaves one object made
  // in total.
  ASSERT_EQ(factory->Made.size(), 1u);
  EXPECT_EQ(factory->Made[0]->Parent, hp.Get());
  EXPECT_EQ(e->HardPoint(2)->HardPointComponentExtention->HasObject(), kFalse);
  mount->Position->X = 99;  // copies: the template moves alone
  mount->Orientation->LetYaw(5);
  EXPECT_EQ(hp->Position->X, 1.0f);
  EXPECT_EQ(hp->Orientation->GetYaw(), 20.0f);

  // Shutdown terminates the extension, empties its container and cuts the link to the parent,
  // which is why a second call has nothing left to terminate.
  hp->Shutdown();
  EXPECT_EQ(factory->Made[0]->Terminations, 1);
  EXPECT_EQ(hp->HardPointComponentExtention->HasObject(), kFalse);
  EXPECT_FALSE(hp->ParentEntity);
  hp->Shutdown();  // finds no extension
  EXPECT_EQ(factory->Made[0]->Terminations, 1);
  bare->Shutdown();
  EXPECT_FALSE(bare->ParentBaseEntity);
}

TEST_F(EntityTest, BackLinksDoNotKeepTheirOwnersAlive) {
  WeakRef<EntityBaseClass> baseSeen;
  WeakRef<EntityInstanceClass> entitySeen;
  // These two strong references outlive the block below. If the hard point held its entity
  // strongly, the entity would live on and keep its base alive too, and both weak references would
  // still resolve.
  Ref<HardPointInstanceClass> hp;
  Ref<HardPointBaseClass> templ;
  {
    Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
    templ = base->CreateBaseHardPoint();
    Ref<EntityInstanceClass> e = base->CreateInstance();
    hp = e->HardPoint(1);
    baseSeen = base;
    entitySeen = e;
  }
  // The instance holds its base; with both gone, the parts a game kept name nothing.
  EXPECT_FALSE(entitySeen);
  EXPECT_FALSE(baseSeen);
  EXPECT_FALSE(hp->ParentEntity);
  EXPECT_FALSE(templ->ParentBaseEntity);
}

// The distances are 5, 5 and 50. The far entity goes in first, so a nearer one has to replace it,
// and right goes in before left, so the tie at 5 shows that an equal distance does not replace the
// earlier find.
TEST_F(EntityTest, GetClosestEntitySkipsItselfAndKeepsTheFirstOfEqualDistances) {
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  auto at = [&](Single x) {
    Ref<EntityInstanceClass> e = base->CreateInstance();
    e->Body->Position->SetProperties(x, 0, 0);
    return e;
  };
  Ref<EntityInstanceClass> self = at(0), right = at(5), left = at(-5), far = at(50);
  auto group = MakeRef<ObjectGroupClass>();
  group->Add(self);
  // A group holding just the asking entity gives no result, not the entity itself at distance 0.
  EXPECT_FALSE(self->GetClosestEntity(group));
  for (auto& e : {far, right, left}) group->Add(e);
  EXPECT_TRUE(self->GetClosestEntity(group) == right);
  EXPECT_FALSE(self->GetEntitiesInUnobstructedView());
  EXPECT_EQ(ErrorOf([&] { self->GetClosestEntity(nullptr); }), ErrorNumber::ObjectVariableNotSet);
}

}  // namespace
}  // namespace kvx::worldtest
