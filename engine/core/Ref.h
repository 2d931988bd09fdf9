// Ref<T>: the shared, counted reference of the object interface. An empty Ref is "Nothing".
// The count is intrusive and non-atomic: the engine is single-threaded.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace kvx {

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}  // NOLINT(google-explicit-constructor)
  explicit Ref(T* p) noexcept : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) noexcept : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : Ref(static_cast<T*>(o.Get())) {}  // NOLINT
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& o) noexcept : p_(o.Detach()) {}  // NOLINT
  ~Ref() { Reset(); }

  Ref& operator=(const Ref& o) noexcept {  // NOLINT(bugprone-unhandled-self-assignment): copy and swap
    Ref(o).Swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    Ref(std::move(o)).Swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) noexcept {
    Reset();
    return *this;
  }

  void Reset() noexcept {
    // Clear before releasing: the release may run a destructor that looks at this field.
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  void Swap(Ref& o) noexcept { std::swap(p_, o.p_); }
  T* Detach() noexcept { return std::exchange(p_, nullptr); }

  T* Get() const noexcept { return p_; }
  T* operator->() const noexcept { return p_; }
  T& operator*() const noexcept { return *p_; }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool IsNothing() const noexcept { return p_ == nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

 private:
  T* p_ = nullptr;
};

template <class T>
Ref<T> AdoptRef(T* fresh) noexcept;  // in Object.h

// Creates a new object and returns the first reference to it; the last reference deletes it.
// References the constructor hands out are counted, and do not end the object early.
template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return AdoptRef(new T(std::forward<Args>(args)...));
}

// A checked downcast between object references; empty when the object is of another class.
template <class T, class U>
Ref<T> RefCast(const Ref<U>& r) {
  return Ref<T>(dynamic_cast<T*>(r.Get()));
}

}  // namespace kvx
