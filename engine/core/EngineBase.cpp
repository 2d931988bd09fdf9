/*
 * Keeps the process's one current-engine pointer, shared by the functions below.
 */
#include "core/EngineBase.h"

namespace kvx {

namespace {
EngineBase*& currentEngineSlot() noexcept {
  static EngineBase* current = nullptr;
  return current;
}
}  // namespace

EngineBase::~EngineBase() {
  // Another engine may be current by now, and its entry must stay.
  if (currentEngineSlot() == this) currentEngineSlot() = nullptr;
}

EngineBase* CurrentEngineBase() noexcept { return currentEngineSlot(); }

void SetCurrentEngineBase(EngineBase* engine) noexcept { currentEngineSlot() = engine; }

}  // namespace kvx
