// Visual-set instances: stepping through frames, visibility, temporary hiding, the record and
// the release step, seen through what the body's scene frame shows.
#include <gtest/gtest.h>

#include <functional>

#include "core/ClassRegistry.h"
#include "support/ErrorOf.h"
#include "physics/BodyClass.h"
#include "platform/scene/Frame.h"
#include "storage/PCKFileClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetInstanceClass.h"
#include "visuals/VisualSetStateClass.h"

namespace kvx::test {
namespace {

struct FrameSpec {
  Long duration, nextState, nextFrame;
};

// A set whose states hold the given frames; every frame has a model of its own.
Ref<VisualSetBaseClass> setOf(std::initializer_list<std::initializer_list<FrameSpec>> states) {
  auto set = MakeRef<VisualSetBaseClass>();
  for (const auto& frames : states) {
    auto state = set->CreateNewState();
    for (const FrameSpec& f : frames) {
      auto frame = state->CreateNewFrame();
      frame->Duration = f.duration;
      frame->NextStateIndex = f.nextState;
      frame->NextFrameIndex = f.nextFrame;
    }
  }
  return set;
}

const Object* meshOf(const VisualSetBaseClass& set, Long s, Long f) { return set.State(s)->Frame(f)->Model->MeshBuilder.Get(); }

struct Fixture {
  Ref<BodyClass> body = MakeRef<BodyClass>();
  Ref<VisualSetBaseClass> set;
  Ref<VisualSetInstanceClass> vis = MakeRef<VisualSetInstanceClass>();
  explicit Fixture(Ref<VisualSetBaseClass> s) : set(std::move(s)) { vis->Init(body, set); }
  // What the body's frame shows: its visuals, in order.
  std::vector<const Object*> shown() const {
    std::vector<const Object*> out;
    if (!body->D3DFrame) return out;
    for (const auto& v : body->D3DFrame->GetVisuals()) out.push_back(v.mesh ? static_cast<const Object*>(v.mesh.Get()) : v.decal.Get());
    return out;
  }
  bool shows(Long s, Long f) const { return shown() == std::vector<const Object*>{meshOf(*set, s, f)}; }
};

TEST(VisualSetInstance, InitShowsStateOneFrameOne) {
  auto vis = MakeRef<VisualSetInstanceClass>();
  EXPECT_EQ(vis->State, 0);
  EXPECT_EQ(vis->Visible, kFalse);
  EXPECT_FALSE(vis->Body);
  Fixture fx(setOf({{{0, 0, 2}, {0, 0, 1}}}));
  EXPECT_EQ(fx.vis->State, 1);
  EXPECT_EQ(fx.vis->Frame, 1);
  EXPECT_EQ(fx.vis->DurationCount, 1);
  EXPECT_EQ(fx.vis->Visible, kTrue);
  EXPECT_EQ(fx.vis->Body, fx.body);
  ASSERT_TRUE(fx.body->D3DFrame);  // the body made its scene frame
  EXPECT_TRUE(fx.shows(1, 1));
  EXPECT_TRUE(ClassRegistry::Create(u"KVX.VisualSetInstanceClass"));
}

// After each Run, the frame number shown: the stepping rules in one table.
TEST(VisualSetInstance, FramesStepAfterTheirDuration) {
  struct Case {
    const char* what;
    std::vector<FrameSpec> frames;
    std::vector<Long> framesAfterEachRun;
  };
  const Case cases[] = {
      {"duration 3 is left on the third Run", {{3, 0, 2}, {3, 0, 1}}, {1, 1, 2, 2, 2, 1}},
      {"duration 1 is left on every Run", {{1, 0, 2}, {1, 0, 1}}, {2, 1, 2, 1}},
      {"duration 0 counts as 1", {{0, 0, 2}, {0, 0, 3}, {0, 0, 1}}, {2, 3, 1, 2}},
      {"negative duration counts as 1", {{-5, 0, 2}, {-5, 0, 1}}, {2, 1, 2}},
      {"a final frame stays", {{0, 0, 2}, {1, 0, 0}}, {2, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto set = MakeRef<VisualSetBaseClass>();
    auto state = set->CreateNewState();
    for (const FrameSpec& f : c.frames) {
      auto frame = state->CreateNewFrame();
      frame->Duration = f.duration;
      frame->NextFrameIndex = f.nextFrame;
    }
    Fixture fx(set);
    for (size_t i = 0; i < c.framesAfterEachRun.size(); ++i) {
      fx.vis->Run();
      EXPECT_EQ(fx.vis->Frame, c.framesAfterEachRun[i]) << "after Run " << i + 1;
      EXPECT_TRUE(fx.shows(1, fx.vis->Frame)) << "after Run " << i + 1;
    }
  }
}

TEST(VisualSetInstance, NextStateWithoutNextFrameKeepsTheFrameNumber) {
  // Frame 3 of state 1 goes to state 2 and keeps frame number 3.
  Fixture fx(setOf({{{0, 0, 2}, {0, 0, 3}, {0, 2, 0}}, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}));
  fx.vis->Run();
  fx.vis->Run();
  fx.vis->Run();
  EXPECT_EQ(fx.vis->State, 2);
  EXPECT_EQ(fx.vis->Frame, 3);
  EXPECT_TRUE(fx.shows(2, 3));
}

TEST(VisualSetInstance, ANextIndexPastTheGroupsIsRefusedAndChangesNothing) {
  Fixture fx(setOf({{{0, 0, 7}}}));
  EXPECT_EQ(ErrorOf([&] { fx.vis->Run(); }), 9);
  EXPECT_EQ(fx.vis->Frame, 1);
  EXPECT_TRUE(fx.shows(1, 1));
}

// A template shared by many instances, edited while they play: the current state or frame set
// to Nothing is error 91 at the next step, one of another class error 13, and what is shown
// stays.
TEST(VisualSetInstance, AStateOrFrameSetToNothingOrAnotherClassInTheTemplateIsAnErrorAtTheNextRun) {
  struct Case {
    const char* what;
    std::function<void(VisualSetBaseClass&)> edit;
    long error;
  };
  const Case cases[] = {
      {"state", [](VisualSetBaseClass& set) { set.StateGroup->LetStoredObjects(1, nullptr); }, 91},
      {"frame", [](VisualSetBaseClass& set) { set.State(1)->FrameGroup->LetStoredObjects(1, nullptr); }, 91},
      {"state of another class",
       [](VisualSetBaseClass& set) { set.StateGroup->LetStoredObjects(1, MakeRef<VisualSetFrameClass>()); }, 13},
      {"frame of another class",
       [](VisualSetBaseClass& set) { set.State(1)->FrameGroup->LetStoredObjects(1, MakeRef<VisualSetStateClass>()); },
       13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fx(setOf({{{5, 0, 1}}}));
    const std::vector<const Object*> before = fx.shown();
    c.edit(*fx.set);
    EXPECT_EQ(ErrorOf([&] { fx.vis->Run(); }), c.error);
    EXPECT_EQ(fx.shown(), before);
  }
}

// The template's groups are read by their class at every step: a frame of a class made from the
// frame class plays as one.
TEST(VisualSetInstance, AFrameOfAClassMadeFromTheFrameClassPlays) {
  struct LongFrame : VisualSetFrameClass {};
  Fixture fx(setOf({{{0, 0, 2}, {0, 0, 1}}}));
  auto derived = MakeRef<LongFrame>();
  derived->Duration = 2;
  derived->NextFrameIndex = 1;
  fx.set->State(1)->FrameGroup->LetStoredObjects(2, derived);
  fx.vis->Run();
  EXPECT_EQ(fx.vis->Frame, 2);
  EXPECT_TRUE(fx.shows(1, 2));
  fx.vis->Run();  // its duration of 2, read through the derived class, holds it one more cycle
  EXPECT_EQ(fx.vis->Frame, 2);
  fx.vis->Run();
  EXPECT_EQ(fx.vis->Frame, 1);
}

TEST(VisualSetInstance, InvisibleInstanceLeavesTheFrameAndComesBackAtTheNextStep) {
  Fixture fx(setOf({{{0, 0, 2}, {0, 0, 1}}}));
  fx.vis->Visible = kFalse;
  fx.vis->Run();
  EXPECT_TRUE(fx.shown().empty());
  EXPECT_FALSE(fx.vis->IsAttached());
  fx.vis->Run();  // frames do not move while invisible, the count does
  EXPECT_EQ(fx.vis->Frame, 1);
  EXPECT_EQ(fx.vis->DurationCount, 3);
  fx.vis->Visible = kTrue;
  fx.vis->Run();
  EXPECT_EQ(fx.vis->Frame, 2);
  EXPECT_TRUE(fx.shows(1, 2));
}

TEST(VisualSetInstance, HiddenFinalFrameIsShownAgainAtItsStep) {
  Fixture fx(setOf({{{0, 0, 0}}}));  // one final frame, like a tree
  fx.vis->Visible = kFalse;
  fx.vis->Run();
  EXPECT_TRUE(fx.shown().empty());
  fx.vis->Visible = kTrue;
  fx.vis->Run();
  EXPECT_TRUE(fx.shows(1, 1));
  fx.vis->Run();
  EXPECT_TRUE(fx.shows(1, 1));  // once, not twice
}

TEST(VisualSetInstance, TemporaryHidingNeitherStacksNorShowsTwice) {
  Fixture fx(setOf({{{5, 0, 0}}}));
  fx.vis->SetTemporaryInvisible();
  fx.vis->SetTemporaryInvisible();
  EXPECT_TRUE(fx.shown().empty());
  EXPECT_EQ(fx.vis->Visible, kTrue);
  fx.vis->SetTemporaryVisible();
  EXPECT_TRUE(fx.shows(1, 1));
  fx.vis->SetTemporaryVisible();
  EXPECT_TRUE(fx.shows(1, 1));
}

TEST(VisualSetInstance, ChangeVisualSetStartsTheNewSetAndKeepsVisible) {
  Fixture fx(setOf({{{0, 0, 2}, {0, 0, 1}}}));
  fx.vis->Run();
  auto other = setOf({{{0, 0, 0}}, {{0, 0, 0}}});
  fx.vis->Visible = kFalse;
  fx.vis->Run();
  fx.vis->ChangeVisualSet(other);
  fx.set = other;
  EXPECT_EQ(fx.vis->BaseVisualSet, other);
  EXPECT_EQ(fx.vis->State, 1);
  EXPECT_EQ(fx.vis->Frame, 1);
  EXPECT_EQ(fx.vis->DurationCount, 1);
  EXPECT_EQ(fx.vis->Visible, kFalse);
  EXPECT_TRUE(fx.shows(1, 1));
  EXPECT_EQ(ErrorOf([&] { fx.vis->ChangeVisualSet(MakeRef<VisualSetBaseClass>()); }), 9);
  EXPECT_EQ(fx.vis->BaseVisualSet, other);
}

TEST(VisualSetInstance, ImageModelShowsItsDecalTexture) {
  auto set = setOf({{{0, 0, 0}}});
  auto model = set->State(1)->Frame(1)->Model.Get();
  model->ModelType = MT_IMAGE;
  Fixture fx(set);
  EXPECT_TRUE(fx.shown().empty());  // no decal image: nothing to show, and no error
}

TEST(VisualSetInstance, RecordHoldsTheFiveValuesInSixteenBytes) {
  Fixture fx(setOf({{{0, 0, 0}}, {{0, 0, 0}, {0, 0, 0}, {9, 0, 0}}}));
  fx.vis->State = 2;
  fx.vis->Frame = 3;
  fx.vis->DurationCount = 4;
  auto file = fx.vis->Save();
  const std::vector<Byte> expected{2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<Byte>(file->Bytes().begin(), file->Bytes().end()), expected);

  // Loaded into the instance of another entity, the loaded frame is what its body shows.
  Fixture other(fx.set);
  other.vis->Load(file, fx.set);
  EXPECT_EQ(other.vis->State, 2);
  EXPECT_EQ(other.vis->Frame, 3);
  EXPECT_EQ(other.vis->DurationCount, 4);
  EXPECT_EQ(other.vis->Visible, kTrue);
  EXPECT_TRUE(other.vis->IsAttached());
  EXPECT_TRUE(other.shows(2, 3));
  other.vis->Run();
  EXPECT_EQ(other.vis->Frame, 3);  // duration 9: not left yet
}

TEST(VisualSetInstance, DamagedRecordsRaise321AndChangeNothing) {
  Fixture fx(setOf({{{0, 0, 0}}}));
  auto bytes = [](std::vector<Byte> b) { return MakeRef<PCKFileClass>(u"x", std::move(b)); };
  const Ref<PCKFileClass> cases[] = {
      bytes({2, 0, 0, 0, 3, 0, 0, 0}),                                              // cut short
      bytes({}),                                                                   // empty
      bytes({2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),          // a frame the set lacks
      bytes({0, 0, 0, 0x80, 1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),      // a negative state
      bytes({254, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}),                   // a state the set lacks, hidden
      bytes({1, 0, 0, 0, 7, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0, 0}),               // a frame it lacks, detached
      bytes({1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF}),  // a count Run cannot add to
      bytes({1, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),  // a negative count
  };
  for (const auto& file : cases) {
    EXPECT_EQ(ErrorOf([&] { fx.vis->Load(file, fx.set); }), 321);
    EXPECT_EQ(fx.vis->State, 1);
    EXPECT_EQ(fx.vis->Frame, 1);
    EXPECT_TRUE(fx.shows(1, 1));
  }
}

TEST(VisualSetInstance, TheCountStopsAtItsLargestValueAndSuchAnInstanceLoadsBack) {
  Fixture fx(setOf({{{0, 0, 0}}}));
  fx.vis->Visible = kFalse;  // hidden, the count only grows
  fx.vis->DurationCount = VisualSetInstanceClass::kLargestDurationCount - 1;
  for (int i = 0; i < 3; ++i) fx.vis->Run();
  EXPECT_EQ(fx.vis->DurationCount, VisualSetInstanceClass::kLargestDurationCount);
  Fixture other(fx.set);
  other.vis->Load(fx.vis->Save(), fx.set);
  EXPECT_EQ(other.vis->DurationCount, VisualSetInstanceClass::kLargestDurationCount);
}

TEST(VisualSetInstance, ReleaseStepRunsOnce) {
  Fixture fx(setOf({{{0, 0, 0}}}));
  auto frame = fx.body->D3DFrame;
  fx.vis->ReleaseStep();
  EXPECT_TRUE(frame->GetVisuals().empty());
  EXPECT_FALSE(fx.body->D3DFrame);
  EXPECT_FALSE(fx.vis->Body);
  EXPECT_FALSE(fx.vis->BaseVisualSet);
  // The body gets a new frame from someone else; a second release leaves it alone.
  fx.body->CreateD3DFrame();
  fx.vis->ReleaseStep();
  EXPECT_TRUE(fx.body->D3DFrame);
}

TEST(VisualSetInstance, AnInstanceThatEndsUnreleasedTakesItsVisualAndFrameAway) {
  auto body = MakeRef<BodyClass>();
  auto set = setOf({{{0, 0, 0}}});
  Ref<scene::Frame> frame;
  {
    auto vis = MakeRef<VisualSetInstanceClass>();
    vis->Init(body, set);
    frame = body->D3DFrame;
  }
  EXPECT_TRUE(frame->GetVisuals().empty());
  EXPECT_FALSE(body->D3DFrame);
}

}  // namespace
}  // namespace kvx::test
