/*
 * Tests how an extension container is written to a record and restored from one. The record is a
 * library of two entries: the extension's own state file, then a file with its class name. Save
 * asks the held extension for the first and adds the second. Load has the current engine's factory
 * create an object of the stored class, tells it its owner and then hands it the state. The tests
 * pin down the bytes, the error numbers and which extension is held after a failure.
 */
#include <gtest/gtest.h>

#include "GameExtension.h"
#include "archive/PCKLibraryClass.h"
#include "containers/RecordBytes.h"
#include "containers/TestObjects.h"
#include "extensions/ExtentionContainerClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

using test::BareClass;
using test::BytesOf;
using test::CurrentEngineGuard;
using test::ErrorOf;
using test::OurFunctionsClass;
using test::RecordBytes;
using test::SilentAIClass;
using test::StrangerAIClass;
using test::WheelAIClass;

class ExtentionRecordTest : public ::testing::Test {
 protected:
  Ref<OurFunctionsClass> factory = MakeRef<OurFunctionsClass>();
  CurrentEngineGuard engine{true, factory};

  static Ref<ExtentionContainerClass> boxFor(const ObjectRef& owner) {
    auto b = MakeRef<ExtentionContainerClass>();
    b->SetParentObject(owner);
    return b;
  }
  // Builds a container holding a factory-made extension with known state. The caller still has to
  // call Save to get a record.
  Ref<ExtentionContainerClass> savedWheel(Long grip, const char16_t* driver) {
    auto b = boxFor(owner);
    b->GetExtention(u"WheelAIClass");
    auto ext = RefCast<WheelAIClass>(b->ExtentionObject);
    ext->Grip = grip;
    ext->Driver = driver;
    return b;
  }
  Ref<BareClass> owner = MakeRef<BareClass>();
};

TEST_F(ExtentionRecordTest, SaveWritesTheStateFileThenTheClassName) {
  auto record = savedWheel(7, u"Ann")->Save();
  std::vector<Byte> state = RecordBytes().Long32(7).Text(u"Ann");
  std::vector<Byte> kind = RecordBytes().Text(u"WheelAIClass");
  // The header comes first: a name, the count of 2, then a name and a byte size for each entry.
  // The contents follow back to back in the same order. The first entry keeps the name that
  // WheelAIClass::Save gives its file.
  std::vector<Byte> expected = RecordBytes()
                                   .Text(u"NONAME")
                                   .Long32(2)
                                   .Text(u"WheelAI")
                                   .Long32(static_cast<Long>(state.size()))
                                   .Text(u"NOFILENAME")
                                   .Long32(static_cast<Long>(kind.size()))
                                   .Append(state)
                                   .Append(kind);
  EXPECT_EQ(BytesOf(record->Bytes()), expected);
}

TEST_F(ExtentionRecordTest, LoadIntoANewOwnerRecreatesThroughTheFactory) {
  auto record = savedWheel(7, u"Ann")->Save();
  auto newOwner = MakeRef<BareClass>();
  auto box = boxFor(newOwner);
  // Building the record went through the factory too, so the count is reset to see the call made
  // by Load alone.
  factory->calls = 0;
  box->Load(record);
  EXPECT_EQ(factory->calls, 1);
  auto ext = RefCast<WheelAIClass>(box->ExtentionObject);
  ASSERT_TRUE(ext);
  EXPECT_EQ(ext->parent, newOwner.Get());
  EXPECT_EQ(ext->setParentCalls, 1);
  EXPECT_EQ(ext->Grip, 7);
  EXPECT_EQ(ext->Driver, u"Ann");
}

TEST_F(ExtentionRecordTest, SaveFailures) {
  // Attaching nothing leaves the container empty, so Save has no object to ask and raises 91.
  // SilentAIClass is held but has no Save member, which gives 438.
  struct Case {
    const char* name;
    ObjectRef extension;
    Long error;
  } cases[] = {
      {"no extension", nullptr, 91},
      {"extension without Save", MakeRef<SilentAIClass>(), 438},
  };
  for (auto& k : cases) {
    auto box = boxFor(owner);
    box->AttachExtention(k.extension);
    EXPECT_EQ(ErrorOf([&] { (void)box->Save(); }), k.error) << k.name;
  }
}

