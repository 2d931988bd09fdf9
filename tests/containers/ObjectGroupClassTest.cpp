/*
 * Pins down the behaviour of ObjectGroupClass, a one-based sequence of counted object references,
 * by comparing its members, its Count, the members' reference counts and the error numbers it
 * raises. A fixture clears the shared call log and gives each test a fresh group and three trees.
 * Short tests cover single operations, broadcasts to members and raw-pointer exports. Longer ones
 * run the same operations on a group and on a plain std::vector, or on a lazily filled group and
 * an ordinary one, and require both to agree. Errors are read through ErrorOf, so a refusal is
 * checked by its number and then by what it left unchanged.
 */
#include "containers/ObjectGroupClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cstdint>
#include <vector>

#include "TestObjects.h"
#include "core/ClassRegistry.h"

namespace kvx {
namespace {

using test::BareClass;
using test::CallLog;
using test::ErrorOf;
using test::NumberedClass;
using test::TreeClass;

// The tag, not the name, is what shows up in the call log: the tree named "A" with tag "a" logs
// "a.Run".
Ref<TreeClass> tree(const char16_t* name, const char* tag = "") { return MakeRef<TreeClass>(name, tag); }

// The members of a group, position by position, as raw pointers (null for Nothing).
std::vector<Object*> contents(const ObjectGroupClass& g) {
  // Reads through StoredObjects, so on a group with pending members this makes every one of them.
  // The returned pointers hold no reference and are good only while something else keeps the
  // members alive.
  std::vector<Object*> out;
  for (Long i = 1; i <= g.Count; ++i) out.push_back(g.StoredObjects(i).Get());
  return out;
}

// A small fixed-seed generator, so a failing sequence replays exactly.
auto xorshift(std::uint32_t seed) {
  // The seed must not be zero, because shifts and xors turn zero into zero for ever. The state
  // lives inside the lambda, so a copy of the generator would continue separately from the same
  // point.
  return [s = seed]() mutable {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  };
}

class ObjectGroupTest : public ::testing::Test {
 protected:
  // The log is shared by all tests, so entries left by an earlier one would break the exact
  // comparisons.
  void SetUp() override { CallLog().clear(); }
  Ref<ObjectGroupClass> group = MakeRef<ObjectGroupClass>();
  // The fixture is built anew for each test, so each tree starts with a reference count of 1, held
  // here. The counts expected below are this 1 plus whatever groups and arrays hold.
  Ref<TreeClass> a = tree(u"A", "a"), b = tree(u"B", "b"), c = tree(u"C", "c");
};

TEST_F(ObjectGroupTest, NewGroupIsEmptyAndAddReturnsTheNewCount) {
  EXPECT_EQ(group->Count, 0);
  EXPECT_EQ(group->NextGetIndex, 1);
  EXPECT_EQ(group->Add(a), 1);
  EXPECT_EQ(group->Add(b), 2);
  EXPECT_EQ(group->Count, 2);
  EXPECT_EQ(contents(*group), (std::vector<Object*>{a.Get(), b.Get()}));
  EXPECT_FALSE(a->ParentObject) << "Add does not set ParentObject";
  EXPECT_EQ(a->RefCount(), 2) << "the group holds one reference";
}

TEST_F(ObjectGroupTest, InsertShiftsAndSetsParentObject) {
  // Insert takes positions 1 to Count + 1, so with two members position 3 appends. For position 2
  // the order {1, 0, 2} stands for A, X, B.
  struct Case {
    Long at;
    std::vector<int> order;  // 0 = X, 1 = A, 2 = B
  } cases[] = {{1, {0, 1, 2}}, {2, {1, 0, 2}}, {3, {1, 2, 0}}};
  for (const auto& k : cases) {
    auto g = MakeRef<ObjectGroupClass>();
    g->Add(a);
    g->Add(b);
    auto x = tree(u"X");
    EXPECT_TRUE(g->Insert(k.at, x).IsEmpty());
    Object* members[] = {x.Get(), a.Get(), b.Get()};
    std::vector<Object*> expected;
    for (int m : k.order) expected.push_back(members[m]);
    EXPECT_EQ(contents(*g), expected) << "insert at " << k.at;
    EXPECT_EQ(x->ParentObject.Get(), g) << "insert at " << k.at;
    // x names g as its parent, yet g is still counted once, by the local variable: ParentObject
    // adds no reference.
    EXPECT_EQ(g->RefCount(), 1) << "the member's ParentObject keeps its group";
  }
}

TEST_F(ObjectGroupTest, AGroupDroppedByItsOwnerEndsAndItsMembersNameNothing) {
  // The members hold their group only by name: dropping the group ends it (no cycle of
  // group and member to leak) and releases the members, whose ParentObject then reads Nothing.
  auto x = tree(u"X");
  // A weak reference lets the test see the group end without keeping it alive.
  WeakRef<ObjectGroupClass> watch;
  {
    // This local is the only counted reference to the group, so leaving the block must end it,
    // even though both members name it as their parent.
    auto g = MakeRef<ObjectGroupClass>();
    g->Insert(1, x);
    g->Insert(1, a);
    watch = g;
    EXPECT_EQ(x->GetProperty(u"ParentObject").ToObject().Get(), g.Get());
  }
  EXPECT_TRUE(watch.Expired());
  EXPECT_EQ(x->RefCount(), 1);
  EXPECT_TRUE(x->GetProperty(u"ParentObject").ToObject().IsNothing());
}

TEST_F(ObjectGroupTest, InsertOfMembersWithoutParentObjectOrOfNothingWorks) {
  auto bare = MakeRef<BareClass>();
  // A member without a ParentObject is stored without an error, and so is Nothing. The second
  // insert at position 1 moves the bare member to position 2.
  group->Insert(1, bare);
  group->Insert(1, nullptr);
  EXPECT_EQ(contents(*group), (std::vector<Object*>{nullptr, bare.Get()}));
}

TEST_F(ObjectGroupTest, PositionsOutsideTheStorageRaiseNineAndChangeNothing) {
  group->Add(a);
  group->Add(b);
  // With two members, positions 1 and 2 can be read, replaced and removed, while Insert also takes
  // 3, so 4 is its first refused position above the range. INT32_MIN is included because
  // subtracting one from it would overflow, so the range has to be tested first.
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"StoredObjects(0)", [&] { (void)group->StoredObjects(0); }},
      {"StoredObjects(3)", [&] { (void)group->StoredObjects(3); }},
      {"Peek(0)", [&] { (void)group->Peek(0); }},
      {"Peek(3)", [&] { (void)group->Peek(3); }},
      {"StoredObjects(-1) write", [&] { group->LetStoredObjects(-1, c); }},
      {"Replace(3)", [&] { group->Replace(3, c); }},
      {"Insert(0)", [&] { group->Insert(0, c); }},
      {"Insert(4)", [&] { group->Insert(4, c); }},
      {"Remove(0)", [&] { group->Remove(0); }},
      {"Remove(3)", [&] { group->Remove(3); }},
      {"Remove(INT32_MIN)", [&] { group->Remove(INT32_MIN); }},
  };
  for (auto& k : cases) {
    EXPECT_EQ(ErrorOf(k.call), 9) << k.what;
    EXPECT_EQ(group->Count, 2) << k.what;
    EXPECT_EQ(contents(*group), (std::vector<Object*>{a.Get(), b.Get()})) << k.what;
  }
  EXPECT_EQ(c->RefCount(), 1) << "nothing kept a reference to the refused object";
  // The loop above has already shown that Remove(3) raises; this second call is for the text,
  // which must name the position and the valid range.
  try {
    group->Remove(3);
  } catch (const Error& e) {
    EXPECT_EQ(e.Description(), u"Remove position 3 is out of range 1..2");
  }
}

