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

// The grid that finds candidate pairs. Cells are about one and a half median boxes on each
// axis, so a box covers a few cells; boxes far larger than that (walls, the ground) are kept
// aside and tested against everything, so they cannot flood the grid.
class Grid {
 public:
  Grid(std::span<const CollisionPass::Extent> boxes, const std::vector<std::uint32_t>& members)
      : boxes_(boxes), members_(members) {}

  template <class Emit>
  void Pairs(Emit&& emit) {
    if (members_.size() < 2) return;
    layout();
    // Each member's cell range, computed once: the divisions are the costly part.
    cells_.resize(members_.size());
    std::vector<std::uint32_t>& normal = scratch().normal;
    std::vector<std::uint32_t>& large = scratch().large;
    normal.clear();
    large.clear();
    for (std::size_t m = 0; m < members_.size(); ++m) {
      const CollisionPass::Extent& b = boxes_[members_[m]];
      Range& r = cells_[m];
      r = {index(0, b.x0), index(0, b.x1), index(1, b.y0), index(1, b.y1), index(2, b.z0), index(2, b.z1)};
      const std::int64_t covered = std::int64_t{r.x1 - r.x0 + 1} * (r.y1 - r.y0 + 1) * (r.z1 - r.z0 + 1);
      (covered > kLargeCells ? large : normal).push_back(static_cast<std::uint32_t>(m));
    }
    bin(normal);
    // Within a cell: each touching pair is reported by the one cell holding the low corner
    // of the two boxes' common part (per axis the larger of the two low cells), so pairs
    // spanning several cells come out once.
    const std::int32_t cx = static_cast<std::int32_t>(count_[0]), cy = static_cast<std::int32_t>(count_[1]);
    for (std::size_t c = 0; c + 1 < cellStart_.size(); ++c) {
      const Entry* first = entries_.data() + cellStart_[c];
      const Entry* last = entries_.data() + cellStart_[c + 1];
      for (const Entry* p = first; p < last; ++p) {
        for (const Entry* q = p + 1; q < last; ++q) {
          if (!touchNoBranch(p->box, q->box)) continue;
          const std::size_t owner = static_cast<std::size_t>(
              (std::int64_t{std::max(p->z0, q->z0)} * cy + std::max(p->y0, q->y0)) * cx + std::max(p->x0, q->x0));
          if (owner == c) emit(members_[p->member], members_[q->member]);
        }
      }
    }
    std::vector<std::uint8_t>& isLarge = scratch().isLarge;
    isLarge.assign(members_.size(), 0);
    for (std::uint32_t m : large) isLarge[m] = 1;
    for (std::uint32_t l : large) {
      const CollisionPass::Extent& a = boxes_[members_[l]];
      for (std::uint32_t m = 0; m < members_.size(); ++m) {
        if (m == l || (isLarge[m] && m < l)) continue;
        if (CollisionPass::Touch(a, boxes_[members_[m]])) {
          emit(members_[std::min(l, m)], members_[std::max(l, m)]);
        }
      }
    }
  }

 private:
  static constexpr std::int64_t kLargeCells = 256;
  struct Range {
    std::int32_t x0, x1, y0, y1, z0, z1;
  };
  // A box as its cell lists it: the extent and its lowest cell beside the member, so a
  // cell's tests read memory in order.
  struct Entry {
    CollisionPass::Extent box;
    std::uint32_t member;
    std::int32_t x0, y0, z0;
  };
  // The same test as Touch, without a branch per comparison: most candidates in a cell do not
  // touch, and the outcome is hard to predict.
  static bool touchNoBranch(const CollisionPass::Extent& a, const CollisionPass::Extent& b) {
    return static_cast<bool>((a.x0 <= b.x1) & (b.x0 <= a.x1) & (a.y0 <= b.y1) & (b.y0 <= a.y1) & (a.z0 <= b.z1) &
                             (b.z0 <= a.z1));
  }