TEST_F(ExtentionRecordTest, LoadFailures) {
  auto stranger = boxFor(owner);
  // Attached directly, because the factory returns nothing for this class name. Its Save works, so
  // the record is well formed and Load fails only when it needs the object created.
  stranger->AttachExtention(MakeRef<StrangerAIClass>());
  auto strangerRecord = stranger->Save();
  // The records are made before the loop, while the fixture's engine is current, because this one
  // needs the factory.
  auto wheelRecord = savedWheel(1, u"B")->Save();
  auto oneFile = MakeRef<PCKLibraryClass>();
  oneFile->CreateBlankFile();
  auto notAnExtension = oneFile->ExportToPCKFile();

  struct Case {
    const char* name;
    Ref<PCKFileClass> record;
    bool engineRegistered;
    bool withFactory;
    Long error;
  } cases[] = {
      {"class the factory does not know", strangerRecord, true, true, 91},
      {"no engine", wheelRecord, false, false, 91},
      {"engine without factory", wheelRecord, true, false, 91},
      {"a library of one file", notAnExtension, true, true, 321},
      {"no file", nullptr, true, true, 91},
  };
  for (auto& k : cases) {
    CurrentEngineGuard current(k.engineRegistered, k.withFactory ? factory : nullptr);
    auto box = boxFor(owner);
    EXPECT_EQ(ErrorOf([&] { box->Load(k.record); }), k.error) << k.name;
  }
  // The stored class name reaches the description quoted, as every stored name does.
  auto box = boxFor(owner);
  try {
    // The guards of the loop have ended and the fixture's factory is current again, so the class
    // name is the only reason left to fail.
    box->Load(strangerRecord);
    ADD_FAILURE() << "an unknown class was loaded";
  } catch (const Error& e) {
    EXPECT_NE(e.Description().find(u"class 'StrangerAIClass'"), String::npos) << e.what();
  }
}

// The new extension is told its owner and loaded while the container still holds the old one;
// whichever of the two is not kept is terminated, once.
TEST_F(ExtentionRecordTest, LoadKeepsTheNewExtensionOnlyWhenItLoadsAndTerminatesTheOther) {
  // Builds a record by hand, with the entries in the order Save writes them. Without state the
  // first entry is empty but still present, so the container accepts the library and the failure
  // comes from the extension's own Load.
  auto kindOnly = [](const char16_t* className, bool withState) {
    auto library = MakeRef<PCKLibraryClass>();
    auto state = library->CreateBlankFile();  // empty: WheelAIClass.Load reads past its end
    if (withState) {
      state->LockFile(LM_WRITE);
      // A Long and then a String, the order in which WheelAIClass::Load reads Grip and Driver.
      state->PutVariable(Variant(Long{5}));
      state->PutVariable(Variant(String(u"Cy")));
      state->UnlockFile();
    }
    auto kind = library->CreateBlankFile();
    kind->LockFile(LM_WRITE);
    kind->PutVariable(Variant(String(className)));
    kind->UnlockFile();
    return library->ExportToPCKFile();
  };
  auto oneFile = MakeRef<PCKLibraryClass>();
  oneFile->CreateBlankFile();

  struct Case {
    const char* name;
    Ref<PCKFileClass> record;
    Long error;
    int newMade;     // extensions the factory made for the record
    bool keptNew;    // the container holds the new one afterwards
  } cases[] = {
      {"a good record", kindOnly(u"WheelAIClass", true), 0, 1, true},
      {"a state the extension's Load refuses", kindOnly(u"WheelAIClass", false), 9, 1, false},
      {"a class the factory does not know", kindOnly(u"StrangerAIClass", true), 91, 0, false},
      {"a damaged container record", oneFile->ExportToPCKFile(), 321, 0, false},
  };
  for (auto& k : cases) {
    auto box = savedWheel(3, u"Old");
    auto old = RefCast<WheelAIClass>(box->ExtentionObject);
    // From the second pass on keepMade is already set, so savedWheel has just added the old
    // extension to made. Clearing after that call leaves only what Load makes.
    factory->made.clear();
    // The list also keeps a rejected extension alive, so its counters can be read after the
    // container has let it go.
    factory->keepMade = true;
    EXPECT_EQ(ErrorOf([&] { box->Load(k.record); }), k.error) << k.name;
    ASSERT_EQ(static_cast<int>(factory->made.size()), k.newMade) << k.name;
    if (k.newMade == 1) {
      auto made = RefCast<WheelAIClass>(factory->made[0]);
      ASSERT_TRUE(made) << k.name;
      EXPECT_EQ(made->setParentCalls, 1) << k.name;  // told its owner before its Load
      EXPECT_EQ(made->parent, owner.Get()) << k.name;
      EXPECT_EQ(made->terminateCalls, k.keptNew ? 0 : 1) << k.name;
    }
    // Reading made[0] is valid here: the only row that keeps the new extension also expects one
    // made, and the size was asserted above.
    EXPECT_TRUE(box->ExtentionObject == (k.keptNew ? factory->made[0] : ObjectRef(old))) << k.name;
    EXPECT_EQ(old->terminateCalls, k.keptNew ? 1 : 0) << k.name;
    if (!k.keptNew) {
      EXPECT_EQ(old->Grip, 3) << k.name;  // the old extension is untouched
    }
  }
}

}  // namespace
}  // namespace kvx
