// The object model: by-name members, the class registry, Variant comparison and events.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/AutoRef.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Event.h"
#include "core/MemberName.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/StringUtil.h"
#include "core/Variant.h"

namespace kvx {

// A class written the way a game writes one.
class GameThingClass : public Object {
  KVX_OBJECT(GameThingClass)

  Long Count = 0;
  String Name;
  AutoRef<GameThingClass> Child;

  Long Add(Long a, Long b) { return a + b; }
  void Double(Long& value) { value *= 2; }
  Long GetSquare() const { return Count * Count; }
  Long GetSlot(Long index) const { return slots_.at(static_cast<std::size_t>(index)); }
  void LetSlot(Long index, Long value) { slots_.at(static_cast<std::size_t>(index)) = value; }

  Event<Long> Changed{this};

 private:
  std::vector<Long> slots_ = std::vector<Long>(3);
};

KVX_DEFINE_MEMBERS(GameThingClass, Object) {
  using C = GameThingClass;
  return {Field<&C::Count>(u"Count"),
          Field<&C::Name>(u"Name"),
          Field<&C::Child>(u"Child"),
          Method<&C::Add>(u"Add"),
          Method<&C::Double>(u"Double"),
          ReadOnlyProperty<&C::GetSquare>(u"Square"),
          Property<&C::GetSlot, &C::LetSlot>(u"Slot")};
}

// Another class with a member of the same name, which does something else.
class OtherThingClass : public Object {
  KVX_OBJECT(OtherThingClass)

  Long Add(Long a, Long b) { return a * b; }
};

KVX_DEFINE_MEMBERS(OtherThingClass, Object) {
  using C = OtherThingClass;
  return {Method<&C::Add>(u"Add")};
}

// Objects of one C++ class with a table each, as a script class gives its objects.
class PerObjectTableThing : public Object {
 public:
  explicit PerObjectTableThing(std::vector<MemberDef> members) : table_(nullptr, std::move(members)) {}
  StringView ClassName() const override { return u"PerObjectTableThing"; }
  const MemberTable& Members() const override { return table_; }

 private:
  MemberTable table_;
};

// A method taking one parameter of every kind a value passes as it is.
enum class Gear : Long { Reverse = -1, Neutral = 0, First = 1 };
class ArgumentKindsThing : public Object {
  KVX_OBJECT(ArgumentKindsThing)

  String Describe(Boolean flag, bool on, Single s, double d, Integer i, Byte b, Gear g, const String& text) const {
    String out;
    for (double part : {double(flag), double(on), double(s), d, double(i), double(b), double(g)}) {
      out += NumberToText(part) + u",";
    }
    return out + text;
  }
  void Append(String& text, Variant& counter) {
    text += u"!";
    counter = Variant(counter.ToLong() + 1);
  }
};

KVX_DEFINE_MEMBERS(ArgumentKindsThing, Object) {
  using C = ArgumentKindsThing;
  return {Method<&C::Describe>(u"Describe"), Method<&C::Append>(u"Append")};
}

// Results of every kind that owns nothing, which come back from a member as two words.
class ResultKindsThing : public Object {
  KVX_OBJECT(ResultKindsThing)

  Long count = -40000;
  Single scale = 0.75f;
  Boolean Ready() const { return static_cast<Boolean>(1); }  // a stored 1 reads back as 1
  bool Done() const { return true; }
  Single Half() const { return 0.5f; }
  double Third() const { return 1.0 / 3; }
  Integer Small() const { return -12; }
  Byte Octet() const { return 255; }
  Gear Shift() const { return Gear::Reverse; }
  Long Twice(Long x) const { return 2 * x; }
  void Touch() { ++touched; }
  Long touched = 0;
};

KVX_DEFINE_MEMBERS(ResultKindsThing, Object) {
  using C = ResultKindsThing;
  return {Method<&C::Ready>(u"Ready"),      Method<&C::Done>(u"Done"),   Method<&C::Half>(u"Half"),
          ReadOnlyProperty<&C::Third>(u"Third"), Method<&C::Small>(u"Small"), Method<&C::Octet>(u"Octet"),
          Method<&C::Shift>(u"Shift"),      Method<&C::Twice>(u"Twice"), Method<&C::Touch>(u"Touch"),
          Field<&C::count>(u"Count"),       ReadOnlyField<&C::scale>(u"Scale")};
}

// Members that can be set or subscribed to but not read.
class SetOnlyThing : public Object {
  KVX_OBJECT(SetOnlyThing)

