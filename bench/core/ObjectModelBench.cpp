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
  // Most members are not virtual: the thunk calls them directly.
  Long Sum(Long a, Long b) { return a + b + bias_; }

  Event<> Pulse{this};

 private:
  Long bias_ = 1;
};

KVX_DEFINE_MEMBERS(BenchTargetClass, Object) {
  using C = BenchTargetClass;
  return {Method<&C::Add>(u"Add"), Method<&C::Sum>(u"Sum")};
}

// The same call in a hierarchy with two overriders in sight. With one, as above, g++ compares
// the vtable entry with that overrider and inlines it, so BM_DirectVirtualCall times an add
// behind a compare; with two it calls through the vtable, as a call into a game's class does.
class BenchShapeClass : public Object {
 public:
  StringView ClassName() const override { return u"BenchShapeClass"; }
  virtual Long Add(Long a, Long b) = 0;
};

class BenchSumClass : public BenchShapeClass {
 public:
  Long Add(Long a, Long b) override { return a + b + bias_; }

 private:
  Long bias_ = 1;
};

class BenchProductClass : public BenchShapeClass {
 public:
  Long Add(Long a, Long b) override { return a * b; }
};

namespace {

void BM_VirtualCallThroughTheTable(benchmark::State& state) {
  Ref<BenchShapeClass> target = MakeRef<BenchSumClass>();
  Ref<BenchShapeClass> other = MakeRef<BenchProductClass>();  // made, so its Add is a possible target
  BenchShapeClass* volatile through = target.Get();
  Long a = 2;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a = through->Add(a, 3) & 0xFFFF);
  }
  benchmark::DoNotOptimize(other);
}
BENCHMARK(BM_VirtualCallThroughTheTable);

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

// Add is virtual, so its thunk calls it through the vtable; Sum is not, so the thunk calls
// it directly.
constexpr char16_t kAdd[] = u"Add";
constexpr char16_t kSum[] = u"Sum";

template <const char16_t* Member>
void BM_InvokeByMemberName(benchmark::State& state) {
  Ref<BenchTargetClass> target = MakeRef<BenchTargetClass>();
  Object* through = target.Get();
  static const MemberName name(Member);
  std::vector<Variant> args{Variant(Long{2}), Variant(Long{3})};
  for (auto _ : state) {
    Variant r = through->Invoke(name, args);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK_TEMPLATE(BM_InvokeByMemberName, kAdd);
BENCHMARK_TEMPLATE(BM_InvokeByMemberName, kSum);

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
