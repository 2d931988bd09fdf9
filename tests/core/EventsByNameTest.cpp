// Events by name and the signatures member tables give a binding: a handler over Variants
// gets the event's arguments, writes by-reference ones back to the raiser, and holds the
// source as a C++ subscriber does; every event every registered class declares is listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/StringUtil.h"
#include "core/Variant.h"

namespace kvx {

class SignalsClass : public Object {
  KVX_OBJECT(SignalsClass)

  Long Level = 0;
  Event<> Ticked{this};
  Event<Long&, Long> KeyDown{this};  // the code a handler may replace, the shift state
  Event<Variant&> Posted{this};
  Event<const Ref<SignalsClass>&> Met{this};

  Long Scale(Single& factor, Long times = 1) {
    factor *= 2;
    return times;
  }
  String GetLabel(Long index) const { return u"label" + FromUtf8(std::to_string(index)); }
  void LetLabel(Long, const String&) {}
};

KVX_DEFINE_MEMBERS(SignalsClass, Object) {
  using C = SignalsClass;
  return {Field<&C::Level>(u"Level"),
          EventMember<&C::Ticked>(u"Ticked"),
          EventMember<&C::KeyDown>(u"KeyDown"),
          EventMember<&C::Posted>(u"Posted"),
          EventMember<&C::Met>(u"Met"),
          Method<&C::Scale>(u"Scale"),
          Property<&C::GetLabel, &C::LetLabel>(u"Label")};
}

namespace {

TEST(EventsByNameTest, HandlersGetTheArgumentsAndWriteByReferenceOnesBack) {
  Ref<SignalsClass> s = MakeRef<SignalsClass>();
  std::vector<std::vector<Variant>> seen;
  Subscription sub = SubscribeByName(*s, u"keydown", [&](std::span<Variant> args) {
    seen.emplace_back(args.begin(), args.end());
    args[0] = Variant(Long{0});  // swallow the key
    args[1] = Variant(Long{99});  // by value: the raiser keeps its own
  });
  Long key = 65;
  s->KeyDown.Raise(key, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], (std::vector<Variant>{Variant(Long{65}), Variant(Long{1})}));
  EXPECT_EQ(key, 0);

  // A Variant passed by reference comes back as whatever the handler left, of any type.
  Subscription posted = SubscribeByName(*s, u"Posted", [](std::span<Variant> args) {
    args[0] = Variant(String(u"answered ") + args[0].ToText());
  });
  Variant message(String(u"ping"));
  s->Posted.Raise(message);
  EXPECT_EQ(message, Variant(String(u"answered ping")));

  Subscription met = SubscribeByName(*s, u"Met", [&](std::span<Variant> args) {
    EXPECT_EQ(args[0].ToObject().Get(), s.Get());
  });
  s->Met.Raise(s);
}

TEST(EventsByNameTest, TheSubscriptionHoldsTheSourceAndEndsWithItsHolder) {
  Ref<SignalsClass> s = MakeRef<SignalsClass>();
  SignalsClass* raw = s.Get();
  int calls = 0;
  Subscription sub = SubscribeByName(*s, u"Ticked", [&](std::span<Variant> args) {
    EXPECT_TRUE(args.empty());
    ++calls;
  });
  EXPECT_EQ(sub.Source().Get(), raw);
  s = nullptr;  // the subscriber keeps it alive
  EXPECT_EQ(raw->RefCount(), 1);
  raw->Ticked.Raise();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(raw->Ticked.SubscriberCount(), 1u);
  sub.Reset();  // unsubscribes and ends the source
  EXPECT_FALSE(sub.IsActive());
}

TEST(EventsByNameTest, AHandlerMayDropItsOwnSubscriptionDuringTheRaise) {
  Ref<SignalsClass> s = MakeRef<SignalsClass>();
  std::vector<int> order;
  auto first = std::make_unique<Subscription>();
  *first = SubscribeByName(*s, u"Ticked", [&](std::span<Variant>) {
    order.push_back(1);
    first.reset();  // destroys this very handler's subscription
  });
  Subscription second = SubscribeByName(*s, u"Ticked", [&](std::span<Variant>) { order.push_back(2); });
  s->Ticked.Raise();
  s->Ticked.Raise();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
}

TEST(EventsByNameTest, OnlyEventsCanBeSubscribed) {
  Ref<SignalsClass> s = MakeRef<SignalsClass>();
  for (StringView name : {StringView(u"Nope"), StringView(u"Level"), StringView(u"Scale")}) {
    try {
      Subscription sub = SubscribeByName(*s, name, [](std::span<Variant>) {});
      ADD_FAILURE() << ToUtf8(name) << " was subscribed";
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 438) << ToUtf8(name);
    }
  }
  // An event is neither read nor called by name.
  EXPECT_THROW(s->GetProperty(u"Ticked"), Error);
  EXPECT_THROW(s->Invoke(u"Ticked"), Error);
}

