// The engine's life: the single-engine rule, the initialisation, the cycle and the shutdown
// as subscribers see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/AngleTables.h"
#include "core/Clock.h"
#include "core/EngineUtilities.h"
#include "core/Error.h"
#include "core/MemoryChunkClass.h"
#include "core/MessagePump.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "core/ThreadClass.h"
#include "devices/DeviceGroupClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "runtime/EngineDeviceClass.h"
#include "runtime/GlobalsClass.h"
#include "runtime/ProcessObjects.h"
#include "world/EnvironmentClass.h"

namespace kvx {
namespace {

// Ends whatever engine is still registered after a test, because a second CreateEngine is refused
// with error 999 while one is active, and a leftover would fail the next test.
class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (Ref<EngineDeviceClass> e = ProcessObjects::CurrentEngine()) e->Shutdown();
  }
};

// A message source that records when the pump reached it.
class RecordingSource : public MessageSource {
 public:
  // The log is held by reference, so it must be declared before the source and outlive it.
  // Registration lasts from construction to destruction, which leaves the pump no pointer to a
  // dead source.
  explicit RecordingSource(std::vector<std::string>& log) : log_(log) { MessagePump::Register(this); }
  ~RecordingSource() override { MessagePump::Unregister(this); }
  void PumpMessages() override { log_.push_back("messages"); }

 private:
  std::vector<std::string>& log_;
};

TEST_F(EngineTest, SingleEngineRuleAndNewEngineAfterShutdown) {
  Ref<EngineDeviceClass> first = Globals().CreateEngine();
  // CreateEngine must throw here. FAIL returns from the test and throws nothing, so the handler
  // below sees errors from CreateEngine alone.
  try {
    Globals().CreateEngine();
    FAIL() << "a second engine was created";
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 999);
    EXPECT_EQ(e.Description(), u"Another engine is already active.");
  }
  // The registered engine is unaffected.
  EXPECT_EQ(ProcessObjects::CurrentEngine().Get(), first.Get());
  EXPECT_TRUE(first->IsInitialised());

  first->Shutdown();
  EXPECT_FALSE(ProcessObjects::CurrentEngine());
  Ref<EngineDeviceClass> second = Globals().CreateEngine();
  // The first Ref is still held, so its address cannot be reused and the comparison really tells
  // the two engines apart.
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_EQ(ProcessObjects::CurrentEngine().Get(), second.Get());
}

TEST_F(EngineTest, InitialisationFillsFieldsAndProcessObjects) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  ASSERT_TRUE(e->DeviceGroup);
  ASSERT_TRUE(e->Environment);
  EXPECT_FALSE(e->externalfunctions);  // created without a factory
  EXPECT_EQ(ProcessObjects::CurrentDeviceGroup().Get(), e->DeviceGroup.Get());
  EXPECT_EQ(ProcessObjects::CurrentEnvironment().Get(), e->Environment.Get());
  ASSERT_TRUE(ProcessObjects::PrimaryThread());
  EXPECT_EQ(e->GetPrimaryThread().Get(), ProcessObjects::PrimaryThread().Get());
  EXPECT_TRUE(ProcessObjects::SharedGlobals());
  EXPECT_EQ(ProcessObjects::DefaultBlitEffects().size, 100u);
  EXPECT_EQ(ProcessObjects::DefaultBlitEffects().rasterOperation, 0xCC0020u);

  Ref<ExternalFunctionsTemplateClass> factory = MakeRef<ExternalFunctionsTemplateClass>();
  e->Shutdown();
  Ref<EngineDeviceClass> withFactory = Globals().CreateEngine(factory);
  EXPECT_EQ(withFactory->externalfunctions.Get(), factory.Get());
}

TEST_F(EngineTest, ExtensionsReachTheCurrentEnginesFactory) {
  struct Case {
    bool engine;
    bool factory;
  };
  // Without an engine, and with an engine that has no factory, the lookup fails alike with error
  // 91. A factory without an engine is no case, since the factory reaches the lookup through
  // CreateEngine.
  for (const Case& c : {Case{false, false}, Case{true, false}, Case{true, true}}) {
    Ref<ExternalFunctionsTemplateClass> factory;
    if (c.factory) factory = MakeRef<ExternalFunctionsTemplateClass>();
    Ref<EngineDeviceClass> e;
    if (c.engine) e = Globals().CreateEngine(factory);
    if (c.factory) {
      EXPECT_EQ(ExternalFunctionsTemplateClass::CurrentEngineFactory().Get(), factory.Get());
    } else {
      try {
        ExternalFunctionsTemplateClass::CurrentEngineFactory();
        FAIL() << "a factory without " << (c.engine ? "a factory" : "an engine");
      } catch (const Error& err) {
        EXPECT_EQ(err.Number(), 91);
      }
    }
    if (e) e->Shutdown();
  }
}

