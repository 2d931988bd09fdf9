// Watched<T>: a public field whose changes are noted in ChangeCount. It reads as a T and is
// assigned as one; a reference-valued one (Watched<Ref<X>>) is used like the reference. Only an
// assignment that changes the value is noted, so code that writes a field's value again each
// cycle tells no one.
#pragma once

#include <utility>

#include "core/ChangeCount.h"

namespace kvx {

template <class T>
class Watched {
 public:
  using ValueType = T;

  Watched() = default;
  Watched(T v) : v_(std::move(v)) {}  // NOLINT(google-explicit-constructor): reads as a T
  // A copy is a new object's field: nothing derived from it exists yet.
  Watched(const Watched& o) : v_(o.v_) {}
  Watched& operator=(const Watched& o) { return *this = o.v_; }
  Watched& operator=(T v) {
    if (!(v_ == v)) {
      v_ = std::move(v);
      ChangeCount::Note();
    }
    return *this;
  }
  ~Watched() = default;

  // Sets the value without noting it and says whether it changed: for code that sets several
  // watched fields together and notes once for all of them (ChangeCount::Note), since each
  // note is a write to memory every thread shares.
  [[nodiscard]] bool SetNotingLater(T v) {
    if (v_ == v) return false;
    v_ = std::move(v);
    return true;
  }

  operator const T&() const noexcept { return v_; }  // NOLINT(google-explicit-constructor)
  const T& Value() const noexcept { return v_; }
  // The value; of a reference, the object it names, as the reference's own Get.
  decltype(auto) Get() const noexcept {
    if constexpr (requires { v_.Get(); }) {
      return v_.Get();
    } else {
      return (v_);
    }
  }

  template <class U>
  Watched& operator+=(const U& u) {
    return *this = static_cast<T>(v_ + u);
  }
  template <class U>
  Watched& operator-=(const U& u) {
    return *this = static_cast<T>(v_ - u);
  }
  template <class U>
  Watched& operator*=(const U& u) {
    return *this = static_cast<T>(v_ * u);
  }
  template <class U>
  Watched& operator/=(const U& u) {
    return *this = static_cast<T>(v_ / u);
  }
  Watched& operator++() { return *this += 1; }
  Watched& operator--() { return *this -= 1; }
  T operator++(int) {
    T old = v_;
    *this += 1;
    return old;
  }
  T operator--(int) {
    T old = v_;
    *this -= 1;
    return old;
  }

  // Used like the reference it holds.
  auto operator->() const noexcept
    requires requires(const T& r) { r.operator->(); }
  {
    return v_.operator->();
  }
  decltype(auto) operator*() const noexcept
    requires requires(const T& r) { *r; }
  {
    return *v_;
  }
  explicit operator bool() const noexcept
    requires requires(const T& r) { static_cast<bool>(r); }
  {
    return static_cast<bool>(v_);
  }

 private:
  T v_{};
};

}  // namespace kvx
