/*
 * Turns draw items into screen triangles. A mesh's vertices are moved to camera space and given
 * outcodes, its front-facing triangles are lit and either projected directly or clipped first, and
 * each survivor becomes a set of screen-space gradients listed in the bands it touches. Decals
 * skip lighting and polygon clipping and become one rectangle. Run stores the caller's pointers,
 * which the other methods read, and mesh fills per-vertex arrays that hold good for that mesh
 * only. Triangles, nearness and bin entries are appended in step, which lets a large mesh be
 * reordered afterwards.
 */
#include "platform/scene/GeometryStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/scene/Texture.h"

namespace kvx::scene {

namespace {

// Screen triangles from which a mesh's own are filled nearest first.
constexpr std::size_t kNearFirstTriangles = 512;

enum : std::uint8_t { kNear = 1, kFar = 2, kRight = 4, kLeft = 8, kTop = 16, kBottom = 32 };

// The side tests multiply by depth instead of dividing, so they also hold for a point at or behind
// the eye: c = (0, 0, -1) with sx = 1 sets both kRight and kLeft, as 0 > -1. A NaN fails its
// comparisons and can come out as 0, so setup's finite test has to catch it.
std::uint8_t outcode(Vec3 c, float front, float back, float sx, float sy) {
  std::uint8_t code = 0;
  if (c.z < front) code |= kNear;
  if (c.z > back) code |= kFar;
  if (c.x > sx * c.z) code |= kRight;
  if (-c.x > sx * c.z) code |= kLeft;
  if (c.y > sy * c.z) code |= kTop;
  if (-c.y > sy * c.z) code |= kBottom;
  return code;
}

float channel(float faceColor, float intensity) { return std::clamp(faceColor * intensity * 256.0f, 0.0f, 256.0f); }

}  // namespace

// Results add to what the vectors already hold; only nearness_ is cleared. The pointers stay set
// after the call until the next one replaces them. bins needs at least params.bands entries, since
// bin indexes it unchecked.
void GeometryStage::Run(const RenderParams& params, const DrawItem* items, std::size_t begin, std::size_t end,
                        std::vector<ScreenTri>& out, std::vector<PixelExtra>& extras,
                        std::vector<std::vector<std::uint32_t>>& bins) {
  p_ = &params;
  out_ = &out;
  extras_ = &extras;
  bins_ = &bins;
  nearness_.clear();
  for (std::size_t i = begin; i < end; ++i) {
    if (items[i].mesh)
      mesh(items[i]);
    else
      decal(items[i]);
  }
}

Vec3 GeometryStage::light(Vec3 p, Vec3 n) const {
  Vec3 sum = ambient_;
  for (const ShadingLight& l : local_) sum += l.Diffuse(p, n);
  return sum;
}

void GeometryStage::mesh(const DrawItem& item) {
  const MeshData& m = *item.mesh;
  if (m.tris.empty()) return;
  const RenderParams& p = *p_;
  const Affine mv = item.world.Then(p.view);

  // Whole-mesh test on the box: skip meshes outside the view, and know whether any triangle
  // can need clipping at all.
  std::uint8_t all = 0xFF, any = 0;
  for (int c = 0; c < 8; ++c) {
    Vec3 corner{c & 1 ? m.box.max.x : m.box.min.x, c & 2 ? m.box.max.y : m.box.min.y,
                c & 4 ? m.box.max.z : m.box.min.z};
    Vec3 cc = mv.Apply(corner);
    // A bit left in all means the eight corners lie beyond one same plane, so the whole box does.
    // any is tested against the guard planes instead: with no corner outside them, no vertex is
    // either, because the region they enclose is convex.
    all &= outcode(cc, p.front, p.back, p.cullX, p.cullY);
    any |= outcode(cc, p.front, p.back, p.guardX, p.guardY);
  }
  if (all) return;
  const bool clipping = any != 0;
  perspective_ = m.perspective;

  // Lights in the mesh's own coordinates.
  const Affine inv = item.world.Inverse();
  local_.clear();
  ambient_ = p.lighting ? p.ambient : Vec3{1, 1, 1};
  const bool perPixel = p.lighting && p.shade == Shade::PerPixel;
  if (p.lighting) {
    for (const WorldLight& w : p.lights) {
      // Per pixel, the raster stage takes all but the parallel-point lights.
      if (perPixel && w.type != LightType::ParallelPoint) continue;
      ShadingLight l{
          w.type,     w.color, inv.Apply(w.position), {}, Normalize(inv.ApplyVector(w.direction)), w.cosInner,
          w.cosOuter, w.range, w.attenuation};
      if (w.type == LightType::Directional) l.toLight = -l.direction;
      if (w.type == LightType::ParallelPoint) {
        // Parallel rays from the light's position through the object's origin.
        Vec3 d = Normalize(item.world.origin - w.position);
        if (d == Vec3{}) continue;
        l.toLight = -Normalize(inv.ApplyVector(d));
      }
      local_.push_back(l);
    }
  }

  const std::size_t nv = m.pos.size();
  cam_.resize(nv);
  screen_.resize(nv);
  code_.assign(nv, 0);
  vertexLight_.resize(nv);
  vertexLit_.assign(nv, 0);
  faceLight_.resize(m.faces.size());
  faceLit_.assign(m.faces.size(), 0);
  for (std::size_t i = 0; i < nv; ++i) {
    Vec3 c = mv.Apply(m.pos[i]);
    cam_[i] = c;
    if (clipping) code_[i] = outcode(c, p.front, p.back, p.guardX, p.guardY);
    // A vertex outside the guard planes keeps whatever an earlier mesh left in screen_, so only
    // triangles whose three codes are 0 may read it. Texture coordinates and colours are filled in
    // per triangle, since they depend on its face.
    if (code_[i] == 0) {
      float iw = 1.0f / c.z;
      screen_[i] = {p.centerX + c.x * p.scale * iw, p.centerY - c.y * p.scale * iw, iw, 0, 0, 0, 0, 0, 0, 0, 0};
    }
  }

  const auto firstTri = static_cast<std::uint32_t>(out_->size());
  // nearness_[k] belongs to out_[firstTri + k]. Clearing at each mesh keeps that true after
  // earlier items, including decals, which add triangles but no nearness.
  nearness_.clear();
  const bool gouraud = p.shade != Shade::Flat && p.lighting;
  auto faceLight = [&](std::uint32_t f) -> const Vec3& {
    if (!faceLit_[f]) {
      faceLight_[f] = light(m.faces[f].center, m.faces[f].normal);
      faceLit_[f] = 1;
    }
    return faceLight_[f];
  };
  // A vertex's light is shared by the faces using it, but the fallback for a zero normal is not
  // stored per vertex, since it differs from face to face.
  auto vertexLight = [&](std::uint32_t v, std::uint32_t f) -> Vec3 {
    if (m.nrm[v] == Vec3{}) return faceLight(f);  // no normal yet: light it like its face
    if (!vertexLit_[v]) {
      vertexLight_[v] = light(m.pos[v], m.nrm[v]);
      vertexLit_[v] = 1;
    }
    return vertexLight_[v];
  };

  for (const MeshData::Tri& t : m.tris) {
    const Vec3 c0 = cam_[t.a], c1 = cam_[t.b], c2 = cam_[t.c];
    // Front faces run counter-clockwise on the screen: their (v1 - v0) x (v2 - v0) points away
    // from the eye at the camera's origin.
    if (Dot(Cross(c1 - c0, c2 - c0), c0) <= 0) continue;
    const std::uint8_t ca = code_[t.a], cb = code_[t.b], cc = code_[t.c];
    if (ca & cb & cc) continue;
    const MeshData::FaceInfo& face = m.faces[t.face];
    const float tw = face.texture ? static_cast<float>(face.texture->Width()) : 0.0f;
    const float th = face.texture ? static_cast<float>(face.texture->Height()) : 0.0f;
    const std::uint32_t idx[3] = {t.a, t.b, t.c};
    Vec3 lit[3];
    if (gouraud) {
      for (int k = 0; k < 3; ++k) lit[k] = vertexLight(idx[k], t.face);
    } else {
      lit[0] = lit[1] = lit[2] = faceLight(t.face);
    }
    Vec3 normal[3];
    if (perPixel)
      for (int k = 0; k < 3; ++k) normal[k] = mv.ApplyVector(m.nrm[idx[k]] == Vec3{} ? face.normal : m.nrm[idx[k]]);
    if ((ca | cb | cc) == 0) {
      ScreenVertex s[3];
      for (int k = 0; k < 3; ++k) {
        s[k] = screen_[idx[k]];
        float u = m.uv[2 * idx[k]] * tw, v = m.uv[2 * idx[k] + 1] * th;
        // u / z and 1 / z are linear across the screen where u itself is not, so dividing here
        // lets setup's gradients carry them; u is their quotient.
        s[k].u = perspective_ ? u * s[k].iw : u;
        s[k].v = perspective_ ? v * s[k].iw : v;
        s[k].r = channel(face.color.x, lit[k].x);
        s[k].g = channel(face.color.y, lit[k].y);
        s[k].b = channel(face.color.z, lit[k].z);
        if (perPixel) {
          s[k].nx = normal[k].x * s[k].iw;
          s[k].ny = normal[k].y * s[k].iw;
          s[k].nz = normal[k].z * s[k].iw;
        }
      }
      emit(s[0], s[1], s[2], face);
      continue;
    }
    // Cutting a convex polygon by a plane adds at most one corner, so three corners and six planes
    // need at most nine places.
    ClipVertex poly[12];
    for (int k = 0; k < 3; ++k) {
      Vec3 c = cam_[idx[k]];
      // Values stay undivided by depth here: they are linear along an edge in camera space, which
      // the interpolation in clipAndEmit relies on. project divides afterwards.
      poly[k] = {c.x,
                 c.y,
                 c.z,
                 m.uv[2 * idx[k]] * tw,
                 m.uv[2 * idx[k] + 1] * th,
                 channel(face.color.x, lit[k].x),
                 channel(face.color.y, lit[k].y),
                 channel(face.color.z, lit[k].z),
                 perPixel ? normal[k].x : 0,
                 perPixel ? normal[k].y : 0,
                 perPixel ? normal[k].z : 0};
    }
    clipAndEmit(poly, 3, face);
  }
  if (out_->size() - firstTri >= kNearFirstTriangles) nearestFirst(firstTri);
}

// A large mesh (a terrain) hides much of itself: filled near triangles first, its hidden pixels
// fail the depth test before they are shaded. The test is strict and nothing is blended, so the
// order changes only the work, never a pixel (bar exact depth ties within the mesh), and it
// depends on the mesh alone, so every split into bands and threads gives the same order.
void GeometryStage::nearestFirst(std::uint32_t first) {
  for (auto& b : *bins_) {
    // Indexes are appended in order, so the mesh's are the tail of each bin.
    const auto from = std::lower_bound(b.begin(), b.end(), first);
    // nearness_ starts at the mesh's first triangle: with first = 100, index 103 reads entry 3. It
    // holds 1 / depth, so descending order is nearest first, and the stable sort keeps ties in
    // mesh order.
    std::stable_sort(from, b.end(),
                     [&](std::uint32_t l, std::uint32_t r) { return nearness_[l - first] > nearness_[r - first]; });
  }
}

// Colours, unlike normals and perspective texture coordinates, are not divided by depth. This has
// to match the direct path in mesh, or a clipped triangle would be shaded differently from its
// unclipped neighbour.
GeometryStage::ScreenVertex GeometryStage::project(const ClipVertex& c) const {
  const RenderParams& p = *p_;
  float iw = 1.0f / c.z;
  return {p.centerX + c.x * p.scale * iw,
          p.centerY - c.y * p.scale * iw,
          iw,
          perspective_ ? c.u * iw : c.u,
          perspective_ ? c.v * iw : c.v,
          c.r,
          c.g,
          c.b,
          c.nx * iw,
          c.ny * iw,
          c.nz * iw};
}

void GeometryStage::clipAndEmit(ClipVertex* poly, int n, const MeshData::FaceInfo& face) {
  const RenderParams& p = *p_;
  // Sutherland-Hodgman against the six planes; each distance is >= 0 inside.
  auto dist = [&](const ClipVertex& v, int plane) {
    switch (plane) {
      case 0:
        return v.z - p.front;
      case 1:
        return p.back - v.z;
      case 2:
        return p.guardX * v.z - v.x;
      case 3:
        return p.guardX * v.z + v.x;
      case 4:
        return p.guardY * v.z - v.y;
      default:
        return p.guardY * v.z + v.y;
    }
  };
  // poly and tmp swap roles after each plane, so the caller's array is used as scratch and must
  // have room for the grown polygon too.
  ClipVertex tmp[12];
  ClipVertex* in = poly;
  ClipVertex* outp = tmp;
  for (int plane = 0; plane < 6 && n >= 3; ++plane) {
    int m = 0;
    for (int i = 0; i < n; ++i) {
      const ClipVertex& a = in[i];
      const ClipVertex& b = in[(i + 1) % n];
      float da = dist(a, plane), db = dist(b, plane);
      if (da >= 0) outp[m++] = a;
      if ((da >= 0) != (db >= 0)) {
        // The ends lie on opposite sides, so the divisor is not 0: da = 2 and db = -6 give t =
        // 0.25. A corner exactly on the plane may be output twice; setup drops the resulting
        // triangles without area.
        float t = da / (da - db);
        auto lerp = [t](float x, float y) { return x + (y - x) * t; };
        outp[m++] = {lerp(a.x, b.x),   lerp(a.y, b.y),   lerp(a.z, b.z),  lerp(a.u, b.u),
                     lerp(a.v, b.v),   lerp(a.r, b.r),   lerp(a.g, b.g),  lerp(a.b, b.b),
                     lerp(a.nx, b.nx), lerp(a.ny, b.ny), lerp(a.nz, b.nz)};
      }
    }
    n = m;
    std::swap(in, outp);
  }
  if (n < 3) return;
  ScreenVertex first = project(in[0]);
  ScreenVertex prev = project(in[1]);
  for (int i = 2; i < n; ++i) {
    ScreenVertex cur = project(in[i]);
    emit(first, prev, cur, face);
    prev = cur;
  }
}

void GeometryStage::emit(const ScreenVertex& a, const ScreenVertex& b, const ScreenVertex& c,
                         const MeshData::FaceInfo& face) {
  if (p_->wireframe) {
    emitEdge(a, b);
    emitEdge(b, c);
    emitEdge(c, a);
    return;
  }
  std::uint8_t kind = p_->shade != Shade::Flat && p_->lighting ? RasterKind::Gouraud : 0;
  if (p_->shade == Shade::PerPixel && p_->lighting) kind |= RasterKind::PerPixel;
  if (face.texture) {
    kind |= RasterKind::Textured;
    if (perspective_) kind |= RasterKind::Perspective;
    if (face.texture->PowerOfTwo()) kind |= RasterKind::Pow2;
    if (face.texture->GetDecalTransparency()) kind |= RasterKind::Keyed;
  }
  setup(a, b, c, kind, face.texture, face.color * 256.0f);
}

// The offset is half a pixel across the edge: from (0, 0) to (10, 0) it is (0, 0.5), so the quad
// spans y from -0.5 to 0.5.
void GeometryStage::emitEdge(const ScreenVertex& a, const ScreenVertex& b) {
  float dx = b.x - a.x, dy = b.y - a.y;
  float len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0) return;
  // A quad one pixel wide along the edge, with the edge's own depth and colours.
  float nx = -dy / len * 0.5f, ny = dx / len * 0.5f;
  auto shift = [](ScreenVertex v, float ox, float oy) {
    v.x += ox;
    v.y += oy;
    return v;
  };
  std::uint8_t kind = p_->shade != Shade::Flat && p_->lighting ? RasterKind::Gouraud : 0;
  ScreenVertex q1[3] = {shift(a, nx, ny), shift(b, nx, ny), shift(b, -nx, -ny)};
  ScreenVertex q2[3] = {shift(a, nx, ny), shift(b, -nx, -ny), shift(a, -nx, -ny)};
  setup(q1[0], q1[1], q1[2], kind, nullptr);
  setup(q2[0], q2[1], q2[2], kind, nullptr);
}