TEST_F(EngineTest, ByNameCreateEngineTakesTheFactoryOrNothing) {
  std::vector<Variant> none;
  ObjectRef e = Globals().Invoke(u"CreateEngine", none).ToObject();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->ClassName(), u"EngineDeviceClass");
  // Ending this engine first matters for the last check: EXPECT_THROW accepts any Error, so a live
  // engine's 999 would hide whether the extra argument was refused.
  e->Invoke(u"Shutdown");
  std::vector<Variant> one{Variant(MakeRef<ExternalFunctionsTemplateClass>()), Variant(Long{1})};
  EXPECT_THROW(Globals().Invoke(u"CreateEngine", one), Error);
}

TEST_F(EngineTest, RunStepsInOrder) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  std::vector<std::string> log;
  Ref<InputDeviceClass_Mouse> mouse = MakeRef<InputDeviceClass_Mouse>();
  e->DeviceGroup->Mouse = mouse;
  e->DeviceGroup->DeviceGroupOpen = kTrue;
  // Button 1 goes down while its previous state is still up. The mouse step copies the current
  // state to the previous one, and the RunKVX handler looks for that copy.
  mouse->LetButtonState(1, kTrue);
  mouse->Clicked = kvxMouseButtonConstants::MouseButton_Left;

  auto a = e->RunKVX.Subscribe([&] {
    // The mouse step ran first: the previous state already equals the current one.
    log.push_back(mouse->GetPreviousButtonState(1) == kTrue ? "RunKVX after mouse step" : "RunKVX before mouse step");
  });
  auto b = e->GetPrimaryThread()->RunObjects.Subscribe([&] {
    log.push_back(mouse->Clicked == kvxMouseButtonConstants::MouseButton_Left ? "RunObjects before Update"
                                                                              : "RunObjects after Update");
  });
  RecordingSource source(log);
  e->Run();
  // The log fixes RunKVX, RunObjects and the message pump in that order. The Clicked check shows
  // that Update came after RunObjects, but not on which side of the message pump it ran.
  EXPECT_EQ(log, (std::vector<std::string>{"RunKVX after mouse step", "RunObjects before Update", "messages"}));
  EXPECT_EQ(mouse->Clicked, kvxMouseButtonConstants::MouseButton_None);  // Update cleared it
}

TEST_F(EngineTest, RunWithoutAnOpenGroupSkipsTheMouse) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  Ref<InputDeviceClass_Mouse> mouse = MakeRef<InputDeviceClass_Mouse>();
  e->DeviceGroup->Mouse = mouse;  // present but the group is closed
  mouse->LetButtonState(2, kTrue);
  int cycles = 0;
  auto s = e->RunKVX.Subscribe([&] { ++cycles; });
  e->Run();
  EXPECT_EQ(cycles, 1);
  // Button 2 is down, so a mouse step would have made the previous state true; kFalse proves it
  // was skipped, while the cycle count shows that RunKVX was still raised.
  EXPECT_EQ(mouse->GetPreviousButtonState(2), kFalse);
}

TEST_F(EngineTest, RunLoopStopsAtTheEndOfTheCycleThatEndsIt) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  struct Case {
    int stopAt;
    bool endBefore;
    int expected;
  };
  // In the third case a request made before the loop must be forgotten: the loop still runs until
  // the handler asks again in cycle 2. The cases share one engine, so s has to go out of scope and
  // stop counting before the next one starts.
  for (const Case& c : {Case{1, false, 1}, Case{3, false, 3}, Case{2, true, 2}}) {
    int cycles = 0;
    std::vector<std::string> log;
    if (c.endBefore) e->EndRunLoop();  // cleared again by StartRunLoop
    auto s = e->RunKVX.Subscribe([&] {
      ++cycles;
      if (cycles == c.stopAt) e->EndRunLoop();
    });
    RecordingSource source(log);
    e->StartRunLoop();
    EXPECT_EQ(cycles, c.expected);
    // Messages are pumped after RunKVX, so one entry per cycle, 3 for a stop in cycle 3, shows
    // that the ending cycle was not cut short.
    EXPECT_EQ(log.size(), static_cast<std::size_t>(c.expected)) << "the ending cycle runs to its end";
  }
}

