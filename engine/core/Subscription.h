// Subscription: what Event::Subscribe returns. While it lives, the handler is called and the
// source object is kept alive (a subscriber holds a reference to what it listens to). It
// unsubscribes when it ends or is reset.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "core/Object.h"

namespace kvx {

namespace detail {
class EventStateBase {
 public:
  virtual ~EventStateBase() = default;
  virtual void Remove(std::uint64_t id) noexcept = 0;
};
}  // namespace detail

class Subscription {
 public:
  Subscription() noexcept = default;
  Subscription(ObjectRef source, std::weak_ptr<detail::EventStateBase> state, std::uint64_t id) noexcept
      : source_(std::move(source)), state_(std::move(state)), id_(id) {}
  Subscription(ObjectRef source, std::pair<std::weak_ptr<detail::EventStateBase>, std::uint64_t> slot) noexcept
      : Subscription(std::move(source), std::move(slot.first), slot.second) {}
  Subscription(Subscription&& o) noexcept = default;
  Subscription& operator=(Subscription&& o) noexcept {
    if (this != &o) {
      Reset();
      source_ = std::move(o.source_);
      state_ = std::move(o.state_);
      id_ = o.id_;
    }
    return *this;
  }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;
  ~Subscription() { Reset(); }

  // Unsubscribes and drops the reference to the source.
  void Reset() noexcept {
    if (auto s = state_.lock()) s->Remove(id_);
    state_.reset();
    ObjectRef keep = std::move(source_);  // released last: the source may end here
    source_ = nullptr;
  }
  bool IsActive() const noexcept { return !state_.expired(); }
  const ObjectRef& Source() const noexcept { return source_; }

 private:
  ObjectRef source_;
  std::weak_ptr<detail::EventStateBase> state_;
  std::uint64_t id_ = 0;
};

}  // namespace kvx