TEST_F(ObjectGroupTest, RemoveMovesLaterMembersDownAndReleases) {
  group->Add(a);
  group->Add(b);
  group->Add(c);
  group->Remove(2);
  EXPECT_EQ(group->Count, 2);
  EXPECT_EQ(contents(*group), (std::vector<Object*>{a.Get(), c.Get()}));
  EXPECT_EQ(b->RefCount(), 1);
  EXPECT_EQ(ErrorOf([&] { (void)group->StoredObjects(3); }), 9) << "the storage shrank to Count";
  // After the first of these two calls C moves from position 2 to 1, so removing position 1 again
  // empties the group.
  group->Remove(1);
  group->Remove(1);
  EXPECT_EQ(group->Count, 0);
  // A group emptied by removals has no position 1 at all, unlike one emptied by Clear, where
  // position 1 still reads as Nothing.
  EXPECT_EQ(ErrorOf([&] { (void)group->StoredObjects(1); }), 9);
}

TEST_F(ObjectGroupTest, ClearReleasesAllAndKeepsOneSpareNullPosition) {
  group->Add(a);
  group->Add(b);
  group->Clear();
  EXPECT_EQ(group->Count, 0);
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(b->RefCount(), 1);
  // Position 1 can be read although Count is 0, so code must not take a successful read as proof
  // that a member exists.
  EXPECT_TRUE(group->StoredObjects(1).IsNothing());
  EXPECT_EQ(ErrorOf([&] { (void)group->StoredObjects(2); }), 9);
  EXPECT_EQ(group->Add(c), 1) << "the spare position is reused, not kept beside";
  EXPECT_EQ(contents(*group), std::vector<Object*>{c.Get()});
}

TEST_F(ObjectGroupTest, ReplaceAndStoredObjectsWriteSwapOneReference) {
  group->Add(a);
  group->Add(b);
  EXPECT_TRUE(group->Replace(1, c).IsEmpty());
  // Writing Nothing releases b but keeps the position, so Count stays 2; only a removal closes the
  // gap.
  group->LetStoredObjects(2, nullptr);
  EXPECT_EQ(group->Count, 2);
  EXPECT_EQ(contents(*group), (std::vector<Object*>{c.Get(), nullptr}));
  EXPECT_EQ(a->RefCount(), 1);
  EXPECT_EQ(b->RefCount(), 1);
}

TEST_F(ObjectGroupTest, GetNextReadsInOrderAndStopsAtTheEnd) {
  group->Add(a);
  group->Add(b);
  group->NextGetIndex = 1;
  EXPECT_EQ(group->GetNext().Get(), a.Get());
  EXPECT_EQ(group->GetNext().Get(), b.Get());
  EXPECT_EQ(group->NextGetIndex, 3);
  // The cursor stands at 3, one past the last member, so the read is refused by the same range
  // rule as StoredObjects(3).
  EXPECT_EQ(ErrorOf([&] { (void)group->GetNext(); }), 9);
  EXPECT_EQ(group->NextGetIndex, 3) << "a refused read does not advance";
  // The cursor can be set to any value; a bad one is refused only when GetNext uses it.
  group->NextGetIndex = 0;
  EXPECT_EQ(ErrorOf([&] { (void)group->GetNext(); }), 9);
}