TEST_F(EngineTest, ARunLoopEndsWhenAHandlerShutsTheEngineDown) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  int cycles = 0;
  auto s = e->RunKVX.Subscribe([&] {
    // Shutdown comes from inside the cycle the loop is running. The loop has to notice afterwards
    // that its engine has ended, so the count stays at 3.
    if (++cycles == 3) e->Shutdown();  // a quit key, without EndRunLoop
    if (cycles > 1000) e->EndRunLoop();  // only so that a failure here ends
  });
  e->StartRunLoop();
  EXPECT_EQ(cycles, 3);
}

// A world whose handlers fail during its end still lets the engine finish: the engine is no
// longer registered, its device group has shut down, and the error comes out at the end.
TEST_F(EngineTest, ShutdownFinishesWhenTheWorldsHandlersFail) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  // Taken beforehand, because Shutdown empties the engine's fields and the checks below still need
  // both parts.
  Ref<EnvironmentClass> env = e->Environment;
  Ref<DeviceGroupClass> group = e->DeviceGroup;
  Ref<EntityBaseClass> base = MakeRef<EntityBaseClass>();
  Ref<EntityInstanceClass> truck = env->CreateEntity(nullptr, base);
  Ref<EntityInstanceClass> trailer = env->CreateEntity(nullptr, base);
  // The failure is a chain: ending the world destroys the truck, its handler destroys the trailer,
  // and the trailer's handler asks for a new entity, which a world that is ending refuses with
  // InvalidArgument.
  auto takesTrailer = truck->Destroyed.Subscribe([&] { env->DestroyEntity(trailer); });
  auto debris = trailer->Destroyed.Subscribe([&] { env->CreateEntity(nullptr, base); });
  int groupEnded = 0, engineEnded = 0;
  auto g = group->ShuttingDown.Subscribe([&] { ++groupEnded; });
  auto d = e->ShuttingDown.Subscribe([&] { ++engineEnded; });
  try {
    e->Shutdown();
    // ADD_FAILURE, unlike FAIL, does not return, so the state checks below run even when no error
    // comes out.
    ADD_FAILURE() << "the refused debris is not reported";
  } catch (const Error& err) {
    EXPECT_EQ(err.Number(), ErrorNumber::InvalidArgument);
  }
  EXPECT_EQ(groupEnded, 1);
  EXPECT_EQ(engineEnded, 1);
  EXPECT_FALSE(ProcessObjects::CurrentEngine());
  EXPECT_FALSE(e->IsInitialised());
  EXPECT_EQ(env->ActiveEntityInstancesGroup->Count, 0);
  EXPECT_EQ(truck->Active, kFalse);
  EXPECT_EQ(trailer->Active, kFalse);
  Globals().CreateEngine()->Shutdown();  // a new engine can start
}

// The handlers note which process-wide objects are still registered at their turn. The world ends
// with environment and engine both in place; before the devices end, environment, engine and
// primary thread are gone but the globals remain; by the engine's own event the group and globals
// are gone and IsInitialised is already false.
TEST_F(EngineTest, ShutdownStepsInOrder) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  std::vector<std::string> log;
  Ref<EnvironmentClass> env = e->Environment;
  Ref<DeviceGroupClass> group = e->DeviceGroup;
  auto a = env->ShuttingDown.Subscribe([&] {
    log.push_back(std::string("environment") + (ProcessObjects::CurrentEnvironment() ? " +env" : " -env") +
                  (ProcessObjects::CurrentEngine() ? " +engine" : " -engine"));
  });
  auto b = group->ShuttingDown.Subscribe([&] {
    log.push_back(std::string("devices") + (ProcessObjects::CurrentEnvironment() ? " +env" : " -env") +
                  (ProcessObjects::CurrentEngine() ? " +engine" : " -engine") +
                  (ProcessObjects::PrimaryThread() ? " +thread" : " -thread") +
                  (ProcessObjects::SharedGlobals() ? " +globals" : " -globals"));
  });
  auto c = e->ShuttingDown.Subscribe([&] {
    log.push_back(std::string("engine") + (ProcessObjects::CurrentDeviceGroup() ? " +group" : " -group") +
                  (ProcessObjects::SharedGlobals() ? " +globals" : " -globals") +
                  (e->IsInitialised() ? " initialised" : " done"));
  });
  e->Shutdown();
  EXPECT_EQ(log, (std::vector<std::string>{"environment +env +engine", "devices -env -engine -thread +globals",
                                           "engine -group -globals done"}));
  EXPECT_FALSE(e->DeviceGroup);
  EXPECT_FALSE(e->Environment);
  EXPECT_FALSE(e->GetPrimaryThread());
}

