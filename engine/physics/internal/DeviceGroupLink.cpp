/*
 * Looks up the current device group anew on each call and holds it by Ref only until the call
 * returns.
 */
#include "physics/internal/DeviceGroupLink.h"

#include "platform/DeviceGroupBase.h"

namespace kvx {

scene::Frame* DeviceGroupLink::UniverseFrame() noexcept {
  const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase();
  return group ? group->UniverseFrame() : nullptr;
}

DeviceGroupLink::Watch DeviceGroupLink::WatchReleases(const std::function<void()>& onRelease) {
  const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase();
  if (!group) return {};
  Watch w;
  // Both events get the same callback, which can therefore run once for each.
  w.closed = group->Closed.Subscribe(onRelease);
  w.shuttingDown = group->ShuttingDown.Subscribe(onRelease);
  return w;
}

}  // namespace kvx
