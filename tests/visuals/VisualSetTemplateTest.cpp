// Visual-set templates: states and frames, their defaults and their records.
#include <gtest/gtest.h>

#include "core/ClassRegistry.h"
#include "support/EditedRecord.h"
#include "support/ErrorOf.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "storage/PCKFileClass.h"
#include "archive/PCKLibraryClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"

namespace kvx::test {
namespace {

// A model of n triangles, so that models tell apart by their face count.
Ref<ModelClass> modelOf(int n) {
  auto m = MakeRef<ModelClass>();
  for (int i = 0; i < n; ++i) {
    auto p = MakeRef<PolygonClass>();
    // The three corners get the arguments (0, 0, i), (1, 0, i) and (0, 1, i), so triangle i
    // differs from the others only in its third value.
    for (int k = 0; k < 3; ++k)
      p->VertexGroup->Add(MakeRef<VertexClass>(static_cast<Single>(k == 1), static_cast<Single>(k == 2),
                                               static_cast<Single>(i)));
    m->AddPolygon(p);
  }
  return m;
}

TEST(VisualSetTemplate, NewStatesAndFramesArePositionsFromOne) {
  auto set = MakeRef<VisualSetBaseClass>();
  auto s1 = set->CreateNewState();
  EXPECT_EQ(set->State(1), s1);
  auto s2 = set->CreateNewState();
  EXPECT_EQ(set->State(2), s2);
  auto f = s1->CreateNewFrame();
  EXPECT_EQ(s1->Frame(1), f);
  EXPECT_EQ(f->Duration, 0);
  EXPECT_EQ(f->NextStateIndex, 0);
  EXPECT_EQ(f->NextFrameIndex, 0);
  EXPECT_EQ(f->Model->PolygonCount(), 0);
  // Positions run from 1 to the count. With two states, 3 is one past the end, and frame 0 is one
  // before the start; both raise error 9.
  EXPECT_EQ(ErrorOf([&] { set->State(3); }), 9);
  EXPECT_EQ(ErrorOf([&] { s1->Frame(0); }), 9);
  for (const char16_t* name : {u"KVX.VisualSetBaseClass", u"KVX.VisualSetStateClass", u"KVX.VisualSetFrameClass"})
    EXPECT_TRUE(ClassRegistry::Create(name)) << ToUtf8(name);
}

TEST(VisualSetTemplate, FrameRecordStartsWithTheThreeIndexesAndAFalse) {
  auto f = MakeRef<VisualSetFrameClass>();
  f->NextStateIndex = 2;
  f->NextFrameIndex = 1;
  f->Duration = 5;
  // A saved frame is itself a library of files: the first holds the plain values, the second the
  // model.
  auto library = f->Save()->GetContainedLibrary();
  EXPECT_EQ(library->LibraryName, u"NONAME");
  ASSERT_EQ(library->LibraryFilesGroup->Count, 2);
  auto first = library->LibraryFile_ByIndex(1);
  EXPECT_EQ(first->Filename, u"NOFILENAME");
  // The order is next state, next frame, duration, not the order of the test above's checks. Each
  // is four bytes, lowest byte first, so 2, 1 and 5 fill twelve bytes and the False adds two zero
  // bytes, 14 in all.
  const std::vector<Byte> expected{0x02, 0, 0, 0, 0x01, 0, 0, 0, 0x05, 0, 0, 0, 0x00, 0x00};
  EXPECT_EQ(std::vector<Byte>(first->Bytes().begin(), first->Bytes().end()), expected);
}

TEST(VisualSetTemplate, SetOfTwoStatesOfThreeFramesSurvivesSaveAndLoad) {
  auto set = MakeRef<VisualSetBaseClass>();
  set->Name = u"Tank";
  set->Properties->LetAmount(1);
  set->Properties->LetProperty(1, Variant(Long{42}));
  for (int s = 0; s < 2; ++s) {
    auto state = set->CreateNewState();
    state->Name = s ? u"Firing" : u"Idle";
    for (int k = 0; k < 3; ++k) {
      auto f = state->CreateNewFrame();
      // Values differ between frames, so a swapped frame or state shows up: durations are 0, 1, 2
      // in the first state and 10, 11, 12 in the second.
      f->Duration = 10 * s + k;
      // The frames form a ring: k = 0, 1, 2 gives next frames 2, 3, 1.
      f->NextFrameIndex = (k + 1) % 3 + 1;
      // Only the last frame of the second state names a next state, so both zero and nonzero
      // values go through the record.
      f->NextStateIndex = s == 1 && k == 2 ? 1 : 0;
      // Models have 1 to 6 triangles and the names m0 to m5. The last one, s = 1 and k = 2, has 3
      // + 2 + 1 = 6 triangles and is called m5. The single digit in the name limits this scheme to
      // ten models.
      f->Model = modelOf(s * 3 + k + 1);
      f->Model->Name = u"m" + String(1, static_cast<char16_t>(u'0' + s * 3 + k));
    }
  }
  auto back = MakeRef<VisualSetBaseClass>();
  // Three states are more than the two being loaded, so a leftover one would show in the count
  // below.
  back->CreateNewState();  // what was there is replaced
  back->CreateNewState();
  back->CreateNewState();
  auto group = back->StateGroup.Get();
  auto properties = back->Properties.Get();
  back->Load(set->Save());
  EXPECT_EQ(back->StateGroup.Get(), group);  // the same group, holding the loaded states
  EXPECT_EQ(back->Properties.Get(), properties);
  EXPECT_EQ(back->Name, u"Tank");
  EXPECT_EQ(back->Properties->Property(1).ToLong(), 42);
  // An assertion rather than an expectation, because the loop below indexes both states.
  ASSERT_EQ(back->StateGroup->Count, 2);
  for (int s = 0; s < 2; ++s) {
    auto a = set->State(s + 1), b = back->State(s + 1);
    EXPECT_EQ(b->Name, a->Name);
    ASSERT_EQ(b->FrameGroup->Count, 3);
    for (int k = 0; k < 3; ++k) {
      auto fa = a->Frame(k + 1), fb = b->Frame(k + 1);
      EXPECT_EQ(fb->Duration, fa->Duration);
      EXPECT_EQ(fb->NextFrameIndex, fa->NextFrameIndex);
      EXPECT_EQ(fb->NextStateIndex, fa->NextStateIndex);
      EXPECT_EQ(fb->Model->Name, fa->Model->Name);
      // Compared with the number used to build the model, not with the source set, so a Save that
      // altered its own source would not go unnoticed here.
      EXPECT_EQ(fb->Model->PolygonCount(), s * 3 + k + 1);
    }
  }
}

TEST(VisualSetTemplate, DamagedRecordsRaise321AndChangeNothing) {
  auto frame = MakeRef<VisualSetFrameClass>();
  frame->Duration = 3;
  auto goodFrame = frame->Save();
  auto state = MakeRef<VisualSetStateClass>();
  state->CreateNewFrame();
  auto goodState = state->Save();
  auto set = MakeRef<VisualSetBaseClass>();
  set->CreateNewState()->CreateNewFrame();
  auto goodSet = set->Save();

  // Damage: cut a record short, or replace one of its member files with junk.
  auto cut = [](const Ref<PCKFileClass>& f) {
    // Half the size, rounded down, so the cut falls inside the record and not at its end.
    return MakeRef<PCKFileClass>(u"x", std::vector<Byte>(f->Bytes().begin(), f->Bytes().begin() + f->Size / 2));
  };
  auto junkMember = [](const Ref<PCKFileClass>& f, Long which) {
    auto lib = f->GetContainedLibrary();
    // Only this member's contents change. Exporting the library again builds the outer record
    // around them, so the refusal has to come from reading the member.
    lib->LibraryFile_ByIndex(which)->SetContents(std::vector<Byte>{0xFF, 0xFF, 0xFF, 0x7F, 9});
    return lib->ExportToPCKFile();
  };
  auto shortened = [](const Ref<PCKFileClass>& f) {
    auto lib = f->GetContainedLibrary();
    // Positions start at 1, so the count is also the position of the last member.
    lib->LibraryFilesGroup->Remove(lib->LibraryFilesGroup->Count);
    return lib->ExportToPCKFile();
  };
  struct Case {
    const char* what;
    int kind;  // 0 frame, 1 state, 2 set
    Ref<PCKFileClass> file;
  };
  // The member numbers follow the record layouts: a frame has values then model, a state has name
  // then frames, and a set has its states second and properties third. The last case is an
  // undamaged record of the wrong kind, which relies on the helpers above leaving goodFrame as it
  // was.
  const Case cases[] = {
      {"frame cut", 0, cut(goodFrame)},           {"frame values", 0, junkMember(goodFrame, 1)},
      {"frame model", 0, junkMember(goodFrame, 2)}, {"frame one file", 0, shortened(goodFrame)},
      {"state cut", 1, cut(goodState)},           {"state frames", 1, junkMember(goodState, 2)},
      {"state name", 1, junkMember(goodState, 1)}, {"set states", 2, junkMember(goodSet, 2)},
      {"set properties", 2, junkMember(goodSet, 3)}, {"set two files", 2, shortened(goodSet)},
      {"a frame record as a set", 2, goodFrame},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Fresh objects for each case keep one refused load from affecting the next. Duration 7 and
    // the name "keep" differ from what the good records hold, whereas the counts of one match
    // them, so it is the names, duration and pointers that reveal a partly applied load.
    auto f = MakeRef<VisualSetFrameClass>();
    f->Duration = 7;
    auto model = f->Model.Get();
    auto s = MakeRef<VisualSetStateClass>();
    s->Name = u"keep";
    s->CreateNewFrame();
    auto b = MakeRef<VisualSetBaseClass>();
    b->Name = u"keep";
    b->CreateNewState();
    auto props = b->Properties.Get();
    // Only the object matching the case's kind is loaded; the checks below still cover all three.
    long number = c.kind == 0 ? ErrorOf([&] { f->Load(c.file); })
                  : c.kind == 1 ? ErrorOf([&] { s->Load(c.file); })
                                : ErrorOf([&] { b->Load(c.file); });
    EXPECT_EQ(number, 321);
    EXPECT_EQ(f->Duration, 7);
    EXPECT_EQ(f->Model.Get(), model);
    EXPECT_EQ(s->Name, u"keep");
    EXPECT_EQ(s->FrameGroup->Count, 1);
    EXPECT_EQ(b->Name, u"keep");
    EXPECT_EQ(b->StateGroup->Count, 1);
    EXPECT_EQ(b->Properties.Get(), props);
  }
}

// A refusal from a frame's model says which state and frame of which set it came from.
TEST(VisualSetTemplate, ARefusalDeepInASetNamesEveryRecordAndMemberOnTheWay) {
  // Two states and two frames let the path point at the second of each, so the numbers in the
  // message are real positions and not just the first entry.
  auto set = MakeRef<VisualSetBaseClass>();
  set->CreateNewState();
  auto state = set->CreateNewState();
  state->CreateNewFrame();
  state->CreateNewFrame();
  // The set's states, the second state, its frames, the second frame, its model.
  auto damaged = EditedRecord(set->Save(), {2, 2, 2, 2, 2}, Emptied);
  // EditedRecord goes down one library per position, empties the model's file and exports each
  // library again on the way out. A try block is used because the test needs the whole
  // description, not only the number.
  try {
    MakeRef<VisualSetBaseClass>()->Load(damaged);
    // Without this, a load that raised nothing would let the test pass.
    ADD_FAILURE() << "the damaged set was read";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 321);
    // A result of 0 means the description begins with this text, outermost record first. Whatever
    // the model itself reports after the last colon is left open.
    EXPECT_EQ(e.Description().find(u"visual set record, member 2 (StateGroup): object group record, member 2 "
                                   u"(VisualSetStateClass): visual set state record, member 2 (FrameGroup): object "
                                   u"group record, member 2 (VisualSetFrameClass): visual set frame record, member 2 "
                                   u"(Model): "),
              0u)
        << e.what();
  }
}

}  // namespace
}  // namespace kvx::test
