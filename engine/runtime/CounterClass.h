// Counts calls and reports every Duration-th one.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class CounterClass : public Object {
  KVX_OBJECT(CounterClass)

  Long Duration = 1;
  Long CurrentTick = 0;

  // True on every Duration-th call (on every call when Duration is 1 or less).
  Boolean Tick() noexcept;
  void Reset() noexcept { CurrentTick = 0; }
};

}  // namespace kvx
