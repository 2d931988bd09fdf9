// The value encoding, byte for byte, through both stores that offer it: every encoded
// example is a row of a table and runs against DataBufferClass and PCKFileClass alike.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "StorageTestSupport.h"
#include "core/Variant.h"
#include "storage/DataBufferClass.h"
#include "storage/PCKFileClass.h"

namespace kvx::test {
namespace {

struct BufferOps {
  using Store = DataBufferClass;
  static void Lock(Store& s, kvxBufferLockModeConstants m) { s.LockBuffer(m); }
  static Long& Position(Store& s) { return s.BufferPosition; }
  static Long Lines(const Store& s) { return s.TextLineAmount(); }
  static void Set(Store& s, const Bytes& b) { s.SetData(std::span<const Byte>(b)); }
};

struct FileOps {
  using Store = PCKFileClass;
  static void Lock(Store& s, kvxBufferLockModeConstants m) { s.LockFile(m); }
  static Long& Position(Store& s) { return s.FilePosition; }
  static Long Lines(const Store& s) { return s.TextLines(); }
  static void Set(Store& s, const Bytes& b) { s.SetContents(std::span<const Byte>(b)); }
};

template <class Ops>
class ValueEncodingTest : public ::testing::Test {
 protected:
  using Store = typename Ops::Store;
  Ref<Store> store = MakeRef<Store>();
  Bytes Data() const {
    auto span = store->Bytes();
    return Bytes(span.begin(), span.end());
  }
  void Load(const Bytes& b) {
    Ops::Set(*store, b);
    Ops::Lock(*store, LM_READ);
  }
};

using StoreKinds = ::testing::Types<BufferOps, FileOps>;
TYPED_TEST_SUITE(ValueEncodingTest, StoreKinds);

Variant Date() { return Variant::FromDate(45000.5); }

struct EncodeCase {
  const char* name;
  Variant value;
  bool tagged;  // PutVariant rather than PutVariable
  Bytes expected;
};

std::vector<EncodeCase> EncodeCases() {
  const Bytes nullText = Cat({LongBytes(28), Utf16("KVX_NULLSTRING")});
  return {
      {"long 5", Variant(std::int32_t{5}), false, B({0x05, 0, 0, 0})},
      {"long 5 tagged", Variant(std::int32_t{5}), true, B({0x03, 0, 0, 0, 0x05, 0, 0, 0})},
      {"long -1", Variant(std::int32_t{-1}), false, B({0xFF, 0xFF, 0xFF, 0xFF})},
      {"string AB", Variant(u"AB"), false, B({0x04, 0, 0, 0, 0x41, 0, 0x42, 0})},
      {"string AB tagged", Variant(u"AB"), true, B({0x08, 0, 0, 0, 0x04, 0, 0, 0, 0x41, 0, 0x42, 0})},
      {"empty string", Variant(u""), false, nullText},
      {"non-ASCII string", Variant(u"\u00E9\u20AC"), false, B({0x04, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20})},
      {"empty tagged", Variant(), true, B({0, 0, 0, 0})},
      {"null tagged", Variant::Null(), true, B({0x01, 0, 0, 0})},
      {"integer -2", Variant(std::int16_t{-2}), false, B({0xFE, 0xFF})},
      {"integer tagged", Variant(std::int16_t{258}), true, B({0x02, 0, 0, 0, 0x02, 0x01})},
      {"boolean true", Variant(true), false, B({0xFF, 0xFF})},
      {"boolean false", Variant(false), false, B({0x00, 0x00})},
      {"boolean true tagged", Variant(true), true, B({0x0B, 0, 0, 0, 0xFF, 0xFF})},
      {"byte 200", Variant(std::uint8_t{200}), false, B({0xC8})},
      {"byte tagged", Variant(std::uint8_t{200}), true, B({0x11, 0, 0, 0, 0xC8})},
      {"single 1.5", Variant(1.5f), false, B({0x00, 0x00, 0xC0, 0x3F})},
      {"single tagged", Variant(1.5f), true, B({0x04, 0, 0, 0, 0x00, 0x00, 0xC0, 0x3F})},
      {"double 1.5", Variant(1.5), false, B({0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"double tagged", Variant(1.5), true, B({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F})},
      {"currency tagged", Variant::FromCurrency(12345), true, B({0x06, 0, 0, 0})},
      {"date tagged", Date(), true, B({0x07, 0, 0, 0})},
      {"object tagged", Variant(MakeRef<PCKFileClass>()), true, B({0x09, 0, 0, 0})},
      {"error tagged", Variant::FromError(5), true, B({0x0A, 0, 0, 0})},
      {"empty untagged writes nothing", Variant(), false, {}},
      {"date untagged writes nothing", Date(), false, {}},
      {"object untagged writes nothing", Variant(MakeRef<PCKFileClass>()), false, {}},
      {"currency untagged writes nothing", Variant::FromCurrency(1), false, {}},
  };
}

TYPED_TEST(ValueEncodingTest, EveryEncodedExampleMatchesByteForByte) {
  for (const auto& c : EncodeCases()) {
    SCOPED_TRACE(c.name);
    TypeParam::Lock(*this->store, LM_WRITE);
    if (c.tagged) {
      this->store->PutVariant(c.value);
    } else {
      this->store->PutVariable(c.value);
    }
    EXPECT_EQ(this->Data(), c.expected);
    EXPECT_EQ(this->store->Size, static_cast<Long>(c.expected.size()));
    EXPECT_EQ(TypeParam::Position(*this->store), static_cast<Long>(c.expected.size()) + 1);
  }
}

struct DecodeCase {
  const char* name;
  Bytes stored;
  VarType type;          // of the value GetVariant gives
  double number;         // its numeric value (numbers) ...
  const char16_t* text;  // ... or its text (strings)
};

std::vector<DecodeCase> DecodeCases() {
  return {
      {"long", B({0x03, 0, 0, 0, 0x05, 0, 0, 0}), VarType::Long, 5, nullptr},
      {"boolean comes back as integer -1", B({0x0B, 0, 0, 0, 0xFF, 0xFF}), VarType::Integer, -1, nullptr},
      {"integer", B({0x02, 0, 0, 0, 0xFE, 0xFF}), VarType::Integer, -2, nullptr},
      {"single", B({0x04, 0, 0, 0, 0, 0, 0xC0, 0x3F}), VarType::Single, 1.5, nullptr},
      {"double", B({0x05, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}), VarType::Double, 1.5, nullptr},
      {"byte", B({0x11, 0, 0, 0, 0xC8}), VarType::Byte, 200, nullptr},
      {"string", Cat({LongBytes(8), StringBytes("AB")}), VarType::String, 0, u"AB"},
      {"sentinel reads back empty", Cat({LongBytes(8), StringBytes("KVX_NULLSTRING")}), VarType::String, 0, u""},
      {"zero-length string", Cat({LongBytes(8), LongBytes(0)}), VarType::String, 0, u""},
  };
}

TYPED_TEST(ValueEncodingTest, GetVariantDecodesEveryTagWithPayload) {
  for (const auto& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    this->Load(c.stored);
    Variant v = Variant::FromDate(1);  // any old value; the stored tag decides the kind
    this->store->GetVariant(v);
    ASSERT_EQ(v.Type(), c.type);
    if (c.text) {
      EXPECT_EQ(v.RawString(), String(c.text));
    } else {
      EXPECT_EQ(v.ToDouble(), c.number);
    }
    EXPECT_EQ(TypeParam::Position(*this->store), static_cast<Long>(c.stored.size()) + 1);
  }
}

TYPED_TEST(ValueEncodingTest, TagsWithoutPayloadConsumeFourBytesAndKeepTheTarget) {
  for (int tag : {0, 1, 6, 7, 9, 10, 12, 99, -1}) {
    SCOPED_TRACE(tag);
    this->Load(Cat({LongBytes(tag), B({0x7F})}));
    Variant v(std::int32_t{42});
    this->store->GetVariant(v);
    EXPECT_EQ(v.Type(), VarType::Long);
    EXPECT_EQ(v.RawLong(), 42);
    EXPECT_EQ(TypeParam::Position(*this->store), 5);
  }
  this->Load(B({0, 0, 0, 0}));
  Variant fresh;
  this->store->GetVariant(fresh);
  EXPECT_TRUE(fresh.IsEmpty());
}

TYPED_TEST(ValueEncodingTest, GetVariableReadsByTheKindOfTheTarget) {
  // One record, read back with typed targets in the order of the puts.
  TypeParam::Lock(*this->store, LM_WRITE);
  this->store->PutVariable(Variant(std::int32_t{-7}));
  this->store->PutVariable(Variant(u"KVX_NULLSTRING"));
  this->store->PutVariable(Variant(std::int16_t{0x0102}));
  this->store->PutVariable(Variant(2.25));
  this->store->PutVariable(Variant(std::int16_t{5}));  // read back as a boolean: non-zero is True
  this->store->PutVariable(Variant(u"tail"));
  TypeParam::Lock(*this->store, LM_READ);

  Variant l = Variant::OfType(VarType::Long), s = Variant::OfType(VarType::String);
  Variant i = Variant::OfType(VarType::Integer), d = Variant::OfType(VarType::Double);
  Variant b = Variant::OfType(VarType::Boolean), t = Variant(u"old");
  Variant date = Date();
  for (Variant* v : {&l, &s, &i, &d, &date, &b, &t}) this->store->GetVariable(*v);
  EXPECT_EQ(l.RawLong(), -7);
  EXPECT_EQ(s.RawString(), u"");
  EXPECT_EQ(i.RawInteger(), 0x0102);
  EXPECT_EQ(d.RawDouble(), 2.25);
  EXPECT_EQ(date.RawDouble(), Date().RawDouble());  // a date target reads nothing
  EXPECT_EQ(b.Type(), VarType::Boolean);
  EXPECT_EQ(b.RawInteger(), kTrue);
  EXPECT_EQ(t.RawString(), u"tail");
  EXPECT_EQ(TypeParam::Position(*this->store), this->store->Size + 1);
}

TYPED_TEST(ValueEncodingTest, SpecialFloatsKeepTheirBits) {
  const float values[] = {-0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                          std::numeric_limits<float>::quiet_NaN()};
  TypeParam::Lock(*this->store, LM_WRITE);
  for (float f : values) this->store->PutVariant(Variant(f));
  TypeParam::Lock(*this->store, LM_READ);
  for (float f : values) {
    Variant v;
    this->store->GetVariant(v);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(v.RawSingle()), std::bit_cast<std::uint32_t>(f));
  }
}

TYPED_TEST(ValueEncodingTest, APutEndsTheStoreWithTheValueJustWritten) {
  this->store->Allocate(100);
  TypeParam::Position(*this->store) = 1;
  this->store->PutVariable(Variant(std::int32_t{9}));
  EXPECT_EQ(this->store->Size, 4);  // cut: nothing after the value survives
  EXPECT_EQ(this->Data(), B({9, 0, 0, 0}));

  TypeParam::Position(*this->store) = 3;
  this->store->PutVariable(Variant(std::int32_t{-1}));
  EXPECT_EQ(this->Data(), B({9, 0, 0xFF, 0xFF, 0xFF, 0xFF}));  // grows past the old end

  TypeParam::Position(*this->store) = 9;  // two bytes past the end: the gap is zero
  this->store->PutVariable(Variant(std::uint8_t{7}));
  EXPECT_EQ(this->Data(), B({9, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 7}));
  EXPECT_EQ(TypeParam::Position(*this->store), 10);
}

TYPED_TEST(ValueEncodingTest, ManyPutsKeepExactSizesAndContents) {
  TypeParam::Lock(*this->store, LM_WRITE);
  for (std::int32_t i = 0; i < 5000; ++i) {
    this->store->PutVariable(Variant(i));
    ASSERT_EQ(this->store->Size, 4 * (i + 1));
  }
  TypeParam::Lock(*this->store, LM_READ);
  for (std::int32_t i = 0; i < 5000; ++i) {
    Variant v = Variant::OfType(VarType::Long);
    this->store->GetVariable(v);
    ASSERT_EQ(v.RawLong(), i);
  }
}

// ---- text lines ------------------------------------------------------------------------

TYPED_TEST(ValueEncodingTest, TextLinesAreSingleByteWithALineFeed) {
  TypeParam::Lock(*this->store, LM_WRITE);
  this->store->PutTextLine(u"AB");
  EXPECT_EQ(this->Data(), B({0x41, 0x42, 0x0A}));
  EXPECT_EQ(this->store->Size, 3);
  EXPECT_EQ(TypeParam::Lines(*this->store), 1);
  TypeParam::Lock(*this->store, LM_READ);
  String line = u"junk";
  this->store->GetTextLine(line);
  EXPECT_EQ(line, u"AB");
  EXPECT_EQ(TypeParam::Position(*this->store), 4);
  this->store->GetTextLine(line);  // at the end: the empty string
  EXPECT_EQ(line, u"");
  EXPECT_EQ(TypeParam::Position(*this->store), 4);

  TypeParam::Lock(*this->store, LM_WRITE);
  this->store->PutTextLine(u"\u0141\u00E9");  // the low 8 bits of each code
  EXPECT_EQ(this->Data(), B({0x41, 0xE9, 0x0A}));
}

TYPED_TEST(ValueEncodingTest, TextLinesSplitAtLineFeedsOnly) {
  struct Case {
    Bytes stored;
    Long lines;
    std::vector<String> read;
  };
  const Case cases[] = {
      {B({0x41, 0x0A, 0x42}), 2, {u"A", u"B"}},
      {B({0x41, 0x0D, 0x0A, 0x42, 0x0A}), 2, {u"A\r", u"B"}},
      {B({0x0A, 0x0A}), 2, {u"", u""}},
      {B({0xE9}), 1, {u"\u00E9"}},
      {{}, 0, {}},
  };
  for (const auto& c : cases) {
    this->Load(c.stored);
    EXPECT_EQ(TypeParam::Lines(*this->store), c.lines);
    for (const auto& expected : c.read) {
      String got;
      this->store->GetTextLine(got);
      EXPECT_EQ(got, expected);
    }
    EXPECT_EQ(TypeParam::Position(*this->store), static_cast<Long>(c.stored.size()) + 1);
  }
}

TYPED_TEST(ValueEncodingTest, ATextLineInsideTheDataOverwritesAndNeverCuts) {
  this->Load(B({1, 2, 3, 4, 5, 6}));
  TypeParam::Position(*this->store) = 2;
  this->store->PutTextLine(u"x");
  EXPECT_EQ(this->Data(), B({1, 'x', 0x0A, 4, 5, 6}));
  TypeParam::Position(*this->store) = 6;
  this->store->PutTextLine(u"yz");
  EXPECT_EQ(this->Data(), B({1, 'x', 0x0A, 4, 5, 'y', 'z', 0x0A}));
}

// ---- bounds ----------------------------------------------------------------------------

TYPED_TEST(ValueEncodingTest, BadReadsRaiseErrorNineAndChangeNothing) {
  struct Case {
    const char* name;
    Bytes stored;
    Long position;
    Variant target;
    bool tagged;
    const char* fragment;
  };
  const Case cases[] = {
      {"long past Size", B({1, 2, 3}), 1, Variant::OfType(VarType::Long), false, "runs past Size 3"},
      {"double at the end", B({1, 2, 3, 4, 5, 6, 7, 8}), 2, Variant::OfType(VarType::Double), false, "past Size"},
      {"position 0", B({1, 2, 3, 4}), 0, Variant::OfType(VarType::Byte), false, "not a byte position"},
      {"negative position", B({1, 2, 3, 4}), -5, Variant::OfType(VarType::Integer), false, "-5"},
      {"negative string length", LongBytes(-2), 1, Variant::OfType(VarType::String), false, "negative"},
      {"odd string length", Cat({LongBytes(3), B({0x41, 0, 0})}), 1, Variant::OfType(VarType::String), false, "odd"},
      {"string past the data", Cat({LongBytes(6), Utf16("AB")}), 1, Variant::OfType(VarType::String), false,
       "past Size"},
      {"huge string length", LongBytes(0x7FFFFFFE), 1, Variant::OfType(VarType::String), false, "past Size"},
      {"tag past Size", B({3, 0}), 1, Variant(std::int32_t{1}), true, "past Size"},
      {"payload past Size", B({3, 0, 0, 0, 5}), 1, Variant(std::int32_t{1}), true, "past Size"},
      {"tagged string past Size", Cat({LongBytes(8), LongBytes(100), Utf16("A")}), 1, Variant(std::int32_t{1}), true,
       "past Size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    this->Load(c.stored);
    TypeParam::Position(*this->store) = c.position;
    Variant target = c.target;
    ExpectError(ErrorNumber::SubscriptOutOfRange, c.fragment, [&] {
      if (c.tagged) {
        this->store->GetVariant(target);
      } else {
        this->store->GetVariable(target);
      }
    });
    EXPECT_EQ(TypeParam::Position(*this->store), c.position);
    EXPECT_EQ(target.Type(), c.target.Type());
    EXPECT_EQ(target, c.target);
    EXPECT_EQ(this->Data(), c.stored);
  }
}

TYPED_TEST(ValueEncodingTest, WritesAndTextReadsAtPositionZeroAreRefused) {
  this->Load(B({1, 2}));
  TypeParam::Position(*this->store) = 0;
  ExpectError(ErrorNumber::SubscriptOutOfRange, "not a byte position",
              [&] { this->store->PutVariable(Variant(std::int32_t{1})); });
  ExpectError(ErrorNumber::SubscriptOutOfRange, "not a byte position", [&] { this->store->PutTextLine(u"A"); });
  String line;
  ExpectError(ErrorNumber::SubscriptOutOfRange, "not a byte position", [&] { this->store->GetTextLine(line); });
  EXPECT_EQ(this->Data(), B({1, 2}));
  TypeParam::Position(*this->store) = std::numeric_limits<Long>::max() - 1;
  ExpectError(ErrorNumber::SubscriptOutOfRange, "largest Size",
              [&] { this->store->PutVariable(Variant(std::int32_t{1})); });
  EXPECT_EQ(this->store->Size, 2);
}

TYPED_TEST(ValueEncodingTest, AnEnlargedSizeFieldNeverReadsPastTheStorage) {
  // Size is a writable public field; reads stop at the bytes really held.
  this->Load(B({0x41, 0x0A}));
  this->store->Size = 1000;
  EXPECT_EQ(TypeParam::Lines(*this->store), 1);
  Variant v = Variant::OfType(VarType::Long);
  ExpectError(ErrorNumber::SubscriptOutOfRange, "past Size 2", [&] { this->store->GetVariable(v); });
  this->store->Size = -3;
  EXPECT_EQ(TypeParam::Lines(*this->store), 0);
}

}  // namespace
}  // namespace kvx::test
