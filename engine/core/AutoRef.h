// AutoRef<T>: an object-valued public field that is created on first use. Reading a field
// that was never set makes a default object of its class, which then stays; assigning
// Nothing clears it, and the next read makes a new one.
#pragma once

#include "core/ChangeCount.h"
#include "core/Ref.h"

namespace kvx {

// A watched one (kWatched true) notes in ChangeCount each assignment that names another object.
template <class T, bool kWatched = false>
class AutoRef {
 public:
  AutoRef() = default;
  AutoRef(const AutoRef&) = delete;
  AutoRef& operator=(const AutoRef&) = delete;

  AutoRef& operator=(Ref<T> r) {
    if constexpr (kWatched) {
      if (r.Get() != ref_.Get()) ChangeCount::Note();
    }
    ref_ = std::move(r);
    return *this;
  }

  // Reading creates the default object when none is held.
  const Ref<T>& Get() const {
    if (!ref_) ref_ = MakeRef<T>();
    return ref_;
  }
  T* operator->() const { return Get().Get(); }
  T& operator*() const { return *Get(); }
  operator const Ref<T>&() const { return Get(); }  // NOLINT(google-explicit-constructor)

  // Looks without creating: for owners that release or save only what exists.
  const Ref<T>& Peek() const noexcept { return ref_; }
  bool IsSet() const noexcept { return static_cast<bool>(ref_); }
  void Reset() noexcept {
    if constexpr (kWatched) {
      if (ref_) ChangeCount::Note();
    }
    ref_.Reset();
  }

 private:
  mutable Ref<T> ref_;
};

}  // namespace kvx
