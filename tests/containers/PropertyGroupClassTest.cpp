/*
 * Exercises a container of Variants that has a writable Amount and slots 0..Amount, where slot 0
 * can be used but stays outside the count. Each test builds its own group, writes through the Let
 * members and reads back through Amount and Property. Refused calls are turned into numbers by
 * ErrorOf, and the group is then read again to show that its former contents survived. The last
 * test repeats the work through the class registry and member names.
 */
#include "containers/PropertyGroupClass.h"

#include <gtest/gtest.h>

#include "TestObjects.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"

namespace kvx {
namespace {

using test::ErrorOf;

TEST(PropertyGroupClass, NewGroupHasOneEmptyPropertyAndAnEmptySlotZero) {
  auto g = MakeRef<PropertyGroupClass>();
  EXPECT_EQ(g->Amount(), 1);
  EXPECT_TRUE(g->Property(0).IsEmpty());
  EXPECT_TRUE(g->Property(1).IsEmpty());
}

TEST(PropertyGroupClass, WritingAmountEmptiesEveryProperty) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetProperty(0, Variant(Long{9}));
  g->LetProperty(1, Variant(u"x"));
  // A fresh group already has slots 0 and 1, so growing to 3 has to clear the two values just
  // written, not merely add empty slots. That is why the loop starts at 0.
  g->LetAmount(3);
  EXPECT_EQ(g->Amount(), 3);
  for (Long i = 0; i <= 3; ++i) EXPECT_TRUE(g->Property(i).IsEmpty()) << i;
  g->LetAmount(0);
  EXPECT_EQ(g->Amount(), 0);
  EXPECT_TRUE(g->Property(0).IsEmpty());
}

TEST(PropertyGroupClass, StoresCopiesAndSharesObjects) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetAmount(2);
  Variant text(u"abc");
  g->LetProperty(1, text);
  // Reassigning the caller's variable after the store tells a copy from a reference: property 1
  // must still be abc.
  text = Variant(u"changed");
  EXPECT_EQ(g->Property(1), Variant(u"abc"));
  auto other = MakeRef<PropertyGroupClass>();
  g->LetProperty(2, Variant(other));
  EXPECT_EQ(g->Property(2).RawObject().Get(), other.Get());
}

TEST(PropertyGroupClass, IndexesOutsideTheStorageRaiseNineAndTouchNothing) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetAmount(2);
  g->LetProperty(2, Variant(Long{7}));
  // With Amount 2 the valid indexes are 0..2. The values -1 and 3 are the nearest misses, and the
  // two extremes would expose index arithmetic that wraps.
  struct Case {
    Long index;
  } cases[] = {{-1}, {3}, {1 << 30}, {INT32_MIN}};
  for (auto c : cases) {
    EXPECT_EQ(ErrorOf([&] { (void)g->Property(c.index); }), 9) << c.index;
    EXPECT_EQ(ErrorOf([&] { g->LetProperty(c.index, Variant(Long{1})); }), 9) << c.index;
  }
  EXPECT_EQ(g->Amount(), 2);
  EXPECT_EQ(g->Property(2), Variant(Long{7}));
  // The loop above already proves that index 3 raises, so this block checks only the message text.
  try {
    (void)g->Property(3);
  } catch (const Error& e) {
    EXPECT_EQ(e.Description(), u"Property index 3 is out of range 0..2");
  }
}

TEST(PropertyGroupClass, NegativeAmountIsRefusedWithErrorFive) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetProperty(1, Variant(u"kept"));
  EXPECT_EQ(ErrorOf([&] { g->LetAmount(-1); }), 5);
  EXPECT_EQ(g->Amount(), 1);
  EXPECT_EQ(g->Property(1), Variant(u"kept"));
}

TEST(PropertyGroupClass, ImportPropertiesTakesElementsOneToUpperBound) {
  struct Case {
    const char* name;
    BoundedArray<Variant> list;
    Long amount;
  };
  Case cases[] = {
      {"zero-based: element 0 ignored", BoundedArray<Variant>(0, {Variant(u"z"), Variant(Long{1}), Variant(u"b")}), 2},
      {"one-based", BoundedArray<Variant>(1, {Variant(Long{1}), Variant(u"b")}), 2},
      {"only element 0", BoundedArray<Variant>(0, {Variant(u"z")}), 0},
      {"empty", BoundedArray<Variant>(), 0},
  };
  for (auto& c : cases) {
    auto g = MakeRef<PropertyGroupClass>();
    // Slot 0 is filled first, so finding it empty afterwards shows that the import cleared it.
    g->LetProperty(0, Variant(u"slot0"));
    g->ImportProperties(c.list);
    EXPECT_EQ(g->Amount(), c.amount) << c.name;
    EXPECT_TRUE(g->Property(0).IsEmpty()) << c.name;
    for (Long i = 1; i <= c.amount; ++i) EXPECT_EQ(g->Property(i), c.list[i]) << c.name;
  }
}

TEST(PropertyGroupClass, ImportOfAnArrayMissingLowIndexesIsRefusedUntouched) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetProperty(1, Variant(u"kept"));
  // Two elements from lower bound 3 occupy indexes 3..4, so there is no element 1 to become
  // property 1.
  BoundedArray<Variant> list(3, {Variant(Long{1}), Variant(Long{2})});
  EXPECT_EQ(ErrorOf([&] { g->ImportProperties(list); }), 9);
  EXPECT_EQ(g->Amount(), 1);
  EXPECT_EQ(g->Property(1), Variant(u"kept"));
}

TEST(PropertyGroupClass, DuplicateHasEqualValuesButEmptySlotZeroAndIsIndependent) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetAmount(2);
  g->LetProperty(0, Variant(u"hidden"));
  g->LetProperty(1, Variant(Long{7}));
  g->LetProperty(2, Variant(u"x"));
  auto d = g->CreateDuplicate();
  ASSERT_NE(d.Get(), g.Get());
  EXPECT_EQ(d->Amount(), 2);
  EXPECT_TRUE(d->Property(0).IsEmpty());
  EXPECT_EQ(d->Property(1), Variant(Long{7}));
  EXPECT_EQ(d->Property(2), Variant(u"x"));
  d->LetProperty(1, Variant(Long{8}));
  EXPECT_EQ(g->Property(1), Variant(Long{7}));
}

TEST(PropertyGroupClass, ByNameMembersReachTheSameState) {
  ObjectRef obj = ClassRegistry::Create(u"KVX.PropertyGroupClass");
  obj->LetProperty(u"Amount", Variant(Long{2}));
  // The index travels in an argument array of its own, apart from the value being written.
  Variant idx[] = {Variant(Long{2})};
  obj->LetProperty(u"Property", Variant(u"v"), idx);
  EXPECT_EQ(obj->GetProperty(u"Amount"), Variant(Long{2}));
  Variant idx2[] = {Variant(Long{2})};
  EXPECT_EQ(obj->Invoke(u"Property", idx2), Variant(u"v"));
  Variant dup = obj->Invoke(u"CreateDuplicate");
  auto typed = dup.ToObjectOf<PropertyGroupClass>();
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->Property(2), Variant(u"v"));
}

}  // namespace
}  // namespace kvx
