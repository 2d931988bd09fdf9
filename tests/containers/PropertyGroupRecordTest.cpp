/*
 * Checks the byte record a property group is saved to and loaded from. groupOf turns a list of
 * values into properties 1..n, and the bytes from Save are compared with records spelled out
 * through RecordBytes; in the other direction fileOf wraps hand-made bytes for Load. A record is a
 * 32-bit count, then for each property a 32-bit type tag and whatever payload that type has.
 * Saving and loading must both leave the file unlocked, and a failed load must leave the group as
 * it was.
 */
#include <gtest/gtest.h>

#include "RecordBytes.h"
#include "TestObjects.h"
#include "containers/PropertyGroupClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

using test::BytesOf;
using test::ErrorOf;
using test::RecordBytes;

// Amount has to be set before the values, because writing it empties every property. values[0]
// becomes property 1, slot 0 stays Empty, and an empty list gives Amount 0.
Ref<PropertyGroupClass> groupOf(std::vector<Variant> values) {
  auto g = MakeRef<PropertyGroupClass>();
  g->LetAmount(static_cast<Long>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) g->LetProperty(static_cast<Long>(i + 1), values[i]);
  return g;
}

Ref<PCKFileClass> fileOf(const std::vector<Byte>& bytes) {
  auto f = MakeRef<PCKFileClass>();
  f->SetContents(std::span<const Byte>(bytes));
  return f;
}

