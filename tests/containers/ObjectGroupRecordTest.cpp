/*
 * Checks how a group of objects is saved to a file record and rebuilt from it. Saving asks each
 * member for its own file and packs these, in order, behind a table of names and sizes; loading
 * creates one new object per entry by class name and lets it read its part. The tests compare the
 * exact bytes, then the round trip, and then the failures: a bad class, record or file leaves the
 * old contents in place, while a member that fails during its own load stops the work halfway.
 */
#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "TestObjects.h"
#include "containers/ObjectGroupClass.h"
#include "core/ClassRegistry.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

using test::BareClass;
using test::BytesOf;
using test::CallLog;
using test::ErrorOf;
using test::RecordBytes;
using test::TreeClass;

// The game registers its stored class so that a group can re-create it by name.
const bool kTreeRegistered = [] {
  // Runs during static initialisation, before any test starts, so loads that name "TreeClass" can
  // find it.
  ClassRegistry::Register(u"TreeClass", [] { return ObjectRef(MakeRef<TreeClass>()); });
  return true;
}();

Ref<TreeClass> tree(const char16_t* name, Long height) {
  auto t = MakeRef<TreeClass>(name);
  t->Height = height;
  return t;
}

// The record one tree saves: its name, then its height.
std::vector<Byte> treeRecord(StringView name, Long height) { return RecordBytes().Text(name).Long32(height); }

TEST(ObjectGroupRecord, SaveIsALibraryOfTheMembersFilesInOrder) {
  ASSERT_TRUE(kTreeRegistered);
  struct Case {
    const char* name;
    std::vector<std::pair<const char16_t*, Long>> trees;
    std::vector<Byte> record;
  };
  auto oak = treeRecord(u"Oak", 3), elm = treeRecord(u"Elm", -1);
  // The record is the name NONAME, the number of members, a table with each member's name and
  // size, and then the members' bytes in the same order. With no members only the name and the
  // 4-byte count remain, 20 bytes in all.
  Case cases[] = {
      {"no members: the 20-byte record of NONAME", {}, RecordBytes().Text(u"NONAME").Long32(0)},
      {"two trees",
       {{u"Oak", 3}, {u"Elm", -1}},
       RecordBytes()
           .Text(u"NONAME")
           .Long32(2)
           .Text(u"Oak")
           .Long32(static_cast<Long>(oak.size()))
           .Text(u"Elm")
           .Long32(static_cast<Long>(elm.size()))
           .Append(oak)
           .Append(elm)},
  };
  for (auto& k : cases) {
    auto g = MakeRef<ObjectGroupClass>();
    for (auto& [n, h] : k.trees) g->Add(tree(n, h));
    auto f = g->Save();
    EXPECT_EQ(BytesOf(f->Bytes()), k.record) << k.name;
    EXPECT_EQ(f->Filename, u"NONAME") << k.name;
  }
  EXPECT_EQ(MakeRef<ObjectGroupClass>()->Save()->Size, 20);
}

TEST(ObjectGroupRecord, LoadByClassNameKeepsOrderWithNewObjects) {
  auto g = MakeRef<ObjectGroupClass>();
  // The third tree has an empty name, which must neither end the list early nor shift the entry
  // after it.
  Ref<TreeClass> originals[] = {tree(u"Oak", 3), tree(u"Elm", 5), tree(u"", 0), tree(u"Ash", 7)};
  for (auto& t : originals) g->Add(t);
  auto file = g->Save();

  auto loaded = MakeRef<ObjectGroupClass>();
  // This old member must be gone after the load, which replaces the contents and does not add to
  // them.
  loaded->Add(tree(u"old", 1));
  loaded->Load(u"TreeClass", file);
  ASSERT_EQ(loaded->Count, 4);
  for (Long i = 1; i <= 4; ++i) {
    auto t = loaded->StoredAs<TreeClass>(i);
    ASSERT_TRUE(t) << i;
    EXPECT_NE(t.Get(), originals[i - 1].Get()) << i;
    EXPECT_EQ(t->Name, originals[i - 1]->Name) << i;
    EXPECT_EQ(t->Height, originals[i - 1]->Height) << i;
  }
  // The saved file can be loaded again: the import leaves it unlocked at position 1.
  auto again = MakeRef<ObjectGroupClass>();
  // The class name is accepted in lower case here, unlike in GetIndexOfMatchingType, where letter
  // case matters.
  again->Load(u"treeclass", file);
  EXPECT_EQ(again->Count, 4);
}

