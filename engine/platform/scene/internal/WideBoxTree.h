// A bounding volume hierarchy of four children per node over a list of boxes: the ray picker's
// structure both over a mesh's triangles and over a scene's visuals. One node's four boxes are
// tested at once, and a ray visits the leaves it enters nearest first, so a search for the
// nearest hit can pass over everything beyond the best hit found so far.
#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "platform/scene/SceneMath.h"
#include "platform/scene/internal/Float4.h"

namespace kvx::scene {

class WideBoxTree {
 public:
  struct Leaf {
    std::uint32_t first, count;  // slots of Order()
  };
  // A ray prepared for the slab tests: 1 / d per axis (infinite for a zero component) and
  // which axes it runs down, so each slab's near plane is known without comparing.
  struct Ray {
    Float4 o[3], inv[3];
    int nearPlane[3], farPlane[3];  // which of a node's six bound rows is each axis's near and far plane
    Ray(Vec3 origin, Vec3 dir) {
      // The three reciprocals in one division; a zero component (either sign) gives +inf.
      const Float4 d(dir.x, dir.y, dir.z, 1.0f), zero(0.0f);
      const Float4 q = IfEqual(d, zero, Float4(std::numeric_limits<float>::infinity()), Float4(1.0f) / d);
      inv[0] = q.Broadcast<0>(), inv[1] = q.Broadcast<1>(), inv[2] = q.Broadcast<2>();
      o[0] = Float4(origin.x), o[1] = Float4(origin.y), o[2] = Float4(origin.z);
      const int down = Less(q, zero);
      const int dx = 3 * (down & 1), dy = 3 * (down >> 1 & 1), dz = 3 * (down >> 2 & 1);
      nearPlane[0] = dx, nearPlane[1] = 1 + dy, nearPlane[2] = 2 + dz;
      farPlane[0] = 3 - dx, farPlane[1] = 4 - dy, farPlane[2] = 5 - dz;
    }
  };

  // Builds over the items' boxes; no leaf holds more than leafSize items. Empty boxes and
  // boxes with a NaN bound are left out of every leaf.
  void Build(const std::vector<Box3>& boxes, std::uint32_t leafSize);
  // Works the boxes of the nodes out again for new boxes of the same items, keeping the
  // tree's shape. False when it cannot serve them well, and the tree must then be built
  // again: the items differ in number or emptiness, or they have moved so far that the
  // nodes' boxes together grew to twice their area at the build.
  bool Refit(const std::vector<Box3>& boxes);
  bool Empty() const { return nodes_.empty(); }
  const std::vector<Leaf>& Leaves() const { return leaves_; }
  const std::vector<std::uint32_t>& Order() const { return order_; }  // item index per slot

  // Calls visit(leaf index) for each leaf whose box the ray enters at a parameter t >= 0 no
  // greater than limit() (asked again before each node, so it may shrink as hits are found),
  // nearest box first.
  template <class Limit, class Visit>
  void Traverse(const Ray& ray, Limit&& limit, Visit&& visit) const;

 private:
  static constexpr std::uint32_t kLeafBit = 0x80000000u;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  // On cache-line boundaries: a node then spans two lines, never three.
  struct alignas(64) Node {
    Float4 bound[6];          // the children's minimum per axis, then their maximum
    std::uint32_t child[4];   // a node index, kLeafBit | leaf index, or kNone
  };

 public:
  struct Binary;  // a node of the binary tree the build starts from

 private:
  void build(const std::vector<Box3>& boxes, std::uint32_t leafSize);
  std::uint32_t emit(const std::vector<Binary>& tree, std::uint32_t at);
  float nodeArea() const;  // of every child box of every node, summed


  std::vector<Node> nodes_;
  std::vector<Leaf> leaves_;
  std::vector<std::uint32_t> order_;
  std::size_t items_ = 0;  // boxes given to the build, empty ones included
  float builtArea_ = 0;    // nodeArea() after the build
};

template <class Limit, class Visit>
void WideBoxTree::Traverse(const Ray& ray, Limit&& limit, Visit&& visit) const {
  if (nodes_.empty()) return;
  struct Item {
    std::uint32_t ref;
    float t;  // where the ray enters the box
  };
  // Each node adds at most three items beyond the one it replaces; the build keeps the tree
  // within 80 levels.
  Item stack[256];
  int sp = 0;
  std::uint32_t ref = 0;  // the root, entered at once
  for (;;) {
    if (ref & kLeafBit) {
      visit(ref & ~kLeafBit);
    } else {
      const Node& n = nodes_[ref];
      // NaN from 0 * inf (a ray in a slab's plane) must not reject: MaxOf and MinOf keep t0, t1.
      const Float4* b = n.bound;
      Float4 t0(0.0f), t1(limit());
      t0 = MaxOf((b[ray.nearPlane[0]] - ray.o[0]) * ray.inv[0], t0);
      t1 = MinOf((b[ray.farPlane[0]] - ray.o[0]) * ray.inv[0], t1);
      t0 = MaxOf((b[ray.nearPlane[1]] - ray.o[1]) * ray.inv[1], t0);
      t1 = MinOf((b[ray.farPlane[1]] - ray.o[1]) * ray.inv[1], t1);
      t0 = MaxOf((b[ray.nearPlane[2]] - ray.o[2]) * ray.inv[2], t0);
      t1 = MinOf((b[ray.farPlane[2]] - ray.o[2]) * ray.inv[2], t1);
      const auto mask = static_cast<unsigned>(LessEqual(t0, t1));
      if (mask) {
        float enter[4];
        t0.Store(enter);
        // The nearest child hit is entered next; the others go onto the stack farthest
        // first, sorted where they land, so the nearer come off first.
        int nearest = std::countr_zero(mask);
        const int base = sp;
        for (unsigned m = mask & (mask - 1); m; m &= m - 1) {
          int i = std::countr_zero(m);
          if (enter[i] < enter[nearest]) std::swap(i, nearest);
          const Item it{n.child[i], enter[i]};
          int j = sp++;
          while (j > base && stack[j - 1].t < it.t) {
            stack[j] = stack[j - 1];
            --j;
          }
          stack[j] = it;
        }
        ref = n.child[nearest];
        continue;
      }
    }
    // The next box still worth entering, if any.
    for (;;) {
      if (sp == 0) return;
      const Item item = stack[--sp];
      if (item.t <= limit()) {
        ref = item.ref;
        break;
      }
    }
  }
}

}  // namespace kvx::scene
