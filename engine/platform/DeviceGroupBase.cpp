#include "platform/DeviceGroupBase.h"

#include "core/WeakRef.h"

namespace kvx {

namespace {
WeakRef<DeviceGroupBase>& currentGroupSlot() noexcept {
  // Never destroyed: asked from other objects' static destructors.
  static auto* current = new WeakRef<DeviceGroupBase>();  // NOLINT(bugprone-unhandled-exception-at-new): at load time
  return *current;
}
}  // namespace

Ref<DeviceGroupBase> CurrentDeviceGroupBase() noexcept { return currentGroupSlot().Get(); }

void SetCurrentDeviceGroupBase(DeviceGroupBase* group) { currentGroupSlot() = group; }

void ForgetCurrentDeviceGroupBase(const Object* group) noexcept {
  WeakRef<DeviceGroupBase>& slot = currentGroupSlot();
  if (slot.Live() != nullptr && static_cast<const Object*>(slot.Live()) == group) slot.Reset();
}

}  // namespace kvx
