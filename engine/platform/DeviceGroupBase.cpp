/*
 * Keeps the process-wide pointer to the current device group, without owning it.
 */
#include "platform/DeviceGroupBase.h"

namespace kvx {

namespace {
DeviceGroupBase*& currentGroupSlot() noexcept {
  static DeviceGroupBase* current = nullptr;
  return current;
}
}  // namespace

DeviceGroupBase::~DeviceGroupBase() {
  // A group that was replaced earlier must not clear its successor's entry.
  if (currentGroupSlot() == this) currentGroupSlot() = nullptr;
}

DeviceGroupBase* CurrentDeviceGroupBase() noexcept { return currentGroupSlot(); }

void SetCurrentDeviceGroupBase(DeviceGroupBase* group) noexcept { currentGroupSlot() = group; }

}  // namespace kvx