  Long level = 0;
  void LetLevel(Long value) { level = value; }
  Event<> Ping{this};
};

KVX_DEFINE_MEMBERS(SetOnlyThing, Object) {
  using C = SetOnlyThing;
  return {WriteOnlyProperty<&C::LetLevel>(u"Level"), EventMember<&C::Ping>(u"Ping")};
}

template <Long N>
Variant constant(Object&, std::span<Variant>) {
  return Variant(N);
}

namespace {

TEST(ByNameTest, MethodsFieldsAndProperties) {
  Ref<GameThingClass> t = MakeRef<GameThingClass>();
  std::vector<Variant> args{Variant(Long{2}), Variant(Long{40})};
  EXPECT_EQ(t->Invoke(u"add", args), Variant(Long{42}));  // names ignore letter case

  std::vector<Variant> byRef{Variant(Long{21})};
  t->Invoke(u"Double", byRef);
  EXPECT_EQ(byRef[0], Variant(Long{42}));

  t->LetProperty(u"COUNT", Variant(Long{5}));
  EXPECT_EQ(t->Count, 5);
  EXPECT_EQ(t->GetProperty(u"Square"), Variant(Long{25}));
  t->LetProperty(u"Name", Variant(u"car"));
  EXPECT_EQ(t->Name, u"car");

  std::vector<Variant> index{Variant(Long{1})};
  t->LetProperty(u"Slot", Variant(Long{9}), index);
  EXPECT_EQ(t->Invoke(u"Slot", index), Variant(Long{9}));
  EXPECT_TRUE(t->HasMember(u"slot"));
  EXPECT_FALSE(t->HasMember(u"Slots"));
}

// Arguments given in their parameter's own kind and arguments that need converting reach
// the method alike; by-reference parameters are written back either way.
TEST(ByNameTest, ArgumentsReachTheMethodAsGivenOrConverted) {
  Ref<ArgumentKindsThing> t = MakeRef<ArgumentKindsThing>();
  const String expected = t->Describe(kTrue, false, 1.5f, -2.25, 300, 200, Gear::Reverse, u"text");
  const std::vector<std::vector<Variant>> cases{
      // every argument in its own kind
      {Variant::FromBoolean(kTrue), Variant(false), Variant(1.5f), Variant(-2.25), Variant(std::int16_t{300}),
       Variant(Byte{200}), Variant(Long{-1}), Variant(u"text")},
      // a stored boolean 1 is true, as -1
      {Variant(static_cast<Boolean>(1)), Variant(false), Variant(1.5f), Variant(-2.25), Variant(std::int16_t{300}),
       Variant(Byte{200}), Variant(Long{-1}), Variant(u"text")},
      // every argument converted
      {Variant(Long{-1}), Variant(0.0), Variant(1.5), Variant(u"-2.25"), Variant(Long{300}), Variant(200.0),
       Variant(std::int16_t{-1}), Variant(u"text")},
      {Variant(u"True"), Variant(u"False"), Variant(u"1.5"), Variant(-2.25f), Variant(u"300"), Variant(u"200"),
       Variant(u"-1"), Variant(u"text")},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    std::vector<Variant> args = cases[c];
    EXPECT_EQ(t->Invoke(u"Describe", args), Variant(expected)) << "case " << c;
  }
  // A number given for the text converts too.
  std::vector<Variant> numberAsText = cases[0];
  numberAsText.back() = Variant(Long{7});
  EXPECT_EQ(t->Invoke(u"Describe", numberAsText).RawString().substr(expected.size() - 4), u"7");

  const MemberName append(u"Append");
  for (Variant text : {Variant(u"go"), Variant(Long{5})}) {
    const String start = text.ToText();
    std::vector<Variant> args{text, Variant(Long{1})};
    t->Invoke(append, args);
    t->Invoke(u"Append", args);
    EXPECT_EQ(args[0], Variant(start + u"!!"));
    EXPECT_EQ(args[1], Variant(Long{3}));
  }
}

// By string, by a prepared name and as a property, a result keeps its kind and value, and
// arguments that need converting reach a member whose result is a number.
TEST(ByNameTest, ResultsOfEveryKindKeepTheirKind) {
  Ref<ResultKindsThing> t = MakeRef<ResultKindsThing>();
  struct Case {
    const char16_t* member;
    std::vector<Variant> args;
    Variant expected;
  };
  const std::vector<Case> cases{
      {u"Ready", {}, detail::ToVariant(t->Ready())},
      {u"Done", {}, Variant::FromBoolean(kTrue)},
      {u"Half", {}, Variant(0.5f)},
      {u"Third", {}, Variant(1.0 / 3)},
      {u"Small", {}, Variant(Integer{-12})},
      {u"Octet", {}, Variant(Byte{255})},
      {u"Shift", {}, Variant(Long{-1})},
      {u"Twice", {Variant(Long{21})}, Variant(Long{42})},
      {u"Twice", {Variant(21.0)}, Variant(Long{42})},
      {u"Twice", {Variant(u"21")}, Variant(Long{42})},
      {u"Touch", {}, Variant()},
      {u"Count", {}, Variant(Long{-40000})},
      {u"Scale", {}, Variant(0.75f)},
  };
  for (const Case& c : cases) {
    const MemberName prepared(c.member);
    for (int way = 0; way < 3; ++way) {
      std::vector<Variant> args = c.args;
      Variant got;
      if (way == 0) {
        got = t->Invoke(c.member, args);
      } else if (way == 1) {
        got = t->Invoke(prepared, args);
      } else if (args.empty()) {
        got = t->GetProperty(c.member);
      } else {
        continue;
      }
      EXPECT_EQ(got.Type(), c.expected.Type()) << way;
      EXPECT_EQ(Variant::Compare(got, c.expected), 0) << way;
    }
  }
  EXPECT_EQ(t->touched, 3);
  try {
    std::vector<Variant> none;
    t->Invoke(MemberName(u"Twice"), none);
    FAIL() << "no error for a missing argument";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 449);
  }
}

TEST(ByNameTest, Failures) {
  Ref<GameThingClass> t = MakeRef<GameThingClass>();
  struct Case {
    const char16_t* member;
    std::vector<Variant> args;
    Long number;
  };
  std::vector<Case> cases;
  cases.push_back({u"Fly", {}, 438});
  cases.push_back({u"Add", {Variant(Long{1})}, 449});
  cases.push_back({u"Add", {Variant(Long{1}), Variant(Long{2}), Variant(Long{3})}, 450});
  cases.push_back({u"Add", {Variant(u"x"), Variant(Long{2})}, 13});
  for (Case& c : cases) {
    try {
      t->Invoke(c.member, c.args);
      FAIL() << "no error for " << c.number;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), c.number);
    }
  }
  try {
    t->LetProperty(u"Square", Variant(Long{1}));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 383);
  }
  try {
    t->GetProperty(u"Nowhere");
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 438);
    EXPECT_NE(e.Description().find(u"Nowhere"), String::npos);
  }
}

