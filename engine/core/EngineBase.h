// What the layers under the engine's run time may know of the running engine: its cycle and
// its end. The engine device derives from this; a lower class that must run once per cycle or
// let go when the engine ends subscribes here instead of naming the engine device, which
// sits in the top layer. Subscriptions hold the engine the way any event subscriber does.
#pragma once

#include "core/Event.h"
#include "core/Object.h"

namespace kvx {

class EngineBase : public Object {
 public:
  // Raised once per engine cycle, before the primary thread runs.
  Event<> RunKVX{this};
  // Raised at the end of the engine's Shutdown, after its devices and environment are gone.
  Event<> ShuttingDown{this};

 protected:
  EngineBase() = default;
  // Clears the lookup if it still names this engine, so it never hands out an ended one.
  ~EngineBase() override;
};

// The current engine, or null when none runs. Non-owning: the run time sets it when an
// engine becomes current and clears it when that engine stops being current or ends.
EngineBase* CurrentEngineBase() noexcept;
// Only the run time's process-wide objects call this.
void SetCurrentEngineBase(EngineBase* engine) noexcept;

}  // namespace kvx
