/*
 * Checks the list's contract through its public methods: positions run from 1 to Count, values are
 * copies, and a refused call raises error 9 and leaves the contents alone. Most tests build a list
 * with listOf, act on it and compare the whole contents through ListValues, so a value out of
 * place shows as well as a wrong count. Arrays going in and out use elements from 1 up and leave
 * element 0 unused.
 */
#include "containers/ListClass.h"

#include <gtest/gtest.h>

#include "TestObjects.h"
#include "core/ClassRegistry.h"

namespace kvx {
namespace {

using test::ErrorOf;
using test::ListValues;

Ref<ListClass> listOf(std::initializer_list<Variant> items) {
  auto l = MakeRef<ListClass>();
  for (const auto& v : items) l->Add(v);
  return l;
}

TEST(ListClass, AddKeepsCopiesInOrder) {
  auto l = MakeRef<ListClass>();
  EXPECT_EQ(l->Count, 0);
  Variant text(u"a");
  l->Add(text);
  l->Add(Variant(Long{5}));
  // Changing the caller's variable after Add must not reach the list.
  text = Variant(u"changed");
  EXPECT_EQ(l->Count, 2);
  EXPECT_EQ(l->Value(1), Variant(u"a"));
  EXPECT_EQ(l->Value(2).Type(), VarType::Long);
  EXPECT_EQ(l->Value(2), Variant(Long{5}));
}

TEST(ListClass, RemoveMovesLaterValuesDown) {
  struct Case {
    Long remove;
    std::vector<Variant> expected;
  } cases[] = {
      {1, {Variant(u"b"), Variant(u"c")}},
      {2, {Variant(u"a"), Variant(u"c")}},
      {3, {Variant(u"a"), Variant(u"b")}},
  };
  for (auto& k : cases) {
    auto l = listOf({Variant(u"a"), Variant(u"b"), Variant(u"c")});
    l->Remove(k.remove);
    EXPECT_EQ(l->Count, 2);
    EXPECT_EQ(ListValues(*l), k.expected) << k.remove;
    // With three values reduced to two, position 3 has to be refused; a leftover copy of the last
    // value would otherwise still be readable.
    EXPECT_EQ(ErrorOf([&] { (void)l->Value(3); }), 9) << "the removed tail is gone";
  }
  auto one = listOf({Variant(u"x")});
  one->Remove(1);
  EXPECT_EQ(one->Count, 0);
}

TEST(ListClass, PositionsOutsideOneToCountRaiseNineAndChangeNothing) {
  auto l = listOf({Variant(u"a"), Variant(u"b")});
  // Zero and 3 are the nearest positions outside a list of two. The 32-bit extremes catch a range
  // check that overflows when it shifts the position by one.
  for (Long bad : {Long{0}, Long{-1}, Long{3}, INT32_MAX, INT32_MIN}) {
    EXPECT_EQ(ErrorOf([&] { (void)l->Value(bad); }), 9) << bad;
    EXPECT_EQ(ErrorOf([&] { l->LetValue(bad, Variant(u"z")); }), 9) << bad;
    EXPECT_EQ(ErrorOf([&] { l->Remove(bad); }), 9) << bad;
    EXPECT_EQ(ListValues(*l), (std::vector<Variant>{Variant(u"a"), Variant(u"b")})) << bad;
  }
  EXPECT_EQ(ErrorOf([&] { (void)MakeRef<ListClass>()->Value(1); }), 9) << "an empty list holds no value 1";
  try {
    (void)l->Value(3);
  } catch (const Error& e) {
    EXPECT_EQ(e.Description(), u"Value position 3 is out of range 1..2");
  }
}

TEST(ListClass, ValueWriteReplacesOnePosition) {
  auto l = listOf({Variant(u"a"), Variant(u"b")});
  l->LetValue(2, Variant(1.5));
  EXPECT_EQ(l->Count, 2);
  EXPECT_EQ(ListValues(*l), (std::vector<Variant>{Variant(u"a"), Variant(1.5)}));
}

TEST(ListClass, IndexOfUsesVariantEqualityAndReportsAbsenceAsZero) {
  auto obj = MakeRef<ListClass>();
  // The text "a" stands at 1 and 3, so the first match has to win. Zero can mean absence because
  // no position is 0.
  auto l = listOf({Variant(u"a"), Variant(std::int16_t{5}), Variant(u"a"), Variant(obj), Variant()});
  struct Case {
    Variant probe;
    Long expected;
  } cases[] = {
      {Variant(u"a"), 1},
      {Variant(5.0), 2},   // numbers by value across kinds
      {Variant(u"5"), 0},  // a number is never equal to a text
      {Variant(u"A"), 0},  // case-sensitive
      {Variant(obj), 4},   // objects by identity
      {Variant(MakeRef<ListClass>()), 0},
      {Variant(Long{0}), 5},  // Empty is 0 against a number
      {Variant(u"zzz"), 0},
  };
  int row = 0;
  for (auto& k : cases) EXPECT_EQ(l->IndexOf(k.probe), k.expected) << "case " << row++;
}

TEST(ListClass, ClearEmptiesAndTheListIsUsableAgain) {
  auto l = listOf({Variant(u"a"), Variant(u"b")});
  l->Clear();
  EXPECT_EQ(l->Count, 0);
  EXPECT_EQ(l->IndexOf(Variant(u"a")), 0);
  l->Add(Variant(u"c"));
  EXPECT_EQ(ListValues(*l), std::vector<Variant>{Variant(u"c")});
}

TEST(ListClass, ExportArrayIsZeroToCountWithAnEmptyElementZero) {
  auto l = listOf({Variant(u"a"), Variant(u"b")});
  // The array starts with the single index 5 and an old value, so the export has to replace both
  // its bounds and its contents.
  BoundedArray<Variant> out(5, {Variant(u"old")});
  l->ExportArray(out);
  EXPECT_EQ(out.LBound(), 0);
  EXPECT_EQ(out.UBound(), 2);
  EXPECT_TRUE(out[0].IsEmpty());
  EXPECT_EQ(out[1], Variant(u"a"));
  EXPECT_EQ(out[2], Variant(u"b"));
  // An empty list still exports element 0, giving bounds 0 to 0 and not an array without elements.
  MakeRef<ListClass>()->ExportArray(out);
  EXPECT_EQ(out.LBound(), 0);
  EXPECT_EQ(out.UBound(), 0);
}

TEST(ListClass, ImportArrayTakesElementsOneToUpperBound) {
  auto l = listOf({Variant(u"old")});
  l->ImportArray(BoundedArray<Variant>(0, {Variant(u"ignored"), Variant(u"x"), Variant(Long{2})}));
  EXPECT_EQ(ListValues(*l), (std::vector<Variant>{Variant(u"x"), Variant(Long{2})}));
  l->Add(Variant(u"y"));
  EXPECT_EQ(l->Count, 3);
  // This array begins at 2, so element 1, the first to be read, does not exist. The import fails
  // and the three values stay.
  EXPECT_EQ(ErrorOf([&] { l->ImportArray(BoundedArray<Variant>(2, {Variant(u"p")})); }), 9);
  EXPECT_EQ(l->Count, 3);
  // An array never given bounds counts as empty: it clears the list without an error.
  l->ImportArray(BoundedArray<Variant>());
  EXPECT_EQ(l->Count, 0);
  l->Add(Variant(u"z"));
  EXPECT_EQ(ListValues(*l), std::vector<Variant>{Variant(u"z")});
}

TEST(ListClass, DuplicateIsAnIndependentCopy) {
  auto l = listOf({Variant(u"a"), Variant(Long{1})});
  auto d = l->CreateDuplicate();
  ASSERT_NE(d.Get(), l.Get());
  EXPECT_EQ(d->Count, 2);
  EXPECT_EQ(ListValues(*d), ListValues(*l));
  // Writing to the copy must leave the original's value alone, which storage shared between the
  // two would not.
  d->LetValue(1, Variant(u"changed"));
  EXPECT_EQ(l->Value(1), Variant(u"a"));
  auto e = MakeRef<ListClass>()->CreateDuplicate();
  EXPECT_EQ(e->Count, 0);
  e->Add(Variant(u"n"));
  EXPECT_EQ(e->Count, 1);
}

TEST(ListClass, ACountWrittenPastTheValuesIsRefused) {
  auto l = listOf({Variant(u"a")});
  for (Long bad : {Long{2}, Long{-1}}) {
    // Count is a plain writable field, so the methods have to check it against the values really
    // held. With one value, 2 claims too many and -1 is no count at all.
    l->Count = bad;
    EXPECT_EQ(ErrorOf([&] { l->Add(Variant(u"b")); }), 9) << bad;
    EXPECT_EQ(ErrorOf([&] { (void)l->IndexOf(Variant(u"a")); }), 9) << bad;
    EXPECT_EQ(ErrorOf([&] { (void)l->CreateDuplicate(); }), 9) << bad;
  }
  // Setting the true count makes the list usable again, so the refused calls did it no harm.
  l->Count = 1;
  EXPECT_EQ(l->IndexOf(Variant(u"a")), 1);
}

TEST(ListClass, ByNameMembers) {
  ObjectRef l = ClassRegistry::Create(u"KVX.ListClass");
  Variant v[] = {Variant(u"a")};
  l->Invoke(u"Add", v);
  Variant idx[] = {Variant(Long{1})};
  EXPECT_EQ(l->Invoke(u"Value", idx), Variant(u"a"));
  Variant probe[] = {Variant(u"a")};
  EXPECT_EQ(l->Invoke(u"IndexOf", probe), Variant(Long{1}));
}

}  // namespace
}  // namespace kvx
