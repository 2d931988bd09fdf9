// The calls of the object interface that ignore every error (a member's ParentObject set by
// Insert, the broadcast Shutdown, an extension's SetParent and Terminate) run through here,
// so that "ignored" means the same everywhere: any exception the call raises is dropped.
#pragma once

#include <utility>

namespace kvx {

// Runs f; returns false when it raised anything.
template <class F>
bool CallIgnoringErrors(F&& f) noexcept {
  try {
    std::forward<F>(f)();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kvx
