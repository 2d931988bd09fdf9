// One engine cycle of a controller with 256 buttons, each watching its own key: what the
// primary thread's RunObjects costs a game that maps the whole keyboard. Half the keys are
// held, and the held set changes every cycle, so presses, holds and releases all occur.
#include <benchmark/benchmark.h>

#include "core/ThreadClass.h"
#include "input/ControllerButtonClass.h"
#include "input/ControllerClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "input/internal/InputDeviceControl.h"

namespace {

using namespace kvx;

void BM_ControllerCycle256(benchmark::State& state) {
  Ref<InputDeviceClass_Keyboard> keyboard = MakeRef<InputDeviceClass_Keyboard>();
  InputDeviceControl::SetCurrentKeyboard(keyboard);
  Ref<ThreadClass> thread = MakeRef<ThreadClass>();
  Ref<ControllerClass> controller = MakeRef<ControllerClass>();
  controller->LetObjectThread(thread);
  controller->CreateButtons(256);
  for (Long i = 1; i <= 256; ++i) controller->GetButtons(i)->Setup(ToBoolean(i % 2 == 0), i - 1);
  long events = 0;
  auto t = controller->ButtonTriggered.Subscribe([&](Ref<ControllerButtonClass>&) { ++events; });
  auto u = controller->ButtonUnTriggered.Subscribe([&](Ref<ControllerButtonClass>&) { ++events; });
  long cycle = 0;
  for (auto _ : state) {
    // The 256 key writes stand for the window's key events; they are a small part of the
    // figure, and cheaper to keep in it than the timer pauses that would leave them out.
    for (Long k = 0; k < 256; ++k) keyboard->LetKeyState(k, ToBoolean((k + cycle / 3) % 2 == 0));
    ++cycle;
    thread->Run();
  }
  state.counters["events_per_cycle"] = benchmark::Counter(static_cast<double>(events) / static_cast<double>(cycle));
  InputDeviceControl::SetCurrentKeyboard(nullptr);
}
BENCHMARK(BM_ControllerCycle256)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