void GeometryStage::setup(const ScreenVertex& first, const ScreenVertex& second, const ScreenVertex& third,
                          std::uint8_t kind, const Texture* tex, Vec3 faceColor) {
  const RenderParams& p = *p_;
  const ScreenVertex* v[3] = {&first, &second, &third};
  auto above = [](const ScreenVertex* l, const ScreenVertex* r) {
    return l->y < r->y || (l->y == r->y && l->x < r->x);
  };
  if (above(v[1], v[0])) std::swap(v[0], v[1]);
  if (above(v[2], v[1])) std::swap(v[1], v[2]);
  if (above(v[1], v[0])) std::swap(v[0], v[1]);
  const ScreenVertex &a = *v[0], &b = *v[1], &c = *v[2];
  // Geometry that is not finite (a NaN placement, say) draws nothing rather than undefined rows.
  if (!std::isfinite(a.x + a.y + b.x + b.y + c.x + c.y + a.iw + b.iw + c.iw)) return;
  // A row counts when its centre lies in [a.y, c.y): 10.3 to 12.7 gives rows 10 to 12, yEnd being
  // 13. The half-open range keeps triangles stacked at a common height from sharing a row.
  int yBegin = std::max(p.clipY0, CeilToInt(a.y - 0.5f));
  int yEnd = std::min(p.clipY1, CeilToInt(c.y - 0.5f));
  if (yBegin >= yEnd) return;
  float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
  if (maxX < static_cast<float>(p.clipX0) - 1 || minX > static_cast<float>(p.clipX1) + 1) return;
  const float e1x = b.x - a.x, e1y = b.y - a.y, e2x = c.x - a.x, e2y = c.y - a.y;
  const float det = e1x * e2y - e2x * e1y;
  if (det == 0) return;
  const float invDet = 1.0f / det;
  ScreenTri t;
  t.x0 = a.x, t.y0 = a.y, t.x1 = b.x, t.y1 = b.y, t.x2 = c.x, t.y2 = c.y;
  t.yBegin = yBegin;
  t.yEnd = yEnd;
  // Solves value = out[0] + out[1] * (x - a.x) + out[2] * (y - a.y) from the three corners.
  // Corners (0, 0), (10, 0), (0, 10) with values 1, 2, 3 give det = 100 and {1, 0.1, 0.2}.
  auto plane = [&](float* out, float va, float vb, float vc) {
    float d1 = vb - va, d2 = vc - va;
    out[0] = va;
    out[1] = (d1 * e2y - d2 * e1y) * invDet;
    out[2] = (d2 * e1x - d1 * e2x) * invDet;
  };
  plane(t.iw, a.iw, b.iw, c.iw);
  if (kind & RasterKind::Gouraud) {
    plane(t.r, a.r, b.r, c.r);
    plane(t.g, a.g, b.g, c.g);
    plane(t.b, a.b, b.b, c.b);
  } else {
    t.r[0] = first.r, t.g[0] = first.g, t.b[0] = first.b;
    t.r[1] = t.r[2] = t.g[1] = t.g[2] = t.b[1] = t.b[2] = 0;
  }
  if (tex) {
    plane(t.u, a.u, b.u, c.u);
    plane(t.v, a.v, b.v, c.v);
    t.texels = tex->Pixels();
    t.texW = tex->Width();
    t.texH = tex->Height();
    t.key = tex->GetDecalTransparentColor();
  } else {
    t.texels = nullptr;
    t.texW = t.texH = 0;
    t.key = 0;
    std::memset(t.u, 0, sizeof t.u);
    std::memset(t.v, 0, sizeof t.v);
  }
  // 0 is also the index of a real entry, so only the PerPixel bit says whether extra is
  // meaningful.
  t.extra = 0;
  if (kind & RasterKind::PerPixel) {
    PixelExtra e;
    plane(e.nx, a.nx, b.nx, c.nx);
    plane(e.ny, a.ny, b.ny, c.ny);
    plane(e.nz, a.nz, b.nz, c.nz);
    e.faceColor = faceColor;
    t.extra = static_cast<std::uint32_t>(extras_->size());
    extras_->push_back(e);
  }
  t.kind = kind;
  out_->push_back(t);
  nearness_.push_back(std::max({a.iw, b.iw, c.iw}));
  bin(static_cast<std::uint32_t>(out_->size() - 1), yBegin, yEnd);
}

