// Throughput of the display layer's hot paths: keyed sprite blits, full-screen plain blits
// beside memcpy of the same bytes, the colour-effect blend, and presenting a back buffer.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Error.h"
#include "display/ColorEffectBlend.h"
#include "platform/surface/Surface.h"
#include "platform/surface/SurfaceClipper.h"
#include "platform/surface/SurfacePlatform.h"
#include "platform/window/Window.h"

namespace {

using namespace kvx;

// A picture with black holes, so keyed paths take both branches.
Ref<Surface> sprite(Long w, Long h) {
  Ref<Surface> s = Surface::CreateOffscreen(w, h);
  // Bit 2 of x ^ y gives a checkerboard of 4x4 blocks: (4, 0) yields 4 and becomes a hole, while
  // (4, 4) yields 0 and is painted. Painted values start at 0x1234 and reach 4660 + 1919 * 7 +
  // 1079 = 19172 at 1920x1080, so they fit 16 bits and none is 0.
  for (Long y = 0; y < h; ++y)
    for (Long x = 0; x < w; ++x) s->Row(y)[x] = ((x ^ y) & 4) ? 0 : static_cast<Surface::Pixel>(0x1234 + x * 7 + y);
  // The key is the hole value, which no painted pixel shares, so a keyed blit skips exactly the
  // holes.
  s->SetColorKey(0, 0);
  return s;
}

void KeyedBlit64x64(benchmark::State& state) {
  Ref<Surface> back = Surface::CreateOffscreen(1920, 1080);
  Ref<Surface> spr = sprite(64, 64);
  Long x = 0;
  for (auto _ : state) {
    back->BltFast(x, 500, *spr, nullptr, BltFastFlags::SrcColorKey | BltFastFlags::Wait);
    // x stays below 1800, so the 64-pixel sprite ends at column 1863 at most and is not clipped.
    // 67 and 1800 share no factor, so the blits pass through every start column, and with them
    // every alignment, before repeating.
    x = (x + 67) % 1800;
    benchmark::ClobberMemory();
  }
  // Holes are counted as well: the rate is of pixels examined, not of pixels written.
  state.counters["pixels/s"] =
      benchmark::Counter(64.0 * 64.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(KeyedBlit64x64);

void PlainBlit1920x1080(benchmark::State& state) {
  Ref<Surface> back = Surface::CreateOffscreen(1920, 1080);
  Ref<Surface> src = sprite(1920, 1080);
  for (auto _ : state) {
    // The source has a colour key set by sprite, but without SrcColorKey in the flags the holes
    // are copied like other pixels, which keeps this comparable with memcpy.
    back->BltFast(0, 0, *src, nullptr, BltFastFlags::Wait);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(1920.0 * 1080.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080 * 2);
}
BENCHMARK(PlainBlit1920x1080);

void Memcpy1920x1080(benchmark::State& state) {
  // Filling both vectors touches their pages before timing starts, so the loop measures copying
  // and not first-use page faults.
  std::vector<std::uint16_t> a(1920 * 1080, 1), b(1920 * 1080, 2);
  for (auto _ : state) {
    std::memcpy(b.data(), a.data(), a.size() * 2);
    benchmark::DoNotOptimize(b.data());
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(1920.0 * 1080.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1920 * 1080 * 2);
}
BENCHMARK(Memcpy1920x1080);

void ColorEffectBlendBench(benchmark::State& state) {
  const Long w = state.range(0), h = state.range(1);
  Ref<Surface> back = sprite(w, h);
  Ref<Surface> src = sprite(w, h);
  const ColorEffects fx{64, -32, 16, 96};
  for (auto _ : state) {
    // The destination is not redrawn between iterations, so each blend starts from what the last
    // one left there.
    ColorEffectBlend::Apply(*back, 0, 0, *src, src->Bounds(), &fx, 32);
    benchmark::ClobberMemory();
  }
  state.counters["pixels/s"] =
      benchmark::Counter(static_cast<double>(w) * static_cast<double>(h) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(ColorEffectBlendBench)->Args({320, 200})->Args({1920, 1080});

// The whole present of a windowed display: the back buffer blitted onto the primary, whose
// window uploads and stretches it.
void PresentBackBuffer(benchmark::State& state, WindowBackendKind kind) {
  // A driver already chosen in the environment is kept; otherwise the dummy one is used. This has
  // to precede Window::Create, since SDL reads the variable when its video starts.
  if (kind == WindowBackendKind::Sdl)
    setenv("SDL_VIDEODRIVER", std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "dummy", 1);
  Ref<Window> window;
  try {
    window = Window::Create(kind);
  } catch (const Error& e) {
    // A backend that cannot open marks only this benchmark as failed, and the others still run.
    state.SkipWithError(e.what());
    return;
  }
  window->SetClientSize(1920, 1080);
  window->Show();
  Ref<SurfacePlatform> dd = SurfacePlatform::Create();
  dd->SetCooperativeLevel(window, CooperativeLevel::Normal);
  Ref<Surface> primary = dd->CreatePrimarySurface(0);
  Ref<SurfaceClipper> clipper = dd->CreateClipper();
  clipper->SetHWnd(window);
  primary->SetClipper(clipper);
  Ref<Surface> back = sprite(1920, 1080);
  // Taken after the window is sized and shown, in screen coordinates because that is what a blit
  // to the primary expects.
  const PixelRect dest = window->ClientRectOnScreen();
  for (auto _ : state) {
    primary->Blt(&dest, *back, nullptr, BltFlags::Wait);
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(PresentBackBuffer, headless, WindowBackendKind::Headless)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PresentBackBuffer, sdl, WindowBackendKind::Sdl)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
