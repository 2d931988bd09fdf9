// Holds back what the libraries under the engine write to the standard error while the game
// opens its devices, so that a machine without a sound card gets one line saying the game is
// silent instead of the sound library's nine lines of complaints about each device it tried.
#pragma once

#include <string>

namespace racedemo {

class StderrCapture {
 public:
  // Standard error goes to a scratch file from here on; if that cannot be arranged it is
  // left alone and nothing is captured.
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Standard error is restored; what was written meanwhile is returned. A second call
  // returns nothing.
  std::string Release();

  // The lines of `text` that the sound libraries wrote (ALSA's and OpenAL's), dropped.
  static std::string WithoutSoundLibraryLines(const std::string& text);

 private:
  int saved_ = -1;
  void* file_ = nullptr;  // the scratch FILE
};

}  // namespace racedemo
