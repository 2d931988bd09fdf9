// The listener: opened and closed as the device group does, following its body every cycle.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/SoundTestSupport.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "platform/scene/Frame.h"

namespace kvx {
namespace {

using test::SoundWorld;

void expectNear(AudioVector got, AudioVector want) {
  EXPECT_NEAR(got.x, want.x, 1e-4);
  EXPECT_NEAR(got.y, want.y, 1e-4);
  EXPECT_NEAR(got.z, want.z, 1e-4);
}

class ListenerTest : public SoundWorld {};

// The fixture has already opened the device, so these are the values a fresh open leaves.
TEST_F(ListenerTest, OpenGivesTheListenerAFrameAndRolloff) {
  EXPECT_TRUE(device->IsOpen());
  EXPECT_TRUE(device->DXListener);
  EXPECT_TRUE(device->Body->D3DFrame);
  EXPECT_FLOAT_EQ(device->GetDistanceFadeFactor(), 0.005f);
  EXPECT_EQ(CurrentAudioDevice().Get(), device.Get());
}

// World (x, y, z) reaches the listener as (y, z, x), so 10, 20, 30 becomes 20, 30, 10. The cycle
// sends it, so a move has no effect until then.
TEST_F(ListenerTest, BodyPositionIsSentAsYZX) {
  device->Body->Position->SetProperties(10, 20, 30);
  cycle(0);
  expectNear(device->DXListener->GetPosition(), {20, 30, 10});
  device->Body->Position->SetProperties(-1.5f, 0, 7);
  EXPECT_NEAR(device->DXListener->GetPosition().x, 20, 1e-4);  // not before the next cycle
  cycle(0);
  expectNear(device->DXListener->GetPosition(), {0, 7, -1.5});
}

TEST_F(ListenerTest, OrientationComesFromTheBodysFrame) {
  // Pitch 90 is level and pitch 0 points straight up. North is world -Y, so the level front is
  // scene x = -1; tipped back to straight up, the top of the head points the opposite way, to
  // scene x = 1.
  struct Case {
    Single pitch, yaw;
    AudioVector front, up;
  };
  // Scene axes: x = world Y, y = world Z, z = world X.
  for (const Case& c : {Case{90, 0, {-1, 0, 0}, {0, 1, 0}},   // level, facing north
                        Case{90, 90, {0, 0, 1}, {0, 1, 0}},   // facing east
                        Case{90, 180, {1, 0, 0}, {0, 1, 0}},  // facing south
                        Case{0, 0, {0, 1, 0}, {1, 0, 0}}}) {  // straight up, heading north
    device->Body->Orientation->SetProperties(c.pitch, c.yaw, 0);
    cycle(0);
    SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " yaw " << c.yaw);
    expectNear(device->DXListener->GetFront(), c.front);
    expectNear(device->DXListener->GetUp(), c.up);
  }
}

TEST_F(ListenerTest, FallFactorSetAndReadThroughTheListener) {
  device->SetVolumeToDistanceFallFactor(2);
  EXPECT_FLOAT_EQ(device->GetDistanceFadeFactor(), 2);
  EXPECT_DOUBLE_EQ(device->DXListener->GetRolloffFactor(), 2);
  // The property set by name is the same factor that the methods use.
  device->LetProperty(u"DistanceFadeFactor", Variant(0.5f));
  EXPECT_FLOAT_EQ(device->GetProperty(u"DistanceFadeFactor").ToSingle(), 0.5f);
  // Both values fall outside the accepted range and raise error 5, and the 0.5 set before them
  // stays in force.
  for (Single bad : {-0.1f, 10.5f}) {
    try {
      device->SetVolumeToDistanceFallFactor(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 5);
    }
  }
  EXPECT_FLOAT_EQ(device->GetDistanceFadeFactor(), 0.5f);
  // Closing drops the listener, and without one both reading and setting the factor throw.
  AudioDeviceControl::Close(*device);
  EXPECT_THROW(device->GetDistanceFadeFactor(), Error);
  EXPECT_THROW(device->SetVolumeToDistanceFallFactor(1), Error);
}

TEST_F(ListenerTest, ReplacedOrSharedBodiesAreFollowed) {
  // The sample game's way: the listener shares the camera body's position and orientation.
  Ref<BodyClass> camera = bodyAt(5, 6, 7);
  // These assignments share the camera's own objects, so moving the camera moves the listener. The
  // cycle must reach them through the body each time, since references saved at open would miss
  // the swap.
  device->Body->Position = camera->Position.Get();
  device->Body->Orientation = camera->Orientation.Get();
  camera->Position->SetProperties(100, 200, 300);
  camera->Orientation->SetProperties(90, 90, 0);
  cycle(0);
  expectNear(device->DXListener->GetPosition(), {200, 300, 100});
  expectNear(device->DXListener->GetFront(), {0, 0, 1});

  // A body put in place of the first one gets its frame and is followed.
  Ref<BodyClass> other = bodyAt(1, 2, 3);
  device->Body = other;
  cycle(0);
  EXPECT_TRUE(other->D3DFrame);
  expectNear(device->DXListener->GetPosition(), {2, 3, 1});
}

TEST_F(ListenerTest, ClosedDeviceMovesNothingAndCloseTwiceIsHarmless) {
  Ref<SoundListener> l = device->DXListener;
  AudioDeviceControl::Close(*device);
  EXPECT_FALSE(device->IsOpen());
  EXPECT_FALSE(device->DXListener);
  EXPECT_FALSE(device->Body->D3DFrame);  // the frame goes with the device
  EXPECT_FALSE(CurrentAudioDevice());
  // A move made while closed is not lost: the body keeps it, and the first cycle after the new
  // open sends it.
  device->Body->Position->SetProperties(9, 9, 9);
  EXPECT_NO_THROW(cycle(0.1));
  AudioDeviceControl::Close(*device);

  // Opened again on a new system: the listener follows again.
  AudioDeviceControl::Open(*device, loopback.OpenSystem());
  cycle(0);
  expectNear(device->DXListener->GetPosition(), {9, 9, 9});
  EXPECT_FLOAT_EQ(device->GetDistanceFadeFactor(), 0.005f);
}

TEST_F(ListenerTest, DeviceMadeBeforeTheEngineFollowsOnceOpened) {
  Ref<OutputDeviceClass_Audio> early;
  engine->Shutdown();
  engine.Reset();
  early = MakeRef<OutputDeviceClass_Audio>();  // no engine to subscribe to yet
  engine = Globals().CreateEngine();
  // The fixture's device is closed so that early takes its place. Since early was made without an
  // engine, it must be connected to the new engine's cycle by the time it is open, or it would not
  // follow its body.
  AudioDeviceControl::Close(*device);
  AudioDeviceControl::Open(*early, loopback.OpenSystem());
  early->Body->Position->SetProperties(4, 5, 6);
  cycle(0);
  expectNear(early->DXListener->GetPosition(), {5, 6, 4});
  AudioDeviceControl::Close(*early);
}

TEST_F(ListenerTest, DeviceGroupIsNamedWithoutBeingKept) {
  EXPECT_FALSE(device->DeviceGroup);
  {
    // This strong reference ends with the braces, so the last check shows whether the device
    // itself keeps the group alive.
    Ref<DeviceGroupBase> group = RefCast<DeviceGroupBase>(ObjectRef(engine->DeviceGroup));
    ASSERT_TRUE(group);
    device->DeviceGroup = group;
    EXPECT_EQ(device->DeviceGroup.Live(), group.Get());
    EXPECT_EQ(device->GetProperty(u"DeviceGroup").ToObject().Get(), group.Get());
  }
  engine->Shutdown();
  engine.Reset();
  EXPECT_TRUE(device->DeviceGroup.Expired());
}

TEST(AudioDeviceLifetime, EndsWithoutAnEngineOrAnOpen) {
  // With no open call there is no listener to supply the factor, so reading it throws, while Close
  // still does no harm.
  Ref<OutputDeviceClass_Audio> d = MakeRef<OutputDeviceClass_Audio>();
  EXPECT_FALSE(d->IsOpen());
  EXPECT_THROW(d->GetDistanceFadeFactor(), Error);
  AudioDeviceControl::Close(*d);
  EXPECT_FALSE(ClassRegistry::IsRegistered(u"OutputDeviceClass_Audio"));
}

}  // namespace
}  // namespace kvx