TEST_F(ObjectGroupTest, SearchesByObjectNameAndType) {
  auto lower = tree(u"tree");
  auto upper = tree(u"Tree");
  auto numbered = MakeRef<NumberedClass>();
  // Name can hold a number here, which lets the search for the text "5" below show that values of
  // different kinds do not match.
  numbered->Name = 5;
  group->Add(lower);
  group->Add(a);
  group->Add(upper);
  group->Add(a);
  // The positions are now 1 "tree", 2 A, 3 "Tree", 4 A again and 5 the numbered object; the
  // expected indices below follow from this.
  group->Add(numbered);

  EXPECT_EQ(group->GetIndex_ByObject(a), 2) << "first of two positions";
  EXPECT_EQ(group->GetIndex_ByObject(b), CGERR_NOTFOUND);
  EXPECT_EQ(group->IsContained_ByObject(a), kTrue);
  EXPECT_EQ(group->IsContained_ByObject(b), kFalse);

  EXPECT_EQ(group->GetIndex_ByName(u"Tree"), 3) << "names compare case-sensitively";
  EXPECT_EQ(group->GetIndex_ByName(u"tree"), 1);
  EXPECT_EQ(group->GetIndex_ByName(u"5"), CGERR_NOTFOUND) << "a number is never equal to a text";
  EXPECT_EQ(group->IsContained_ByName(u"Tree"), kTrue);
  EXPECT_EQ(group->IsContained_ByName(u"TREE"), kFalse);

  group->Add(nullptr);
  EXPECT_EQ(group->GetIndex_ByObject(nullptr), 6) << "Nothing is found where Nothing is stored";

  // The type search returns the first position whose class name matches with the same letter case,
  // so "treeclass" finds nothing. A stored Nothing answers to the type name "Nothing".
  struct Case {
    const char16_t* type;
    Long expected;
  } types[] = {{u"TreeClass", 1},
               {u"NumberedClass", 5},
               {u"Nothing", 6},
               {u"treeclass", CGERR_NOTFOUND},
               {u"PlayerClass", CGERR_NOTFOUND}};
  for (auto& t : types) EXPECT_EQ(group->GetIndexOfMatchingType(t.type), t.expected);
}

TEST_F(ObjectGroupTest, NameSearchOverMembersWithoutName) {
  group->Add(MakeRef<BareClass>());
  group->Add(nullptr);
  group->Add(a);
  // GetIndex_ByName passes the first member's failure on.
  EXPECT_EQ(ErrorOf([&] { (void)group->GetIndex_ByName(u"A"); }), 438);
  // IsContained_ByName passes over members that cannot have the name, and reports a real
  // absence as False rather than a failure as True.
  EXPECT_EQ(group->IsContained_ByName(u"A"), kTrue);
  EXPECT_EQ(group->IsContained_ByName(u"Oak"), kFalse);
  // With the bare member gone, Nothing stands first, so the search fails with 91 where it failed
  // with 438 before.
  group->Remove(1);
  EXPECT_EQ(ErrorOf([&] { (void)group->GetIndex_ByName(u"A"); }), 91) << "Nothing has no Name";
}

TEST_F(ObjectGroupTest, MergeSharesReferencesAndIntoItselfDoubles) {
  group->Add(a);
  group->Add(b);
  auto other = MakeRef<ObjectGroupClass>();
  other->Add(c);
  group->Merge(other);
  EXPECT_EQ(contents(*group), (std::vector<Object*>{a.Get(), b.Get(), c.Get()}));
  // Source and target are the same group here, so the merge has to stop at the three members
  // present when it began. A limit that followed the growing Count would never be reached.
  group->Merge(group);
  EXPECT_EQ(group->Count, 6);
  EXPECT_EQ(contents(*group), (std::vector<Object*>{a.Get(), b.Get(), c.Get(), a.Get(), b.Get(), c.Get()}));
  EXPECT_EQ(ErrorOf([&] { group->Merge(nullptr); }), 91);
}

TEST_F(ObjectGroupTest, CreateDuplicateAsksEachMemberInOrder) {
  a->Height = 3;
  group->Add(a);
  group->Add(b);
  // Moves the source's cursor off its starting value, to show that the duplicate begins at 1 and
  // does not take the cursor over.
  group->NextGetIndex = 2;
  auto dup = group->CreateDuplicate();
  ASSERT_EQ(dup->Count, 2);
  EXPECT_EQ(dup->NextGetIndex, 1);
  auto d1 = dup->StoredAs<TreeClass>(1);
  auto d2 = dup->StoredAs<TreeClass>(2);
  // StoredAs can give an empty reference, so both are checked before they are read through.
  ASSERT_TRUE(d1 && d2);
  EXPECT_NE(d1.Get(), a.Get());
  EXPECT_EQ(d1->Name, u"A");
  EXPECT_EQ(d1->Height, 3);
  EXPECT_EQ(d2->Name, u"B");

  // A member that cannot duplicate itself makes the whole duplication fail; it is neither skipped
  // nor shared with the copy.
  group->Add(MakeRef<BareClass>());
  EXPECT_EQ(ErrorOf([&] { (void)group->CreateDuplicate(); }), 438);
}

TEST_F(ObjectGroupTest, ExportGivesAOneBasedArrayOfSharedReferences) {
  group->Add(a);
  group->Add(b);
  group->Add(c);
  // The target starts with lower bound 0 and one old element, so the export has to replace the
  // bounds as well as the contents.
  BoundedArray<ObjectRef> out(0, {ObjectRef(tree(u"old"))});
  group->Export(out);
  EXPECT_EQ(out.LBound(), 1);
  EXPECT_EQ(out.UBound(), 3);
  EXPECT_EQ(out[1].Get(), a.Get());
  EXPECT_EQ(out[3].Get(), c.Get());
  // Three holders are counted: the fixture, the group and the exported array.
  EXPECT_EQ(a->RefCount(), 3);
  // The spare null position left by Clear is not a member, so the export that follows has length
  // 0, not one element of Nothing.
  group->Clear();
  group->Export(out);
  EXPECT_EQ(out.Length(), 0);
}

