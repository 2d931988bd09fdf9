/*
 * Checks a sort that reorders ValueList in place and fills SortedIndexList with the 1-based
 * positions the values came from. A test fills ValueList, sets SortMode before calling Sort, and
 * then reads both lists. Expected results come first from a hand-written table and then from
 * std::stable_sort over generated inputs. Equal values must keep their input order in both
 * directions.
 */
#include "containers/SortClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "TestObjects.h"
#include "core/ClassRegistry.h"

namespace kvx {
namespace {

using test::ErrorOf;
using test::ListValues;

// Serves for values and for index lists alike, since positions are also stored as Long Variants.
std::vector<Variant> longs(std::initializer_list<Long> xs) {
  std::vector<Variant> out;
  for (Long x : xs) out.emplace_back(x);
  return out;
}

std::vector<Variant> texts(std::initializer_list<const char16_t*> xs) {
  std::vector<Variant> out;
  for (auto* x : xs) out.emplace_back(x);
  return out;
}

TEST(SortClass, SortsAndReportsThePermutation) {
  struct Case {
    const char* name;
    std::vector<Variant> input;
    kvxSortModeConstants mode;
    std::vector<Variant> sorted;
    std::vector<Variant> indexes;
  };
  // In the first case 3, 1, 2 sorts to 1, 2, 3, whose values stood at positions 2, 3 and 1. In the
  // stable down case the two b's must stay in the order 1, 3; reversing the ascending result 2, 1,
  // 3 would give 3, 1, 2 instead.
  Case cases[] = {
      {"up", longs({3, 1, 2}), SORTMODE_UP, longs({1, 2, 3}), longs({2, 3, 1})},
      {"down", longs({3, 1, 2}), SORTMODE_DOWN, longs({3, 2, 1}), longs({1, 3, 2})},
      {"stable down", texts({u"b", u"a", u"b"}), SORTMODE_DOWN, texts({u"b", u"b", u"a"}), longs({1, 3, 2})},
      {"stable up", texts({u"b", u"a", u"b"}), SORTMODE_UP, texts({u"a", u"b", u"b"}), longs({2, 1, 3})},
      {"other mode sorts up", longs({2, 1}), static_cast<kvxSortModeConstants>(7), longs({1, 2}), longs({2, 1})},
      {"empty", {}, SORTMODE_UP, {}, {}},
      {"one", longs({4}), SORTMODE_DOWN, longs({4}), longs({1})},
      {"numbers before texts",
       {Variant(u"a"), Variant(2.5), Variant(Long{1})},
       SORTMODE_UP,
       {Variant(Long{1}), Variant(2.5), Variant(u"a")},
       longs({3, 2, 1})},
      {"reverse", longs({5, 4, 3, 2, 1}), SORTMODE_UP, longs({1, 2, 3, 4, 5}), longs({5, 4, 3, 2, 1})},
  };
  for (auto& k : cases) {
    auto s = MakeRef<SortClass>();
    for (auto& v : k.input) s->ValueList->Add(v);
    // The leftover entry shows that Sort replaces the index list instead of appending to it.
    s->SortedIndexList->Add(Variant(u"stale"));
    s->SortMode = k.mode;
    s->Sort();
    EXPECT_EQ(ListValues(*s->ValueList), k.sorted) << k.name;
    EXPECT_EQ(ListValues(*s->SortedIndexList), k.indexes) << k.name;
  }
}

TEST(SortClass, DefaultModeIsDescendingAndListsAreCreatedOnFirstUse) {
  auto s = MakeRef<SortClass>();
  EXPECT_EQ(s->SortMode, SORTMODE_DOWN);
  // IsSet looks without creating the list, whereas reaching through -> would create it and spoil
  // the check.
  EXPECT_FALSE(s->ValueList.IsSet());
  s->Sort();
  EXPECT_TRUE(s->ValueList.IsSet());
  EXPECT_EQ(s->SortedIndexList->Count, 0);
}

// The permutation agrees with the values: sorted position i holds the value that stood at
// position SortedIndexList(i), and the order is that of a stable sort.
TEST(SortClass, PermutationMatchesAStableSortOverManyInputs) {
  for (int round = 0; round < 40; ++round) {
    // Lengths run from 0 to 12, while the modulo below allows at most five distinct values, so
    // longer inputs must contain duplicates and put stability to the test.
    const int n = round % 13;
    std::vector<Long> input;
    for (int i = 0; i < n; ++i) input.push_back(static_cast<Long>((i * 7919 + round * 31) % 5));
    for (auto mode : {SORTMODE_UP, SORTMODE_DOWN}) {
      auto s = MakeRef<SortClass>();
      for (Long v : input) s->ValueList->Add(Variant(v));
      s->SortMode = mode;
      s->Sort();
      std::vector<Long> order(input.size());
      std::iota(order.begin(), order.end(), 1);
      std::stable_sort(order.begin(), order.end(), [&](Long x, Long y) {
        Long vx = input[static_cast<std::size_t>(x - 1)], vy = input[static_cast<std::size_t>(y - 1)];
        // Both comparisons are strict, as std::stable_sort requires; with >= equal values would no
        // longer count as equivalent.
        return mode == SORTMODE_UP ? vx < vy : vx > vy;
      });
      for (Long i = 1; i <= n; ++i) {
        EXPECT_EQ(s->SortedIndexList->Value(i), Variant(order[static_cast<std::size_t>(i - 1)])) << round;
        EXPECT_EQ(s->ValueList->Value(i),
                  Variant(input[static_cast<std::size_t>(order[static_cast<std::size_t>(i - 1)] - 1)]));
      }
    }
  }
}

TEST(SortClass, ObjectsCannotBeOrdered) {
  auto s = MakeRef<SortClass>();
  s->ValueList->Add(Variant(Long{1}));
  // A second value is needed, since a list of one can be sorted without comparing anything.
  s->ValueList->Add(Variant(MakeRef<ListClass>()));
  EXPECT_EQ(ErrorOf([&] { s->Sort(); }), 13);
  EXPECT_EQ(s->ValueList->Count, 2);
}

TEST(SortClass, ByNameSort) {
  ObjectRef s = ClassRegistry::Create(u"KVX.SortClass");
  // Both references name the same object, so values added through the typed one are what the
  // by-name Sort orders.
  auto typed = RefCast<SortClass>(s);
  typed->ValueList->Add(Variant(Long{1}));
  typed->ValueList->Add(Variant(Long{2}));
  s->Invoke(u"Sort");
  EXPECT_EQ(ListValues(*typed->ValueList), longs({2, 1}));
  EXPECT_EQ(s->GetProperty(u"SortMode"), Variant(Long{2}));
}

}  // namespace
}  // namespace kvx
