// Rays and cameras among entities: which entity a ray reports, the source entity hidden while
// it traces, and a click on an entity's pixel picking that entity.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "EngineWorld.h"
#include "support/ErrorOf.h"
#include "world/internal/RayEntities.h"
#include "platform/scene/Frame.h"
#include "visuals/VisualSetInstanceClass.h"
#include "world/CameraClass.h"
#include "world/RayClass.h"

namespace kvx::test {
namespace {

using EntityRay = EngineWorld;

Ref<RayClass> downFrom(const Ref<EntityInstanceClass>& e, Single z) {
  auto ray = MakeRef<RayClass>();
  ray->Body->Position->SetProperties(e->Body->Position->X, e->Body->Position->Y, z);
  ray->Body->Orientation->SetProperties(180, 90, 0);
  return ray;
}

bool shown(const Ref<EntityInstanceClass>& e) {
  return e->Body->D3DFrame && !e->Body->D3DFrame->GetVisuals().empty();
}

TEST_F(EntityRay, HitOnAnEntityReportsThatEntity) {
  auto base = BoxTemplate(10, 1, 0, 0);
  auto a = Place(base, 0, 0, 0), b = Place(base, 100, 0, 0);
  auto ray = downFrom(b, 500);
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->IntersectsAnything, kTrue);
  EXPECT_EQ(ray->Intersected->EntityIntersected, b);
  EXPECT_NEAR(ray->Intersected->IntersectionPoint->Z, 10, 1e-3);
  EXPECT_NEAR(ray->Intersected->DistanceToIntersection, 490, 1e-2);
  ray = downFrom(a, 500);
  ray->Update(kFalse);
  EXPECT_EQ(ray->Intersected->EntityIntersected, a);
  // Beside both: nothing, and the entity of the last hit is not kept.
  ray->Body->Position->X = 50;
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->IntersectsAnything, kFalse);
  EXPECT_FALSE(ray->Intersected->EntityIntersected);
}

TEST_F(EntityRay, RayFromInsideItsOwnEntityFindsWhatIsBelowAndShowsItAgain) {
  auto base = BoxTemplate(10, 0, 1, 0);
  auto below = Place(base, 0, 0, -100);
  auto self = Place(base, 0, 0, 0);
  auto ray = downFrom(self, 0);  // from the middle of its own box
  ray->SourceEntity = self;
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->EntityIntersected, below);
  EXPECT_NEAR(ray->Intersected->IntersectionPoint->Z, -90, 1e-3);
  EXPECT_TRUE(shown(self));
  // Nothing under it at all: the source is shown again all the same.
  env->DestroyEntity(below);
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->IntersectsAnything, kFalse);
  EXPECT_TRUE(shown(self));
  // Without SourceEntity the ray finds the entity it starts in (rays meet faces from inside).
  ray->SourceEntity = nullptr;
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->EntityIntersected, self);
}

// Only the source's own visual is looked past: another visual its frame shows is still met, and
// rays with and without the source in turn each see the scene as it is.
TEST_F(EntityRay, OnlyTheSourcesOwnVisualIsLookedPast) {
  auto below = Place(BoxTemplate(10, 0, 1, 0), 0, 0, -100);
  auto self = Place(BoxTemplate(10, 0, 1, 0), 0, 0, 0);
  auto small = Place(BoxTemplate(3, 1, 0, 0), 500, 0, 0);
  const Ref<scene::MeshBuilder> inner = small->Body->D3DFrame->GetVisuals()[0].mesh;
  ASSERT_TRUE(inner);
  scene::Frame& frame = *self->Body->D3DFrame;
  auto ray = downFrom(self, 0);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ray->SourceEntity = self;
    ray->Update(kTrue);
    EXPECT_EQ(ray->Intersected->EntityIntersected, below);
    EXPECT_NEAR(ray->Intersected->IntersectionPoint->Z, -90, 1e-3);
    ray->SourceEntity = nullptr;
    ray->Update(kTrue);
    EXPECT_EQ(ray->Intersected->EntityIntersected, self);
    EXPECT_NEAR(ray->Intersected->IntersectionPoint->Z, -10, 1e-3);
  }
  // A second mesh on the source's frame, after its own visual: met from inside at its bottom.
  frame.AddVisual(inner);
  ray->SourceEntity = self;
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->EntityIntersected, self);
  EXPECT_NEAR(ray->Intersected->IntersectionPoint->Z, -3, 1e-3);
  EXPECT_EQ(frame.GetVisuals().size(), 2u);
  // Taken away again: the next ray sees below once more.
  ASSERT_TRUE(frame.DeleteVisual(inner.Get()));
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->EntityIntersected, below);
  EXPECT_EQ(frame.GetVisuals().size(), 1u);
}

TEST_F(EntityRay, HiddenSourceEntityIsHiddenAgainAtItsNextStep) {
  auto self = Place(BoxTemplate(10, 0, 1, 0), 0, 0, 0);
  auto vis = self->VisualSetInstance.Get();
  ASSERT_TRUE(vis);
  vis->Visible = kFalse;
  self->Run();  // an invisible instance leaves its frame at its next step
  ASSERT_FALSE(shown(self));
  auto ray = downFrom(self, 0);
  ray->SourceEntity = self;
  ray->Update(kTrue);
  // Shown again for the moment, as temporary visibility does; the next step hides it.
  self->Run();
  EXPECT_FALSE(shown(self));
}

