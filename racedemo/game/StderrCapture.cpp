/*
 * Swaps file descriptor 2 for a scratch file, which also catches output that bypasses the C++
 * streams, and swaps it back in Release. A set file_ means a capture is running.
 */
#include "game/StderrCapture.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

namespace racedemo {

StderrCapture::StderrCapture() {
  std::FILE* scratch = std::tmpfile();
  if (!scratch) return;
  // Text buffered before the capture must still reach the real standard error.
  std::fflush(stderr);
  saved_ = dup(2);
  if (saved_ < 0 || dup2(fileno(scratch), 2) < 0) {
    if (saved_ >= 0) close(saved_);
    saved_ = -1;
    std::fclose(scratch);
    return;
  }
  file_ = scratch;
}

StderrCapture::~StderrCapture() {
  const std::string held = Release();
  // Text nobody asked for through Release is passed on, not lost.
  if (!held.empty()) std::fputs(held.c_str(), stderr);
}

std::string StderrCapture::Release() {
  if (!file_) return {};
  auto* scratch = static_cast<std::FILE*>(file_);
  // Flushed while descriptor 2 is still the scratch file.
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  saved_ = -1;
  std::string text;
  std::rewind(scratch);
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, scratch)) > 0;) text.append(buf, n);
  std::fclose(scratch);
  file_ = nullptr;
  return text;
}

std::string StderrCapture::WithoutSoundLibraryLines(const std::string& text) {
  std::istringstream lines(text);
  std::string line, kept;
  while (std::getline(lines, line))
    if (line.rfind("ALSA lib ", 0) != 0 && line.rfind("AL lib: ", 0) != 0 && line.rfind("[ALSOFT]", 0) != 0)
      kept += line + '\n';
  return kept;
}

}  // namespace racedemo