TEST(PropertyGroupRecord, SaveWritesTheCountThenSelfDescribingValues) {
  struct Case {
    const char* name;
    std::vector<Variant> values;
    std::vector<Byte> record;
  };
  // In the first case the count 2 is followed by tag 3 and the number 7, then tag 8, byte length 2
  // and one UTF-16 unit: 22 bytes in all. Empty (tag 0) and an object (tag 9) have no payload, and
  // True is written as the 16-bit value -1, FF FF.
  Case cases[] = {
      {"the number 7 and the text x",
       {Variant(Long{7}), Variant(u"x")},
       RecordBytes().Long32(2).Long32(3).Long32(7).Long32(8).Text(u"x")},
      {"no properties", {}, RecordBytes().Long32(0)},
      {"one empty property", {Variant()}, RecordBytes().Long32(1).Long32(0)},
      {"16-bit, boolean, byte",
       {Variant(std::int16_t{-2}), Variant(true), Variant(std::uint8_t{200})},
       RecordBytes().Long32(3).Long32(2).Raw({0xFE, 0xFF}).Long32(11).Raw({0xFF, 0xFF}).Long32(17).Raw({0xC8})},
      {"floats",
       {Variant(1.5f), Variant(1.5)},
       RecordBytes().Long32(2).Long32(4).Raw({0, 0, 0xC0, 0x3F}).Long32(5).Raw({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"empty text and an object",
       {Variant(u""), Variant(MakeRef<PropertyGroupClass>())},
       RecordBytes().Long32(2).Long32(8).Text(u"").Long32(9)},
  };
  for (auto& k : cases) {
    auto g = groupOf(k.values);
    g->LetProperty(0, Variant(u"slot 0 is not saved"));
    auto f = g->Save();
    EXPECT_EQ(BytesOf(f->Bytes()), k.record) << k.name;
    EXPECT_EQ(f->Locked, kFalse) << k.name;
    EXPECT_EQ(f->FilePosition, 1) << k.name;
  }
}

TEST(PropertyGroupRecord, LoadIntoAFreshGroupGivesEqualValues) {
  auto obj = MakeRef<PropertyGroupClass>();
  struct Case {
    Variant saved;
    Variant loaded;  // a boolean comes back as its 16-bit value; an object as Empty
  } cases[] = {
      {Variant(Long{7}), Variant(Long{7})},
      {Variant(u"x"), Variant(u"x")},
      {Variant(u""), Variant(u"")},
      {Variant(true), Variant(std::int16_t{-1})},
      {Variant(2.25), Variant(2.25)},
      {Variant(-0.5f), Variant(-0.5f)},
      {Variant(std::uint8_t{9}), Variant(std::uint8_t{9})},
      {Variant(obj), Variant()},
      {Variant(), Variant()},
  };
  std::vector<Variant> saved;
  for (auto& k : cases) saved.push_back(k.saved);
  auto file = groupOf(saved)->Save();
  auto loaded = MakeRef<PropertyGroupClass>();
  loaded->Load(file);
  ASSERT_EQ(loaded->Amount(), static_cast<Long>(saved.size()));
  for (std::size_t i = 0; i < saved.size(); ++i) {
    Variant got = loaded->Property(static_cast<Long>(i + 1));
    // The type is checked on its own, so the test does not depend on how Variant equality treats
    // numbers of different types.
    EXPECT_EQ(got.Type(), cases[i].loaded.Type()) << i;
    EXPECT_EQ(got, cases[i].loaded) << i;
  }
  EXPECT_EQ(file->Locked, kFalse);
  EXPECT_EQ(file->FilePosition, 1);
}

TEST(PropertyGroupRecord, LoadReadsFromTheFirstByteWhereverThePositionWas) {
  auto file = groupOf({Variant(u"a")})->Save();
  // Positions count from 1, so Size + 1 lies just past the last byte, and a Load that carried on
  // from there would find nothing to read.
  file->FilePosition = file->Size + 1;
  auto g = MakeRef<PropertyGroupClass>();
  g->Load(file);
  EXPECT_EQ(g->Property(1), Variant(u"a"));
}

TEST(PropertyGroupRecord, DamagedRecordsAreRefusedAndChangeNothing) {
  struct Case {
    const char* name;
    std::vector<Byte> record;
    Long error;
  };
  // Counts that cannot be true give 321, and reads that run past the data or meet a bad string
  // length give 9. For example, a count of 3 followed by 8 bytes is impossible, since three tags
  // alone take 12. A count of 1 followed by 6 bytes is plausible, and fails only when the Long
  // finds 2 of its 4 bytes.
  Case cases[] = {
      {"empty file", {}, 9},
      {"count cut short", RecordBytes().Raw({2, 0}), 9},
      {"negative count", RecordBytes().Long32(-1), 321},
      {"huge count in a tiny file", RecordBytes().Long32(2147483647).Long32(3), 321},
      {"more properties than bytes", RecordBytes().Long32(3).Long32(3).Long32(1), 321},
      {"value cut short", RecordBytes().Long32(1).Long32(3).Raw({1, 2}), 9},
      {"string longer than the data", RecordBytes().Long32(1).Long32(8).Long32(1000).Raw({0x41, 0}), 9},
      {"odd string length", RecordBytes().Long32(1).Long32(8).Long32(3).Raw({0x41, 0, 0x42}), 9},
      {"negative string length", RecordBytes().Long32(1).Long32(8).Long32(-4).Raw({0, 0, 0, 0}), 9},
  };
  for (auto& k : cases) {
    auto g = groupOf({Variant(u"kept"), Variant(Long{1})});
    auto f = fileOf(k.record);
    EXPECT_EQ(ErrorOf([&] { g->Load(f); }), k.error) << k.name;
    EXPECT_EQ(g->Amount(), 2) << k.name;
    EXPECT_EQ(g->Property(1), Variant(u"kept")) << k.name;
    EXPECT_EQ(f->Locked, kFalse) << k.name << ": the file is unlocked after a failure";
  }
  auto g = MakeRef<PropertyGroupClass>();
  EXPECT_EQ(ErrorOf([&] { g->Load(nullptr); }), 91);
}

TEST(PropertyGroupRecord, ByNameSaveAndLoad) {
  auto g = groupOf({Variant(u"q")});
  ObjectRef file = g->Invoke(u"Save").ToObject();
  auto other = MakeRef<PropertyGroupClass>();
  // The file is held as a plain ObjectRef here, so the by-name call has to recover its class from
  // the Variant before Load can take it.
  Variant args[] = {Variant(file)};
  other->Invoke(u"Load", args);
  EXPECT_EQ(other->Property(1), Variant(u"q"));
}

}  // namespace
}  // namespace kvx
