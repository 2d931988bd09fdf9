#include "world/internal/CollisionPass.h"

#include <algorithm>
#include <cmath>

#include "geometry/RectClass.h"
#include "physics/BodyClass.h"
#include "world/EntityInstanceClass.h"

namespace kvx {

namespace {

// A box reachable without creating anything; false when a part is missing.
bool peekExtent(const EntityInstanceClass& e, CollisionPass::Extent& out) noexcept {
  const Ref<BodyClass>& body = e.Body.Peek();
  if (!body) return false;
  const Ref<RectClass>& box = body->TranslatedBodyRect.Peek();
  if (!box) return false;
  out = CollisionPass::ExtentOf(*box);
  return true;
}

// What the straightforward loop reads: a missing part is created, as any read of it does.
CollisionPass::Extent readExtent(EntityInstanceClass& e) {
  return CollisionPass::ExtentOf(*e.Body->TranslatedBodyRect);
}

// The grid that finds candidate pairs. Cells are about one average box wide on each axis, so
// a box covers a few cells; boxes far larger than the average (walls, the ground) are kept
// aside and tested against everything, so they cannot flood the grid.
class Grid {
 public:
  Grid(std::span<const CollisionPass::Extent> boxes, const std::vector<std::uint32_t>& members)
      : boxes_(boxes), members_(members) {}

  template <class Emit>
  void Pairs(Emit&& emit) {
    if (members_.size() < 2) return;
    layout();
    std::vector<std::uint32_t> normal, large;
    for (std::uint32_t k : members_) (covers(boxes_[k]) > kLargeCells ? large : normal).push_back(k);
    bin(normal);
    // Within a cell: each touching pair is reported by the one cell holding the low corner
    // of the two boxes' common part, so pairs spanning several cells come out once.
    for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c) {
      const std::uint32_t* first = entries_.data() + cellStart_[c];
      const std::uint32_t* last = entries_.data() + cellStart_[c + 1];
      for (const std::uint32_t* p = first; p < last; ++p) {
        const CollisionPass::Extent& a = boxes_[*p];
        for (const std::uint32_t* q = p + 1; q < last; ++q) {
          const CollisionPass::Extent& b = boxes_[*q];
          if (!CollisionPass::Touch(a, b)) continue;
          if (cellOf(std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::max(a.z0, b.z0)) != c) continue;
          emit(*p, *q);
        }
      }
    }
    std::vector<std::uint8_t> isLarge(boxes_.size(), 0);
    for (std::uint32_t k : large) isLarge[k] = 1;
    for (std::uint32_t l : large) {
      const CollisionPass::Extent& a = boxes_[l];
      for (std::uint32_t k : members_) {
        if (k == l || (isLarge[k] && k < l)) continue;
        if (CollisionPass::Touch(a, boxes_[k])) emit(std::min(l, k), std::max(l, k));
      }
    }
  }

 private:
  static constexpr std::int64_t kLargeCells = 256;

  void layout() {
    std::int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    std::int64_t hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    std::vector<std::int64_t> sizes[3];
    for (auto& v : sizes) v.reserve(members_.size());
    for (std::uint32_t k : members_) {
      const CollisionPass::Extent& b = boxes_[k];
      const std::int64_t l[3] = {b.x0, b.y0, b.z0}, h[3] = {b.x1, b.y1, b.z1};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], l[a]);
        hi[a] = std::max(hi[a], h[a]);
        sizes[a].push_back(h[a] - l[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      origin_[a] = lo[a];
      // The median box, not the mean, sets the cell: a few walls must not make every cell huge.
      // About one and a half median boxes: most boxes then cover one or two cells per axis.
      auto mid = sizes[a].begin() + static_cast<std::ptrdiff_t>(sizes[a].size() / 2);
      std::nth_element(sizes[a].begin(), mid, sizes[a].end());
      cell_[a] = std::max<std::int64_t>(1, *mid + *mid / 2 + 1);
    }
    const double m = static_cast<double>(members_.size());
    // Never more cells than a few per box: a sparse world widens its cells instead.
    const double limit = 4.0 * m + 64;
    for (;;) {
      double cells = 1;
      for (int a = 0; a < 3; ++a) {
        count_[a] = (hi[a] - lo[a]) / cell_[a] + 1;
        cells *= static_cast<double>(count_[a]);
      }
      if (cells <= limit) break;
      int widest = 0;
      for (int a = 1; a < 3; ++a)
        if (count_[a] > count_[widest]) widest = a;
      cell_[widest] *= 2;
    }
  }

