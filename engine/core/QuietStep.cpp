/*
 * Keeps the name of the innermost open step in a per-thread pointer. With the checks built in, a
 * QuietStep's constructor swaps its name in through Enter and its destructor puts the outer name
 * back through Leave, so steps must close in the reverse order of opening. CheckRaise returns at
 * once when no step is open and otherwise ends the process.
 */
#include "core/QuietStep.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/StringUtil.h"

namespace kvx {

namespace {
thread_local const char* openStep = nullptr;
}  // namespace

const char* QuietStep::Enter(const char* what) noexcept { return std::exchange(openStep, what); }

void QuietStep::Leave(const char* outer) noexcept { openStep = outer; }

const char* QuietStep::Current() noexcept { return openStep; }

void QuietStep::CheckRaise(const Object* owner, const void* event, const RaiseSite& where) noexcept {
  if (!openStep) return;
  std::string ownerName = "an object", eventName = "an unlisted event";
  if (owner) {
    ownerName = ToUtf8(owner->ClassName());
    // The event is matched by its address inside this owner, so one that the member table lacks
    // keeps the fallback name.
    for (const MemberDef& m : owner->Members().All())
      if (m.eventOf != nullptr && m.eventOf(*owner) == event) {
        eventName = ToUtf8(m.name);
        break;
      }
  }
  std::fprintf(stderr,
               "KVX: the event %s of %s, raised by %s at %s:%u, was raised inside %s, which runs no game code: "
               "the step walks raw pointers that a handler could end\n",
               eventName.c_str(), ownerName.c_str(), where.function, where.file, where.line, openStep);
  std::fflush(stderr);
  std::abort();
}

}  // namespace kvx