// By-name calls remember where a name was found, by class and by the caller's string; none
// of that may ever pick the wrong member.
TEST(ByNameTest, RememberedNamesNeverPickTheWrongMember) {
  Ref<GameThingClass> thing = MakeRef<GameThingClass>();
  Ref<OtherThingClass> other = MakeRef<OtherThingClass>();
  std::vector<Variant> args{Variant(Long{6}), Variant(Long{7})};
  const auto call = [&](Object& obj, const String& name) -> Variant {
    std::vector<Variant> a = args;
    return obj.Invoke(StringView(name), a);
  };

  // One string, its characters changed in place between calls, with both classes in turn.
  String name = u"Add";
  const char16_t* where = name.data();
  EXPECT_EQ(call(*thing, name), Variant(Long{13}));
  EXPECT_EQ(call(*other, name), Variant(Long{42}));
  EXPECT_EQ(call(*thing, name), Variant(Long{13}));
  name.replace(0, 3, u"Fly");
  ASSERT_EQ(name.data(), where);
  try {
    call(*thing, name);
    FAIL() << "a changed name still found Add";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 438);
  }
  name.replace(0, 3, u"aDD");
  EXPECT_EQ(call(*other, name), Variant(Long{42}));

  // Two objects of one C++ class with different tables, by string and by prepared name.
  PerObjectTableThing first({MemberDef{u"Value", &constant<1>}, MemberDef{u"\u00C9tatDuMoteur", &constant<3>}});
  PerObjectTableThing second({MemberDef{u"Value", &constant<2>}});
  const MemberName value(u"VALUE");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(first.Invoke(u"value"), Variant(Long{1}));
    EXPECT_EQ(second.Invoke(u"value"), Variant(Long{2}));
    EXPECT_EQ(first.Invoke(value), Variant(Long{1}));
    EXPECT_EQ(second.Invoke(value), Variant(Long{2}));
    EXPECT_EQ(thing->HasMember(StringView(u"value")), false);
  }
  // Names of four and more code units, Latin-1 letters in another case.
  EXPECT_EQ(first.Invoke(u"\u00E9TATdUmOTEUR"), Variant(Long{3}));
  EXPECT_FALSE(second.HasMember(u"\u00E9tatDuMoteur"));

  // A prepared name used with both classes in turn.
  const MemberName add(u"add");
  for (int round = 0; round < 2; ++round) {
    std::vector<Variant> a = args;
    EXPECT_EQ(thing->Invoke(add, a), Variant(Long{13}));
    a = args;
    EXPECT_EQ(other->Invoke(add, a), Variant(Long{42}));
  }
}

