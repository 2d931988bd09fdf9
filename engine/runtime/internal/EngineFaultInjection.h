// For tests only: makes a chosen step of the engine's initialisation fail the way an
// allocation failure would, so that the clean-up of a CreateEngine that fails part way can
// be shown. Nothing in the library installs a probe.
#pragma once

namespace kvx::detail {

// Called with the number of each step (1..kEngineInitialisationSteps) just before the
// initialisation takes it; a probe that throws makes that step fail.
using EngineInitialisationProbe = void (*)(int step);
inline constexpr int kEngineInitialisationSteps = 6;
void SetEngineInitialisationProbe(EngineInitialisationProbe probe) noexcept;

}  // namespace kvx::detail
