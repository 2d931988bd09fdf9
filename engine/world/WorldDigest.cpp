/*
 * Reduces the active entities to one 64-bit number by feeding their state through a single running
 * hash. Of walks the active group and hands each entity's body and properties to the digest
 * helpers, which pass their values down to Fnv1a::Bytes. The hash depends on order, so adding,
 * dropping or moving a value here changes the digests, and those taken before no longer compare.
 */
#include "world/WorldDigest.h"

#include <bit>
#include <cstring>

#include "containers/PropertyGroupClass.h"
#include "physics/BodyClass.h"
#include "storage/PCKFileClass.h"
#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"

namespace kvx {

namespace {

class Fnv1a {
 public:
  void Bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      // The byte goes in before the multiplication, as FNV-1a demands; the product wraps modulo
      // 2^64.
      h_ ^= p[i];
      h_ *= 1099511628211ull;
    }
  }
  // Fixed width and little-endian order, whatever the machine's.
  void U32(std::uint32_t v) {
    // The value 258 enters as the bytes 2, 1, 0, 0.
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    Bytes(b, 4);
  }
  void Int(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  // Bits count here, not values: 0.0 and -0.0 enter differently although they compare equal as
  // floats.
  void F32(float v) { U32(std::bit_cast<std::uint32_t>(v)); }
  void Vector(const Vector3DClass& v) {
    for (float c : {v.X, v.Y, v.Z, v.Pitch, v.Yaw, v.Roll}) F32(c);
  }
  void Box(const RectClass& r) {
    for (Long s : {r.Top, r.Bottom, r.Left, r.Right, r.Ceiling, r.Floor}) Int(s);
  }
  std::uint64_t Value() const { return h_; }

 private:
  std::uint64_t h_ = 14695981039346656037ull;
};

void digestBody(Fnv1a& h, const BodyClass& b) {
  const Point3DClass& p = *b.Position;
  for (float c : {p.X, p.Y, p.Z}) h.F32(c);
  const Orientation3DClass& o = *b.Orientation;
  for (float c : {o.GetPitch(), o.GetYaw(), o.GetRoll()}) h.F32(c);
  h.Vector(*b.InertiaVector);
  h.F32(b.MassAmount());
  h.F32(b.MassDiv);
  h.Int(b.Immobile);
  h.F32(b.BodyForceFactor);
  h.Vector(*b.BodyForceVector);
  h.Vector(*b.BodyDragFactors);
  h.Box(*b.BodyRect);
  h.Box(*b.TranslatedBodyRect);
  const Point3DClass& last = *b.LastPosition;
  for (float c : {last.X, last.Y, last.Z}) h.F32(c);
}

// Properties in the engine's own tagged encoding: every kind, strings as UTF-16, objects by
// their kind alone.
void digestProperties(Fnv1a& h, const PropertyGroupClass& properties) {
  const Long amount = properties.Amount();
  h.Int(amount);
  // A new file for each call, so the bytes hashed below are this group's alone.
  Ref<PCKFileClass> scratch = MakeRef<PCKFileClass>();
  scratch->LockFile(LM_WRITE);
  for (Long i = 1; i <= amount; ++i) scratch->PutVariant(properties.Property(i));
  const auto bytes = scratch->Bytes();
  h.Bytes(bytes.data(), bytes.size());
}

}  // namespace

std::uint64_t WorldDigest::Of(const EnvironmentClass& environment) {
  Fnv1a h;
  const ObjectGroupClass& active = *environment.ActiveEntityInstancesGroup;
  h.Int(active.Count);
  for (Long i = 1; i <= active.Count; ++i) {
    Ref<EntityInstanceClass> e = active.StoredAs<EntityInstanceClass>(i);
    if (!e) {
      // An entry that is not an entity still enters, as -1, so its place in the group counts.
      h.Int(-1);
      continue;
    }
    h.Int(e->Active);
    h.Int(e->EntityType);
    h.Int(e->TriggersCollisions);
    digestBody(h, *e->Body);
    digestProperties(h, *e->Properties);
  }
  return h.Value();
}

}  // namespace kvx
