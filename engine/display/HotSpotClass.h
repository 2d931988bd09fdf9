// A hotspot: a rectangle in its viewport's coordinates that knows, after each Run, whether
// the pointer is over it, whether a button is held over it, and whether it was clicked
// (pressed and released inside). Clicked stays set until the game clears it.
//
// Errors of Run: 91 when the device is Nothing, has no ParentViewport (its viewport shut
// down), or when the devices are not open (no mouse to read).
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class HotSpotDeviceClass;
class RectClass;

class HotSpotClass : public Object {
  KVX_OBJECT(HotSpotClass)

 public:
  HotSpotClass();
  ~HotSpotClass() override;

  AutoRef<RectClass> HotspotRect;
  Boolean MouseOver = kFalse;
  Boolean MouseDown = kFalse;
  Boolean Clicked = kFalse;

  void Run(const Ref<HotSpotDeviceClass>& HotspotDevice);

 private:
  Ref<RectClass> screenRect_;  // HotspotRect on the screen, as of the last Run
};

}  // namespace kvx