TEST_F(ObjectGroupTest, ImportTakesElementsOneToUpperBound) {
  group->Add(a);
  group->Add(b);
  Ref<TreeClass> t[5] = {tree(u"1"), tree(u"2"), tree(u"3"), tree(u"4"), tree(u"5")};
  // The bounds are 0 to 5 with c at 0, so element i is t[i - 1] and c must be left out of the
  // group.
  BoundedArray<ObjectRef> src(0, {ObjectRef(c), t[0], t[1], t[2], t[3], t[4]});
  group->Import(src);
  EXPECT_EQ(group->Count, 5);
  for (Long i = 1; i <= 5; ++i) EXPECT_EQ(group->StoredObjects(i).Get(), t[i - 1].Get());
  EXPECT_EQ(a->RefCount(), 1) << "old contents released";
  EXPECT_EQ(group->GetIndex_ByObject(c), CGERR_NOTFOUND) << "element 0 ignored";

  // This array runs from 2 to 3 and has no element 1. The import is refused before the old
  // contents are released, so Count is still 5 afterwards.
  BoundedArray<ObjectRef> late(2, {ObjectRef(a), ObjectRef(b)});
  EXPECT_EQ(ErrorOf([&] { group->Import(late); }), 9);
  EXPECT_EQ(group->Count, 5);
  group->Import(BoundedArray<ObjectRef>());
  EXPECT_EQ(group->Count, 0);
}

TEST_F(ObjectGroupTest, FastExportBorrowsWithoutCounting) {
  group->Add(a);
  group->Add(b);
  group->Add(c);
  // ArrayPtr gives the address of the group's own slots as a number. They are read here as plain
  // object pointers, with slot 0 holding position 1.
  auto* slots = reinterpret_cast<Object* const*>(group->ArrayPtr());
  EXPECT_EQ(slots[0], a.Get());
  EXPECT_EQ(slots[2], c.Get());

  // One slot more than the group has members, with b in the last as a marker that would show a
  // write past Count.
  Object* borrowed[4] = {nullptr, nullptr, nullptr, b.Get()};
  group->ExportFast(reinterpret_cast<Address>(borrowed));
  EXPECT_EQ(borrowed[0], a.Get());
  EXPECT_EQ(borrowed[1], b.Get());
  EXPECT_EQ(borrowed[2], c.Get());
  EXPECT_EQ(borrowed[3], b.Get()) << "only Count slots are written";
  EXPECT_EQ(a->RefCount(), 2) << "no reference added";
  // Sets the slots to null without releasing anything. The borrowed pointers were never counted,
  // so a release here would take away references that belong to the group.
  group->KillFastExportArray(reinterpret_cast<Address>(borrowed), 3);
  EXPECT_EQ(borrowed[0], nullptr);
  EXPECT_EQ(borrowed[2], nullptr);
  EXPECT_EQ(borrowed[3], b.Get());
  EXPECT_EQ(a->RefCount(), 2) << "nothing released";

  // A zero address is refused with 5 in both calls, and so is a negative count with a good
  // address.
  EXPECT_EQ(ErrorOf([&] { group->ExportFast(0); }), 5);
  EXPECT_EQ(ErrorOf([&] { group->KillFastExportArray(0, 2); }), 5);
  EXPECT_EQ(ErrorOf([&] { group->KillFastExportArray(reinterpret_cast<Address>(borrowed), -1); }), 5);
  EXPECT_EQ(MakeRef<ObjectGroupClass>()->ArrayPtr(), Address{0});
}

// Members read every cycle are cast by their exact class first: the general cast must still
// take objects of derived classes, and refuse others.
TEST_F(ObjectGroupTest, MemberCastTakesTheClassAndItsDerivedClassesOnly) {
  // Leaf has no KVX_OBJECT line of its own, yet the cast must still tell it from TreeClass, both
  // when casting up and when casting down.
  struct Leaf : TreeClass {};
  Ref<TreeClass> tree = MakeRef<TreeClass>();
  Ref<Leaf> leaf = MakeRef<Leaf>();
  Ref<BareClass> bare = MakeRef<BareClass>();
  EXPECT_EQ(MemberCast<TreeClass>(tree.Get()), tree.Get());
  EXPECT_EQ(MemberCast<TreeClass>(leaf.Get()), static_cast<TreeClass*>(leaf.Get()));
  EXPECT_EQ(MemberCast<Leaf>(tree.Get()), nullptr);
  EXPECT_EQ(MemberCast<TreeClass>(bare.Get()), nullptr);
  EXPECT_EQ(MemberCast<TreeClass>(nullptr), nullptr);
}

TEST_F(ObjectGroupTest, InvokeRunStopsAtTheFirstFailure) {
  // b writes its log entry before it fails, so "b.Run" appears in the log while c is never
  // reached.
  b->failRun = true;
  group->Add(a);
  group->Add(b);
  group->Add(c);
  EXPECT_EQ(ErrorOf([&] { group->Invoke_Run(); }), 999);
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"a.Run", "b.Run"}));
  CallLog().clear();
  auto g2 = MakeRef<ObjectGroupClass>();
  // A member with no Run counts as a failure too. It stands first, so a must not run and the log
  // stays empty.
  g2->Add(MakeRef<BareClass>());
  g2->Add(a);
  EXPECT_EQ(ErrorOf([&] { g2->Invoke_Run(); }), 438);
  EXPECT_TRUE(CallLog().empty());
}

TEST_F(ObjectGroupTest, InvokeShutdownReachesEveryMemberDespiteFailures) {
  // Three kinds of trouble stand before c: a Shutdown that fails, a member without Shutdown, and
  // Nothing. The broadcast passes over them all and raises no error itself.
  a->failShutdown = true;
  group->Add(a);
  group->Add(MakeRef<BareClass>());
  group->Add(nullptr);
  group->Add(c);
  group->Invoke_Shutdown();
  EXPECT_EQ(CallLog(), (std::vector<std::string>{"a.Shutdown", "c.Shutdown"}));
  EXPECT_EQ(group->Count, 4) << "references are kept";
}

