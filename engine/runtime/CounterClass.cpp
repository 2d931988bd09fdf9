#include "runtime/CounterClass.h"

#include <cstdint>

#include "core/ClassRegistry.h"

namespace kvx {

KVX_DEFINE_MEMBERS(CounterClass, Object) {
  using C = CounterClass;
  return {Field<&C::Duration>(u"Duration"), Field<&C::CurrentTick>(u"CurrentTick"), Method<&C::Tick>(u"Tick"),
          Method<&C::Reset>(u"Reset")};
}
KVX_REGISTER_CLASS(CounterClass)

Boolean CounterClass::Tick() noexcept {
  // The count wraps like a 32-bit register instead of overflowing.
  CurrentTick = static_cast<Long>(static_cast<std::uint32_t>(CurrentTick) + 1u);
  if (CurrentTick < Duration) return kFalse;
  CurrentTick = 0;
  return kTrue;
}

}  // namespace kvx
