#include "world/internal/CollisionPass.h"

#include <algorithm>
#include <cmath>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/ChangeCount.h"
#include "geometry/RectClass.h"
#include "physics/BodyClass.h"
#include "world/EntityInstanceClass.h"
#include "world/internal/StepPrefetch.h"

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

// Orders items by a 32-bit key, stably, a digit a pass, skipping the high digits no key has.
// Many items take sixteen-bit digits (a world up to 65,536 units wide on X costs one pass over
// its boxes), few take eight, whose counts cost less to clear.
template <class Item, class Key>
void radixSort(std::vector<Item>& items, std::vector<Item>& spare, std::vector<std::uint32_t>& count, Key key) {
  std::uint32_t highest = 0;
  for (const Item& it : items) highest = std::max(highest, key(it));
  const int bits = items.size() >= 16384 ? 16 : 8;
  const std::uint32_t digits = 1u << bits, mask = digits - 1;
  spare.resize(items.size());
  for (int shift = 0; shift < 32 && (highest >> shift) != 0; shift += bits) {
    count.assign(digits + 1, 0);
    for (const Item& it : items) ++count[((key(it) >> shift) & mask) + 1];
    for (std::uint32_t b = 0; b < digits; ++b) count[b + 1] += count[b];
    for (const Item& it : items) spare[count[(key(it) >> shift) & mask]++] = it;
    items.swap(spare);
  }
}

// The grid that finds candidate pairs: rows along X, each about one and a half median boxes
// high on Y and on Z, so a box lies in a few rows; each row lists its boxes in the order of
// their low X side and is swept along X, so a box is compared only with the boxes of its row
// that begin before it ends. Boxes far larger than a row (the ground) are kept aside and
// tested against everything, so they cannot flood the rows.
class Grid {
 public:
  // heard[k]: whether a pair with position k is wanted at all; a pair neither of whose
  // positions is heard is left out.
  Grid(std::span<const CollisionPass::Extent> boxes, std::span<const std::uint8_t> heard,
       const std::vector<std::uint32_t>& members)
      : boxes_(boxes), heard_(heard), members_(members) {}

  using Pair = std::pair<std::uint32_t, std::uint32_t>;

  // The touching pairs (lower position first), in no particular order: out[0 .. result).
  // out only grows; what lies past the result is left over from before.
  std::size_t Pairs(std::vector<Pair>& out) {
    std::size_t k = 0;
    if (members_.size() < 2) return k;
    layout();
    // Each member's rows, computed once (the divisions are the costly part), carried with
    // its box so that everything after reads memory in order.
    std::vector<Placed>& placed = scratch().placed;
    std::vector<std::uint32_t>& large = scratch().large;
    placed.clear();
    large.clear();
    for (std::size_t m = 0; m < members_.size(); ++m) {
      const CollisionPass::Extent& b = boxes_[members_[m]];
      const auto heard = static_cast<std::uint8_t>(heard_[members_[m]] ? kHeard : 0);
      const Placed p{{b.x0, b.x1, b.y0, b.y1, b.z0, b.z1, members_[m], heard},
                     {index(0, b.y0), index(0, b.y1), index(1, b.z0), index(1, b.z1)}};
      const std::int64_t covered = std::int64_t{p.rows.y1 - p.rows.y0 + 1} * (p.rows.z1 - p.rows.z0 + 1);
      if (covered > kLargeRows) {
        large.push_back(static_cast<std::uint32_t>(m));
      } else {
        placed.push_back(p);
      }
    }
    const std::int64_t originX = originX_;
    radixSort(placed, scratch().spare, scratch().fill,
              [originX](const Placed& p) { return static_cast<std::uint32_t>(p.entry.x0 - originX); });
    bin(placed);
    // Each touching pair is reported by the one row holding the low corner of the two
    // boxes' common part: on Y and on Z the row where one of the two boxes begins.
    for (std::size_t c = 0; c + 1 < rowStart_.size(); ++c) {
      k = sweep(entries_.data() + rowStart_[c], entries_.data() + rowStart_[c + 1], out, k);
    }
    std::vector<std::uint8_t>& isLarge = scratch().isLarge;
    isLarge.assign(members_.size(), 0);
    for (std::uint32_t m : large) isLarge[m] = 1;
    for (std::uint32_t l : large) {
      const CollisionPass::Extent& a = boxes_[members_[l]];
      for (std::uint32_t m = 0; m < members_.size(); ++m) {
        if (m == l || (isLarge[m] && m < l)) continue;
        if (!heard_[members_[l]] && !heard_[members_[m]]) continue;
        if (!CollisionPass::Touch(a, boxes_[members_[m]])) continue;
        if (out.size() <= k) out.resize(2 * k + 16);
        out[k++] = {members_[std::min(l, m)], members_[std::max(l, m)]};
      }
    }
    return k;
  }

