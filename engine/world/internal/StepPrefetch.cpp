/*
 * Issues cache prefetches for entities ahead of index k, in stages 3, 2 and 1 times kDistance
 * ahead. Each later stage follows pointers out of objects an earlier stage asked for, so the gain
 * depends on k rising by one from call to call.
 */
#include "world/internal/StepPrefetch.h"

#include "physics/BodyClass.h"
#include "world/EntityInstanceClass.h"

namespace kvx {

namespace {

// The object's lines, as far as its size reaches.
template <class T>
void lines(const T* p) noexcept {
  if (!p) return;
  const char* c = reinterpret_cast<const char*>(p);
  // One prefetch per 64 bytes: a 200-byte object gets four, at offsets 0, 64, 128 and 192.
  for (std::size_t at = 0; at < sizeof(T); at += 64) __builtin_prefetch(c + at);
}

template <class T>
void lines(const Ref<T>& r) noexcept {
  lines(r.Get());
}

void bodyParts(const BodyClass& b) noexcept {
  lines(b.Position.Peek());
  lines(b.InertiaVector.Peek());
  lines(b.Orientation.Peek());
  lines(b.BodyRect.Peek());
  lines(b.TranslatedBodyRect.Peek());
  lines(b.LastTranslatedBodyRect.Peek());
  lines(b.LastPosition.Peek());
  lines(b.LastOrientation.Peek());
  lines(b.BodyDragFactors.Peek());
}

}  // namespace

void StepPrefetch::Step(std::span<EntityInstanceClass* const> entities, std::size_t k) noexcept {
  const std::size_t n = entities.size();
  // With k = 10 the stages reach entities 28, 22 and 16; near the end of the span the farthest
  // drops out first.
  if (k + 3 * kDistance < n) lines(entities[k + 3 * kDistance]);
  if (k + 2 * kDistance < n) {
    const EntityInstanceClass& e = *entities[k + 2 * kDistance];
    lines(e.Body.Peek());
    lines(e.VisualSetInstance.Peek());
  }
  if (k + kDistance < n) {
    if (const BodyClass* b = entities[k + kDistance]->Body.Peek().Get()) bodyParts(*b);
  }
}

void StepPrefetch::Box(std::span<EntityInstanceClass* const> entities, std::size_t k) noexcept {
  const std::size_t n = entities.size();
  if (k + 3 * kDistance < n) lines(entities[k + 3 * kDistance]);
  if (k + 2 * kDistance < n) lines(entities[k + 2 * kDistance]->Body.Peek());
  if (k + kDistance < n) {
    if (const BodyClass* b = entities[k + kDistance]->Body.Peek().Get()) lines(b->TranslatedBodyRect.Peek());
  }
}

}  // namespace kvx
