// What bodies need of the current device group, in one place: its universe frame (the root
// of the scene every body frame hangs under) and its Closed and ShuttingDown events.
#pragma once

#include <functional>

#include "core/Subscription.h"

namespace kvx {

namespace scene {
class Frame;
}

class DeviceGroupLink {
 public:
  struct Watch {
    Subscription closed;
    Subscription shuttingDown;
  };

  // The universe frame of the current device group; null while no display is open.
  static scene::Frame* UniverseFrame() noexcept;
  // Subscribes onRelease to the current group's Closed and ShuttingDown; empty
  // subscriptions when there is no device group.
  static Watch WatchReleases(const std::function<void()>& onRelease);
};

}  // namespace kvx
