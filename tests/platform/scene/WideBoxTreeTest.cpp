// The box tree's build over boxes at and past the float limit: every usable box lands in
// exactly one leaf, a box with a NaN bound in none, and rays still find what they cross.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/scene/internal/WideBoxTree.h"

namespace kvx::scene::test {
namespace {

constexpr float kBig = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A row of unit boxes along x from `start` by `step`, so the centres' extent is what the
// case is about; `odd` replaces every third box.
struct TreeCase {
  std::string name;
  float start, step;
  Box3 odd;
  bool oddUsable;
};

std::vector<Box3> boxesOf(const TreeCase& c, int count) {
  std::vector<Box3> boxes;
  for (int i = 0; i < count; ++i) {
    if (i % 3 == 2) {
      boxes.push_back(c.odd);
      continue;
    }
    const float x = c.start + c.step * static_cast<float>(i);
    boxes.push_back({{x, 0, 0}, {x + std::fabs(x) * 1e-6f + 1, 1, 1}});
  }
  return boxes;
}

TEST(WideBoxTree, BoxesNearAndPastTheFloatLimitEachLandInOneLeaf) {
  const Box3 ordinary{{0, 0, 0}, {1, 1, 1}};
  const TreeCase cases[] = {
      {"ordinary", 0, 2, ordinary, true},
      // Centres summed before halving overflow here.
      {"near the limit", 3e38f, 1e35f, {{3.3e38f, 0, 0}, {kBig, 1, 1}}, true},
      // The centres' extent itself is infinite: the bins' scale is 0 and the offsets infinite.
      {"spanning the whole range", -kBig, 2e36f, {{-kInf, -kInf, -kInf}, {kInf, kInf, kInf}}, true},
      {"infinite bounds", 0, 2, {{kBig, 0, 0}, {kInf, 1, 1}}, true},
      {"NaN bounds", 0, 2, {{kNaN, 0, 0}, {kNaN, 1, 1}}, false},
      {"NaN on one side", 3e38f, 1e35f, {{0, kNaN, 0}, {1, 1, 1}}, false},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Box3> boxes = boxesOf(c, 300);
    WideBoxTree tree;
    tree.Build(boxes, 4);
    std::vector<int> seen(boxes.size());
    for (const WideBoxTree::Leaf& leaf : tree.Leaves()) {
      EXPECT_LE(leaf.count, 4u);
      for (std::uint32_t k = 0; k < leaf.count; ++k) ++seen[tree.Order()[leaf.first + k]];
    }
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(seen[i], i % 3 == 2 && !c.oddUsable ? 0 : 1) << "box " << i;
    // A ray down the row meets the leaf of each ordinary box.
    std::vector<bool> met(boxes.size());
    tree.Traverse(
        WideBoxTree::Ray({-kBig, 0.5f, 0.5f}, {1, 0, 0}), [] { return kInf; },
        [&](std::uint32_t l) {
          const WideBoxTree::Leaf& leaf = tree.Leaves()[l];
          for (std::uint32_t k = 0; k < leaf.count; ++k) met[tree.Order()[leaf.first + k]] = true;
        });
    for (size_t i = 0; i < boxes.size(); i += 3) {
      EXPECT_TRUE(met[i]) << "box " << i;
      EXPECT_TRUE(met[i + 1]) << "box " << i + 1;
    }
  }
}

}  // namespace
}  // namespace kvx::scene::test