 private:
  static constexpr std::int64_t kLargeRows = 256;
  static constexpr std::uint8_t kBeginsBoth = 3, kHeard = 4;
  // A box as a row lists it: its extent, its snapshot position and flags: one bit each for Y
  // and Z, whether the box begins in this row there, and whether its pairs are heard. Half a
  // cache line, so a sweep reads few.
  struct Entry {
    Long x0, x1, y0, y1, z0, z1;
    std::uint32_t position;
    std::uint8_t begins;
  };
  struct Rows {
    std::int32_t y0, y1, z0, z1;
  };
  struct Placed {
    Entry entry;
    Rows rows;
  };
  // The touching pairs of one row, each box against the boxes after it that begin before it
  // ends, appended to out from k; returns the new k. Every candidate's position is written
  // and kept only if it counts, so the outcome, hard to predict, costs no branch.
  static std::size_t sweep(const Entry* first, const Entry* last, std::vector<Pair>& out, std::size_t k) {
    const auto n = static_cast<std::size_t>(last - first);
    std::vector<std::uint32_t>& hits = scratch().hits;
    if (hits.size() < n + 4) hits.resize(n + 4);
    std::uint32_t* const h = hits.data();
#ifdef __SSE2__
    // Four candidates at a time, from the row laid out one array per field.
    Columns& col = scratch().columns;
    col.Fill(first, n);
    for (std::size_t i = 0; i < n; ++i) {
      const __m128i px1 = _mm_set1_epi32(col.x1[i]), py0 = _mm_set1_epi32(col.y0[i]),
                    py1 = _mm_set1_epi32(col.y1[i]), pz0 = _mm_set1_epi32(col.z0[i]),
                    pz1 = _mm_set1_epi32(col.z1[i]), pflags = _mm_set1_epi32(col.flags[i]);
      const __m128i all = _mm_set1_epi32(kBeginsBoth | kHeard), lane = _mm_setr_epi32(0, 1, 2, 3);
      std::size_t kept = 0;
      for (std::size_t j = i + 1; j < n; j += 4) {
        const __m128i inRow = _mm_cmpgt_epi32(_mm_set1_epi32(static_cast<int>(n - j)), lane);
        const __m128i beyond = _mm_cmpgt_epi32(load(col.x0, j), px1);  // begins after p ends
        const __m128i apart = _mm_or_si128(
            _mm_or_si128(beyond, _mm_cmpgt_epi32(load(col.y0, j), py1)),
            _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(py0, load(col.y1, j)), _mm_cmpgt_epi32(load(col.z0, j), pz1)),
                         _mm_cmpgt_epi32(pz0, load(col.z1, j))));
        const __m128i owned = _mm_cmpeq_epi32(_mm_and_si128(_mm_or_si128(pflags, load(col.flags, j)), all), all);
        const __m128i good = _mm_and_si128(_mm_andnot_si128(apart, owned), inRow);
        if (const int bits = _mm_movemask_ps(_mm_castsi128_ps(good))) {
          for (int b = 0; b < 4; ++b) {
            h[kept] = col.position[j + static_cast<std::size_t>(b)];
            kept += static_cast<std::size_t>((bits >> b) & 1);
          }
        }
        // The row is in X order: once one candidate begins after p ends, all later ones do.
        if (_mm_movemask_ps(_mm_castsi128_ps(_mm_and_si128(beyond, inRow))) != 0) break;
      }
      k = keep(col.position[i], h, kept, out, k);
    }
