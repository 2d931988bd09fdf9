// The fill half of the rasterizer: draws the screen triangles of one band of rows into a 5-6-5
// colour target with a float depth buffer (1 / depth, cleared to 0). Each pixel's value depends
// only on its triangle and its position, never on the band, so any split into bands and threads
// gives the same image.
#pragma once

#include <cstdint>

#include "platform/scene/RenderTypes.h"

namespace kvx::scene {

struct RasterTarget {
  std::uint16_t* color;
  int colorPitch;
  float* depth;
  int depthPitch;
  int clipX0, clipX1;  // columns drawn, end exclusive
  bool dither;
  // Per-pixel lighting: the lights in camera space and the projection, to find each pixel's
  // camera-space position from its depth.
  const ShadingLight* lights;
  int lightCount;
  float centerX, centerY, invScale;
};

// Chooses between the vector span loops (where the processor has them) and the one-pixel
// loops, which give the same pixels; returns whether vector loops are now in use. For
// comparing the two. A process starts with the vector loops unless its environment holds
// KVX_RASTER=scalar (the ThreadSanitizer run: the sanitizer sees none of the vector loops'
// 256- and 512-bit stores and gathers, so only the one-pixel loops let it check the fill for
// races).
bool SetRasterSimd(bool enabled);
bool RasterSimdInUse();
// The vector loops' width in pixels a step: 16 (AVX-512) or 8 (AVX2), the widest the processor
// has unless narrowed, and 0 on the one-pixel loops. Every width gives the same pixels; setting
// one (0, 8 or 16, capped by the processor) is for comparing them, and returns the width now
// in use. SetRasterSimd(true) chooses the widest.
int SetRasterVectorWidth(int pixels);
int RasterVectorWidth();

// Fills rows [yLo, yHi) of the listed triangles, in list order.
void RasterBand(const ScreenTri* tris, const PixelExtra* extras, const std::uint32_t* indexes, std::size_t count,
                int yLo, int yHi, const RasterTarget& target);

}  // namespace kvx::scene
