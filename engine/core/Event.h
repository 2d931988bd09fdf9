// Event<Args...>: a synchronous notification of a public object. Handlers run on the calling
// thread, in the order they subscribed. Raising is safe against handlers that subscribe
// (new handlers are first called by the next raise), unsubscribe (a removed handler that has
// not yet run in this raise is skipped), or drop the last reference to the source object
// (the handler list outlives the object until the raise ends). No event may be raised inside
// an open QuietStep (checked under KVX_CHECK_QUIET_STEPS).
//
// Code that goes on after raising raises with RaiseThenCheck: the handlers may have closed
// what it goes on with, replaced its group or dropped the raiser, so it goes on only when
// its own check still holds afterwards.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/ChangeCount.h"
#include "core/QuietStep.h"
#include "core/Subscription.h"

namespace kvx {

template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;

  // The owner is the object whose event this is; subscriptions hold a reference to it.
  explicit Event(Object* owner) noexcept : owner_(owner) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;
  ~Event() = default;

  [[nodiscard]] Subscription Subscribe(Handler handler) {
    return Subscription(ObjectRef(owner_), add(std::move(handler)));
  }
  // The same for a part of whatever owns the source (a device of the engine's device group
  // listening to the engine's cycle): held by the source's own parts, a subscription that
  // kept the source alive would make a cycle through the owner, and the source would never
  // end. The subscription ends quietly if the source ends first.
  [[nodiscard]] Subscription SubscribeWithoutHolding(Handler handler) {
    return Subscription(nullptr, add(std::move(handler)));
  }

#if KVX_CHECK_QUIET_STEPS
  // Checked before the subscribers are looked at, so a step that raises is caught on every
  // run, not only when someone happens to listen.
  void Raise(Args... args, const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
             unsigned line = __builtin_LINE()) {
    QuietStep::CheckRaise(owner_, this, QuietStep::RaiseSite{file, function, line});
#else
  void Raise(Args... args) {
#endif
    if (!state_ || state_->slots.empty()) return;
    std::shared_ptr<State> keep = state_;
    const std::size_t n = keep->slots.size();
    ++keep->depth;
    struct DepthGuard {
      State& s;
      ~DepthGuard() {
        if (--s.depth == 0 && s.dirty) s.compact();
      }
    } guard{*keep};
    for (std::size_t i = 0; i < n; ++i) {
      Slot* slot = keep->slots[i].get();  // slots do not move while depth > 0
      if (slot->alive) slot->fn(args...);
    }
  }

  // Raises, then answers whether the raiser may go on: `stillThere` is asked once every
  // handler has run, with the source kept alive until it has answered. False when a handler
  // took away what the raiser goes on with; the raiser then ends its step there.
  template <class Check>
  [[nodiscard]] bool RaiseThenCheck(Check&& stillThere, Args... args) {
    ObjectRef keep(owner_);
    Raise(args...);
    return static_cast<bool>(stillThere());
  }

  std::size_t SubscriberCount() const noexcept {
    if (!state_) return 0;
    std::size_t c = 0;
    for (auto& s : state_->slots) c += s->alive ? 1 : 0;
    return c;
  }

 private:
  struct State;
  std::pair<std::weak_ptr<detail::EventStateBase>, std::uint64_t> add(Handler handler) {
    if (!state_) state_ = std::make_shared<State>();
    auto id = ++state_->nextId;
    ChangeCount::Note();  // whether an object listens is watched, as its fields are
    state_->slots.push_back(std::make_unique<Slot>(Slot{id, std::move(handler), true}));
    return {state_, id};
  }

  struct Slot {
    std::uint64_t id;
    Handler fn;
    bool alive;
  };
  struct State : detail::EventStateBase {
    std::vector<std::unique_ptr<Slot>> slots;
    std::uint64_t nextId = 0;
    int depth = 0;
    bool dirty = false;
    void Remove(std::uint64_t id) noexcept override {
      for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i]->id == id && slots[i]->alive) {
          slots[i]->alive = false;
          ChangeCount::Note();
          if (depth == 0) {
            // The handler may own the last reference to whatever unsubscribes; destroy it
            // after it has left the list.
            std::unique_ptr<Slot> dead = std::move(slots[i]);
            slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(i));
          } else {
            dirty = true;
          }
          return;
        }
      }
    }
    void compact() noexcept {
      std::vector<std::unique_ptr<Slot>> dead;
      std::erase_if(slots, [&](std::unique_ptr<Slot>& s) {
        if (s->alive) return false;
        dead.push_back(std::move(s));
        return true;
      });
      dirty = false;
    }
  };

  Object* owner_;
  std::shared_ptr<State> state_;
};

}  // namespace kvx