#else
    for (const Entry* p = first; p < last; ++p) {
      std::size_t kept = 0;
      for (const Entry* q = p + 1; q < last && q->x0 <= p->x1; ++q) {
        h[kept] = q->position;
        kept += touchOwnedYZ(*p, *q) ? 1 : 0;
      }
      k = keep(p->position, h, kept, out, k);
    }
#endif
    return k;
  }

  static std::size_t keep(std::uint32_t p, const std::uint32_t* h, std::size_t kept, std::vector<Pair>& out,
                          std::size_t k) {
    if (kept == 0) return k;
    if (out.size() < k + kept) out.resize(std::max(k + kept, 2 * out.size()));
    for (std::size_t i = 0; i < kept; ++i) out[k++] = {std::min(p, h[i]), std::max(p, h[i])};
    return k;
  }

#ifdef __SSE2__
  // A row one array per field, padded so that four lanes past its end can be read.
  struct Columns {
    std::vector<std::int32_t> x0, x1, y0, y1, z0, z1, flags;
    std::vector<std::uint32_t> position;
    void Fill(const Entry* e, std::size_t n) {
      for (auto* v : {&x0, &x1, &y0, &y1, &z0, &z1, &flags}) v->resize(n + 4);
      position.resize(n + 4);
      for (std::size_t i = 0; i < n; ++i) {
        x0[i] = e[i].x0;
        x1[i] = e[i].x1;
        y0[i] = e[i].y0;
        y1[i] = e[i].y1;
        z0[i] = e[i].z0;
        z1[i] = e[i].z1;
        flags[i] = e[i].begins;
        position[i] = e[i].position;
      }
    }
  };
  static __m128i load(const std::vector<std::int32_t>& v, std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data() + at));
  }
