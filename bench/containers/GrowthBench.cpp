// Appending n items must cost O(n): items_per_second stays about flat from 10^5 to 10^6
// items (and to 4 * 10^6 for lists, whose 56-byte values outgrow the caches sooner).
#include <benchmark/benchmark.h>

#include "containers/ListClass.h"
#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"

namespace {

void BM_ObjectGroupAdd(benchmark::State& state) {
  auto member = kvx::MakeRef<kvx::PropertyGroupClass>();
  for (auto _ : state) {
    auto group = kvx::MakeRef<kvx::ObjectGroupClass>();
    for (int64_t i = 0; i < state.range(0); ++i) group->Add(member);
    benchmark::DoNotOptimize(group->Count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectGroupAdd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_ListAdd(benchmark::State& state) {
  for (auto _ : state) {
    auto list = kvx::MakeRef<kvx::ListClass>();
    for (int64_t i = 0; i < state.range(0); ++i) list->Add(kvx::Variant(static_cast<kvx::Long>(i)));
    benchmark::DoNotOptimize(list->Count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListAdd)->Arg(100000)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond);

// Removing from the end, as a caller emptying a group does, is O(1) per removal.
void BM_ObjectGroupRemoveLast(benchmark::State& state) {
  auto member = kvx::MakeRef<kvx::PropertyGroupClass>();
  for (auto _ : state) {
    state.PauseTiming();
    auto group = kvx::MakeRef<kvx::ObjectGroupClass>();
    for (int64_t i = 0; i < state.range(0); ++i) group->Add(member);
    state.ResumeTiming();
    while (group->Count > 0) group->Remove(group->Count);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ObjectGroupRemoveLast)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
