// Runs one frame through the two rasterizer stages on the device's worker threads: the draw
// items are split into runs for the geometry stage, then the bands of rows are filled, each
// band reading the runs' triangles in order. The split changes nothing in the image.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/scene/GeometryStage.h"
#include "platform/scene/RasterStage.h"
#include "platform/scene/RenderTypes.h"
#include "platform/scene/WorkerPool.h"

namespace kvx::scene {

class FrameRenderer {
 public:
  explicit FrameRenderer(int threads);
  int Threads() const { return pool_.Threads(); }
  // Rows per band for a clip rectangle: a few bands per thread so the load balances, but not
  // so thin that waking threads costs more than the pixels they fill.
  int BandHeight(int rows, int columns) const;
  // With clearDepth, each band first resets the depths of its rows in the clip rectangle; with
  // a clear colour, it first fills its rows' pixels there with that colour. Either while the
  // rows are about to be in the core's cache anyway, instead of a pass over memory of its own.
  void Render(const RenderParams& params, const std::vector<DrawItem>& items, const RasterTarget& target,
              bool clearDepth, const std::uint16_t* clearColour = nullptr);
  // Fills columns [x0, x1) of rows [y0, y1) with one colour, on the worker threads.
  void FillColour(std::uint16_t* pixels, int pitch, int x0, int y0, int x1, int y1, std::uint16_t colour);
  // Calls rows(yLo, yHi) over bands covering [y0, y1) of a rectangle `columns` wide, on the
  // worker threads.
  void ForRows(int y0, int y1, int columns, const std::function<void(int, int)>& rows);

 private:
  // Each run on cache lines of its own: its worker writes the ends of its vectors at every
  // triangle, and another worker reads a neighbouring run's stage as often.
  struct alignas(64) Run {
    GeometryStage stage;
    std::vector<ScreenTri> tris;
    std::vector<PixelExtra> extras;
    std::vector<std::vector<std::uint32_t>> bins;
  };
  WorkerPool pool_;
  std::vector<std::unique_ptr<Run>> runs_;
};

}  // namespace kvx::scene
