#include "display/HotSpotClass.h"

#include <gtest/gtest.h>

#include "OpenDevices.h"
#include "containers/ObjectGroupClass.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/ThreadClass.h"
#include "display/HotSpotDeviceClass.h"
#include "display/ViewportClass.h"
#include "display/ViewportUserInterfaceClass.h"
#include "geometry/Point3DClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"

namespace kvx {
namespace {

// The viewport spans x 100 to 250 and y 100 to 200 on the screen, so a hotspot at (10, 10) in
// viewport coordinates begins at screen (110, 110).
class HotSpots : public test::OpenDevices {
 protected:
  void SetUp() override {
    test::OpenDevices::SetUp();
    viewport = MakeRef<ViewportClass>();
    viewport->ViewportRect->SetProperties(100, 200, 100, 250);
  }
  // Takes left, top, right, bottom, whereas SetProperties wants top, bottom, left, right. The
  // order of the calls matters, since focus depends on a hotspot's place in the group.
  Ref<HotSpotClass> Add(Long left, Long top, Long right, Long bottom) {
    auto h = MakeRef<HotSpotClass>();
    h->HotspotRect->SetProperties(top, bottom, left, right);
    viewport->HotspotDevice->HotspotGroup->Add(h);
    return h;
  }
  InputDeviceClass_Mouse& Mouse() { return *group->Mouse; }
  // The last two arguments are the screen size, which limits the pointer to 0..319 and 0..199.
  void PointAt(Long x, Long y) { InputDeviceControl::SamplePointer(Mouse(), x, y, 320, 200); }
  void Press() { InputDeviceControl::PressButton(Mouse(), 1, Mouse().X, Mouse().Y); }
  void Release() { InputDeviceControl::ReleaseButton(Mouse(), 1); }
  void Cycle() { viewport->HotspotDevice->Run(); }