// A member whose Run removes members of the group that broadcasts to it: the broadcast
// took Count once, so it runs into positions that no longer exist.
class SelfRemovingClass : public Object {
  KVX_OBJECT(SelfRemovingClass)

 public:
  // A plain pointer, because a counted one would form a cycle: the group holds this member and the
  // member would hold the group.
  ObjectGroupClass* group = nullptr;
  // Clear releases the group's reference to this very object while its Run is still executing. The
  // test's own reference m keeps it alive until Run returns.
  void Run() { group->Clear(); }
};
// Run has to be listed under its name for the broadcast to find it; without the entry the call
// would fail with 438, as it does for a BareClass.
KVX_DEFINE_MEMBERS(SelfRemovingClass, Object) { return {Method<&SelfRemovingClass::Run>(u"Run")}; }

TEST_F(ObjectGroupTest, BroadcastOverAGroupThatShrinksUnderItIsRefusedNotUndefined) {
  auto m = MakeRef<SelfRemovingClass>();
  m->group = group.Get();
  group->Add(m);
  group->Add(a);
  group->Add(b);
  // After the first member's Run only the spare null position 1 is left, so the broadcast's step
  // to position 2 meets the ordinary range check and not freed storage.
  EXPECT_EQ(ErrorOf([&] { group->Invoke_Run(); }), 9) << "position 2 no longer exists";
  EXPECT_TRUE(CallLog().empty());
}

// A member whose Run drops the last outside reference to the group running it.
class OwnerDroppingClass : public Object {
  KVX_OBJECT(OwnerDroppingClass)

 public:
  // Points at the variable that holds the group, not at the group, so that Run can empty that
  // variable.
  Ref<ObjectGroupClass>* holder = nullptr;
  void Run() { *holder = nullptr; }
};
KVX_DEFINE_MEMBERS(OwnerDroppingClass, Object) { return {Method<&OwnerDroppingClass::Run>(u"Run")}; }

TEST_F(ObjectGroupTest, ABroadcastKeepsItsGroupAliveUntilItEnds) {
  auto dropper = MakeRef<OwnerDroppingClass>();
  dropper->holder = &group;
  group->Add(dropper);
  group->Add(a);
  // The broadcast sets the fixture's variable to null while it runs, so the call goes through a
  // plain pointer taken beforehand.
  ObjectGroupClass* raw = group.Get();
  // The first member drops the last outside reference. Unless the group held itself during the
  // call, it would end there, and moving on to a would read a destroyed object.
  raw->Invoke_Run();
  EXPECT_FALSE(group);
  EXPECT_EQ(CallLog(), std::vector<std::string>{"a.Run"}) << "the later member still ran";
  EXPECT_EQ(a->RefCount(), 1) << "the group ended after the broadcast and released its members";
}

TEST_F(ObjectGroupTest, ACountWrittenPastTheStorageIsRefused) {
  group->Add(a);
  struct Case {
    Long count;
  } counts[] = {{2}, {-1}, {INT32_MAX}};
  for (auto k : counts) {
    // Count can be written from outside, so it may disagree with the storage, which holds one
    // position here. Operations must check it before they use it as a limit.
    group->Count = k.count;
    EXPECT_EQ(ErrorOf([&] { group->Add(b); }), 9) << k.count;
    EXPECT_EQ(ErrorOf([&] { (void)group->GetIndex_ByObject(a); }), 9) << k.count;
    EXPECT_EQ(ErrorOf([&] { group->Invoke_Shutdown(); }), 9) << k.count;
    // The address is invalid as well, but the error is 9 and not 5: Count is checked before the
    // address.
    EXPECT_EQ(ErrorOf([&] { group->ExportFast(0); }), 9) << k.count;
  }
  group->Count = 0;  // smaller than the storage: the next Add cuts the storage to it
  EXPECT_EQ(group->Add(b), 1);
  EXPECT_EQ(contents(*group), std::vector<Object*>{b.Get()});
  EXPECT_EQ(a->RefCount(), 1);
}

TEST_F(ObjectGroupTest, ManyAddsKeepCountAndOrderExact) {
  std::vector<Ref<TreeClass>> trees;
  for (int i = 0; i < 1000; ++i) {
    trees.push_back(tree(u"t"));
    ASSERT_EQ(group->Add(trees.back()), i + 1);
  }
  // Removes every member with an even index, looking up its current position each time because
  // earlier removals have shifted it. Position i then holds trees[2 * i - 1]: position 1 holds
  // trees[1] and position 500 holds trees[999].
  for (int i = 0; i < 1000; i += 2) group->Remove(group->GetIndex_ByObject(trees[static_cast<std::size_t>(i)]));
  ASSERT_EQ(group->Count, 500);
  for (Long i = 1; i <= 500; ++i)
    ASSERT_EQ(group->StoredObjects(i).Get(), trees[static_cast<std::size_t>(2 * i - 1)].Get());
  EXPECT_EQ(ErrorOf([&] { (void)group->StoredObjects(501); }), 9);
}

