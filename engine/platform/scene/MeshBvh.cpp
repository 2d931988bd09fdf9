#include "platform/scene/MeshBvh.h"

#include "platform/scene/internal/WideBoxTree.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace kvx::scene {

namespace {

constexpr std::uint32_t kLeafSize = 4;

// A ray prepared for the single-box test: inv is 1 / dir per axis (infinite for a zero
// component), neg which axes it runs down, so each slab's near plane is known without comparing.
struct SlabRay {
  Vec3 o, inv;
  bool neg[3];
  SlabRay(Vec3 origin, Vec3 dir) : o(origin) {
    const float inf = std::numeric_limits<float>::infinity();
    inv = {dir.x != 0 ? 1 / dir.x : inf, dir.y != 0 ? 1 / dir.y : inf, dir.z != 0 ? 1 / dir.z : inf};
    neg[0] = inv.x < 0, neg[1] = inv.y < 0, neg[2] = inv.z < 0;
  }
};

// NaN from 0 * inf (a ray in the slab's plane) must not reject: the comparisons keep t0 and t1.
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

struct MeshBvh::Tree {
  // The triangles of one leaf, four lanes (unused lanes have no area and never hit).
  struct alignas(64) Pack {
    Float4 p0[3], e1[3], e2[3];
    std::uint32_t face[4];
    std::uint32_t count;
  };
  WideBoxTree boxes;
  std::vector<Pack> packs;  // one per leaf of boxes
};

MeshBvh::~MeshBvh() = default;

MeshBvh::MeshBvh(const MeshData& mesh) : tree_(std::make_unique<Tree>()) {
  std::vector<Box3> boxes;
  boxes.reserve(mesh.tris.size());
  for (const auto& t : mesh.tris) {
    Box3 b;
    b.Add(mesh.pos[t.a]), b.Add(mesh.pos[t.b]), b.Add(mesh.pos[t.c]);
    box_.Add(b);
    // The tree's boxes are grown a little beyond the triangle's: the slab test's rounding must
    // never pass by a box holding a face the ray meets at its edge or corner.
    const Vec3 size = b.max - b.min;
    const float m = std::max({std::fabs(b.min.x), std::fabs(b.min.y), std::fabs(b.min.z), std::fabs(b.max.x),
                              std::fabs(b.max.y), std::fabs(b.max.z), size.x, size.y, size.z}) *
                        1e-6f +
                    std::numeric_limits<float>::min();
    boxes.push_back({b.min - Vec3{m, m, m}, b.max + Vec3{m, m, m}});
  }
  tree_->boxes.Build(boxes, kLeafSize);
  const auto& order = tree_->boxes.Order();
  tree_->packs.resize(tree_->boxes.Leaves().size());
  for (size_t l = 0; l < tree_->packs.size(); ++l) {
    const WideBoxTree::Leaf& leaf = tree_->boxes.Leaves()[l];
    float lane[9][4] = {};
    Tree::Pack& pack = tree_->packs[l];
    pack.count = leaf.count;
    for (std::uint32_t i = 0; i < 4; ++i) {
      pack.face[i] = 0;
      if (i >= leaf.count) continue;
      const MeshData::Tri& t = mesh.tris[order[leaf.first + i]];
      // The edges as the scalar test takes them: b - a and c - a.
      const Vec3 a = mesh.pos[t.a], e1 = mesh.pos[t.b] - a, e2 = mesh.pos[t.c] - a;
      const Vec3 v[3] = {a, e1, e2};
      for (int k = 0; k < 3; ++k)
        for (int c = 0; c < 3; ++c) lane[3 * k + c][i] = v[k][c];
      pack.face[i] = t.face;
    }
    for (int c = 0; c < 3; ++c) {
      pack.p0[c] = Float4::Load(lane[c]);
      pack.e1[c] = Float4::Load(lane[3 + c]);
      pack.e2[c] = Float4::Load(lane[6 + c]);
    }
  }
}

bool MeshBvh::IntersectBox(Vec3 origin, Vec3 dir, float& t) const {
  if (box_.Empty()) return false;
  return hitBox(box_, SlabRay(origin, dir), std::numeric_limits<float>::infinity(), t);
}

template <class Limit, class OnHit>
void MeshBvh::search(Vec3 origin, Vec3 dir, Limit&& limit, OnHit&& hit) const {
  const WideBoxTree::Ray ray(origin, dir);
  const Float4 dx(dir.x), dy(dir.y), dz(dir.z), ox(origin.x), oy(origin.y), oz(origin.z);
  const Float4 zero(0.0f), one(1.0f);
  const std::vector<Tree::Pack>& packs = tree_->packs;
  tree_->boxes.Traverse(ray, limit, [&](std::uint32_t leaf) {
    const Tree::Pack& t = packs[leaf];
    // Moller-Trumbore, two-sided, each lane exactly as the one-triangle form computes it.
    const Float4 px = dy * t.e2[2] - dz * t.e2[1];
    const Float4 py = dz * t.e2[0] - dx * t.e2[2];
    const Float4 pz = dx * t.e2[1] - dy * t.e2[0];
    const Float4 det = t.e1[0] * px + t.e1[1] * py + t.e1[2] * pz;
    const Float4 invDet = one / det;
    const Float4 sx = ox - t.p0[0], sy = oy - t.p0[1], sz = oz - t.p0[2];
    const Float4 u = (sx * px + sy * py + sz * pz) * invDet;
    const Float4 qx = sy * t.e1[2] - sz * t.e1[1];
    const Float4 qy = sz * t.e1[0] - sx * t.e1[2];
    const Float4 qz = sx * t.e1[1] - sy * t.e1[0];
    const Float4 v = (dx * qx + dy * qy + dz * qz) * invDet;
    const Float4 tt = (t.e2[0] * qx + t.e2[1] * qy + t.e2[2] * qz) * invDet;
    // Rejected as the scalar test rejects: ordered comparisons, so a NaN rejects nothing.
    const int reject = Equal(det, zero) | Less(u, zero) | Less(one, u) | Less(v, zero) | Less(one, u + v) |
                       Less(tt, zero);
    const unsigned accept = static_cast<unsigned>(~reject & ((1 << t.count) - 1));
    if (!accept) return;
    float at[4];
    tt.Store(at);
    for (unsigned m = accept; m; m &= m - 1) {
      const int i = std::countr_zero(m);
      hit(at[i], t.face[i]);
    }
  });
}

bool MeshBvh::Nearest(Vec3 origin, Vec3 dir, Hit& out, float beyond) const {
  if (tree_->boxes.Empty()) return false;
  const float inf = std::numeric_limits<float>::infinity();
  float best = inf;
  std::uint32_t bestFace = 0;
  // A box is passed over only when it starts clearly beyond the nearest hit so far: rounding
  // of its entry must not hide a face that ties with it. Worked out again only when the best
  // hit changes, not at every box.
  float limit = std::min(beyond, Slack(best));
  search(
      origin, dir, [&] { return limit; },
      [&](float t, std::uint32_t face) {
        if (t < best || (t == best && face < bestFace)) {
          best = t, bestFace = face;
          limit = std::min(beyond, Slack(best));
        }
      });
  if (!(best < inf)) return false;
  out = {best, bestFace};
  return true;
}

void MeshBvh::Intersect(Vec3 origin, Vec3 dir, bool nearestOnly, std::vector<Hit>& hits, float beyond) const {
  if (nearestOnly) {
    Hit h{0, 0};
    if (Nearest(origin, dir, h, beyond)) hits.push_back(h);
    return;
  }
  if (tree_->boxes.Empty()) return;
  const size_t firstHit = hits.size();
  search(
      origin, dir, [] { return std::numeric_limits<float>::infinity(); },
      [&](float t, std::uint32_t face) { hits.push_back({t, face}); });
  // The order of hits at one distance must not depend on how the tree was cut.
  std::sort(hits.begin() + static_cast<std::ptrdiff_t>(firstHit), hits.end(), [](const Hit& a, const Hit& b) {
    return a.t != b.t ? a.t < b.t : a.face < b.face;
  });
}

}  // namespace kvx::scene
