#include "world/internal/RayEntities.h"

#include <cstdint>
#include <unordered_map>

#include "core/ChangeCount.h"

namespace kvx::rayentities {

namespace {

Lookup& installed() {
  static Lookup lookup = nullptr;
  return lookup;
}

EntityInstanceClass* asEntity(Object* o) { return MemberCast<EntityInstanceClass>(o); }

const scene::Frame* frameOf(const EntityInstanceClass& entity) {
  const Ref<BodyClass>& body = entity.Body.Peek();
  return body ? body->D3DFrame.Get() : nullptr;
}

// The one pass over the entities: the winner is the entity whose frame comes first on the path
// (from the root down), the first in collection order among those on the same frame.
EntityInstanceClass* scan(Object* const* slots, Long n, const std::vector<Ref<scene::Frame>>& path) {
  EntityInstanceClass* best = nullptr;
  size_t bestAt = path.size();
  for (Long i = 0; i < n; ++i) {
    EntityInstanceClass* entity = asEntity(slots[i]);
    const scene::Frame* frame = entity ? frameOf(*entity) : nullptr;
    if (!frame) continue;
    for (size_t at = 0; at < bestAt; ++at) {
      if (path[at].Get() == frame) {
        best = entity;
        bestAt = at;
        break;
      }
    }
    if (bestAt == 0) break;
  }
  return best;
}

// Each frame that shows an entity, with the first entity in collection order that it shows:
// what the scan finds, kept while nothing it read has changed. The group's storage, each
// entity's body and each body's frame are watched, so an unchanged ChangeCount (with the same
// group, storage and count) means the same answer for every path. The index is built only when
// two traces in a row find the world unchanged, so a world that changes between every trace
// costs no more than the scan.
class FrameIndex {
 public:
  EntityInstanceClass* Find(const ObjectGroupClass& group, Object* const* slots, Long n,
                            const std::vector<Ref<scene::Frame>>& path) {
    const Key now{&group, slots, n, ChangeCount::Now()};
    if (!(now == key_)) {
      // A Count written past the storage is the group's error 9, as every walk of it raises,
      // not a read beyond its slots.
      if (n > 0) (void)group.StoredObjects(n);
      key_ = now;
      built_ = false;
      return scan(slots, n, path);
    }
    if (!built_) build(slots, n);
    for (const Ref<scene::Frame>& frame : path)
      if (auto it = entities_.find(frame.Get()); it != entities_.end()) return it->second;
    return nullptr;
  }

 private:
  struct Key {
    const ObjectGroupClass* group = nullptr;
    Object* const* slots = nullptr;
    Long count = -1;
    std::uint64_t changes = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };

  void build(Object* const* slots, Long n) {
    entities_.clear();
    for (Long i = 0; i < n; ++i) {
      EntityInstanceClass* entity = asEntity(slots[i]);
      const scene::Frame* frame = entity ? frameOf(*entity) : nullptr;
      if (frame) entities_.try_emplace(frame, entity);  // a later entity on the frame loses
    }
    built_ = true;
  }

  Key key_;
  bool built_ = false;
  std::unordered_map<const scene::Frame*, EntityInstanceClass*> entities_;
};

}  // namespace

void Install(Lookup lookup) noexcept { installed() = lookup; }

Ref<VisualSetInstanceClass> VisualOf(const Ref<EntityInstanceClass>& entity) {
  if (!entity) return {};
  return entity->VisualSetInstance.Peek();
}

Ref<EntityInstanceClass> EntityShownBy(const std::vector<Ref<scene::Frame>>& path) {
  const ObjectGroupClass* active = installed() ? installed()() : nullptr;
  if (!active || path.empty()) return {};
  const auto* slots = reinterpret_cast<Object* const*>(active->ArrayPtr());
  const Long n = slots ? active->Count : 0;
  thread_local FrameIndex index;
  return Ref<EntityInstanceClass>(index.Find(*active, slots, n, path));
}

}  // namespace kvx::rayentities