#endif

  // For boxes that meet on X: whether they touch, this row reports them and the pair is
  // heard, without a branch per comparison, since the outcome is hard to predict.
  static bool touchOwnedYZ(const Entry& a, const Entry& b) {
    const unsigned flags = a.begins | b.begins;
    return static_cast<bool>((a.y0 <= b.y1) & (b.y0 <= a.y1) & (a.z0 <= b.z1) & (b.z0 <= a.z1) &
                             ((flags & kBeginsBoth) == kBeginsBoth) & ((flags & kHeard) != 0));
  }

  void layout() {
    std::int64_t lo[3] = {INT64_MAX, INT64_MAX, INT64_MAX};
    std::int64_t hi[3] = {INT64_MIN, INT64_MIN, INT64_MIN};
    std::vector<std::int64_t>* sizes = scratch().sizes;
    for (int a = 0; a < 2; ++a) sizes[a].clear();
    // The median of at most a few thousand boxes spread over the positions sets the row as
    // well as all of them would: the row size only changes the speed, never the pairs.
    const std::size_t stride = std::max<std::size_t>(1, members_.size() / 4096);
    for (std::size_t m = 0; m < members_.size(); ++m) {
      const CollisionPass::Extent& b = boxes_[members_[m]];
      const std::int64_t l[3] = {b.x0, b.y0, b.z0}, h[3] = {b.x1, b.y1, b.z1};
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], l[a]);
        hi[a] = std::max(hi[a], h[a]);
      }
      if (m % stride == 0)
        for (int a = 0; a < 2; ++a) sizes[a].push_back(h[a + 1] - l[a + 1]);
    }
    originX_ = lo[0];
    for (int a = 0; a < 2; ++a) {
      origin_[a] = lo[a + 1];
      // The median box, not the mean, sets the row: a few walls must not make every row huge.
      auto mid = sizes[a].begin() + static_cast<std::ptrdiff_t>(sizes[a].size() / 2);
      std::nth_element(sizes[a].begin(), mid, sizes[a].end());
      row_[a] = std::max<std::int64_t>(1, *mid + *mid / 2 + 1);
    }
    // Never more rows than a few per box: a sparse world widens its rows instead.
    const double limit = 4.0 * static_cast<double>(members_.size()) + 64;
    for (;;) {
      for (int a = 0; a < 2; ++a) count_[a] = (hi[a + 1] - lo[a + 1]) / row_[a] + 1;
      if (static_cast<double>(count_[0]) * static_cast<double>(count_[1]) <= limit) break;
      row_[count_[0] >= count_[1] ? 0 : 1] *= 2;
    }
  }

  // The row index on Y (axis 0) or Z (axis 1).
  std::int32_t index(int axis, std::int64_t v) const {
    return static_cast<std::int32_t>((v - origin_[axis]) / row_[axis]);
  }

  // f(row, begins): every row of the range, with the axes on which it is the range's first.
  template <class F>
  static void forRows(const Rows& r, std::int64_t countY, F&& f) {
    for (std::int64_t z = r.z0; z <= r.z1; ++z)
      for (std::int64_t y = r.y0; y <= r.y1; ++y)
        f(static_cast<std::size_t>(z * countY + y), static_cast<std::uint8_t>((y == r.y0 ? 1u : 0u) | (z == r.z0 ? 2u : 0u)));
  }

  // Counting sort of the boxes into their rows, keeping the order they come in.
  void bin(const std::vector<Placed>& placed) {
    const auto rows = static_cast<std::size_t>(count_[0] * count_[1]);
    rowStart_.assign(rows + 1, 0);
    for (const Placed& p : placed) forRows(p.rows, count_[0], [&](std::size_t c, std::uint8_t) { ++rowStart_[c + 1]; });
    for (std::size_t c = 0; c < rows; ++c) rowStart_[c + 1] += rowStart_[c];
    entries_.resize(rowStart_[rows]);
    std::vector<std::uint32_t>& fill = scratch().fill;
    fill.assign(rowStart_.begin(), rowStart_.end() - 1);
    for (const Placed& p : placed) {
      Entry entry = p.entry;
      forRows(p.rows, count_[0], [&](std::size_t c, std::uint8_t begins) {
        entry.begins = static_cast<std::uint8_t>(p.entry.begins | begins);
        entries_[fill[c]++] = entry;
      });
    }
  }

  std::span<const CollisionPass::Extent> boxes_;
  std::span<const std::uint8_t> heard_;
  const std::vector<std::uint32_t>& members_;
  std::int64_t originX_ = 0, origin_[2] = {}, row_[2] = {1, 1}, count_[2] = {1, 1};
  // The grid's working memory, kept from pass to pass: a world step must not pay for fresh
  // pages every cycle. A handler that runs a nested world step does so between builds, never
  // during one, so one set serves.
  struct Scratch {
    std::vector<Placed> placed, spare;
    std::vector<std::uint32_t> rowStart, fill, large, hits;
#ifdef __SSE2__
    Columns columns;
#endif
    std::vector<Entry> entries;
    std::vector<std::uint8_t> isLarge;
    std::vector<std::int64_t> sizes[2];
  };
  static Scratch& scratch() {
    static Scratch s;
    return s;
  }
  std::vector<std::uint32_t>& rowStart_ = scratch().rowStart;
  std::vector<Entry>& entries_ = scratch().entries;
};

// Sorts each short list in place: most lists hold a handful of positions.
void sortShort(std::uint32_t* first, std::uint32_t* last) {
  if (last - first < 2) return;
  if (last - first > 32) {
    std::sort(first, last);
    return;
  }
  for (std::uint32_t* p = first + 1; p < last; ++p) {
    const std::uint32_t v = *p;
    std::uint32_t* q = p;
    for (; q > first && q[-1] > v; --q) *q = q[-1];
    *q = v;
  }
}

