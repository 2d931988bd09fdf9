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
};

// The current engine, or empty when none runs. The lookup does not own the engine: it reads
// as empty once the engine has ended, and the reference it returns keeps the engine whole
// while the caller uses it.
Ref<EngineBase> CurrentEngineBase() noexcept;
// Only the run time's process-wide objects call these. Forgetting clears the lookup only
// when it still names `engine`.
void SetCurrentEngineBase(EngineBase* engine);
void ForgetCurrentEngineBase(const Object* engine) noexcept;

}  // namespace kvx
