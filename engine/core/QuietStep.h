// QuietStep: a stretch of engine code that runs no game code and relies on it (the world
// step walks raw entity and box pointers between the points where handlers may run). With
// the build option KVX_CHECK_QUIET_STEPS (on in the sanitized test build) an event raised
// while a QuietStep is open aborts the process with a message naming the event, its owner, the
// code that raised it and the step; without the option a QuietStep costs nothing.
//
// Steps nest (the inner one is named); the check is per thread, as events are raised on the
// thread that runs the step.
#pragma once

namespace kvx {

class Object;

class QuietStep {
 public:
  // `what` names the step in the message and must outlive it (a string literal).
  explicit QuietStep([[maybe_unused]] const char* what) noexcept {
#if KVX_CHECK_QUIET_STEPS
    outer_ = Enter(what);
#endif
  }
  ~QuietStep() {
#if KVX_CHECK_QUIET_STEPS
    Leave(outer_);
#endif
  }
  QuietStep(const QuietStep&) = delete;
  QuietStep& operator=(const QuietStep&) = delete;

  // The open step's name on this thread, or nullptr.
  static const char* Current() noexcept;
  // Where an event was raised (what the compiler tells of its caller).
  struct RaiseSite {
    const char* file;
    const char* function;
    unsigned line;
  };
  // Aborts with the message when a step is open; Event::Raise calls it under the option.
  // `event` is the raised event member, named in the message by the owner's member table.
  static void CheckRaise(const Object* owner, const void* event, const RaiseSite& where) noexcept;

 private:
  static const char* Enter(const char* what) noexcept;
  static void Leave(const char* outer) noexcept;
#if KVX_CHECK_QUIET_STEPS
  const char* outer_;
#endif
};

}  // namespace kvx
