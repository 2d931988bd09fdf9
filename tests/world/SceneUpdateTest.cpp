// UpdateScene: every active entity's frame stands where its body is, however the bodies moved
// between cycles (most stand still), and a member of the active group that is no entity stops
// the pass where it lies.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "EngineWorld.h"
#include "geometry/Point3DClass.h"
#include "platform/scene/Frame.h"
#include "support/ErrorOf.h"

namespace kvx::test {
namespace {

using SceneUpdate = EngineWorld;

// The frame's world position in world axes, against the body's.
void ExpectFrameAtBody(const EntityInstanceClass& e, const std::string& what) {
  const scene::Frame& frame = *e.Body->D3DFrame;
  const scene::Vec3 at = frame.GetPosition(frame.GetParent());
  const Point3DClass& p = *e.Body->Position;
  EXPECT_FLOAT_EQ(at.z, p.X) << what;
  EXPECT_FLOAT_EQ(at.x, p.Y) << what;
  EXPECT_FLOAT_EQ(at.y, p.Z) << what;
}

TEST_F(SceneUpdate, FramesFollowTheirBodiesWhetherTheyMovedOrStoodStill) {
  auto base = BoxTemplate(10, 1, 0, 0);
  Ref<EntityInstanceClass> entities[] = {Place(base, 0, 0, 0), Place(base, 100, 0, 0), Place(base, 0, 100, 0)};
  const std::function<void()> moves[] = {
      [] {},
      [&] { entities[1]->Body->Position->SetProperties(150, -20, 7); },
      [&] { entities[2]->Body->Orientation->SetProperties(45, 10, 5); },
      [&] { entities[1]->Body->Position->SetProperties(100, 0, 0); },  // back where it stood
      [&] {
        for (auto& e : entities) e->Body->Position->X += 1;
      },
  };
  for (size_t m = 0; m < std::size(moves); ++m) {
    moves[m]();
    env->UpdateScene();
    for (size_t i = 0; i < std::size(entities); ++i) {
      const std::string what = "move " + std::to_string(m) + ", entity " + std::to_string(i + 1);
      ExpectFrameAtBody(*entities[i], what);
      // The turn as well: the frame's forward is the body's.
      scene::Vec3 dir, up, want, wantUp;
      entities[i]->Body->D3DFrame->GetOrientation(nullptr, dir, up);
      auto probe = MakeRef<scene::Frame>();
      const Orientation3DClass& o = *entities[i]->Body->Orientation;
      probe->PlaceFromOrientation(nullptr, o.GetPitch(), o.GetYaw(), o.GetRoll(), 0, 0, 0);
      probe->GetOrientation(nullptr, want, wantUp);
      EXPECT_NEAR(Length(dir - want), 0, 1e-5f) << what;
      EXPECT_NEAR(Length(up - wantUp), 0, 1e-5f) << what;
    }
  }
}

// The entities before the bad member are placed, the ones after it are not.
TEST_F(SceneUpdate, AMemberThatIsNoEntityStopsThePassThere) {
  struct Case {
    const char* what;
    std::function<void(ObjectGroupClass&)> spoil;
    long error;
  };
  const Case cases[] = {
      {"Nothing", [](ObjectGroupClass& g) { g.LetStoredObjects(2, nullptr); }, ErrorNumber::ObjectVariableNotSet},
      {"a point", [](ObjectGroupClass& g) { g.LetStoredObjects(2, MakeRef<Point3DClass>()); },
       ErrorNumber::TypeMismatch},
      {"a Count past the storage", [](ObjectGroupClass& g) {
         g.Remove(3);
         g.Remove(2);
         g.Count = 3;
       },
       ErrorNumber::SubscriptOutOfRange},
  };
  auto base = BoxTemplate(10, 1, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ref<EntityInstanceClass> first = Place(base, 0, 0, 0), second = Place(base, 50, 0, 0),
                             third = Place(base, 0, 50, 0);
    first->Body->Position->X = 10;
    third->Body->Position->X = 10;
    ObjectGroupClass& active = *env->ActiveEntityInstancesGroup;
    c.spoil(active);
    EXPECT_EQ(ErrorOf([&] { env->UpdateScene(); }), c.error);
    EXPECT_EQ(ErrorOf([&] { env->Entity(2); }), c.error);
    ExpectFrameAtBody(*first, "the first, placed");
    EXPECT_FLOAT_EQ(third->Body->D3DFrame->GetPosition(nullptr).z, 0) << "the third, not placed";
    active.Clear();
    for (auto& e : {first, second, third}) e->VisualSetInstance->ReleaseStep();
  }
}

}  // namespace
}  // namespace kvx::test
