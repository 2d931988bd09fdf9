// The cost of by-name dispatch against a direct virtual call, and of raising an event.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Event.h"
#include "core/MemberName.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class BenchTargetClass : public Object {
  KVX_OBJECT(BenchTargetClass)

  virtual Long Add(Long a, Long b) { return a + b + bias_; }

  Event<> Pulse{this};

 private:
  Long bias_ = 1;
};

KVX_DEFINE_MEMBERS(BenchTargetClass, Object) {
  using C = BenchTargetClass;
  return {Method<&C::Add>(u"Add")};
}

namespace {

void BM_DirectVirtualCall(benchmark::State& state) {
  Ref<BenchTargetClass> target = MakeRef<BenchTargetClass>();
  BenchTargetClass* volatile through = target.Get();  // keeps the call virtual
  Long a = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a = through->Add(a, 3) & 0xFFFF);
  }
}
BENCHMARK(BM_DirectVirtualCall);

void BM_InvokeByName(benchmark::State& state) {
  Ref<BenchTargetClass> target = MakeRef<BenchTargetClass>();
  Object* through = target.Get();
  std::vector<Variant> args{Variant(Long{2}), Variant(Long{3})};
  for (auto _ : state) {
    Variant r = through->Invoke(u"Add", args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InvokeByName);

void BM_InvokeByMemberName(benchmark::State& state) {
  Ref<BenchTargetClass> target = MakeRef<BenchTargetClass>();
  Object* through = target.Get();
  static const MemberName kAdd(u"Add");
  std::vector<Variant> args{Variant(Long{2}), Variant(Long{3})};
  for (auto _ : state) {
    Variant r = through->Invoke(kAdd, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_InvokeByMemberName);

void BM_EventRaise(benchmark::State& state) {
  Ref<BenchTargetClass> source = MakeRef<BenchTargetClass>();
  std::vector<Subscription> subs;
  long calls = 0;
  for (int i = 0; i < state.range(0); ++i) subs.push_back(source->Pulse.Subscribe([&calls] { ++calls; }));
  for (auto _ : state) {
    source->Pulse.Raise();
  }
  benchmark::DoNotOptimize(calls);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_EventRaise)->Arg(1)->Arg(100);

}  // namespace
}  // namespace kvx

BENCHMARK_MAIN();