// Touching pairs of the members (positions >= from) as lists per lower position, leaving out
// the pairs neither of whose positions is heard.
void candidates(std::span<const CollisionPass::Extent> boxes, std::span<const std::uint8_t> part,
                std::span<const std::uint8_t> heard, std::size_t from, std::vector<std::uint32_t>& start,
                std::vector<std::uint32_t>& other) {
  const std::size_t n = boxes.size();
  static std::vector<std::uint32_t> members;
  members.clear();
  for (std::size_t k = from; k < n; ++k)
    if (part[k]) members.push_back(static_cast<std::uint32_t>(k));
  static std::vector<std::pair<std::uint32_t, std::uint32_t>> buffer;
  const std::size_t count = Grid(boxes, heard, members).Pairs(buffer);
  const std::span<const std::pair<std::uint32_t, std::uint32_t>> found(buffer.data(), count);
  start.assign(n + 1, 0);
  other.clear();
  if (found.empty()) return;
  for (auto& p : found) ++start[p.first + 1];
  for (std::size_t k = 0; k < n; ++k) start[k + 1] += start[k];
  other.resize(found.size());
  static std::vector<std::uint32_t> fill;
  fill.assign(start.begin(), start.end() - 1);
  for (auto& p : found) other[fill[p.first]++] = p.second;
  for (std::size_t k = 0; k < n; ++k) sortShort(other.data() + start[k], other.data() + start[k + 1]);
}

}  // namespace

CollisionPass::Extent CollisionPass::ExtentOf(const RectClass& r) noexcept {
  return Extent{std::min(r.Left, r.Right), std::max(r.Left, r.Right),    std::min(r.Top, r.Bottom),
                std::max(r.Top, r.Bottom), std::min(r.Floor, r.Ceiling), std::max(r.Floor, r.Ceiling)};
}

bool CollisionPass::TakesPart(const EntityInstanceClass& e) noexcept {
  return e.Active != kFalse && e.TriggersCollisions != kFalse;
}

bool CollisionPass::Listens(const EntityInstanceClass& e) noexcept {
  return e.CollidedWithEntity.SubscriberCount() != 0;
}

CollisionPass::CollisionPass(std::span<const Ref<EntityInstanceClass>> snapshot) : refs_(snapshot) {
  held_.reserve(snapshot.size());
  for (const Ref<EntityInstanceClass>& e : snapshot) held_.push_back(e.Get());
  snapshot_ = held_;
}

CollisionPass::CollisionPass(std::span<EntityInstanceClass* const> snapshot, std::span<const Noted> noted,
                             std::vector<Ref<EntityInstanceClass>>& pins)
    : snapshot_(snapshot), noted_(noted), pins_(&pins) {}

void CollisionPass::Pin(std::span<EntityInstanceClass* const> snapshot, std::vector<Ref<EntityInstanceClass>>& pins) {
  if (!pins.empty() || snapshot.empty()) return;
  pins.reserve(snapshot.size());
  for (EntityInstanceClass* e : snapshot) pins.emplace_back(e);
}

