/*
 * Presses or releases keys, given as space-separated X key names, on one X display through XTest,
 * over a connection held for the object's lifetime.
 */
#include "FakeKeyboard.h"

#include <sstream>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace kvx::test {

FakeKeyboard::FakeKeyboard(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}

FakeKeyboard::~FakeKeyboard() {
  if (display_) XCloseDisplay(static_cast<Display*>(display_));
}

bool FakeKeyboard::Set(const std::string& keys, bool down) {
  auto* d = static_cast<Display*>(display_);
  if (!d) return false;
  std::istringstream names(keys);
  std::string name;
  bool all = true;
  while (names >> name) {
    const KeySym symbol = XStringToKeysym(name.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(d, symbol);
    if (code == 0) {
      // An unknown name makes the result false, but the remaining keys are still sent.
      all = false;
      continue;
    }
    XTestFakeKeyEvent(d, code, down ? True : False, CurrentTime);
  }
  // Xlib buffers requests; unflushed, the events could wait in this process.
  XFlush(d);
  return all;
}

}  // namespace kvx::test