TEST_F(EngineTest, ShutdownLeavesAUsersTempfileAlone) {
  const std::filesystem::path file = std::filesystem::current_path() / "Tempfile";
  // A file that was there before is neither overwritten nor removed by the test. The temporary
  // stream closes at the end of its statement, so the new file is complete before Shutdown runs.
  const bool existed = std::filesystem::exists(file);
  if (!existed) std::ofstream(file) << "a user's data";
  Globals().CreateEngine()->Shutdown();
  EXPECT_TRUE(std::filesystem::exists(file));
  if (!existed) std::filesystem::remove(file);
}

TEST_F(EngineTest, AnEngineASubscriberHoldsLivesOnAndDiesAfterShutdown) {
  int shutdowns = 0;
  Subscription s;
  {
    Ref<EngineDeviceClass> e = Globals().CreateEngine();
    s = e->ShuttingDown.Subscribe([&] { ++shutdowns; });
  }
  // The game dropped its reference: the subscription holds the engine (the registration only
  // names it), so it lives on, still initialised.
  ASSERT_TRUE(ProcessObjects::CurrentEngine());
  EXPECT_TRUE(ProcessObjects::CurrentEngine()->IsInitialised());
  ProcessObjects::CurrentEngine()->Shutdown();
  EXPECT_EQ(shutdowns, 1);
  s.Reset();  // the last reference: destruction runs no second shutdown
  EXPECT_EQ(shutdowns, 1);
}

TEST_F(EngineTest, GenerateErrorAndMemoryChunks) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  try {
    e->GenerateError(u"custom failure");
    FAIL();
  } catch (const Error& err) {
    EXPECT_EQ(err.Number(), 999);
    EXPECT_EQ(err.Description(), u"custom failure");
  }
  Ref<MemoryChunkClass> chunk = e->AllocateMemoryChunk(4);
  EXPECT_EQ(chunk->Size, 4);
  ASSERT_NE(chunk->ChunkPointer, 0u);
  // Offsets start at zero, so 3 is the last byte of a 4-byte chunk. The value is read back both
  // through the getter and straight from ChunkPointer, to show that they reach the same memory.
  chunk->LetChunkByte(3, 200);
  EXPECT_EQ(chunk->GetChunkByte(3), 200);
  EXPECT_EQ(reinterpret_cast<const Byte*>(chunk->ChunkPointer)[3], 200);
  EXPECT_THROW(e->AllocateMemoryChunk(-1), Error);
}

TEST_F(EngineTest, SeedReplaysTheRandomSequence) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  std::vector<Variant> seed{Variant(Single{42.5f})};
  e->Invoke(u"SetRandomizeSeed", seed);
  // The same seed is set first by name through a Variant and then directly; both must restart the
  // sequence at the same number, so exact equality is right.
  const float a = Random::Next();
  e->SetRandomizeSeed(42.5f);
  EXPECT_EQ(Random::Next(), a);
}

TEST_F(EngineTest, DebugFileLinesAreAppendedBesideTheLibrary) {
  Ref<EngineDeviceClass> e = Globals().CreateEngine();
  const std::string path = EngineUtilities::DebugFilePath();
  EXPECT_EQ(std::filesystem::path(path).filename(), "Debug.Txt");
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(EngineUtilities::LibraryFolder()) / "libKVX1.so.1"));
  std::filesystem::remove(path);
  e->OutputToDebugFile(Variant(Long{12345}));
  e->OutputToDebugFile(Variant(u"second"));
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(path);
  const std::string time = Clock::TimeOfDayText();
  ASSERT_GE(text.size(), 2 * time.size());
  EXPECT_NE(text.find(" 12345\r\n"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 9), " second\r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
}

TEST(AngleTablesTest, Values) {
  const auto& sine = AngleTables::Sine();
  const auto& negCos = AngleTables::NegCosine();
  EXPECT_EQ(sine[90], 1.0f);
  EXPECT_EQ(negCos[0], -1.0f);
  EXPECT_EQ(negCos[180], 1.0f);
  // The sine and cosine of a full turn, computed in floating point, need not equal those at 0
  // exactly, hence the tolerance.
  EXPECT_NEAR(sine[360], sine[0], 1e-6);
  EXPECT_NEAR(negCos[360], negCos[0], 1e-6);
  // This exact match pins both the degree-to-radian factor and the rounding: the sine is computed
  // in double and narrowed to float at the end.
  EXPECT_EQ(sine[30], static_cast<float>(std::sin(30 * 0.0174532925199444)));
}

}  // namespace
}  // namespace kvx
