/*
 * Folds two sources into one answer: signals set a process-wide flag, the display's event sets a
 * member, and Requested reports either. The constructor clears the flag before it installs the
 * handlers.
 */
#include "game/EndRequests.h"

namespace racedemo {

namespace {

// A type that a signal handler may portably write; noteSignal does nothing else.
volatile std::sig_atomic_t gSignalled = 0;

extern "C" void noteSignal(int) { gSignalled = 1; }

}  // namespace

EndRequests::EndRequests(const kvx::Ref<kvx::OutputDeviceClass_Display>& display) {
  gSignalled = 0;
  struct sigaction ending {};
  ending.sa_handler = noteSignal;
  sigemptyset(&ending.sa_mask);
  sigaction(SIGINT, &ending, &oldInterrupt_);
  sigaction(SIGTERM, &ending, &oldTerminate_);
  close_ = display->CloseRequested.Subscribe([this](kvx::Boolean& cancel) {
    if (cancel == kvx::kFalse) closeRequested_ = true;
  });
}

EndRequests::~EndRequests() {
  sigaction(SIGINT, &oldInterrupt_, nullptr);
  sigaction(SIGTERM, &oldTerminate_, nullptr);
}

bool EndRequests::Requested() const { return closeRequested_ || gSignalled != 0; }

}  // namespace racedemo
