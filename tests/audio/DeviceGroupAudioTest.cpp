// The audio device as the device group opens and closes it, with sounds playing across the
// group's close and a new open, and the engine shut down while instances are still held.
#include <gtest/gtest.h>

#include <vector>

#include "audio/SoundTestSupport.h"
#include "core/WeakRef.h"
#include "devices/DeviceGroupClass.h"

namespace kvx {
namespace {

using S = kvxSoundStatusConstants;

class DeviceGroupAudio : public testing::Test {
 protected:
  void SetUp() override { engine = Globals().CreateEngine(); }
  void TearDown() override {
    if (engine) engine->Shutdown();
  }
  void open() { engine->DeviceGroup->OpenDevices(u"Sound", 320, 200, 16, kFalse, kFalse); }

  static Ref<SoundBaseClass> importTone() {
    Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
    base->ImportWAVSound(test::WavFile(test::Mono16(22050), test::ToneSamples(440, 0.5, 22050)));
    return base;
  }

  Ref<EngineDeviceClass> engine;
};

TEST_F(DeviceGroupAudio, OpenDevicesOpensTheListener) {
  open();
  Ref<OutputDeviceClass_Audio> audio = engine->DeviceGroup->Audio;
  ASSERT_TRUE(audio);
  EXPECT_TRUE(audio->IsOpen());
  EXPECT_EQ(audio->IsSilent(), kFalse);  // the tests' null output mixes; it is not the silent fallback
  EXPECT_EQ(CurrentAudioDevice().Get(), audio.Get());
  EXPECT_EQ(audio->DeviceGroup.Live(), engine->DeviceGroup.Get());
  EXPECT_FLOAT_EQ(audio->GetDistanceFadeFactor(), 0.005f);
  audio->Body->Position->SetProperties(10, 20, 30);
  engine->Run();
  EXPECT_EQ(audio->DXListener->GetPosition(), (AudioVector{20, 30, 10}));
  engine->DeviceGroup->CloseDevices();
  EXPECT_FALSE(audio->IsOpen());
  EXPECT_FALSE(audio->DeviceGroup);
  EXPECT_FALSE(CurrentAudioDevice());
}

TEST_F(DeviceGroupAudio, OpenCloseOpenWithSoundsPlaying) {
  open();
  Ref<SoundBaseClass> first = importTone();
  Ref<SoundInstanceClass> playing = first->CreateInstance(MakeRef<BodyClass>());
  playing->Play(kTrue);
  engine->Run();
  EXPECT_EQ(playing->Status(), S::SS_PLAYING);

  engine->DeviceGroup->CloseDevices();
  EXPECT_EQ(playing->Status(), S::SS_STOPPED);
  engine->Run();  // closed sounds are left alone by the cycle

  open();
  Ref<SoundInstanceClass> again = importTone()->CreateInstance(MakeRef<BodyClass>());
  again->Play(kTrue);
  engine->Run();
  EXPECT_EQ(again->Status(), S::SS_PLAYING);
  EXPECT_EQ(playing->Status(), S::SS_STOPPED);
  engine->DeviceGroup->CloseDevices();
  open();
  engine->DeviceGroup->Shutdown();
}

TEST_F(DeviceGroupAudio, ShutdownWithInstancesAndTheDeviceStillHeld) {
  open();
  Ref<OutputDeviceClass_Audio> audio = engine->DeviceGroup->Audio;
  Ref<SoundBaseClass> base = importTone();
  std::vector<Ref<SoundInstanceClass>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(base->CreateInstance(MakeRef<BodyClass>()));
    held.back()->Play(kTrue);
  }
  engine->Run();
  engine->Shutdown();
  engine.Reset();
  EXPECT_FALSE(audio->IsOpen());
  for (const auto& s : held) EXPECT_EQ(s->Status(), S::SS_STOPPED);
  // The game lets go last: nothing is left behind, nothing used after its end.
}

// The listener and the sounds listen to the engine's cycle without keeping the engine: an
// engine the game drops with its devices open still ends, with its device group and audio
// device, and a sound the game still holds falls silent.
TEST(DroppedEngineAudio, EndsWithItsOpenAudioDevice) {
  WeakRef<EngineDeviceClass> engineWatch;
  WeakRef<OutputDeviceClass_Audio> audioWatch;
  Ref<SoundInstanceClass> held;
  {
    Ref<EngineDeviceClass> engine = Globals().CreateEngine();
    engine->DeviceGroup->OpenDevices(u"Sound", 320, 200, 16, kFalse, kFalse);
    Ref<SoundBaseClass> base = MakeRef<SoundBaseClass>();
    base->ImportWAVSound(test::WavFile(test::Mono16(22050), test::ToneSamples(440, 0.5, 22050)));
    held = base->CreateInstance(MakeRef<BodyClass>());
    held->Play(kTrue);
    engine->Run();
    engineWatch = engine;
    audioWatch = engine->DeviceGroup->Audio;
  }
  EXPECT_TRUE(engineWatch.Expired());
  EXPECT_TRUE(audioWatch.Expired());
  EXPECT_EQ(held->Status(), S::SS_STOPPED);
  Ref<EngineDeviceClass> next = Globals().CreateEngine();  // the old one left nothing registered
  next->Run();
  next->Shutdown();
}

}  // namespace
}  // namespace kvx
