// The error number a call raises, for tests that check which error an operation gives.
#pragma once

#include <functional>

#include "core/Error.h"

namespace kvx::test {

// The kvx::Error number f raises; 0 when it raises none.
inline long ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

}  // namespace kvx::test
