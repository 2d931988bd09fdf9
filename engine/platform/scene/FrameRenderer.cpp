#include "platform/scene/FrameRenderer.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvx::scene {

FrameRenderer::FrameRenderer(int threads) : pool_(std::max(1, threads)) {}

namespace {
// Bands no smaller than this: with a pool whose idle workers are still watching, a band of a
// few thousand pixels pays for taking it, and a 320 x 200 frame of 160,000 triangles fills on
// 16 threads instead of 4 (16384 pixels, chosen when each run woke threads in the kernel).
constexpr int kMinBandPixels = 4096;
constexpr int kCacheBandPixels = 65536;
constexpr std::size_t kMinRunTriangles = 2048;
constexpr int kRunsPerThread = 4;

// A row of one colour, 16 bytes at a time: the element-wise fill does not vectorise at -O2 and
// was a sixth of a full-screen frame.
void fillPixels(std::uint16_t* d, int n, std::uint16_t c) {
  if ((c & 255) == (c >> 8)) {
    std::memset(d, c & 255, sizeof(std::uint16_t) * static_cast<std::size_t>(n));
    return;
  }
  int i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(static_cast<short>(c));
  for (; i + 8 <= n; i += 8) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), v);
#endif
  for (; i < n; ++i) d[i] = c;
}

void fillRows(std::uint16_t* pixels, int pitch, int x0, int x1, int yLo, int yHi, std::uint16_t c) {
  for (int y = yLo; y < yHi; ++y) fillPixels(pixels + static_cast<long>(y) * pitch + x0, x1 - x0, c);
}
}  // namespace

int FrameRenderer::BandHeight(int rows, int columns) const {
  // One thread still fills in bands, so that a band's colour and depth rows stay in the
  // core's cache while its triangles overlap there.
  if (pool_.Threads() == 1) return std::max(1, (kCacheBandPixels + std::max(1, columns) - 1) / std::max(1, columns));
  const int byThreads = (rows + 4 * pool_.Threads() - 1) / (4 * pool_.Threads());
  const int byArea = (kMinBandPixels + std::max(1, columns) - 1) / std::max(1, columns);
  return std::max({1, byThreads, byArea});
}

void FrameRenderer::ForRows(int y0, int y1, int columns, const std::function<void(int, int)>& rows) {
  if (y1 <= y0) return;
  const int h = BandHeight(y1 - y0, columns);
  pool_.Run((y1 - y0 + h - 1) / h, [&](int band) { rows(y0 + band * h, std::min(y1, y0 + (band + 1) * h)); });
}

void FrameRenderer::FillColour(std::uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1,
                               std::uint16_t colour) {
  if (x0 >= x1) return;
  ForRows(y0, y1, x1 - x0, [&](int lo, int hi) { fillRows(pixels, pitch, x0, x1, lo, hi, colour); });
}

void FrameRenderer::Render(const RenderParams& params, const std::vector<DrawItem>& items, const RasterTarget& target,
                           bool clearDepth, const std::uint16_t* clearColour) {
  // Split the items into runs of about equal triangle counts, a few per thread: runs cost
  // differently (culled meshes are cheap), and on a machine busier than its cores a worker may
  // lose its core in the middle of one, so that one run a thread made the stage wait for
  // the slowest. Runs are consecutive items and the bands read them in order, so the split
  // changes nothing in the image.
  std::size_t total = 0;
  for (const auto& it : items) total += it.mesh ? it.mesh->tris.size() : 1;
  const std::size_t useful = std::max<std::size_t>(1, std::min(items.size(), total / kMinRunTriangles));
  const int perThread = pool_.Threads() > 1 ? kRunsPerThread : 1;
  const int runs = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(pool_.Threads()) * perThread, useful));
  while (static_cast<int>(runs_.size()) < runs) runs_.push_back(std::make_unique<Run>());
  std::vector<std::size_t> start(runs + 1, items.size());
  start[0] = 0;
  {
    std::size_t acc = 0;
    int r = 1;
    for (std::size_t i = 0; i < items.size() && r < runs; ++i) {
      acc += items[i].mesh ? items[i].mesh->tris.size() : 1;
      if (acc * runs >= total * r) start[r++] = i + 1;
    }
  }
  for (int r = 0; r < runs; ++r) {
    Run& run = *runs_[r];
    run.tris.clear();
    run.extras.clear();
    run.bins.resize(params.bands);
    for (auto& b : run.bins) b.clear();
  }
  pool_.Run(runs, [&](int r) {
    Run& run = *runs_[r];
    run.stage.Run(params, items.data(), start[r], start[r + 1], run.tris, run.extras, run.bins);
  });
  pool_.Run(params.bands, [&](int band) {
    const int yLo = params.clipY0 + band * params.bandHeight;
    const int yHi = std::min(params.clipY1, yLo + params.bandHeight);
    if (clearDepth)
      for (int y = yLo; y < yHi; ++y)
        std::memset(target.depth + static_cast<long>(y) * target.depthPitch + target.clipX0, 0,
                    sizeof(float) * static_cast<std::size_t>(target.clipX1 - target.clipX0));
    if (clearColour) fillRows(target.color, target.colorPitch, target.clipX0, target.clipX1, yLo, yHi, *clearColour);
    for (int r = 0; r < runs; ++r) {
      const Run& run = *runs_[r];
      const auto& bin = run.bins[band];
      RasterBand(run.tris.data(), run.extras.data(), bin.data(), bin.size(), yLo, yHi, target);
    }
  });
}

}  // namespace kvx::scene
