#include "devices/DeviceGroupClass.h"

#include "core/ClassRegistry.h"
#include "core/MessagePump.h"
#include "input/InputDeviceClass_Mouse.h"

namespace kvx {

KVX_DEFINE_MEMBERS(DeviceGroupClass, DeviceGroupBase) {
  using C = DeviceGroupClass;
  return {
      Field<&C::DeviceGroupOpen>(u"DeviceGroupOpen"),
      Field<&C::Mouse>(u"Mouse"),
      Method<&C::Update>(u"Update"),
      Method<&C::Shutdown>(u"Shutdown"),
  };
}
KVX_REGISTER_CLASS(DeviceGroupClass)

DeviceGroupClass::~DeviceGroupClass() {
  if (DeviceGroupOpen == kFalse) return;
  try {
    Shutdown();
  } catch (...) {
    // A destructor cannot report; subscribers that fail here lose their error.
  }
}

void DeviceGroupClass::Update() {
  if (Mouse) Mouse->ResetCycleFlags();
}

void DeviceGroupClass::Shutdown() {
  Ref<DeviceGroupClass> keep(this);
  ShuttingDown.Raise();
  MessagePump::ProcessPendingMessages();
  if (DeviceGroupOpen == kFalse) return;
  DeviceGroupOpen = kFalse;
  releaseDevices();
}

void DeviceGroupClass::releaseDevices() noexcept { Mouse = nullptr; }

}  // namespace kvx
