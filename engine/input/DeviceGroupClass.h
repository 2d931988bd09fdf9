// The device group: owns the engine's devices from opening to closing and tells the holders
// of device resources, through its events, when to let go of them.
#pragma once

#include "core/Event.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class InputDeviceClass_Mouse;

class DeviceGroupClass : public Object {
  KVX_OBJECT(DeviceGroupClass)

  ~DeviceGroupClass() override;

  Boolean DeviceGroupOpen = kFalse;
  Ref<InputDeviceClass_Mouse> Mouse;

  // The per-cycle reset of the input devices.
  void Update();
  // Raises ShuttingDown, processes pending messages once, then closes what is open.
  void Shutdown();

  Event<> ShuttingDown{this};
  Event<> Opened{this};
  Event<> Closed{this};

 private:
  void releaseDevices() noexcept;
};

}  // namespace kvx
