// FirstError: for release steps that must run to their end whatever their handlers do (a
// world's or an engine's Shutdown). Each step runs through Run; the first error any of them
// raised is kept, the later ones are dropped, and Rethrow passes the kept one to the caller
// once everything is done, so the caller hears of the failure and finds the release complete.
#pragma once

#include <exception>
#include <utility>

namespace kvx {

class FirstError {
 public:
  // Runs f; returns false when it raised anything (kept when it is the first).
  template <class F>
  bool Run(F&& f) noexcept {
    try {
      std::forward<F>(f)();
      return true;
    } catch (...) {
      if (!first_) first_ = std::current_exception();
      return false;
    }
  }
  void Rethrow() {
    if (first_) std::rethrow_exception(std::exchange(first_, nullptr));
  }

 private:
  std::exception_ptr first_;
};

}  // namespace kvx
