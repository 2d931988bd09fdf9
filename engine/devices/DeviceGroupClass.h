// The device group: owns the engine's devices from opening to closing and tells the holders
// of device resources, through its events, when to let go of them.
#pragma once

#include "core/MemberTable.h"
#include "platform/DeviceGroupBase.h"

namespace kvx {

class InputDeviceClass_Mouse;

class DeviceGroupClass : public DeviceGroupBase {
  KVX_OBJECT(DeviceGroupClass)

  ~DeviceGroupClass() override;

  Boolean DeviceGroupOpen = kFalse;
  Ref<InputDeviceClass_Mouse> Mouse;

  // The per-cycle reset of the input devices.
  void Update();
  // Raises ShuttingDown, processes pending messages once, then closes what is open.
  void Shutdown();

 private:
  void releaseDevices() noexcept;
};

}  // namespace kvx