  void layout() {
    std::int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    std::int64_t hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    std::vector<std::int64_t>* sizes = scratch().sizes;
    for (int a = 0; a < 3; ++a) sizes[a].clear();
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
      auto mid = sizes[a].begin() + static_cast<std::ptrdiff_t>(sizes[a].size() / 2);
      std::nth_element(sizes[a].begin(), mid, sizes[a].end());
      cell_[a] = std::max<std::int64_t>(1, *mid + *mid / 2 + 1);
    }
    // Never more cells than a few per box: a sparse world widens its cells instead.
    const double limit = 4.0 * static_cast<double>(members_.size()) + 64;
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

  std::int32_t index(int axis, std::int64_t v) const {
    return static_cast<std::int32_t>((v - origin_[axis]) / cell_[axis]);
  }

  template <class F>
  void forCells(const Range& r, F&& f) const {
    for (std::int64_t z = r.z0; z <= r.z1; ++z)
      for (std::int64_t y = r.y0; y <= r.y1; ++y) {
        const std::int64_t row = (z * count_[1] + y) * count_[0];
        for (std::int64_t x = r.x0; x <= r.x1; ++x) f(static_cast<std::size_t>(row + x));
      }
  }

  // Counting sort of the members into their cells; members come in ascending position, so
  // every cell lists its boxes in ascending position too.
  void bin(const std::vector<std::uint32_t>& normal) {
    const auto cells = static_cast<std::size_t>(count_[0] * count_[1] * count_[2]);
    cellStart_.assign(cells + 1, 0);
    for (std::uint32_t m : normal) forCells(cells_[m], [&](std::size_t c) { ++cellStart_[c + 1]; });
    for (std::size_t c = 0; c < cells; ++c) cellStart_[c + 1] += cellStart_[c];
    entries_.resize(cellStart_[cells]);
    std::vector<std::uint32_t>& fill = scratch().fill;
    fill.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (std::uint32_t m : normal) {
      const Range& r = cells_[m];
      const Entry entry{boxes_[members_[m]], m, r.x0, r.y0, r.z0};
      forCells(cells_[m], [&](std::size_t c) { entries_[fill[c]++] = entry; });
    }
  }

  std::span<const CollisionPass::Extent> boxes_;
  const std::vector<std::uint32_t>& members_;
  std::int64_t origin_[3] = {}, cell_[3] = {1, 1, 1}, count_[3] = {1, 1, 1};
  // The grid's working memory, kept from pass to pass: a world step must not pay for fresh
  // pages every cycle. A handler that runs a nested world step does so between builds, never
  // during one, so one set serves.
  struct Scratch {
    std::vector<Range> cells;
    std::vector<std::uint32_t> cellStart, fill, normal, large;
    std::vector<Entry> entries;
    std::vector<std::uint8_t> isLarge;
    std::vector<std::int64_t> sizes[3];
  };
  static Scratch& scratch() {
    static Scratch s;
    return s;
  }
  std::vector<Range>& cells_ = scratch().cells;
  std::vector<std::uint32_t>& cellStart_ = scratch().cellStart;
  std::vector<Entry>& entries_ = scratch().entries;
};

// Candidate pairs of the members (positions >= from) as lists per lower position.
void candidates(std::span<const CollisionPass::Extent> boxes, std::span<const std::uint8_t> part, std::size_t from,
                std::vector<std::uint32_t>& start, std::vector<std::uint32_t>& other) {
  const std::size_t n = boxes.size();
  static std::vector<std::uint32_t> members;
  members.clear();
  for (std::size_t k = from; k < n; ++k)
    if (part[k]) members.push_back(static_cast<std::uint32_t>(k));
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
  found.clear();
  Grid(boxes, members).Pairs([&](std::uint32_t lo, std::uint32_t hi) { found.emplace_back(lo, hi); });
  start.assign(n + 1, 0);
  for (auto& p : found) ++start[p.first + 1];
  for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  other.resize(found.size());
  static std::vector<std::uint32_t> fill;
  fill.assign(start.begin(), start.end() - 1);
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
    if (rebuilds > kRebuilds) {
      straightforwardTail(i, i + 1, readExtent(A));
      continue;
    }
    // What was captured for the positions still to come is what they hold now: no handler
    // has run since, or the check after the last one found them unchanged.
    const Extent a = boxes_[i];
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