  Ref<ViewportClass> viewport;
};

// The hotspot covers x 110..150 and y 110..130 on the screen. Both far edges belong to it: (150,
// 130) is over, while 151 or 131 is not.
TEST_F(HotSpots, ThePointerIsOverAHotspotInItsViewportsCoordinates) {
  auto h = Add(10, 10, 50, 30);
  const struct {
    Long x, y;
    bool over;
  } cases[] = {{120, 115, true},  {90, 115, false},  {110, 110, true}, {150, 130, true},
               {151, 115, false}, {120, 131, false}, {120, 109, false}};
  for (const auto& c : cases) {
    PointAt(c.x, c.y);
    Cycle();
    EXPECT_EQ(h->MouseOver != kFalse, c.over) << c.x << "," << c.y;
    EXPECT_EQ(h->MouseDown, kFalse);
  }
}

TEST_F(HotSpots, APressReleasedInsideClicksAndTheClickStaysUntilTheGameClearsIt) {
  auto h = Add(10, 10, 50, 30);
  PointAt(120, 115);
  Press();
  Cycle();
  EXPECT_EQ(h->MouseDown, kTrue);
  EXPECT_EQ(h->Clicked, kFalse);
  Release();
  Cycle();
  EXPECT_EQ(h->MouseDown, kFalse);
  EXPECT_EQ(h->Clicked, kTrue);
  // Further passes with the button up neither clear the click nor need a new press to keep it.
  for (int i = 0; i < 3; ++i) {
    Cycle();
    EXPECT_EQ(h->Clicked, kTrue);
  }
  h->Clicked = kFalse;
  Cycle();
  EXPECT_EQ(h->Clicked, kFalse);
}

TEST_F(HotSpots, APressReleasedOutsideIsNoClick) {
  auto h = Add(10, 10, 50, 30);
  PointAt(120, 115);
  Press();
  Cycle();
  // Leaving the hotspot ends the press while the button is still held, so coming back after the
  // release finds nothing to complete.
  PointAt(90, 115);
  Cycle();
  EXPECT_EQ(h->MouseOver, kFalse);
  EXPECT_EQ(h->MouseDown, kFalse);
  Release();
  Cycle();
  PointAt(120, 115);
  Cycle();
  EXPECT_EQ(h->Clicked, kFalse);
  EXPECT_EQ(h->MouseOver, kTrue);
}

// The second and third hotspots overlap at x 60..80. Screen (170, 110) is (70, 10) in the viewport
// and lies in both, and the one added later wins.
TEST_F(HotSpots, FocusGoesToTheLastHotspotWithAButtonHeldOverIt) {
  auto h1 = Add(0, 0, 20, 20);
  auto h2 = Add(40, 0, 80, 40);
  auto h3 = Add(60, 0, 100, 40);
  Ref<HotSpotDeviceClass> device = viewport->HotspotDevice;
  Cycle();
  EXPECT_EQ(device->HotspotInFocus.Get(), h1.Get());  // no press yet: member 1
  PointAt(170, 110);                                  // over 2 and 3
  Press();
  Cycle();
  EXPECT_EQ(device->HotspotInFocus.Get(), h3.Get());
  Release();
  PointAt(145, 110);  // over 2 only, no press: focus stays
  Cycle();
  EXPECT_EQ(device->HotspotInFocus.Get(), h3.Get());
  Press();
  Cycle();
  EXPECT_EQ(device->HotspotInFocus.Get(), h2.Get());
}

// Assigning a thread moves the subscription: the old thread's Run no longer reaches the device,
// and nullptr ends the subscription altogether. MouseOver keeps its last value while nothing runs
// the device, and that is how the test tells the cases apart.
TEST_F(HotSpots, TheDeviceRunsOnItsThreadUntilTheFieldChanges) {
  auto h = Add(10, 10, 50, 30);
  auto thread = MakeRef<ThreadClass>();
  PointAt(120, 115);
  viewport->HotspotDevice->LetObjectThread(thread);
  thread->Run();
  EXPECT_EQ(h->MouseOver, kTrue);
  auto other = MakeRef<ThreadClass>();
  viewport->HotspotDevice->LetObjectThread(other);
  PointAt(90, 115);
  thread->Run();  // no longer subscribed there
  EXPECT_EQ(h->MouseOver, kTrue);
  other->Run();
  EXPECT_EQ(h->MouseOver, kFalse);
  viewport->HotspotDevice->LetObjectThread(nullptr);
  PointAt(120, 115);
  other->Run();
  EXPECT_EQ(h->MouseOver, kFalse);
}

TEST_F(HotSpots, ADeviceWithoutItsViewportFailsWith91NamingTheLink) {
  Add(10, 10, 50, 30);
  // The device and the interface are held here because they are called after the viewport has been
  // shut down.
  Ref<HotSpotDeviceClass> device = viewport->HotspotDevice;
  Ref<ViewportUserInterfaceClass> ui = viewport->Interface;
  viewport->Shutdown();
  // The unary plus turns each captureless lambda into a plain function pointer; without it the
  // three would have different types and could not share one braced list.
  for (auto call : {+[](HotSpotDeviceClass&d, ViewportUserInterfaceClass&) { d.Run(); },
                    +[](HotSpotDeviceClass&, ViewportUserInterfaceClass&u) { u.GetMousePosition(); },
                    +[](HotSpotDeviceClass&, ViewportUserInterfaceClass&u) { u.GetDragRect(); }}) {
    try {
      call(*device, *ui);
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 91);
      // The wording may differ between the calls, so either text that names the missing viewport
      // is accepted.
      const bool named = e.Description().find(u"ParentViewport") != String::npos ||
                         e.Description().find(u"no viewport") != String::npos;
      EXPECT_TRUE(named) << ToUtf8(e.Description());
    }
  }
  // An empty device runs without needing its viewport.
  auto empty = MakeRef<HotSpotDeviceClass>();
  empty->Run();
  EXPECT_FALSE(empty->HotspotInFocus);
}

TEST_F(HotSpots, TheInterfaceGivesPointerAndDragInViewportCoordinates) {
  viewport->ViewportRect->SetProperties(50, 150, 100, 200);
  PointAt(130, 70);
  Ref<Point3DClass> p = viewport->Interface->GetMousePosition();
  EXPECT_EQ(p->X, 30);
  EXPECT_EQ(p->Y, 20);
  EXPECT_EQ(p->Z, 0);
  PointAt(5, 5);
  Press();
  PointAt(300, 300);  // clamped to 319 x 199 by the mouse
  // The drag runs from (5, 5) to (319, 199) on the screen, which is (-95, -45) to (219, 149) in
  // the viewport. Clamping to its 100 x 100 area gives 0, 0, 100, 100.
  Ref<RectClass> drag = viewport->Interface->GetDragRect();
  EXPECT_EQ(drag->Left, 0);
  EXPECT_EQ(drag->Top, 0);
  EXPECT_EQ(drag->Right, 100);
  EXPECT_EQ(drag->Bottom, 100);
  // The mouse's own rectangle is untouched.
  EXPECT_EQ(Mouse().DragRect->Left, 5);
}

}  // namespace
}  // namespace kvx

