#include "core/EngineBase.h"

#include "core/WeakRef.h"

namespace kvx {

namespace {
WeakRef<EngineBase>& currentEngineSlot() noexcept {
  // Never destroyed: asked from other objects' static destructors.
  static auto* current = new WeakRef<EngineBase>();  // NOLINT(bugprone-unhandled-exception-at-new): at load time
  return *current;
}
}  // namespace

Ref<EngineBase> CurrentEngineBase() noexcept { return currentEngineSlot().Get(); }

void SetCurrentEngineBase(EngineBase* engine) { currentEngineSlot() = engine; }

void ForgetCurrentEngineBase(const Object* engine) noexcept {
  WeakRef<EngineBase>& slot = currentEngineSlot();
  if (slot.Live() != nullptr && static_cast<const Object*>(slot.Live()) == engine) slot.Reset();
}

}  // namespace kvx