CollisionPass::Noted CollisionPass::Note(EntityInstanceClass& e) {
  if (!TakesPart(e)) return {};
  return {e.Body->TranslatedBodyRect.Get().Get(), 1, static_cast<std::uint8_t>(Listens(e) ? 1 : 0)};
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> CollisionPass::TouchingPairs(
    std::span<const Extent> boxes, std::span<const std::uint8_t> takesPart) {
  std::vector<std::uint32_t> start, other;
  const std::vector<std::uint8_t> all(boxes.size(), 1);
  candidates(boxes, takesPart, all, 0, start, other);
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
  listens_.resize(n);
  if (from == 0 && noted_.size() == n) {
    // The flags as noted; only the boxes' sides are read now, ahead of their use.
    constexpr std::size_t ahead = 8;
    for (std::size_t k = 0; k < n; ++k) {
      if (k + ahead < n && noted_[k + ahead].box) __builtin_prefetch(noted_[k + ahead].box);
      const Noted& note = noted_[k];
      part_[k] = note.part;
      listens_[k] = note.listens;
      boxes_[k] = note.part ? ExtentOf(*note.box) : Extent{};
    }
    return;
  }
  for (std::size_t k = from; k < n; ++k) {
    StepPrefetch::Box(snapshot_, k);
    EntityInstanceClass& e = *snapshot_[k];
    part_[k] = TakesPart(e) ? 1 : 0;
    boxes_[k] = part_[k] ? readExtent(e) : Extent{};
    listens_[k] = Listens(e) ? 1 : 0;
  }
}

// Brings what was captured for positions from.. up to date after a handler changed the world:
// an entity that stopped taking part or started or stopped listening is only noted (the walk
// skips what no longer takes part), while one that now takes part or a box that moved needs
// the candidates rebuilt, which the result says.
bool CollisionPass::refresh(std::size_t from) {
  const std::size_t n = snapshot_.size();
  for (std::size_t k = from; k < n; ++k) {
    const EntityInstanceClass& e = *snapshot_[k];
    const bool listens = Listens(e);
    if (!TakesPart(e)) {
      part_[k] = 0;
      listens_[k] = listens ? 1 : 0;
      continue;
    }
    if (!part_[k]) return true;
    if (listens && !listens_[k]) return true;  // its unheard pairs were left out of the candidates
    listens_[k] = listens ? 1 : 0;
    Extent now;
    if (!peekExtent(e, now) || !(now == boxes_[k])) return true;
  }
  return false;
}

// Only pairs with a listener are kept: the others would be passed over by the walk.
void CollisionPass::build(std::size_t from) { candidates(boxes_, part_, listens_, from, start_, other_); }

// Each entity is told of the other through the reference that keeps it for the pass, so a
// notification touches no count.
void CollisionPass::report(std::size_t i, std::size_t j) {
  if (pins_) Pin(snapshot_, *pins_);
  using Held = std::span<const Ref<EntityInstanceClass>>;
  const Held held = pins_ ? Held(*pins_) : refs_;
  held[i]->RaiseEntityCollision(held[j]);
  held[j]->RaiseEntityCollision(held[i]);
}

void CollisionPass::straightforwardTail(std::size_t i, std::size_t from, const Extent& a) {
  for (std::size_t j = from; j < snapshot_.size(); ++j) {
    if (!TakesPart(*snapshot_[j])) continue;
    if (Touch(a, readExtent(*snapshot_[j]))) report(i, j);
  }
}

// The candidates are right as long as no handler has changed what the pass reads (the change
// count stands still), and so are the captured flags: a pair of which neither entity listens
// is passed over without touching either, since telling them would run no code. Once a
// handler has changed something, the rest of that outer entity's inner loop
// reads every box and flag live, as the straightforward loop does (which costs no more than
// checking the world after every later notification would); after it, one pass over the
// positions still to come brings the flags up to date and decides whether the candidates need
// rebuilding. A world whose handlers keep changing it is finished with the straightforward
// loop once the rebuilds would cost more than it.
void CollisionPass::Run() {
  const std::size_t n = snapshot_.size();
  if (n < 2) return;
  constexpr int kRebuilds = 4;
  capture(0);
  build(0);
  if (other_.empty()) return;  // no pair to tell: nothing can run
  seen_ = ChangeCount::Now();
  int rebuilds = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (rebuilds > kRebuilds) {
      EntityInstanceClass& A = *snapshot_[i];
      if (TakesPart(A)) straightforwardTail(i, i + 1, readExtent(A));
      continue;
    }
    // What was captured for the positions still to come is what they hold now: no handler
    // has changed it since, or the refresh after the last change brought it up to date.
    if (!part_[i]) continue;
    const std::uint8_t aListens = listens_[i];
    bool changed = false;
    for (std::uint32_t p = start_[i]; p < start_[i + 1]; ++p) {
      const std::uint32_t j = other_[p];
      if (!part_[j] || !(aListens | listens_[j])) continue;
      report(i, j);
      // A handler that changed nothing the pass reads (no box, flag, body or subscription:
      // the change count stands still) leaves the candidates and the captured flags right.
      if (ChangeCount::Now() != seen_) {
        changed = true;
        straightforwardTail(i, j + 1, boxes_[i]);
        break;
      }
    }
    if (changed && i + 1 < n && refresh(i + 1) && ++rebuilds <= kRebuilds) {
      capture(i + 1);
      build(i + 1);
    }
    // After a refresh (and any rebuild) what was captured is what the world holds again.
    if (changed) seen_ = ChangeCount::Now();
  }
}

}  // namespace kvx