// Rows count from clipY0: with clipY0 = 0 and bandHeight = 16, yBegin = 10 and yEnd = 40 give
// bands 0, 1 and 2. Calls come with rising indexes, so new entries exceed the older ones in a bin,
// which the search in nearestFirst needs even after an earlier mesh was reordered.
void GeometryStage::bin(std::uint32_t index, int yBegin, int yEnd) {
  const RenderParams& p = *p_;
  int first = (yBegin - p.clipY0) / p.bandHeight;
  int last = std::min(p.bands - 1, (yEnd - 1 - p.clipY0) / p.bandHeight);
  for (int b = first; b <= last; ++b) (*bins_)[b].push_back(index);
}

void GeometryStage::decal(const DrawItem& item) {
  const RenderParams& p = *p_;
  const Texture& tex = *item.decal;
  Vec3 c = p.view.Apply(item.world.origin);
  if (c.z < p.front || c.z > p.back) return;
  float iw = 1.0f / c.z;
  float sx = p.centerX + c.x * p.scale * iw, sy = p.centerY - c.y * p.scale * iw;
  if (!std::isfinite(sx + sy + iw)) return;
  // With decal scale on, the size is in world units and shrinks with depth; otherwise it is in
  // pixels at any distance.
  float w = tex.GetDecalScale() ? tex.GetDecalWidth() * p.scale * iw : tex.GetDecalWidth();
  float h = tex.GetDecalScale() ? tex.GetDecalHeight() * p.scale * iw : tex.GetDecalHeight();
  if (!(w > 0) || !(h > 0) || !std::isfinite(w + h)) return;
  const float tw = static_cast<float>(tex.Width()), th = static_cast<float>(tex.Height());
  ScreenTri t{};
  // The origin is in texels and is rescaled to the drawn size: 16 in a texture 64 wide, drawn 128
  // wide, shifts the rectangle 32 pixels left.
  t.x0 = sx - static_cast<float>(tex.GetDecalOriginX()) * w / tw;
  t.y0 = sy - static_cast<float>(tex.GetDecalOriginY()) * h / th;
  t.x1 = t.x0 + w;
  t.y1 = t.y0 + h;
  // Keep the rectangle's rows in range before they become integers.
  float top = std::max(t.y0, static_cast<float>(p.clipY0) - 1),
        bottom = std::min(t.y1, static_cast<float>(p.clipY1) + 1);
  if (top >= bottom || t.x1 < static_cast<float>(p.clipX0) - 1 || t.x0 > static_cast<float>(p.clipX1) + 1) return;
  t.yBegin = std::max(p.clipY0, CeilToInt(top - 0.5f));
  t.yEnd = std::min(p.clipY1, CeilToInt(bottom - 0.5f));
  if (t.yBegin >= t.yEnd) return;
  t.iw[0] = iw;
  t.u[1] = tw / w;  // texels per pixel
  t.v[1] = th / h;
  t.texels = tex.Pixels();
  t.texW = tex.Width();
  t.texH = tex.Height();
  t.key = tex.GetDecalTransparentColor();
  t.extra = 0;
  t.kind = RasterKind::Sprite | (tex.GetDecalTransparency() ? RasterKind::Keyed : 0);
  out_->push_back(t);
  bin(static_cast<std::uint32_t>(out_->size() - 1), t.yBegin, t.yEnd);
}

}  // namespace kvx::scene