  std::int64_t index(int axis, std::int64_t v) const { return (v - origin_[axis]) / cell_[axis]; }
  std::size_t cellOf(std::int64_t x, std::int64_t y, std::int64_t z) const {
    return static_cast<std::size_t>((index(2, z) * count_[1] + index(1, y)) * count_[0] + index(0, x));
  }
  std::int64_t covers(const CollisionPass::Extent& b) const {
    return (index(0, b.x1) - index(0, b.x0) + 1) * (index(1, b.y1) - index(1, b.y0) + 1) *
           (index(2, b.z1) - index(2, b.z0) + 1);
  }
  template <class F>
  void forCells(const CollisionPass::Extent& b, F&& f) const {
    for (std::int64_t z = index(2, b.z0); z <= index(2, b.z1); ++z)
      for (std::int64_t y = index(1, b.y0); y <= index(1, b.y1); ++y) {
        const std::int64_t row = (z * count_[1] + y) * count_[0];
        for (std::int64_t x = index(0, b.x0); x <= index(0, b.x1); ++x) f(static_cast<std::size_t>(row + x));
      }
  }

  // Counting sort of the boxes into their cells; members come in ascending position, so every
  // cell lists its boxes in ascending position too.
  void bin(const std::vector<std::uint32_t>& normal) {
    const auto cells = static_cast<std::size_t>(count_[0] * count_[1] * count_[2]);
    cellStart_.assign(cells + 1, 0);
    for (std::uint32_t k : normal) forCells(boxes_[k], [&](std::size_t c) { ++cellStart_[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
    entries_.resize(cellStart_[cells]);
    std::vector<std::uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
    for (std::uint32_t k : normal) forCells(boxes_[k], [&](std::size_t c) { entries_[fill[c]++] = k; });
  }

  std::span<const CollisionPass::Extent> boxes_;
  const std::vector<std::uint32_t>& members_;
  std::int64_t origin_[3] = {}, cell_[3] = {1, 1, 1}, count_[3] = {1, 1, 1};
  std::vector<std::uint32_t> cellStart_, entries_;
};

// Candidate pairs of the members (positions >= from) as lists per lower position.
void candidates(std::span<const CollisionPass::Extent> boxes, std::span<const std::uint8_t> part, std::size_t from,
                std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& other) {
  const std::size_t n = boxes.size();
  std::vector<std::uint32_t> members;
  for (std::size_t k = from; k < n; ++k)
    if (part[k]) members.push_back(static_cast<std::uint32_t>(k));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
  Grid(boxes, members).Pairs([&](std::uint32_t lo, std::uint32_t hi) { found.emplace_back(lo, hi); });
  start.assign(n + 1, 0);
  for (auto& p : found) ++start[p.first + 1];
  for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  other.resize(found.size());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (auto& p : found) other[fill[p.first]++] = p.second;
  for (std::size_t k = 0; k < n; ++k) std::sort(other.begin() + start[k], other.begin() + start[k + 1]);
}

}  // namespace

CollisionPass::Extent CollisionPass::ExtentOf(const RectClass& r) noexcept {
  return Extent{std::min(r.Left, r.Right), std::max(r.Left, r.Right),    std::min(r.Top, r.Bottom),
                std::max(r.Top, r.Bottom), std::min(r.Floor, r.Ceiling), std::max(r.Floor, r.Ceiling)};
}

bool CollisionPass::TakesPart(const EntityInstanceClass& e) noexcept {
  return e.Active != kFalse && e.TriggersCollisions != kFalse;
}

CollisionPass::CollisionPass(std::span<const Ref<EntityInstanceClass>> snapshot) : snapshot_(snapshot) {}

std::vector<std::pair<std::uint32_t, std::uint32_t>> CollisionPass::TouchingPairs(
    std::span<const Extent> boxes, std::span<const std::uint8_t> takesPart) {
  std::vector<std::uint32_t> start, other;
  candidates(boxes, takesPart, 0, start, other);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(other.size());
  for (std::size_t i = 0; i + 1 < start.size(); ++i)
    for (std::uint32_t p = start[i]; p < start[i + 1]; ++p) pairs.emplace_back(static_cast<std::uint32_t>(i), other[p]);
  return pairs;
}

void CollisionPass::capture(std::size_t from) {
  const std::size_t n = snapshot_.size();
  boxes_.resize(n);
  part_.resize(n);
  for (std::size_t k = from; k < n; ++k) {
    EntityInstanceClass& e = *snapshot_[k];
    part_[k] = TakesPart(e) ? 1 : 0;
    boxes_[k] = part_[k] ? readExtent(e) : Extent{};
  }
}

// Whether a handler changed what the candidates of positions from.. were built from: an
// entity that now takes part and did not, or a box of a taking-part entity that moved. An
// entity that stopped taking part needs nothing: the walk reads every flag live.
bool CollisionPass::changed(std::size_t from) const {
  const std::size_t n = snapshot_.size();
  for (std::size_t k = from; k < n; ++k) {
    const EntityInstanceClass& e = *snapshot_[k];
    if (!TakesPart(e)) continue;
    if (!part_[k]) return true;
    Extent now;
    if (!peekExtent(e, now) || !(now == boxes_[k])) return true;
  }
  return false;
}

void CollisionPass::build(std::size_t from) { candidates(boxes_, part_, from, start_, other_); }

bool CollisionPass::report(EntityInstanceClass& a, EntityInstanceClass& b) {
  // An event without subscribers runs no code and so cannot change the world.
  bool ran = a.CollidedWithEntity.SubscriberCount() != 0;
  a.RaiseEntityCollision(Ref<EntityInstanceClass>(&b));
  ran = ran || b.CollidedWithEntity.SubscriberCount() != 0;
  b.RaiseEntityCollision(Ref<EntityInstanceClass>(&a));
  return ran;
}

bool CollisionPass::straightforwardTail(std::size_t i, std::size_t from, const Extent& a) {
  EntityInstanceClass& A = *snapshot_[i];
  bool ran = false;
  for (std::size_t j = from; j < snapshot_.size(); ++j) {
    EntityInstanceClass& B = *snapshot_[j];
    if (!TakesPart(B)) continue;
    if (Touch(a, readExtent(B))) ran = report(A, B) || ran;
  }
  return ran;
}

// The candidates are right as long as no handler has run. Once one has, the rest of that
// outer entity's inner loop reads every box live, as the straightforward loop does (which
// costs no more than checking the world after every later notification would); after it, one
// check of the positions still to come decides whether the candidates need rebuilding. A
// world whose handlers keep changing it is finished with the straightforward loop once the
// rebuilds would cost more than it.
void CollisionPass::Run() {
  const std::size_t n = snapshot_.size();
  if (n < 2) return;
  constexpr int kRebuilds = 4;
  capture(0);
  build(0);
  int rebuilds = 0;
  for (std::size_t i = 0; i < n; ++i) {
    EntityInstanceClass& A = *snapshot_[i];
    if (!TakesPart(A)) continue;
    const Extent a = readExtent(A);
    if (rebuilds > kRebuilds) {
      straightforwardTail(i, i + 1, a);
      continue;
    }
    bool ran = false;
    for (std::uint32_t p = start_[i]; p < start_[i + 1]; ++p) {
      const std::uint32_t j = other_[p];
      EntityInstanceClass& B = *snapshot_[j];
      if (!TakesPart(B)) continue;
      if (report(A, B)) {
        ran = true;
        straightforwardTail(i, j + 1, a);
        break;
      }
    }
    if (ran && i + 1 < n && changed(i + 1) && ++rebuilds <= kRebuilds) {
      capture(i + 1);
      build(i + 1);
    }
  }
}

}  // namespace kvx