// Front removals only move the start of the storage; every other operation must then see
// exactly the positions a plain sequence holds: checked against one on random operations.
TEST_F(ObjectGroupTest, RandomOperationsAfterFrontRemovalsMatchAPlainSequence) {
  std::vector<Ref<TreeClass>> pool;
  // With only 64 trees for a group that can grow larger, the same tree often stands at several
  // positions, which gives the first-match search below something to get wrong.
  for (int i = 0; i < 64; ++i) pool.push_back(tree(u"t"));
  std::vector<Object*> model;
  // Tells apart the two kinds of empty group: after Clear position 1 reads as Nothing, after
  // removals it is refused.
  bool cleared = false;
  auto next = xorshift(2463534242u);
  for (int step = 0; step < 20000; ++step) {
    const Long count = group->Count;
    const Ref<TreeClass>& t = pool[next() % pool.size()];
    // About four steps in ten draw a removal and about five in ten store a new member, so the
    // group tends to grow. Clear comes about once in 500 steps (1/10 times 1/50) and starts it
    // over.
    switch (next() % 10) {
      case 0:
      case 1:
      case 2:  // the front, most of the time: runs of it reach the reclaiming of the storage
        if (count > 0) {
          group->Remove(1);
          model.erase(model.begin());
        }
        break;
      case 3:
        if (count > 0) {
          const Long at = 1 + static_cast<Long>(next() % static_cast<std::uint32_t>(count));
          group->Remove(at);
          model.erase(model.begin() + (at - 1));
        }
        break;
      case 4: {
        // The range is 1 to count + 1, so an insert can also append. On an empty group the
        // remainder is 0 and the position is 1.
        const Long at = 1 + static_cast<Long>(next() % static_cast<std::uint32_t>(count + 1));
        group->Insert(at, t);
        cleared = false;
        model.insert(model.begin() + (at - 1), t.Get());
        break;
      }
      case 5:
        if (count > 0) {
          const Long at = 1 + static_cast<Long>(next() % static_cast<std::uint32_t>(count));
          group->Replace(at, t);
          model[static_cast<std::size_t>(at - 1)] = t.Get();
        }
        break;
      case 6:
        // The other 49 times out of 50 this falls through and adds a member.
        if (next() % 50 == 0) {
          group->Clear();
          model.clear();
          cleared = true;
          break;
        }
        [[fallthrough]];
      default:
        group->Add(t);
        cleared = false;
        model.push_back(t.Get());
        break;
    }
    ASSERT_EQ(group->Count, static_cast<Long>(model.size())) << "step " << step;
    ASSERT_EQ(contents(*group), model) << "step " << step;
    if (!model.empty()) {
      // The raw slots must match the model from the first one, even when front removals have moved
      // the start of the storage.
      auto* raw = reinterpret_cast<Object* const*>(group->ArrayPtr());
      ASSERT_TRUE(std::equal(model.begin(), model.end(), raw)) << "step " << step;
      Object* probe = model[next() % model.size()];
      const auto first = std::find(model.begin(), model.end(), probe) - model.begin() + 1;
      ASSERT_EQ(group->GetIndex_ByObject(ObjectRef(probe)), first) << "step " << step;
    }
    // A cleared group keeps its one spare null position until something is stored again.
    if (cleared) {
      ASSERT_EQ(group->StoredObjects(1).Get(), nullptr) << "step " << step;
      ASSERT_EQ(ErrorOf([&] { (void)group->StoredObjects(2); }), 9) << "step " << step;
    } else {
      ASSERT_EQ(ErrorOf([&] { (void)group->StoredObjects(group->Count + 1); }), 9) << "step " << step;
    }
  }
  BoundedArray<ObjectRef> out;
  group->Export(out);
  ASSERT_EQ(out.CountFromOne("out"), static_cast<Long>(model.size()));
  for (std::size_t i = 0; i < model.size(); ++i) EXPECT_EQ(out[static_cast<Long>(i + 1)].Get(), model[i]);
}

// A maker handing out prepared members, noting each index it is asked for.
class PoolMaker final : public PendingMembers {
 public:
  // The maker owns its pool but only refers to the list of indices, so that list must outlive the
  // maker and the group that takes it over.
  PoolMaker(std::vector<Ref<TreeClass>> pool, std::vector<std::size_t>& made) : pool_(std::move(pool)), made_(made) {}
  // The index counts from zero while group positions count from one: reading position 3 asks for
  // index 2.
  ObjectRef Make(std::size_t index) override {
    made_.push_back(index);
    return pool_[index];
  }

 private:
  std::vector<Ref<TreeClass>> pool_;
  std::vector<std::size_t>& made_;
};