TEST_F(EntityRay, ADestroyedEntityIsNoLongerFound) {
  auto e = Place(BoxTemplate(10, 1, 1, 1), 0, 0, 0);
  auto ray = downFrom(e, 500);
  env->DestroyEntity(e);
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->IntersectsAnything, kFalse);
}

// The entity a trace reports is kept in an index from frames to entities while the world does
// not change. Against the plain rule (the frame first on the path, then the first entity in
// collection order on it) while bodies, frames and the group's order change between traces,
// each asked twice so the second answer comes from the index.
TEST_F(EntityRay, EntityFoundFromAPathFollowsEveryChangeOfBodiesFramesAndOrder) {
  std::uint32_t seed = 2463534242u;
  auto below = [&](std::uint32_t n) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed % n;
  };
  std::vector<Ref<scene::Frame>> frames;
  for (int k = 0; k < 8; ++k) frames.push_back(MakeRef<scene::Frame>());
  auto base = MakeRef<EntityBaseClass>();
  std::vector<Ref<EntityInstanceClass>> entities;
  for (int k = 0; k < 12; ++k) {
    entities.push_back(env->CreateEntity(nullptr, base));
    entities.back()->Body->D3DFrame = frames[below(8)];
  }
  ObjectGroupClass& group = *env->ActiveEntityInstancesGroup;
  auto expected = [&](const std::vector<Ref<scene::Frame>>& path) -> EntityInstanceClass* {
    for (const Ref<scene::Frame>& f : path)
      for (Long i = 1; i <= group.Count; ++i) {
        auto e = group.StoredAs<EntityInstanceClass>(i);
        if (e && e->Body.Peek() && e->Body->D3DFrame.Get() == f.Get()) return e.Get();
      }
    return nullptr;
  };
  for (int round = 0; round < 4000; ++round) {
    const Ref<EntityInstanceClass>& e = entities[below(12)];
    switch (below(7)) {
      case 0:
        e->Body->D3DFrame = below(4) == 0 ? nullptr : frames[below(8)];
        break;
      case 1:
        e->Body = entities[below(12)]->Body.Get();  // two entities on one body
        break;
      case 2:
        e->Body = MakeRef<BodyClass>();  // a body without a frame
        break;
      case 3:
        if (group.Count > 1) {  // the order changes
          ObjectRef moved = group.StoredObjects(1 + static_cast<Long>(below(static_cast<std::uint32_t>(group.Count))));
          group.Remove(group.GetIndex_ByObject(moved));
          group.Insert(1 + static_cast<Long>(below(static_cast<std::uint32_t>(group.Count + 1))), moved);
        }
        break;
      case 4:
        group.LetStoredObjects(1 + static_cast<Long>(below(static_cast<std::uint32_t>(group.Count))), e);
        break;
      default:
        break;  // unchanged: the index answers
    }
    std::vector<Ref<scene::Frame>> path;
    for (std::uint32_t k = 1 + below(3); k > 0; --k) path.push_back(frames[below(8)]);
    for (int ask = 0; ask < 2; ++ask)
      ASSERT_EQ(rayentities::EntityShownBy(path).Get(), expected(path)) << "round " << round << ", ask " << ask;
  }
}

TEST_F(EntityRay, ACountWrittenPastTheGroupsStorageIsTheGroupsError) {
  auto e = Place(BoxTemplate(10, 1, 1, 1), 0, 0, 0);
  auto ray = downFrom(e, 500);
  ObjectGroupClass& group = *env->ActiveEntityInstancesGroup;
  group.Count = 1000;
  EXPECT_EQ(ErrorOf([&] { ray->Update(kTrue); }), ErrorNumber::SubscriptOutOfRange);
  group.Count = 1;
  ray->Update(kTrue);
  EXPECT_EQ(ray->Intersected->EntityIntersected, e);
}

TEST_F(EntityRay, AClickOnAnEntitysPixelPicksThatEntity) {
  Display().Device3D()->SetQuality(true, false, 1);  // faces in their own colours
  auto red = Place(BoxTemplate(20, 1, 0, 0), -40, -200, 0);
  auto green = Place(BoxTemplate(20, 0, 1, 0), 40, -200, 0);
  auto camera = RefCast<CameraClass>(env->CreateCamera());
  camera->Body->Position->SetProperties(0, 0, 0);  // facing north, towards both
  env->UpdateScene();
  env->RenderAllCameras();
  int found = 0;
  for (int y = 0; y < 120; y += 7) {
    for (int x = 0; x < 160; x += 7) {
      const std::uint16_t p = Pixel(x, y);
      auto point = MakeRef<Point3DClass>(static_cast<Single>(x), static_cast<Single>(y), 0);
      auto ray = camera->CreateRayFromViewportPoint(point);
      ray->Update(kTrue);
      const Ref<EntityInstanceClass>& hit = ray->Intersected->EntityIntersected;
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      if (p == 0xF800) {
        EXPECT_EQ(hit, red);
        ++found;
      } else if (p == 0x07E0) {
        EXPECT_EQ(hit, green);
        ++found;
      } else {
        EXPECT_FALSE(hit);
      }
    }
  }
  EXPECT_GT(found, 20);  // both boxes were on the screen
}

}  // namespace
}  // namespace kvx::test
