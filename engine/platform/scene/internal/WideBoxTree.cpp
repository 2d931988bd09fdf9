#include "platform/scene/internal/WideBoxTree.h"

#include <algorithm>
#include <cmath>

namespace kvx::scene {

namespace {

constexpr int kBins = 12;
// Past this depth splits go by count alone, so no input makes the tree deeper than the
// traversal's stack allows.
constexpr int kSahDepth = 48;

float area(const Box3& b) {
  if (b.Empty()) return 0;
  const Vec3 e = b.max - b.min;
  return e.x * e.y + e.y * e.z + e.z * e.x;
}

// Halves first: the sum of two coordinates near the float limit is infinite, their halves' is not.
// Infinite bounds (a box grown past the limit) count as the largest float, so every centre
// is finite and orders strictly.
Vec3 centreOf(const Box3& b) {
  const float big = std::numeric_limits<float>::max();
  const Vec3 lo = Max(b.min, Vec3{-big, -big, -big}), hi = Min(b.max, Vec3{big, big, big});
  return lo * 0.5f + hi * 0.5f;
}

// A box with a NaN bound contains nothing a ray could meet and would spoil the ordering.
bool usable(const Box3& b) {
  for (int a = 0; a < 3; ++a)
    if (std::isnan(b.min[a]) || std::isnan(b.max[a])) return false;
  return !b.Empty();
}

}  // namespace

struct WideBoxTree::Binary {
  Box3 box;
  std::uint32_t left = kNone, right = kNone;  // children, or kNone for a leaf
  std::uint32_t leaf = kNone;                 // leaf index
};

namespace {

struct Builder {
  const std::vector<Box3>& boxes;
  std::vector<std::uint32_t>& order;
  std::uint32_t leafSize;
  std::vector<Vec3> centres;

