#include "display/HotSpotDeviceClass.h"

#include <array>

#include "containers/ObjectGroupClass.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/MemberName.h"
#include "core/ThreadClass.h"
#include "core/Variant.h"
#include "display/ViewportClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(HotSpotDeviceClass, Object) {
  using C = HotSpotDeviceClass;
  return {
      Field<&C::ParentViewport>(u"ParentViewport"),
      Field<&C::HotspotGroup>(u"HotspotGroup"),
      Field<&C::HotspotInFocus>(u"HotspotInFocus"),
      Property<&C::GetObjectThread, &C::LetObjectThread>(u"ObjectThread"),
      Method<static_cast<void (C::*)()>(&C::Run)>(u"Run"),
  };
}
KVX_REGISTER_CLASS(HotSpotDeviceClass)

HotSpotDeviceClass::HotSpotDeviceClass() = default;
HotSpotDeviceClass::~HotSpotDeviceClass() = default;

Ref<ViewportClass> HotSpotDeviceClass::RequireViewport(const char* caller) const {
  Ref<ViewportClass> viewport = ParentViewport.Get();
  if (!viewport) {
    ThrowError(ErrorNumber::ObjectVariableNotSet,
               std::string(caller) +
                   ": the HotSpotDeviceClass has no ParentViewport (its viewport shut down or was "
                   "never set)");
  }
  return viewport;
}

void HotSpotDeviceClass::LetObjectThread(const Ref<ThreadClass>& thread) {
  runObjects_.Reset();
  thread_ = thread;
  if (thread_) runObjects_ = thread_->RunObjects.Subscribe([this] { Run(); });
}

void HotSpotDeviceClass::Run() {
  Ref<HotSpotDeviceClass> keep(this);
  // A hotspot may replace the group (a menu switching pages), dropping its last reference:
  // the walk holds it, and ends at the switch, so one click never acts on two pages.
  const Ref<ObjectGroupClass> group = HotspotGroup.Get();
  const Long count = group->Count;
  if (count > 0) RequireViewport("HotSpotDeviceClass.Run");
  static const MemberName kRun(u"Run");
  static const MemberName kMouseDown(u"MouseDown");
  const auto switched = [&] { return HotspotGroup.Peek() != group; };
  for (Long i = 1; i <= count; ++i) {
    ObjectRef member = group->StoredObjects(i);
    if (!member) continue;
    std::array<Variant, 1> args{Variant(ObjectRef(keep))};
    kRun.InvokeOn(*member, args);
    if (switched()) {
      // The new page starts as it would on a device given it: focus on its first member.
      const Ref<ObjectGroupClass>& page = HotspotGroup.Get();
      HotspotInFocus = page->Count > 0 ? page->StoredObjects(1) : ObjectRef();
      return;
    }
    if (kMouseDown.InvokeOn(*member, {}).ToBoolean() != kFalse) HotspotInFocus = member;
  }
  if (!HotspotInFocus && count > 0) HotspotInFocus = group->StoredObjects(1);
}

}  // namespace kvx
