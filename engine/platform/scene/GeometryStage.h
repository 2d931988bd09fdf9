// The setup half of the rasterizer: transforms and lights the vertices of a run of draw items,
// culls back faces and whole meshes outside the view, clips against the near and far planes and
// a guard band around the viewport, and turns what is left into screen triangles binned by
// raster band. One instance per worker thread; its scratch memory is reused from frame to frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/RenderTypes.h"

namespace kvx::scene {

class GeometryStage {
 public:
  // Appends the screen triangles of items [begin, end) to out and their indexes to
  // bins[band], in item and triangle order.
  void Run(const RenderParams& params, const DrawItem* items, std::size_t begin, std::size_t end,
           std::vector<ScreenTri>& out, std::vector<PixelExtra>& extras, std::vector<std::vector<std::uint32_t>>& bins);

 private:
  // nx, ny, nz: the camera-space normal (divided by depth once projected), for PerPixel only.
  struct ScreenVertex {
    float x, y, iw, u, v, r, g, b, nx, ny, nz;
  };
  struct ClipVertex {
    float x, y, z, u, v, r, g, b, nx, ny, nz;
  };

  void mesh(const DrawItem& item);
  void decal(const DrawItem& item);
  Vec3 light(Vec3 p, Vec3 n) const;
  ScreenVertex project(const ClipVertex& c) const;
  void clipAndEmit(ClipVertex* poly, int n, const MeshData::FaceInfo& face);
  void emit(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c, const MeshData::FaceInfo& face);
  void emitEdge(const ScreenVertex& a, const ScreenVertex& b);
  // The vertices are read where they are. A copy of them, wide loads of what had just been
  // stored field by field, waited for the stores before it to reach the cache; at two threads
  // and more (whose bands read the triangles' lines) that wait was a tenth of a frame at
  // 320 x 200 with 160,000 triangles, and two threads were slower than one.
  void setup(const ScreenVertex& first, const ScreenVertex& second, const ScreenVertex& third, std::uint8_t kind,
             const Texture* tex, Vec3 faceColor = {});
  void bin(std::uint32_t index, int yBegin, int yEnd);
  void nearestFirst(std::uint32_t first);

  const RenderParams* p_ = nullptr;
  std::vector<ScreenTri>* out_ = nullptr;
  std::vector<PixelExtra>* extras_ = nullptr;
  std::vector<std::vector<std::uint32_t>>* bins_ = nullptr;
  bool perspective_ = true;

  // Lights in the current item's own coordinates (frames are rotations, so dot products and
  // distances are the same there as in the world).
  std::vector<ShadingLight> local_;
  Vec3 ambient_;
  std::vector<Vec3> cam_;
  std::vector<ScreenVertex> screen_;
  std::vector<std::uint8_t> code_;
  std::vector<Vec3> vertexLight_;
  std::vector<std::uint8_t> vertexLit_;
  std::vector<Vec3> faceLight_;
  std::vector<std::uint8_t> faceLit_;
  // The nearest vertex's 1 / depth of each screen triangle of the current mesh.
  std::vector<float> nearness_;
};

}  // namespace kvx::scene