// A group filled with members made on first access behaves, operation by operation, as one
// filled by Adds of the same members; reading one position makes that member alone, and no
// member is made twice.
TEST_F(ObjectGroupTest, PendingMembersBehaveAsAddedOnesAndAreMadeOnlyWhenReached) {
  // The largest std::size_t, which cannot be a real index here, stands for "all five, in order".
  constexpr std::size_t kAll = static_cast<std::size_t>(-1);
  struct Case {
    const char* name;
    // Runs once on the pending group and once on the ordinary one, so checks inside it must hold
    // for both.
    std::function<void(ObjectGroupClass&, const std::vector<Ref<TreeClass>>&)> op;
    std::vector<std::size_t> made;  // indices made by op, in order; {kAll} for every one
  };
  // Reading one position makes that member alone, and a refused read makes none. Operations that
  // change, search or expose the storage make all five in order, while Clear drops the members
  // without making them.
  const Case cases[] = {
      {"nothing", [](ObjectGroupClass&, const auto&) {}, {}},
      {"StoredObjects of one position", [](ObjectGroupClass& g, const auto&) { (void)g.StoredObjects(3); }, {2}},
      {"the same position twice", [](ObjectGroupClass& g, const auto&) { (void)g.StoredObjects(4), (void)g.StoredObjects(4); }, {3}},
      {"GetNext twice", [](ObjectGroupClass& g, const auto&) { (void)g.GetNext(), (void)g.GetNext(); }, {0, 1}},
      {"positions outside the storage",
       [](ObjectGroupClass& g, const auto&) {
         EXPECT_EQ(ErrorOf([&] { (void)g.StoredObjects(0); }), 9);
         EXPECT_EQ(ErrorOf([&] { (void)g.StoredObjects(6); }), 9);
       },
       {}},
      {"Add", [](ObjectGroupClass& g, const auto& pool) { g.Add(pool[1]); }, {kAll}},
      {"Insert", [](ObjectGroupClass& g, const auto& pool) { g.Insert(2, pool[4]); }, {kAll}},
      {"Remove of the front", [](ObjectGroupClass& g, const auto&) { g.Remove(1); }, {kAll}},
      {"Remove_ByObject", [](ObjectGroupClass& g, const auto& pool) { g.Remove_ByObject(pool[3]); }, {kAll}},
      {"Nothing written into a position",
       [](ObjectGroupClass& g, const auto&) { g.LetStoredObjects(2, ObjectRef()); }, {kAll}},
      {"ArrayPtr", [](ObjectGroupClass& g, const auto&) { (void)g.ArrayPtr(); }, {kAll}},
      {"GetIndex_ByObject", [](ObjectGroupClass& g, const auto& pool) { EXPECT_EQ(g.GetIndex_ByObject(pool[2]), 3); }, {kAll}},
      {"a Count written past the storage",
       [](ObjectGroupClass& g, const auto&) {
         // All five members are made even though the search is then refused. Count is put back so
         // that the two groups can be compared afterwards.
         g.Count = 9;
         EXPECT_EQ(ErrorOf([&] { (void)g.GetIndex_ByName(u"x"); }), 9);
         g.Count = 5;
       },
       {kAll}},
      {"Clear", [](ObjectGroupClass& g, const auto&) { g.Clear(); }, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Ref<TreeClass>> pool;
    for (int i = 0; i < 5; ++i) pool.push_back(tree(u"p"));
    // Declared before the group so that it is destroyed after it, since the maker writes to it
    // through a reference.
    std::vector<std::size_t> made;
    auto pending = MakeRef<ObjectGroupClass>();
    pending->Add(a);  // replaced by the fill, and released
    pending->FillPending(std::make_unique<PoolMaker>(pool, made), 5);
    auto added = MakeRef<ObjectGroupClass>();
    for (const auto& p : pool) added->Add(p);
    EXPECT_EQ(a->RefCount(), 1);  // the fixture's alone: the group let it go
    EXPECT_EQ(pending->Count, 5);
    EXPECT_TRUE(made.empty());

    c.op(*pending, pool);
    c.op(*added, pool);
    if (c.made == std::vector<std::size_t>{kAll}) {
      EXPECT_EQ(made, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
      EXPECT_EQ(pending->Pending(), nullptr);
    } else {
      EXPECT_EQ(made, c.made);
    }
    // Has to come before the comparison of contents below, which reads every position and so makes
    // whatever is still pending.
    for (Long i = 1; i <= pending->Count; ++i) {
      const bool expectMade = std::find(made.begin(), made.end(), static_cast<std::size_t>(i - 1)) != made.end() ||
                              pending->Pending() == nullptr;
      EXPECT_EQ(pending->IsMade(i), expectMade) << i;
    }
    EXPECT_EQ(pending->Count, added->Count);
    EXPECT_EQ(pending->NextGetIndex, added->NextGetIndex);
    EXPECT_EQ(contents(*pending), contents(*added));
    // The order has been checked by now, so the list may be sorted; this puts repeated indices
    // side by side, where adjacent_find sees them.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end()) << "a member was made twice";
    if (pending->Count == 0) {
      EXPECT_EQ(pending->StoredObjects(1).Get(), nullptr);
    }
  }
}

TEST_F(ObjectGroupTest, FillPendingOfNoMembersIsAClearAndANegativeCountIsRefused) {
  std::vector<std::size_t> made;
  group->Add(a);
  group->FillPending(std::make_unique<PoolMaker>(std::vector<Ref<TreeClass>>{}, made), 0);
  EXPECT_EQ(group->Count, 0);
  EXPECT_EQ(group->StoredObjects(1).Get(), nullptr);  // the spare null position of a cleared group
  EXPECT_EQ(group->Pending(), nullptr);
  EXPECT_EQ(ErrorOf([&] { group->FillPending(std::make_unique<PoolMaker>(std::vector<Ref<TreeClass>>{}, made), -1); }),
            5);
  EXPECT_EQ(group->Count, 0);
}

// Remove_ByObject is Remove(GetIndex_ByObject(x)) whatever the order of removals and whatever
// is read or added between them: checked against a plain sequence in large groups (where
// removals leave holes and use the index) and small ones, with members held twice and Nothing.
TEST_F(ObjectGroupTest, RemoveByObjectInAnyOrderMatchesAPlainSequence) {
  enum class Order { Front, Back, Random, MiddleOut };
  struct Case {
    const char* name;
    int members;
    Order order;
    bool twice;  // a few members held at two positions, and a Nothing
  };
  for (const Case& c : {Case{"LargeFromTheFront", 5000, Order::Front, false},
                        Case{"LargeFromTheBack", 5000, Order::Back, false},
                        Case{"LargeRandom", 5000, Order::Random, false},
                        Case{"LargeMiddleOut", 5000, Order::MiddleOut, false},
                        Case{"LargeRandomHeldTwice", 3000, Order::Random, true},
                        Case{"SmallRandom", 300, Order::Random, true}}) {
    SCOPED_TRACE(c.name);
    Ref<ObjectGroupClass> g = MakeRef<ObjectGroupClass>();
    // Keeps every member alive after the group lets it go, so the raw pointers in the model and in
    // the removal order stay valid and no address is reused.
    std::vector<Ref<BareClass>> pool;
    std::vector<Object*> model;
    for (int i = 0; i < c.members; ++i) {
      pool.push_back(MakeRef<BareClass>());
      g->Add(pool.back());
      model.push_back(pool.back().Get());
      // Holds an older member a second time: i = 5 adds pool[2] again and i = 102 adds pool[51].
      // With 3000 members this gives 31 repeats, with 300 it gives 4.
      if (c.twice && i % 97 == 5) {
        g->Add(pool[static_cast<std::size_t>(i / 2)]);
        model.push_back(pool[static_cast<std::size_t>(i / 2)].Get());
      }
    }
    if (c.twice) {
      g->Insert(3, nullptr);
      model.insert(model.begin() + 2, nullptr);
    }
    // Copied with its repeats and Nothing, so a member held twice is removed in two separate steps
    // and Nothing is removed like any other member.
    std::vector<Object*> order = model;
    auto next = xorshift(88172645u);
    if (c.order == Order::Back) std::reverse(order.begin(), order.end());
    // A Fisher-Yates shuffle: each element from the back changes places with one at or before it.
    // The fixed seed makes the order the same on each run.
    if (c.order == Order::Random)
      for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[next() % i]);
    if (c.order == Order::MiddleOut) {
      std::vector<Object*> m;
      const std::size_t mid = order.size() / 2;
      // Takes elements alternately from below and from above the middle. Six elements come out as
      // indices 2, 3, 1, 4, 0, 5; with five, the order is 1, 2, 0, 3, 4.
      for (std::size_t d = 0; m.size() < order.size(); ++d) {
        if (d < mid) m.push_back(order[mid - d - 1]);
        if (mid + d < order.size()) m.push_back(order[mid + d]);
      }
      order = m;
    }
    Ref<BareClass> outsider = MakeRef<BareClass>();
    // The size is read again at each step because the loop itself appends to the order when it
    // adds members.
    for (std::size_t step = 0; step < order.size(); ++step) {
      Object* victim = order[step];
      const auto it = std::find(model.begin(), model.end(), victim);
      if (it == model.end()) {  // a member held twice, already gone both times
        ASSERT_EQ(ErrorOf([&] { g->Remove_ByObject(ObjectRef(victim)); }), 9);
        continue;
      }
      // The model drops the first match only, which is the position GetIndex_ByObject would return
      // for a member held twice.
      model.erase(it);
      g->Remove_ByObject(ObjectRef(victim));
      ASSERT_EQ(g->Count, static_cast<Long>(model.size())) << "step " << step;
      // Reads at random positions right after a removal, through both StoredObjects and Peek, so
      // that a hole counted as a member would shift the result.
      for (int probe = 0; probe < 3 && !model.empty(); ++probe) {
        const std::size_t at = next() % model.size();
        ASSERT_EQ(g->StoredObjects(static_cast<Long>(at + 1)).Get(), model[at]) << "step " << step;
        ASSERT_EQ(g->Peek(static_cast<Long>(at + 1)), model[at]) << "step " << step;
      }
      ASSERT_EQ(ErrorOf([&] { (void)g->StoredObjects(g->Count + 1); }), 9) << "step " << step;
      // Spreads the slower or disturbing operations thinly between removals, so that most steps
      // follow directly on another removal.
      switch (step % 211) {
        case 17:  // not a member: refused, nothing changes
          ASSERT_EQ(ErrorOf([&] { g->Remove_ByObject(outsider); }), 9);
          break;
        case 50:  // the raw storage is handed out in order
          if (!model.empty()) {
            ASSERT_TRUE(std::equal(model.begin(), model.end(), reinterpret_cast<Object* const*>(g->ArrayPtr())));
          }
          break;
        case 120:  // an added member is found later
          pool.push_back(MakeRef<BareClass>());
          g->Add(pool.back());
          model.push_back(pool.back().Get());
          // Also queued for removal, so that the group still ends empty and the new member has to
          // be found later.
          order.push_back(pool.back().Get());
          break;
        case 160:
          if (!model.empty()) {
            Object* probe = model[next() % model.size()];
            const auto first = std::find(model.begin(), model.end(), probe) - model.begin() + 1;
            ASSERT_EQ(g->GetIndex_ByObject(ObjectRef(probe)), first);
          }
          break;
        default:
          break;
      }
      // Comparing every position takes time in proportion to the group, so it is done on each 97th
      // step; the three probes cover the steps between.
      if (step % 97 == 0) {
        ASSERT_EQ(contents(*g), model) << "step " << step;
      }
    }
    EXPECT_EQ(g->Count, 0);
    EXPECT_EQ(contents(*g), model);
    // A group emptied in this way must start again at position 1, with no leftover hole before the
    // new member.
    EXPECT_EQ(g->Add(outsider), 1);
    EXPECT_EQ(g->StoredObjects(1).Get(), outsider.Get());
  }
}

TEST_F(ObjectGroupTest, ByNameMembersOfTheGroup) {
  // Goes through the class registry and an Object reference, so the calls below find the members
  // by name and pass their arguments as Variants. The results must equal those of the direct
  // calls.
  ObjectRef g = ClassRegistry::Create(u"KVX.ObjectGroupClass");
  Variant args[] = {Variant(ObjectRef(a))};
  EXPECT_EQ(g->Invoke(u"Add", args), Variant(Long{1}));
  EXPECT_EQ(g->GetProperty(u"Count"), Variant(Long{1}));
  Variant idx[] = {Variant(Long{1})};
  EXPECT_EQ(g->Invoke(u"StoredObjects", idx).RawObject().Get(), a.Get());
  Variant name[] = {Variant(u"A")};
  EXPECT_EQ(g->Invoke(u"GetIndex_ByName", name), Variant(Long{1}));
}

}  // namespace
}  // namespace kvx
