// WeakRef<T>: a checked reference that does not own. It names an owner or a parent from a
// part (the part is held by its owner's Ref; a Ref back would make a cycle that never ends)
// and reads as empty once the object has ended, so a part that outlives its owner never
// reaches freed memory.
//
// The first weak reference to an object gives it a small shared block; the object marks it
// ended when its destruction begins, and the last holder of the block frees it. Objects that
// are never named weakly pay one null pointer.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

#include "core/Object.h"

namespace kvx {

template <class T>
class WeakRef {
 public:
  WeakRef() noexcept = default;
  WeakRef(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  explicit WeakRef(T* p) { attach(p); }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakRef(const Ref<U>& r) {  // NOLINT(google-explicit-constructor): naming an owner reads as assignment
    attach(static_cast<T*>(r.Get()));
  }
  WeakRef(const WeakRef& o) noexcept : ptr_(o.ptr_), block_(o.block_) {
    if (block_) ++block_->holders;
  }
  WeakRef(WeakRef&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)), block_(std::exchange(o.block_, nullptr)) {}
  ~WeakRef() { Reset(); }

  WeakRef& operator=(const WeakRef& o) noexcept {  // NOLINT(bugprone-unhandled-self-assignment): copy and swap
    WeakRef(o).Swap(*this);
    return *this;
  }
  WeakRef& operator=(WeakRef&& o) noexcept {
    WeakRef(std::move(o)).Swap(*this);
    return *this;
  }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  WeakRef& operator=(const Ref<U>& r) {
    WeakRef(r).Swap(*this);
    return *this;
  }
  WeakRef& operator=(T* p) {
    WeakRef(p).Swap(*this);
    return *this;
  }
  WeakRef& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  // A counted reference to the object, or an empty one once it has ended (its destruction
  // has begun). Hold the result while using the object: it may end during the call.
  Ref<T> Get() const noexcept { return Ref<T>(Live()); }
  bool Expired() const noexcept { return block_ == nullptr || block_->object == nullptr; }
  explicit operator bool() const noexcept { return !Expired(); }

  void Reset() noexcept {
    if (detail::WeakBlock* b = std::exchange(block_, nullptr)) detail::ReleaseWeakBlock(b);
    ptr_ = nullptr;
  }
  void Swap(WeakRef& o) noexcept {
    std::swap(ptr_, o.ptr_);
    std::swap(block_, o.block_);
  }

  // The object while it lives, without taking a reference: for identity tests.
  T* Live() const noexcept { return Expired() ? nullptr : ptr_; }

  friend bool operator==(const WeakRef& a, const WeakRef& b) noexcept { return a.Live() == b.Live(); }
  friend bool operator==(const WeakRef& a, std::nullptr_t) noexcept { return a.Expired(); }
  template <class U>
  friend bool operator==(const WeakRef& a, const Ref<U>& b) noexcept {
    return a.Live() == b.Get();
  }
  friend bool operator==(const WeakRef& a, const T* b) noexcept { return a.Live() == b; }

 private:
  void attach(T* p) {
    if (p == nullptr) return;
    block_ = detail::WeakBlockOf(*p);
    ++block_->holders;
    ptr_ = p;
  }

  T* ptr_ = nullptr;
  detail::WeakBlock* block_ = nullptr;
};

}  // namespace kvx