namespace kvx {
namespace {

// A game's own object in the hotspot group: it offers Run and MouseDown by name only.
class StandInHotspot : public Object {
  KVX_OBJECT(StandInHotspot)

 public:
  void Run(const ObjectRef& device) {
    ++runs;
    sawDevice = static_cast<bool>(device);
    // Called last, so the run is already recorded when the callback replaces the group this object
    // is in.
    if (onRun) onRun();
  }
  Boolean MouseDown = kFalse;
  std::function<void()> onRun;
  int runs = 0;
  bool sawDevice = false;
};

}  // namespace
}  // namespace kvx

// Registers the two names the device asks for. The counters and the callback are left out and can
// be reached from C++ only.
KVX_DEFINE_MEMBERS(kvx::StandInHotspot, kvx::Object) {
  using C = kvx::StandInHotspot;
  return {kvx::Method<&C::Run>(u"Run"), kvx::Field<&C::MouseDown>(u"MouseDown")};
}

namespace kvx {
namespace {

TEST_F(HotSpots, MembersAreAskedByNameSoStandInsTakePart) {
  auto real = Add(0, 0, 10, 10);
  auto standIn = MakeRef<StandInHotspot>();
  viewport->HotspotDevice->HotspotGroup->Add(standIn);
  Cycle();
  EXPECT_EQ(standIn->runs, 1);
  EXPECT_TRUE(standIn->sawDevice);
  EXPECT_EQ(viewport->HotspotDevice->HotspotInFocus.Get(), real.Get());
  standIn->MouseDown = kTrue;
  Cycle();
  EXPECT_EQ(viewport->HotspotDevice->HotspotInFocus.Get(), standIn.Get());
  // A member without Run is the by-name error 438.
  viewport->HotspotDevice->HotspotGroup->Add(MakeRef<RectClass>());
  try {
    Cycle();
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 438);
  }
}

// A menu switching pages: a hotspot of the shown page replaces the device's group, which then
// has no other owner. The pass ends there, so one click never acts on two pages.
TEST_F(HotSpots, AHotspotThatSwitchesThePageEndsThePassAndTheNewPageRunsNext) {
  // The reference is to the device itself, which stays the same while its group is exchanged.
  HotSpotDeviceClass& device = *viewport->HotspotDevice;
  auto first = MakeRef<StandInHotspot>(), switcher = MakeRef<StandInHotspot>(), later = MakeRef<StandInHotspot>();
  auto shown = MakeRef<StandInHotspot>();
  auto oldPage = MakeRef<ObjectGroupClass>(), newPage = MakeRef<ObjectGroupClass>();
  for (const auto& h : {first, switcher, later}) oldPage->Add(h);
  newPage->Add(shown);
  device.HotspotGroup = oldPage;
  switcher->MouseDown = later->MouseDown = kTrue;
  // The exchange leaves newPage null, so a second call would do nothing instead of putting an
  // empty group in place.
  switcher->onRun = [&] {
    if (newPage) device.HotspotGroup = std::exchange(newPage, nullptr);  // the old page's last reference goes
  };
  // Has to come after the group is given to the device and before the cycle. The device then holds
  // the last reference, so the switch releases the group while the pass is still going through it.
  // The members live on through the local references, which keeps their counters readable.
  oldPage = nullptr;
  Cycle();
  EXPECT_EQ(first->runs, 1);
  EXPECT_EQ(switcher->runs, 1);
  EXPECT_EQ(later->runs, 0);
  EXPECT_EQ(shown->runs, 0);
  // Focus does not stay on a page that is gone: the new page starts as a new device would.
  EXPECT_EQ(device.HotspotInFocus.Get(), shown.Get());
  // The new page holds just the one hotspot, so the counters of the old page must stand still.
  Cycle();
  EXPECT_EQ(shown->runs, 1);
  EXPECT_EQ(later->runs, 0);
  EXPECT_EQ(first->runs, 1);
}

}  // namespace
}  // namespace kvx
