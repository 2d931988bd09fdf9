// Small worlds for the camera and ray tests: a device group opened on the headless window,
// ground models shown in frames under the universe frame, and back-buffer readers.
#pragma once

#include <gtest/gtest.h>


#include "render3d/DeviceFixture.h"
#include "render3d/ModelClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "support/ErrorOf.h"

namespace kvx::test {

class SceneWorld : public DevicesOpen {
 public:
  // A model of one polygon through the given world points, shown in a frame under the
  // universe frame (as the environment shows its map).
  Ref<ModelClass> Show(std::initializer_list<std::array<Single, 3>> corners, Long r = 1, Long g = 1, Long b = 1) {
    auto model = MakeRef<ModelClass>();
    auto p = MakeRef<PolygonClass>();
    for (const auto& c : corners) p->VertexGroup->Add(MakeRef<VertexClass>(c[0], c[1], c[2]));
    p->Color->SetProperties(r, g, b, 0);
    model->AddPolygon(p);
    ShowModel(model);
    return model;
  }
  Ref<scene::Frame> ShowModel(const Ref<ModelClass>& model) {
    auto frame = MakeRef<scene::Frame>();
    Universe().AddChild(frame);
    frame->AddVisual(model->MeshBuilder);
    return frame;
  }
  // Flat ground at height z over -half..half in X and Y, its face up: seen from above its
  // corners run counter-clockwise (north-west, south-west, south-east, north-east).
  Ref<ModelClass> Ground(Single half, Single z) {
    return Show({{-half, -half, z}, {-half, half, z}, {half, half, z}, {half, -half, z}});
  }
};

}  // namespace kvx::test
