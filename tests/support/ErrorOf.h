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

// Whether f raises error `number` with `word` in its description.
inline bool RaisesNaming(long number, std::u16string_view word, const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number() == number && e.Description().find(word) != String::npos;
  }
  return false;
}

}  // namespace kvx::test