// Setting a write-only property or asking for an event by name is remembered like any
// other name, and reading either stays an error each time.
TEST(ByNameTest, MembersThatCannotBeReadFailEveryTime) {
  Ref<SetOnlyThing> t = MakeRef<SetOnlyThing>();
  const String level = u"Level";
  const String ping = u"Ping";
  const MemberName pingName(u"ping");
  for (Long round = 1; round <= 3; ++round) {
    t->LetProperty(level, Variant(round));
    EXPECT_EQ(t->level, round);
    EXPECT_TRUE(t->HasMember(ping));
    for (const String* name : {&level, &ping}) {
      try {
        t->GetProperty(*name);
        FAIL() << "read a member that has no getter";
      } catch (const Error& e) {
        EXPECT_EQ(e.Number(), 438);
      }
    }
    EXPECT_THROW(t->Invoke(pingName), Error);
  }
}

TEST(ByNameTest, ObjectFieldsAreCreatedOnFirstRead) {
  Ref<GameThingClass> t = MakeRef<GameThingClass>();
  EXPECT_FALSE(t->Child.IsSet());
  ObjectRef first = t->GetProperty(u"Child").ToObject();
  ASSERT_TRUE(first);
  EXPECT_EQ(t->GetProperty(u"Child").ToObject().Get(), first.Get());  // then it stays
  t->LetProperty(u"Child", Variant(nullptr));
  EXPECT_FALSE(t->Child.IsSet());
  EXPECT_NE(t->Child.Get().Get(), nullptr);
}

TEST(RegistryTest, CreatesByProgIdAndRefusesUnknownNames) {
  ClassRegistry::Register(u"GameThingClass", [] { return ObjectRef(MakeRef<GameThingClass>()); });
  for (const char16_t* id : {u"KVX.GameThingClass", u"kvx.gamethingclass"}) {
    ObjectRef o = ClassRegistry::Create(id);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->ClassName(), u"GameThingClass");
  }
  EXPECT_TRUE(ClassRegistry::CreateAs<GameThingClass>(u"KVX.GameThingClass"));
  for (const char16_t* bad : {u"KVX.NoSuchClass", u"GameThingClass", u"", u"KVX."}) {
    try {
      ClassRegistry::Create(bad);
      FAIL() << "created " << std::string(bad, bad + std::char_traits<char16_t>::length(bad)).size();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 429);
    }
  }
  // Engine classes register themselves.
  for (const char16_t* engineClass : {u"TimerClass", u"CounterClass", u"ThreadClass", u"MessageBroadcastClass",
                                      u"ProductInfoClass", u"GlobalsClass"}) {
    EXPECT_TRUE(ClassRegistry::IsRegistered(engineClass));
  }
}