  // Where [begin, end) of order splits: binned surface area heuristic on the centres' widest
  // axis, the middle by count where that finds nothing or the tree is deep.
  std::uint32_t split(std::uint32_t begin, std::uint32_t end, int depth) {
    const std::uint32_t mid = begin + (end - begin) / 2;
    Box3 cbox;
    for (std::uint32_t i = begin; i < end; ++i) cbox.Add(centres[order[i]]);
    const Vec3 ext = cbox.max - cbox.min;
    const int axis = ext.x >= ext.y && ext.x >= ext.z ? 0 : (ext.y >= ext.z ? 1 : 2);
    auto key = [&](std::uint32_t item) { return centres[item][axis]; };
    if (depth < kSahDepth && ext[axis] > 0) {
      const float lo = cbox.min[axis], scale = kBins / ext[axis];
      // The product is NaN when the extent is infinite (scale 0 times an infinite offset), so
      // it is checked before it becomes an index.
      auto binOf = [&](std::uint32_t item) {
        const float at = (key(item) - lo) * scale;
        if (!(at > 0)) return 0;
        return at < static_cast<float>(kBins - 1) ? static_cast<int>(at) : kBins - 1;
      };
      Box3 binBox[kBins];
      std::uint32_t binCount[kBins] = {};
      for (std::uint32_t i = begin; i < end; ++i) {
        const int b = binOf(order[i]);
        binBox[b].Add(boxes[order[i]]);
        ++binCount[b];
      }
      float rightArea[kBins];
      std::uint32_t rightCount[kBins];
      Box3 acc;
      std::uint32_t count = 0;
      for (int b = kBins - 1; b > 0; --b) {
        acc.Add(binBox[b]);
        count += binCount[b];
        rightArea[b] = area(acc);
        rightCount[b] = count;
      }
      acc = Box3{};
      count = 0;
      float best = INFINITY;
      int bestBin = -1;
      for (int b = 1; b < kBins; ++b) {
        acc.Add(binBox[b - 1]);
        count += binCount[b - 1];
        if (count == 0 || rightCount[b] == 0) continue;
        const float cost = area(acc) * static_cast<float>(count) + rightArea[b] * static_cast<float>(rightCount[b]);
        if (cost < best) best = cost, bestBin = b;
      }
      if (bestBin > 0) {
        auto it = std::partition(order.begin() + begin, order.begin() + end,
                                 [&](std::uint32_t item) { return binOf(item) < bestBin; });
        const auto at = static_cast<std::uint32_t>(it - order.begin());
        if (at > begin && at < end) return at;
      }
    }
    std::nth_element(order.begin() + begin, order.begin() + mid, order.begin() + end,
                     [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
    return mid;
  }

  std::uint32_t build(std::vector<WideBoxTree::Binary>& tree, std::vector<WideBoxTree::Leaf>& leaves,
                      std::uint32_t begin, std::uint32_t end, int depth) {
    const auto at = static_cast<std::uint32_t>(tree.size());
    tree.emplace_back();
    Box3 box;
    for (std::uint32_t i = begin; i < end; ++i) box.Add(boxes[order[i]]);
    tree[at].box = box;
    if (end - begin <= leafSize) {
      tree[at].leaf = static_cast<std::uint32_t>(leaves.size());
      leaves.push_back({begin, end - begin});
      return at;
    }
    const std::uint32_t mid = split(begin, end, depth);
    const std::uint32_t left = build(tree, leaves, begin, mid, depth + 1);
    const std::uint32_t right = build(tree, leaves, mid, end, depth + 1);
    tree[at].left = left;
    tree[at].right = right;
    return at;
  }
};

}  // namespace

void WideBoxTree::Build(const std::vector<Box3>& boxes, std::uint32_t leafSize) {
  build(boxes, leafSize);
  items_ = boxes.size();
  builtArea_ = nodeArea();
}

float WideBoxTree::nodeArea() const {
  float sum = 0;
  for (const Node& n : nodes_) {
    float lo[3][4], hi[3][4];
    for (int a = 0; a < 3; ++a) n.bound[a].Store(lo[a]), n.bound[3 + a].Store(hi[a]);
    for (int i = 0; i < 4; ++i)
      if (n.child[i] != kNone) {
        const Vec3 e{hi[0][i] - lo[0][i], hi[1][i] - lo[1][i], hi[2][i] - lo[2][i]};
        sum += e.x * e.y + e.y * e.z + e.z * e.x;
      }
  }
  return sum;
}

bool WideBoxTree::Refit(const std::vector<Box3>& boxes) {
  if (boxes.size() != items_) return false;
  std::size_t shown = 0;
  for (const Box3& b : boxes) shown += !b.Empty();
  if (shown != order_.size()) return false;
  for (std::uint32_t i : order_)
    if (boxes[i].Empty()) return false;
  // A node's children come after it, so from the last node back every child is already done.
  std::vector<Box3> nodeBox(nodes_.size());
  for (std::size_t k = nodes_.size(); k-- > 0;) {
    Node& n = nodes_[k];
    const float inf = std::numeric_limits<float>::infinity();
    float lo[3][4], hi[3][4];
    for (int i = 0; i < 4; ++i) {
      for (int a = 0; a < 3; ++a) lo[a][i] = inf, hi[a][i] = -inf;
      const std::uint32_t c = n.child[i];
      if (c == kNone) continue;
      Box3 box;
      if (c & kLeafBit) {
        const Leaf& leaf = leaves_[c & ~kLeafBit];
        for (std::uint32_t j = leaf.first; j < leaf.first + leaf.count; ++j) box.Add(boxes[order_[j]]);
      } else {
        box = nodeBox[c];
      }
      for (int a = 0; a < 3; ++a) lo[a][i] = box.min[a], hi[a][i] = box.max[a];
      nodeBox[k].Add(box);
    }
    for (int a = 0; a < 3; ++a) n.bound[a] = Float4::Load(lo[a]), n.bound[3 + a] = Float4::Load(hi[a]);
  }
  return nodeArea() <= 2 * builtArea_;
}

void WideBoxTree::build(const std::vector<Box3>& boxes, std::uint32_t leafSize) {
  nodes_.clear();
  leaves_.clear();
  order_.clear();
  for (std::uint32_t i = 0; i < boxes.size(); ++i)
    if (usable(boxes[i])) order_.push_back(i);
  if (order_.empty()) return;
  Builder b{boxes, order_, std::max(1u, leafSize), {}};
  b.centres.resize(boxes.size());
  for (std::uint32_t i : order_) b.centres[i] = centreOf(boxes[i]);
  std::vector<Binary> tree;
  tree.reserve(2 * order_.size() / b.leafSize + 2);
  b.build(tree, leaves_, 0, static_cast<std::uint32_t>(order_.size()), 0);
  if (tree[0].leaf != kNone) {
    // One leaf alone: a root node with it as its only child.
    nodes_.emplace_back();
    Node& n = nodes_.back();
    const float inf = std::numeric_limits<float>::infinity();
    float lo[3][4], hi[3][4];
    for (int a = 0; a < 3; ++a)
      for (int i = 0; i < 4; ++i) lo[a][i] = inf, hi[a][i] = -inf;
    for (int a = 0; a < 3; ++a) lo[a][0] = tree[0].box.min[a], hi[a][0] = tree[0].box.max[a];
    for (int a = 0; a < 3; ++a) n.bound[a] = Float4::Load(lo[a]), n.bound[3 + a] = Float4::Load(hi[a]);
    n.child[0] = kLeafBit | tree[0].leaf;
    n.child[1] = n.child[2] = n.child[3] = kNone;
    return;
  }
  emit(tree, 0);
}

// The wide node of a binary inner node: its children, with the largest inner ones opened
// until there are four.
std::uint32_t WideBoxTree::emit(const std::vector<Binary>& tree, std::uint32_t at) {
  std::uint32_t kids[4] = {tree[at].left, tree[at].right, kNone, kNone};
  int count = 2;
  while (count < 4) {
    int open = -1;
    float largest = -1;
    for (int i = 0; i < count; ++i) {
      const Binary& c = tree[kids[i]];
      if (c.leaf != kNone) continue;
      const float a = area(c.box);
      if (a > largest) largest = a, open = i;
    }
    if (open < 0) break;
    const std::uint32_t opened = kids[open];
    kids[open] = tree[opened].left;
    kids[count++] = tree[opened].right;
  }
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  const float inf = std::numeric_limits<float>::infinity();
  float lo[3][4], hi[3][4];
  std::uint32_t child[4] = {kNone, kNone, kNone, kNone};
  for (int i = 0; i < 4; ++i) {
    for (int a = 0; a < 3; ++a) lo[a][i] = inf, hi[a][i] = -inf;
    if (i >= count) continue;
    const Binary& c = tree[kids[i]];
    for (int a = 0; a < 3; ++a) lo[a][i] = c.box.min[a], hi[a][i] = c.box.max[a];
    child[i] = c.leaf != kNone ? (kLeafBit | c.leaf) : emit(tree, kids[i]);
  }
  Node& n = nodes_[index];  // emit may have grown the vector
  for (int a = 0; a < 3; ++a) n.bound[a] = Float4::Load(lo[a]), n.bound[3 + a] = Float4::Load(hi[a]);
  for (int i = 0; i < 4; ++i) n.child[i] = child[i];
  return index;
}

}  // namespace kvx::scene
