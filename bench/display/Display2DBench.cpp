// Throughput of the display classes: image blits into viewports beside memcpy of the same
// bytes, tiling a full-HD viewport, line (also one with far ends) and box drawing (pixels per
// second), bitmap-font text (characters per second), Flip with clearing at two resolutions on
// the headless window and on SDL's dummy video driver, and one run of a hotspot device with
// 1,000 hotspots.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "containers/ObjectGroupClass.h"
#include "devices/DeviceGroupClass.h"
#include "display/FontCharacterClass.h"
#include "display/FontClass.h"
#include "display/HotSpotClass.h"
#include "display/HotSpotDeviceClass.h"
#include "display/ImageClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/ViewportClass.h"
#include "geometry/ColorClass.h"
#include "geometry/Line3DClass.h"
#include "geometry/RectClass.h"
#include "input/InputDeviceClass_Mouse.h"
#include "input/internal/InputDeviceControl.h"
#include "platform/surface/Surface.h"

namespace {

using namespace kvx;

// The devices open on a window of the given kind; the benchmarks need no sound.
Ref<DeviceGroupClass> openDevices(Long w, Long h, const char* window = "headless") {
  setenv("KVX_WINDOW", window, 1);
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("KVX_AUDIO", "null", 1);
  auto g = MakeRef<DeviceGroupClass>();
  g->OpenDevices(u"Bench", w, h, 16, kFalse, kFalse);
  return g;
}

// A sprite with black holes, so the keyed copy takes both branches.
Ref<ImageClass> sprite(Long w, Long h) {
  auto img = MakeRef<ImageClass>();
  img->CreateBlank(w, h);
  for (Long y = 0; y < h; ++y)
    for (Long x = 0; x < w; ++x)
      img->DXSurface->Row(y)[x] = ((x ^ y) & 4) ? 0 : static_cast<Surface::Pixel>(0x1234 + x * 7 + y);
  return img;
}

void ImageKeyedBlit(benchmark::State& state) {
  const Long side = static_cast<Long>(state.range(0));
  const Long w = side == 0 ? 1920 : side, h = side == 0 ? 1080 : side;
  auto g = openDevices(1920, 1080);
  Ref<ImageClass> img = sprite(w, h);
  Ref<ViewportClass> screen = g->Display->ScreenViewport;
  for (auto _ : state) {
    img->OutBlt(screen, 0, 0, kFalse);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * w * h * 2);
  g->Shutdown();
}
BENCHMARK(ImageKeyedBlit)->Arg(64)->Arg(0)->ArgName("side(0=full 1920x1080)");

// The reference: memcpy of the same rows into a back buffer of the same pitch.
void MemcpySameBytes(benchmark::State& state) {
  const Long side = static_cast<Long>(state.range(0));
  const Long w = side == 0 ? 1920 : side, h = side == 0 ? 1080 : side;
  Ref<Surface> back = Surface::CreateOffscreen(1920, 1080);
  Ref<Surface> src = Surface::CreateOffscreen(w, h);
  for (auto _ : state) {
    for (Long y = 0; y < h; ++y) std::memcpy(back->Row(y), src->Row(y), static_cast<std::size_t>(w) * 2);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * w * h * 2);
}
BENCHMARK(MemcpySameBytes)->Arg(64)->Arg(0)->ArgName("side(0=full 1920x1080)");

void TileBltFullHd(benchmark::State& state) {
  auto g = openDevices(1920, 1080);
  Ref<ImageClass> tile = sprite(64, 64);
  Ref<ViewportClass> screen = g->Display->ScreenViewport;
  Long offset = 0;
  for (auto _ : state) {
    tile->TileBlt(screen, offset, offset / 2);
    offset = (offset + 7) % 640;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);  // pixels covered
  g->Shutdown();
}
BENCHMARK(TileBltFullHd)->Unit(benchmark::kMicrosecond);

void DrawLines(benchmark::State& state) {
  auto g = openDevices(640, 480);
  auto v = MakeRef<ViewportClass>();
  auto c = MakeRef<ColorClass>(255, 200, 0);
  auto line = MakeRef<Line3DClass>();
  g->Display->OpenDraw();
  std::int64_t pixels = 0;
  Long i = 0;
  for (auto _ : state) {
    const Single y1 = static_cast<Single>(10 + (i * 37) % 460);
    line->StartPoint->SetProperties(5, 10, 0);
    line->EndPoint->SetProperties(630, y1, 0);
    v->DrawLine(line, c);
    pixels += 626;  // the x axis is the longer one: one pixel per column
    ++i;
  }
  g->Display->CloseDraw();
  state.SetItemsProcessed(pixels);
  g->Shutdown();
}
BENCHMARK(DrawLines);

// A line across x = +-10^8 on a 320 x 200 viewport: the cost is that of its visible part.
void DrawLineFarEnds(benchmark::State& state) {
  auto g = openDevices(320, 200);
  auto v = MakeRef<ViewportClass>();
  auto c = MakeRef<ColorClass>(255, 200, 0);
  auto line = MakeRef<Line3DClass>();
  line->StartPoint->SetProperties(-1e8f, 100, 0);
  line->EndPoint->SetProperties(1e8f, 100.5f, 0);
  g->Display->OpenDraw();
  for (auto _ : state) v->DrawLine(line, c);
  g->Display->CloseDraw();
  state.SetItemsProcessed(state.iterations() * 316);  // the pixels inside the margins
  g->Shutdown();
}
BENCHMARK(DrawLineFarEnds)->Unit(benchmark::kMicrosecond);

void DrawBoxes(benchmark::State& state) {
  auto g = openDevices(640, 480);
  auto v = MakeRef<ViewportClass>();
  auto c = MakeRef<ColorClass>(0, 200, 255);
  auto r = MakeRef<RectClass>();
  r->SetProperties(20, 420, 20, 600);
  const bool aura = state.range(0) != 0;
  g->Display->OpenDraw();
  for (auto _ : state) v->DrawRect(r, ToBoolean(aura), c);
  g->Display->CloseDraw();
  const std::int64_t edge = 2 * (580 + 400);
  state.SetItemsProcessed(state.iterations() * edge * (aura ? 3 : 1));
  g->Shutdown();
}
BENCHMARK(DrawBoxes)->Arg(0)->Arg(1)->ArgName("aura");

void FontText(benchmark::State& state) {
  auto g = openDevices(640, 480);
  auto font = MakeRef<FontClass>();
  for (char16_t ch = u'A'; ch <= u'Z'; ++ch) {
    auto fc = MakeRef<FontCharacterClass>();
    fc->Name = String(1, ch);
    fc->CharacterImage = sprite(8, 12);
    font->CharacterGroup->Add(fc);
  }
  String text;
  for (int i = 0; i < 64; ++i) text.push_back(static_cast<char16_t>(u'A' + i % 26));
  auto box = MakeRef<RectClass>();
  box->SetProperties(0, 480, 0, 640);
  Ref<ViewportClass> screen = g->Display->ScreenViewport;
  for (auto _ : state) font->BltText_InRect(screen, text, box);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  g->Shutdown();
}
BENCHMARK(FontText);

void FlipWithClear(benchmark::State& state, const char* window) {
  const Long w = static_cast<Long>(state.range(0)), h = static_cast<Long>(state.range(1));
  auto g = openDevices(w, h, window);
  OutputDeviceClass_Display& d = *g->Display;
  for (auto _ : state) d.Flip(kTrue);
  state.SetItemsProcessed(state.iterations());
  g->Shutdown();
}
BENCHMARK_CAPTURE(FlipWithClear, headless, "headless")
    ->Args({320, 200})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(FlipWithClear, sdl_dummy, "sdl")->Args({320, 200})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

void HotSpotDevice1000(benchmark::State& state) {
  auto g = openDevices(640, 480);
  auto v = MakeRef<ViewportClass>();
  for (Long i = 0; i < 1000; ++i) {
    auto h = MakeRef<HotSpotClass>();
    const Long x = (i % 40) * 16, y = (i / 40) * 16;
    h->HotspotRect->SetProperties(y, y + 14, x, x + 14);
    v->HotspotDevice->HotspotGroup->Add(h);
  }
  InputDeviceControl::SamplePointer(*g->Mouse, 100, 100, 640, 480);
  InputDeviceControl::PressButton(*g->Mouse, 1, 100, 100);
  for (auto _ : state) v->HotspotDevice->Run();
  state.SetItemsProcessed(state.iterations() * 1000);
  g->Shutdown();
}
BENCHMARK(HotSpotDevice1000)->Unit(benchmark::kMicrosecond);

}  // namespace