TEST(VariantCompareTest, Rules) {
  Ref<GameThingClass> a = MakeRef<GameThingClass>();
  Ref<GameThingClass> b = MakeRef<GameThingClass>();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    Variant x, y;
    int expected;  // sign of Compare
  };
  const std::vector<Case> cases{
      {Variant(Long{2}), Variant(Single{2.0f}), 0},
      {Variant(std::int16_t{1}), Variant(2.5), -1},
      {Variant(Byte{200}), Variant(Long{-1}), 1},
      {Variant(u"abc"), Variant(u"abd"), -1},
      {Variant(u"B"), Variant(u"a"), -1},       // code units: upper case first
      {Variant(Long{999}), Variant(u"0"), -1},  // a number is less than any string
      {Variant(), Variant(Long{0}), 0},
      {Variant(), Variant(u""), 0},
      {Variant::Null(), Variant(), 0},
      {Variant(), Variant(Long{-3}), 1},
      {Variant::FromBoolean(kTrue), Variant(Long{-1}), 0},
      {Variant(nan), Variant(Long{5}), 1},  // NaN after every number
  };
  for (const Case& c : cases) {
    const int r = Variant::Compare(c.x, c.y);
    EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.x.ToText().size() << "/" << c.y.ToText().size();
  }
  EXPECT_TRUE(Variant(a) == Variant(a));
  EXPECT_FALSE(Variant(a) == Variant(b));
  EXPECT_THROW(Variant::Compare(Variant(a), Variant(b)), Error);
}

TEST(EventTest, StableOrderAndChangesDuringARaise) {
  Ref<GameThingClass> source = MakeRef<GameThingClass>();
  std::vector<int> calls;
  Subscription first, second, third, late;
  first = source->Changed.Subscribe([&](Long) {
    calls.push_back(1);
    first.Reset();  // unsubscribes itself
  });
  second = source->Changed.Subscribe([&](Long) {
    calls.push_back(2);
    third.Reset();  // removes a later one: it is not called in this raise
    if (!late.IsActive()) late = source->Changed.Subscribe([&](Long) { calls.push_back(4); });  // called next time
  });
  third = source->Changed.Subscribe([&](Long) { calls.push_back(3); });
  source->Changed.Raise(1);
  EXPECT_EQ(calls, (std::vector<int>{1, 2}));
  calls.clear();
  source->Changed.Raise(2);
  EXPECT_EQ(calls, (std::vector<int>{2, 4}));
}

TEST(EventTest, HandlerDropsTheSourceDuringTheRaise) {
  Ref<GameThingClass> source = MakeRef<GameThingClass>();
  const long before = source->RefCount();
  std::vector<Long> seen;
  Subscription a, b;
  a = source->Changed.Subscribe([&](Long v) {
    seen.push_back(v);
    source = nullptr;  // the game's last own reference
    a.Reset();         // and the subscription's
    b.Reset();
  });
  b = source->Changed.Subscribe([&](Long v) { seen.push_back(v + 100); });
  EXPECT_EQ(source->RefCount(), before + 2);  // each subscriber holds the source
  source->Changed.Raise(7);
  EXPECT_EQ(seen, (std::vector<Long>{7}));
  EXPECT_FALSE(source);
}

TEST(EventTest, RaiseThenCheckAsksOnceTheHandlersRanWithTheSourceStillThere) {
  const struct {
    bool dropsSource;  // the handler drops the game's last reference and its own
    Long setTo;
    bool goesOn;
  } cases[] = {{false, 1, true}, {false, 0, false}, {true, 1, true}, {true, 0, false}};
  for (const auto& c : cases) {
    Ref<GameThingClass> source = MakeRef<GameThingClass>();
    source->Count = 1;
    GameThingClass* raw = source.Get();
    Subscription s;
    s = source->Changed.Subscribe([&](Long v) {
      raw->Count = v;
      if (c.dropsSource) {
        source = nullptr;
        s.Reset();
      }
    });
    std::vector<Long> askedWith;
    const bool goOn = raw->Changed.RaiseThenCheck(
        [&] {
          askedWith.push_back(raw->Count);  // the source is still whole here
          return raw->Count != 0;
        },
        c.setTo);
    EXPECT_EQ(goOn, c.goesOn);
    EXPECT_EQ(askedWith, (std::vector<Long>{c.setTo}));
    EXPECT_EQ(static_cast<bool>(source), !c.dropsSource);
  }
}

TEST(EventTest, SubscriptionsEndWithTheirHolder) {
  Ref<GameThingClass> source = MakeRef<GameThingClass>();
  int calls = 0;
  {
    Subscription s = source->Changed.Subscribe([&](Long) { ++calls; });
    EXPECT_EQ(source->Changed.SubscriberCount(), 1u);
  }
  source->Changed.Raise(0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(source->Changed.SubscriberCount(), 0u);
}

}  // namespace
}  // namespace kvx
