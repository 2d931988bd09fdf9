// A hotspot device runs the hotspots of one viewport and keeps the one in focus: the last
// member (in group order) that had a button held over it, or member 1 until one has.
//
// Members are asked by name (Run with this device, then MouseDown), so any object offering
// those can stand in the group. The device runs on the RunObjects event of the thread set
// in ObjectThread; the engine sets none. ParentViewport names the viewport that owns the
// device; it becomes Nothing when the viewport shuts down, and a run after that is error 91.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "core/WeakRef.h"

namespace kvx {

class ObjectGroupClass;
class ThreadClass;
class ViewportClass;

class HotSpotDeviceClass : public Object {
  KVX_OBJECT(HotSpotDeviceClass)

 public:
  HotSpotDeviceClass();
  ~HotSpotDeviceClass() override;

  WeakRef<ViewportClass> ParentViewport;
  AutoRef<ObjectGroupClass> HotspotGroup;
  ObjectRef HotspotInFocus;

  const Ref<ThreadClass>& GetObjectThread() const noexcept { return thread_; }
  // Subscribes to the thread's RunObjects, ending any earlier subscription; Nothing ends it.
  void LetObjectThread(const Ref<ThreadClass>& thread);

  // One pass over the hotspots (what RunObjects does). A hotspot that replaces HotspotGroup
  // ends the pass: the old group's later members are not run, focus moves to the new group's
  // first member, and the new group runs from the next pass.
  void Run();

  // The viewport, or error 91 naming the caller and the missing link.
  Ref<ViewportClass> RequireViewport(const char* caller) const;

 private:
  Ref<ThreadClass> thread_;
  Subscription runObjects_;
};

}  // namespace kvx