TEST(MemberSignatureTest, KindsTypesOptionalsAndByReferenceParameters) {
  const MemberTable& t = SignalsClass::StaticMembers();
  const MemberDef* key = t.Find(u"KeyDown");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Kind(), MemberKind::Event);
  ASSERT_NE(key->signature, nullptr);
  ASSERT_EQ(key->signature->params.size(), 2u);
  EXPECT_TRUE(key->signature->params[0].byRef);
  EXPECT_FALSE(key->signature->params[1].byRef);
  EXPECT_EQ(key->signature->params[0].type, VarType::Long);

  const MemberDef* met = t.Find(u"Met");
  EXPECT_EQ(met->signature->params[0].type, VarType::Object);
  EXPECT_EQ(met->signature->params[0].objectClass, u"SignalsClass");
  EXPECT_FALSE(met->signature->params[0].byRef);  // a const reference is read only

  const MemberDef* scale = t.Find(u"Scale");
  EXPECT_EQ(scale->Kind(), MemberKind::Method);
  ASSERT_EQ(scale->signature->params.size(), 2u);
  EXPECT_EQ(scale->signature->params[0].type, VarType::Single);
  EXPECT_TRUE(scale->signature->params[0].byRef);
  EXPECT_EQ(scale->signature->result.type, VarType::Long);

  const MemberDef* level = t.Find(u"Level");
  EXPECT_EQ(level->Kind(), MemberKind::Field);
  EXPECT_TRUE(level->signature->params.empty());
  EXPECT_EQ(level->signature->result.type, VarType::Long);

  const MemberDef* label = t.Find(u"Label");
  EXPECT_EQ(label->Kind(), MemberKind::Property);
  ASSERT_EQ(label->signature->params.size(), 1u);  // the index
  EXPECT_EQ(label->signature->result.type, VarType::String);

  // A hand-written thunk declares what it accepts: ImportXModel's scale is optional and
  // written back.
  ObjectRef model = ClassRegistry::Create(u"KVX.ModelClass");
  const MemberDef* import = model->Members().Find(u"ImportXModel");
  ASSERT_NE(import->signature, nullptr);
  ASSERT_EQ(import->signature->params.size(), 3u);
  EXPECT_EQ(import->signature->Required(), 2u);
  EXPECT_TRUE(import->signature->params[2].optional);
  EXPECT_TRUE(import->signature->params[2].byRef);
}

// The events each class declares in its header (`Event<...> Name{this};`), and its base
// classes, read from the engine's sources.
struct DeclaredClasses {
  std::map<std::string, std::set<std::string>> events;
  std::map<std::string, std::string> base;

  std::set<std::string> EventsOf(const std::string& cls) const {
    std::set<std::string> all;
    for (std::string c = cls; !c.empty();) {
      if (auto e = events.find(c); e != events.end()) all.insert(e->second.begin(), e->second.end());
      auto b = base.find(c);
      c = b == base.end() ? std::string() : b->second;
    }
    return all;
  }
};

DeclaredClasses ReadEngineHeaders() {
  DeclaredClasses found;
  // tests/core/data need not exist: the engine folder is found by name from it.
  const std::filesystem::path engine =
      std::filesystem::path(KVX_TEST_DATA_DIR).parent_path().parent_path().parent_path() / "engine";
  const std::regex classLine(R"(^class (\w+)(?: final)? : public (?:kvx::)?(\w+))");
  const std::regex eventLine(R"(^\s+Event<.*> (\w+)\{this\};)");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(engine)) {
    if (entry.path().extension() != ".h") continue;
    std::ifstream in(entry.path());
    std::string line;
    std::string current;
    std::smatch m;
    while (std::getline(in, line)) {
      if (std::regex_search(line, m, classLine)) {
        current = m[1];
        found.base[current] = m[2];
      } else if (!current.empty() && std::regex_search(line, m, eventLine)) {
        found.events[current].insert(m[1]);
      }
    }
  }
  return found;
}

TEST(EventsByNameTest, EveryEventOfEveryRegisteredClassIsInItsTable) {
  const DeclaredClasses declared = ReadEngineHeaders();
  ASSERT_FALSE(declared.events.empty()) << "no engine header was read";
  std::size_t checked = 0;
  for (const String& name : ClassRegistry::RegisteredNames()) {
    const std::set<std::string> events = declared.EventsOf(ToUtf8(name));
    ObjectRef obj;
    try {
      obj = ClassRegistry::Create(u"KVX." + name);
    } catch (const Error& e) {
      // Some classes need open devices to be made; those must declare no event, or this
      // test could not see their table.
      EXPECT_TRUE(events.empty()) << ToUtf8(name) << " has events and could not be made: " << e.what();
      continue;
    }
    for (const std::string& event : events) {
      const MemberDef* m = obj->Members().Find(FromUtf8(event));
      EXPECT_TRUE(m != nullptr && m->Kind() == MemberKind::Event) << ToUtf8(name) << "." << event;
      ASSERT_NE(m, nullptr);
      EXPECT_NE(m->signature, nullptr);
      ++checked;
    }
  }
  EXPECT_GT(checked, 20u);  // the engine's classes declare dozens: the headers were found
}

}  // namespace
}  // namespace kvx
