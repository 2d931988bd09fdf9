#include "platform/scene/MeshBvh.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvx::scene {

namespace {

constexpr std::uint32_t kLeafSize = 4;
constexpr int kMaxDepth = 48;

// A ray prepared for slab tests: inv is 1 / dir per axis (infinite for a zero component), neg
// which axes it runs down, so each slab's near plane is known without comparing.
struct SlabRay {
  Vec3 o, inv;
  bool neg[3];
  SlabRay(Vec3 origin, Vec3 dir) : o(origin) {
    const float inf = std::numeric_limits<float>::infinity();
    inv = {dir.x != 0 ? 1 / dir.x : inf, dir.y != 0 ? 1 / dir.y : inf, dir.z != 0 ? 1 / dir.z : inf};
    neg[0] = inv.x < 0, neg[1] = inv.y < 0, neg[2] = inv.z < 0;
  }
};

// Without branches to mispredict: rays meet boxes at random. NaN from 0 * inf (a ray in the
// slab's plane) must not reject: the comparisons keep t0 and t1.
inline bool hitBox(const Box3& b, const SlabRay& r, float tMax, float& tEnter) {
  float t0 = 0, t1 = tMax;
  auto slab = [&](float lo, float hi, float o, float inv, bool neg) {
    const float tn = ((neg ? hi : lo) - o) * inv, tf = ((neg ? lo : hi) - o) * inv;
    t0 = tn > t0 ? tn : t0;
    t1 = tf < t1 ? tf : t1;
  };
  slab(b.min.x, b.max.x, r.o.x, r.inv.x, r.neg[0]);
  slab(b.min.y, b.max.y, r.o.y, r.inv.y, r.neg[1]);
  slab(b.min.z, b.max.z, r.o.z, r.inv.z, r.neg[2]);
  if (t0 > t1) return false;
  tEnter = t0;
  return true;
}

}  // namespace

MeshBvh::MeshBvh(const MeshData& mesh) {
  tris_.reserve(mesh.tris.size());
  std::vector<Vec3> centers;
  centers.reserve(mesh.tris.size());
  for (const auto& t : mesh.tris) {
    Vec3 a = mesh.pos[t.a], b = mesh.pos[t.b], c = mesh.pos[t.c];
    tris_.push_back({a, b - a, c - a, t.face});
    centers.push_back((a + b + c) * (1.0f / 3.0f));
    box_.Add(a), box_.Add(b), box_.Add(c);
  }
  if (!tris_.empty()) {
    nodes_.reserve(2 * tris_.size() / kLeafSize + 2);
    build(0, static_cast<std::uint32_t>(tris_.size()), centers, 0);
  }
}

std::uint32_t MeshBvh::build(std::uint32_t begin, std::uint32_t end, std::vector<Vec3>& centers, int depth) {
  const std::uint32_t index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Box3 box, cbox;
  for (std::uint32_t i = begin; i < end; ++i) {
    const Tri& t = tris_[i];
    box.Add(t.p0), box.Add(t.p0 + t.e1), box.Add(t.p0 + t.e2);
    cbox.Add(centers[i]);
  }
  nodes_[index].box = box;
  Vec3 ext = cbox.max - cbox.min;
  int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
  if (end - begin <= kLeafSize || depth >= kMaxDepth || ext[axis] <= 0) {
    nodes_[index].first = begin;
    nodes_[index].count = end - begin;
    return index;
  }
  // Median split on the widest axis of the centres: balanced, and never degenerate.
  std::uint32_t mid = begin + (end - begin) / 2;
  std::vector<std::uint32_t> order(end - begin);
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = begin + i;
  std::nth_element(order.begin(), order.begin() + (mid - begin), order.end(),
                   [&](std::uint32_t l, std::uint32_t r) { return centers[l][axis] < centers[r][axis]; });
  std::vector<Tri> t2(order.size());
  std::vector<Vec3> c2(order.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) t2[i] = tris_[order[i]], c2[i] = centers[order[i]];
  std::copy(t2.begin(), t2.end(), tris_.begin() + begin);
  std::copy(c2.begin(), c2.end(), centers.begin() + begin);
  build(begin, mid, centers, depth + 1);
  std::uint32_t right = build(mid, end, centers, depth + 1);
  nodes_[index].first = right;
  nodes_[index].count = 0;
  return index;
}

bool MeshBvh::IntersectBox(Vec3 origin, Vec3 dir, float& t) const {
  if (box_.Empty()) return false;
  return hitBox(box_, SlabRay(origin, dir), std::numeric_limits<float>::infinity(), t);
}

void MeshBvh::Intersect(Vec3 origin, Vec3 dir, bool nearestOnly, std::vector<Hit>& hits) const {
  if (nodes_.empty()) return;
  const float inf = std::numeric_limits<float>::infinity();
  const SlabRay ray(origin, dir);
  float best = inf;
  std::uint32_t bestFace = 0;
  // A box is passed over only when it starts clearly beyond the nearest hit so far: rounding
  // of its entry must not hide a face that ties with it.
  auto limit = [&] { return nearestOnly ? best + std::fabs(best) * 1e-5f + 1e-6f : inf; };
  struct Item {
    std::uint32_t node;
    float t;  // where the ray enters the node's box
  };
  Item stack[2 * kMaxDepth + 8];
  int sp = 0;
  float tRoot;
  if (!hitBox(nodes_[0].box, ray, inf, tRoot)) return;
  stack[sp++] = {0, tRoot};
  while (sp > 0) {
    const Item item = stack[--sp];
    if (item.t > limit()) continue;
    const Node& n = nodes_[item.node];
    if (n.count == 0) {
      const std::uint32_t left = item.node + 1, right = n.first;
      float tl = 0, tr = 0;
      const bool hl = hitBox(nodes_[left].box, ray, limit(), tl);
      const bool hr = hitBox(nodes_[right].box, ray, limit(), tr);
      // All hits come left before right; the nearest alone may come in any order, so the
      // nearer child goes first and lets the other be passed over.
      const bool rightFirst = nearestOnly && hl && hr && tr < tl;
      if (rightFirst) {
        stack[sp++] = {left, tl};
        stack[sp++] = {right, tr};
      } else {
        if (hr) stack[sp++] = {right, tr};
        if (hl) stack[sp++] = {left, tl};
      }
      continue;
    }
    for (std::uint32_t i = n.first; i < n.first + n.count; ++i) {
      const Tri& t = tris_[i];
      // Moller-Trumbore, two-sided.
      Vec3 p = Cross(dir, t.e2);
      float det = Dot(t.e1, p);
      if (det == 0) continue;
      float invDet = 1 / det;
      Vec3 s = origin - t.p0;
      float u = Dot(s, p) * invDet;
      if (u < 0 || u > 1) continue;
      Vec3 q = Cross(s, t.e1);
      float v = Dot(dir, q) * invDet;
      if (v < 0 || u + v > 1) continue;
      float tt = Dot(t.e2, q) * invDet;
      if (tt < 0) continue;
      if (!nearestOnly) {
        hits.push_back({tt, t.face});
      } else if (tt < best || (tt == best && t.face < bestFace)) {
        best = tt;
        bestFace = t.face;
      }
    }
  }
  if (nearestOnly && best < inf) hits.push_back({best, bestFace});
}

}  // namespace kvx::scene
