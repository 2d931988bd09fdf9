// Key presses sent to an X server through its test extension, from this process: a press
// reaches the game within a cycle or two, where a key tool started per press arrives tens of
// cycles late on a busy machine, and a game that runs hundreds of cycles a second turns or
// drives far past its mark in that time. Keys go to the window under the pointer, as a
// keyboard's do.
#pragma once

#include <string>

namespace kvx::test {

class FakeKeyboard {
 public:
  // display: the X display's name, such as ":99".
  explicit FakeKeyboard(const std::string& display);
  ~FakeKeyboard();
  FakeKeyboard(const FakeKeyboard&) = delete;
  FakeKeyboard& operator=(const FakeKeyboard&) = delete;

  bool Connected() const { return display_ != nullptr; }
  // Presses or releases each key of a space-separated list of key names ("Up Left",
  // "space"); false when the display is not connected or a name is no key of its keyboard.
  bool Set(const std::string& keys, bool down);

 private:
  void* display_ = nullptr;  // the Xlib connection, kept out of this header with Xlib's macros
};

}  // namespace kvx::test