TEST(ObjectGroupRecord, LoadOfAnEmptyRecordEmptiesTheGroup) {
  auto g = MakeRef<ObjectGroupClass>();
  g->Add(tree(u"old", 1));
  g->Load(u"NoSuchClass", MakeRef<ObjectGroupClass>()->Save());
  EXPECT_EQ(g->Count, 0) << "no member had to be created, so the class is never asked for";
}

TEST(ObjectGroupRecord, RefusedLoadsLeaveTheGroupAsItWas) {
  auto saved = MakeRef<ObjectGroupClass>();
  saved->Add(tree(u"Oak", 3));
  auto good = saved->Save();
  auto damaged = MakeRef<PCKFileClass>();
  // The record claims 2147483647 members but ends right after the count, so the load has to refuse
  // it with 321 before it touches the group.
  std::vector<Byte> bytes = RecordBytes().Text(u"NONAME").Long32(2147483647);
  damaged->SetContents(std::span<const Byte>(bytes));
  struct Case {
    const char* name;
    String type;
    Ref<PCKFileClass> file;
    Long error;
  } cases[] = {
      {"unknown class", u"NoSuchClass", good, 429},
      {"damaged record", u"TreeClass", damaged, 321},
      {"no file", u"TreeClass", nullptr, 91},
  };
  for (auto& k : cases) {
    auto g = MakeRef<ObjectGroupClass>();
    auto kept = tree(u"kept", 1);
    g->Add(kept);
    EXPECT_EQ(ErrorOf([&] { g->Load(k.type, k.file); }), k.error) << k.name;
    EXPECT_EQ(g->Count, 1) << k.name;
    EXPECT_EQ(g->StoredObjects(1).Get(), kept.Get()) << k.name;
  }
}

// A member whose Load fails: the error reaches the caller and the group keeps what it had
// by then, the failing member included.
class FussyTreeClass : public TreeClass {
  KVX_OBJECT(FussyTreeClass)

 public:
  static inline int made = 0;
  // Counts constructions, so that exactly the second object made after a reset has a failing Load.
  FussyTreeClass() { failLoad = ++made == 2; }
};
KVX_DEFINE_MEMBERS(FussyTreeClass, TreeClass) { return {}; }

TEST(ObjectGroupRecord, AFailingMemberLoadStopsTheLoadAfterAddingIt) {
  ClassRegistry::Register(u"FussyTreeClass", [] { return ObjectRef(MakeRef<FussyTreeClass>()); });
  auto saved = MakeRef<ObjectGroupClass>();
  for (auto* n : {u"A", u"B", u"C"}) saved->Add(tree(n, 1));
  auto g = MakeRef<ObjectGroupClass>();
  CallLog().clear();
  // Starts the count afresh, so that the failing object is the one created for "B".
  FussyTreeClass::made = 0;
  EXPECT_EQ(ErrorOf([&] { g->Load(u"FussyTreeClass", saved->Save()); }), 999);
  // A and the failing B are in the group and C was never created, which the two logged calls
  // confirm.
  EXPECT_EQ(g->Count, 2);
  EXPECT_EQ(g->StoredAs<TreeClass>(1)->Name, u"A");
  EXPECT_EQ(CallLog().size(), 2u);
}

TEST(ObjectGroupRecord, SaveFailuresReachTheCaller) {
  struct Case {
    const char* name;
    ObjectRef member;
    Long error;
  } cases[] = {
      {"member without Save", MakeRef<BareClass>(), 438},
      {"Nothing", nullptr, 91},
  };
  for (auto& k : cases) {
    auto g = MakeRef<ObjectGroupClass>();
    // A good member stands first, so the error must come from the second one and a partial save
    // must not be returned as a success.
    g->Add(tree(u"fine", 1));
    g->Add(k.member);
    EXPECT_EQ(ErrorOf([&] { (void)g->Save(); }), k.error) << k.name;
  }
}

}  // namespace
}  // namespace kvx
