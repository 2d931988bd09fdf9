// The ways a player ends the game besides Escape: the window's close button (the display's
// CloseRequested, unless an earlier handler cancelled it) and the usual signals, SIGINT
// (Ctrl-C) and SIGTERM (kill). The game asks at the start of each cycle and ends as on
// Escape, with exit status 0. One at a time: the signals' handlers are the process's.
#pragma once

#include <csignal>

#include "core/Subscription.h"
#include "display/OutputDeviceClass_Display.h"

namespace racedemo {

class EndRequests {
 public:
  // Listens from now on; a signal that came before is not counted.
  explicit EndRequests(const kvx::Ref<kvx::OutputDeviceClass_Display>& display);
  // The signals' earlier handlers are put back.
  ~EndRequests();
  EndRequests(const EndRequests&) = delete;
  EndRequests& operator=(const EndRequests&) = delete;

  bool Requested() const;

 private:
  kvx::Subscription close_;
  bool closeRequested_ = false;
  struct sigaction oldInterrupt_ {};
  struct sigaction oldTerminate_ {};
};

}  // namespace racedemo
