// What the layers under the device group may know of it: when its devices open and close and
// when it shuts down. DeviceGroupClass derives from this; a device-level class that holds
// device resources subscribes here instead of naming the device group, which sits above it.
#pragma once

#include "core/Event.h"
#include "core/Object.h"

namespace kvx {

namespace scene {
class Frame;
}

class DeviceGroupBase : public Object {
 public:
  // The universe frame of the group's open display: the scene root every body, camera and
  // light frame hangs under. Null while no display is open.
  virtual scene::Frame* UniverseFrame() const noexcept { return nullptr; }

  // Raised first in the device group's Shutdown: holders of device resources let go here.
  Event<> ShuttingDown{this};
  // Raised once the group's devices are open, and once they are closed.
  Event<> Opened{this};
  Event<> Closed{this};

 protected:
  DeviceGroupBase() = default;
};

// The current device group, or empty when none exists. The lookup does not own the group: it
// reads as empty once the group has ended.
Ref<DeviceGroupBase> CurrentDeviceGroupBase() noexcept;
// Only the run time's process-wide objects call these. Forgetting clears the lookup only
// when it still names `group`.
void SetCurrentDeviceGroupBase(DeviceGroupBase* group);
void ForgetCurrentDeviceGroupBase(const Object* group) noexcept;

}  // namespace kvx
