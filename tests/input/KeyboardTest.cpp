// The keyboard as the display window drives it and as a game polls it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/internal/InputDeviceControl.h"

namespace kvx {
namespace {

// Records the key events a keyboard raises.
struct KeyLog {
  explicit KeyLog(InputDeviceClass_Keyboard& k)
      : down(k.KeyDown.Subscribe([this](Long& key) { downs.push_back(key); })),
        up(k.KeyUp.Subscribe([this](Long& key) { ups.push_back(key); })) {}
  std::vector<Long> downs;
  std::vector<Long> ups;
  Subscription down;
  Subscription up;
};

TEST(KeyboardTest, HeldKeyRaisesOneKeyDownAndItsReleaseOneKeyUp) {
  Ref<InputDeviceClass_Keyboard> k = MakeRef<InputDeviceClass_Keyboard>();
  KeyLog log(*k);
  for (int cycle = 0; cycle < 10; ++cycle) {
    InputDeviceControl::PressKey(*k, 32);  // the window repeats a held key
    EXPECT_EQ(k->GetKeyState(32), kTrue);
  }
  EXPECT_EQ(log.downs, std::vector<Long>{32});
  EXPECT_TRUE(log.ups.empty());
  InputDeviceControl::ReleaseKey(*k, 32);
  EXPECT_EQ(k->GetKeyState(32), kFalse);
  EXPECT_EQ(log.ups, std::vector<Long>{32});
  InputDeviceControl::PressKey(*k, 32);  // a new press is a new KeyDown
  EXPECT_EQ(log.downs.size(), 2u);
}

TEST(KeyboardTest, KeyStateIsSetBeforeTheEventsSeeIt) {
  Ref<InputDeviceClass_Keyboard> k = MakeRef<InputDeviceClass_Keyboard>();
  std::vector<Boolean> seen;
  auto d = k->KeyDown.Subscribe([&](Long& key) { seen.push_back(k->GetKeyState(key)); });
  auto u = k->KeyUp.Subscribe([&](Long& key) { seen.push_back(k->GetKeyState(key)); });
  InputDeviceControl::PressKey(*k, 65);
  InputDeviceControl::ReleaseKey(*k, 65);
  EXPECT_EQ(seen, (std::vector<Boolean>{kTrue, kFalse}));
}

TEST(KeyboardTest, ModifierPropertiesFollowTheirKeys) {
  struct Case {
    Long key;
    Boolean (InputDeviceClass_Keyboard::*property)() const noexcept;
    const char16_t* name;
  };
  for (const Case& c : {Case{16, &InputDeviceClass_Keyboard::ControlKey_ShiftDown, u"ControlKey_ShiftDown"},
                        Case{17, &InputDeviceClass_Keyboard::ControlKey_ControlDown, u"ControlKey_ControlDown"},
                        Case{18, &InputDeviceClass_Keyboard::ControlKey_AltDown, u"ControlKey_AltDown"}}) {
    Ref<InputDeviceClass_Keyboard> k = MakeRef<InputDeviceClass_Keyboard>();
    for (Long other = 0; other < 256; ++other) {
      if (other != c.key) k->LetKeyState(other, kTrue);
    }
    EXPECT_EQ((k.Get()->*c.property)(), kFalse) << c.key;
    InputDeviceControl::PressKey(*k, c.key);
    EXPECT_EQ((k.Get()->*c.property)(), kTrue) << c.key;
    EXPECT_EQ(k->GetProperty(c.name).ToBoolean(), kTrue);
    InputDeviceControl::ReleaseKey(*k, c.key);
    EXPECT_EQ((k.Get()->*c.property)(), kFalse) << c.key;
  }
}

TEST(KeyboardTest, TypedCharacterLastsUntilTheReset) {
  struct Case {
    Long typed;
    char16_t expected;
  };
  InputDeviceClass_Keyboard k;
  for (const Case& c :
       {Case{65, u'A'}, Case{32, u' '}, Case{13, u'\r'}, Case{0xE9, u'\u00E9'}, Case{0x80, u'\u20AC'}}) {
    InputDeviceControl::TypeCharacter(k, c.typed);
    EXPECT_EQ(k.CharacterPressed, String(1, c.expected)) << c.typed;
  }
  InputDeviceControl::TypeCharacter(k, 97);
  InputDeviceControl::TypeCharacter(k, 98);  // two in one cycle: the last one stays
  EXPECT_EQ(k.CharacterPressed, u"b");
  InputDeviceControl::ResetCycleFlags(k);
  EXPECT_TRUE(k.CharacterPressed.empty());
  EXPECT_THROW(InputDeviceControl::TypeCharacter(k, 256), Error);
  EXPECT_THROW(InputDeviceControl::TypeCharacter(k, -1), Error);
  EXPECT_TRUE(k.CharacterPressed.empty());
}

TEST(KeyboardTest, IndexesOutsideTheKeysNameIndexAndRange) {
  Ref<InputDeviceClass_Keyboard> k = MakeRef<InputDeviceClass_Keyboard>();
  KeyLog log(*k);
  for (Long bad : {-1, 256, 100000, -2147483647 - 1}) {
    try {
      k->GetKeyState(bad);
      ADD_FAILURE() << "no error for " << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 9);
      const std::string what = e.what();
      EXPECT_NE(what.find(std::to_string(bad)), std::string::npos) << what;
      EXPECT_NE(what.find("0..255"), std::string::npos) << what;
    }
    EXPECT_THROW(k->LetKeyState(bad, kTrue), Error);
    EXPECT_THROW(InputDeviceControl::PressKey(*k, bad), Error);
    EXPECT_THROW(InputDeviceControl::ReleaseKey(*k, bad), Error);
  }
  EXPECT_TRUE(log.downs.empty());  // a refused key raises nothing
  EXPECT_TRUE(log.ups.empty());
  for (Long edge : {0, 255}) {
    k->LetKeyState(edge, kTrue);
    EXPECT_EQ(k->GetKeyState(edge), kTrue);
  }
}

TEST(KeyboardTest, RaisedKeysPassByReferenceAndChangeNoState) {
  Ref<InputDeviceClass_Keyboard> k = MakeRef<InputDeviceClass_Keyboard>();
  auto s = k->KeyDown.Subscribe([](Long& key) { key = 90; });
  Long key = 65;
  k->RaiseKeyDown(key);
  EXPECT_EQ(key, 90);
  EXPECT_EQ(k->GetKeyState(65), kFalse);  // an injected event is not a held key
  EXPECT_EQ(k->GetKeyState(90), kFalse);

  // The same through the member table: the caller's argument is written back.
  std::vector<Variant> args{Variant(Long{66})};
  k->Invoke(u"RaiseKeyDown", args);
  EXPECT_EQ(args[0].ToLong(), 90);
  std::vector<Variant> upArgs{Variant(Long{67})};
  Long upSeen = 0;
  auto u = k->KeyUp.Subscribe([&](Long& code) { upSeen = code; });
  k->Invoke(u"RaiseKeyUp", upArgs);
  EXPECT_EQ(upSeen, 67);
}

TEST(KeyboardTest, GameCreatesKeyboardsByNameButNotMice) {
  ObjectRef k = ClassRegistry::Create(u"KVX.InputDeviceClass_Keyboard");
  ASSERT_TRUE(k);
  EXPECT_EQ(k->ClassName(), u"InputDeviceClass_Keyboard");
  std::vector<Variant> index{Variant(Long{37})};
  k->LetProperty(u"KeyState", Variant(kTrue), index);
  EXPECT_EQ(k->GetProperty(u"ControlKey_ShiftDown").ToBoolean(), kFalse);
  EXPECT_EQ(k->Invoke(u"KeyState", index).ToBoolean(), kTrue);
  EXPECT_FALSE(ClassRegistry::IsRegistered(u"InputDeviceClass_Mouse"));
}

TEST(KeyboardLookupTest, CurrentKeyboardIsNotKeptAlive) {
  EXPECT_FALSE(CurrentKeyboard());
  {
    Ref<InputDeviceClass_Keyboard> k = MakeRef<InputDeviceClass_Keyboard>();
    InputDeviceControl::SetCurrentKeyboard(k);
    EXPECT_EQ(CurrentKeyboard().Get(), k.Get());
    EXPECT_EQ(k->RefCount(), 1);
  }
  EXPECT_FALSE(CurrentKeyboard());
}

}  // namespace
}  // namespace kvx
