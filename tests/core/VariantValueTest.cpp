// Variant as a value: copies, moves and assignments between every kind keep the value and
// the reference counts right, and the string or object of a value of another kind reads empty.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/Object.h"
#include "core/Variant.h"

namespace kvx {
namespace {

class HolderThing : public Object {
 public:
  StringView ClassName() const override { return u"HolderThing"; }
  Variant slot;
};

// The same kind and the same value; an object is the same object.
void expectSame(const Variant& got, const Variant& want) {
  ASSERT_EQ(got.Type(), want.Type());
  switch (want.Type()) {
    case VarType::String:
      EXPECT_EQ(got.RawString(), want.RawString());
      break;
    case VarType::Object:
      EXPECT_EQ(got.RawObject().Get(), want.RawObject().Get());
      break;
    case VarType::Currency:
      EXPECT_EQ(got.RawCurrency(), want.RawCurrency());
      break;
    case VarType::Double:
    case VarType::Date:
      EXPECT_EQ(got.RawDouble(), want.RawDouble());
      break;
    case VarType::Integer:
    case VarType::Boolean:
      EXPECT_EQ(got.RawInteger(), want.RawInteger());
      break;
    case VarType::Long:
    case VarType::Error:
      EXPECT_EQ(got.RawLong(), want.RawLong());
      break;
    default:
      break;
  }
}

std::vector<Variant> oneOfEachKind(const Ref<HolderThing>& obj) {
  return {Variant(),
          Variant::Null(),
          Variant(std::int16_t{-7}),
          Variant(Long{123456}),
          Variant(2.5f),
          Variant(-0.125),
          Variant::FromCurrency(-98765432109876),
          Variant::FromDate(45000.5),
          Variant(u"short"),
          Variant(u"a string too long to sit inside the string object"),
          Variant(obj),
          Variant(nullptr),
          Variant::FromError(53),
          Variant::FromBoolean(kTrue),
          Variant(Byte{250})};
}

TEST(VariantValueTest, CopiesMovesAndAssignmentsBetweenEveryKind) {
  Ref<HolderThing> obj = MakeRef<HolderThing>();
  const long baseRefs = obj->RefCount();
  {
    const std::vector<Variant> kinds = oneOfEachKind(obj);
    for (const Variant& from : kinds) {
      Variant copy(from);
      expectSame(copy, from);
      Variant moved(std::move(copy));
      expectSame(moved, from);
      for (const Variant& before : kinds) {
        Variant target(before);
        target = from;
        expectSame(target, from);
        Variant source(from);
        Variant other(before);
        other = std::move(source);
        expectSame(other, from);
      }
      Variant self(from);
      Variant& alias = self;
      self = alias;
      expectSame(self, from);
      self = std::move(alias);
      expectSame(self, from);
    }
  }
  EXPECT_EQ(obj->RefCount(), baseRefs);
}

// The value assigned may live inside the object the target holds the last reference to.
TEST(VariantValueTest, AssigningAValueHeldByWhatTheTargetReleases) {
  for (bool move : {false, true}) {
    Ref<HolderThing> holder = MakeRef<HolderThing>();
    holder->slot = Variant(u"kept after its holder has gone, longer than a short string");
    const String expected = holder->slot.RawString();
    Variant target(holder);
    HolderThing* raw = holder.Get();
    holder = nullptr;  // target now holds the only reference
    if (move) {
      target = std::move(raw->slot);
    } else {
      target = raw->slot;
    }
    ASSERT_TRUE(target.IsString());
    EXPECT_EQ(target.RawString(), expected);
  }
}

TEST(VariantValueTest, StringAndObjectOfOtherKindsReadEmpty) {
  Ref<HolderThing> obj = MakeRef<HolderThing>();
  for (const Variant& v : oneOfEachKind(obj)) {
    if (!v.IsString()) {
      EXPECT_TRUE(v.RawString().empty()) << static_cast<int>(v.Type());
    }
    if (!v.IsObject()) {
      EXPECT_FALSE(v.RawObject()) << static_cast<int>(v.Type());
    }
  }
  // A moved-from string or object keeps its kind, empty.
  Variant text(u"text");
  Variant taken(std::move(text));
  EXPECT_TRUE(text.IsString());  // NOLINT(bugprone-use-after-move): the state is defined
  EXPECT_TRUE(text.RawString().empty());
  Variant ref(obj);
  Variant refTaken(std::move(ref));
  EXPECT_TRUE(ref.IsObject());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(ref.RawObject());
  EXPECT_EQ(refTaken.RawObject().Get(), obj.Get());
}

}  // namespace
}  // namespace kvx
