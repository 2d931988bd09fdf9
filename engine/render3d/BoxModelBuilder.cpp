/*
 * Turns an axis-aligned box into six four-cornered polygons and hands them one at a time to the
 * model's AddPolygon, which adds them to the faces already there. The ceiling image gives the size
 * that sets the texture repeats, a local table pairs the corners of each side with texture
 * coordinates, and the last loop builds the polygons. The checks on the box and the textures all
 * come before that loop, so their errors leave the mesh unchanged.
 */
#include "render3d/BoxModelBuilder.h"

#include <string>

#include "core/Error.h"
#include "geometry/RectClass.h"
#include "render3d/ModelClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "render3d/internal/ImageCalls.h"

namespace kvx {

void BoxModelBuilder::Build(ModelClass& model, const Ref<RectClass>& box, Single textureSizeRatio,
                            Boolean facesInverted, const Textures& textures) {
  if (!box) ThrowNothing("MakeCube was given Nothing instead of a box");
  const ObjectGroupClass& group = *model.TextureGroup;
  const std::string ceilingName = "ceiling texture " + std::to_string(textures.ceiling);
  // The range is tested before the lookup, which would raise an error of its own outside 1 to
  // Count. The ceiling needs a real image, while another side may have index 0 and go untextured.
  if (textures.ceiling < 1 || textures.ceiling > group.Count || !group.StoredObjects(textures.ceiling)) {
    ThrowError(ErrorNumber::InvalidArgument,
               "MakeCube: the " + ceilingName + " names no image of the model's TextureGroup, and every side "
               "takes its texture size from it");
  }
  Object& ceiling = *group.StoredObjects(textures.ceiling);
  const double w = imagecalls::WidthOf(ceiling), h = imagecalls::HeightOf(ceiling);
  // Both sizes are divisors below, so a zero has to stop here.
  if (w == 0 || h == 0) {
    ThrowError(ErrorNumber::InvalidArgument, "MakeCube: the " + ceilingName + " is " + std::to_string(Long(w)) +
                                                 " x " + std::to_string(Long(h)) +
                                                 " pixels; the texture repeat needs a width and height above 0");
  }

  const double r = textureSizeRatio;
  // The repeats are worked out in double and narrowed once: ratio 2, a box 256 long in X and an
  // image 64 wide give 2 x 256 / 64 = 8.
  const auto ux = static_cast<Single>(r * box->LengthX() / w), uy = static_cast<Single>(r * box->LengthY() / w);
  const auto vy = static_cast<Single>(r * box->LengthY() / h), vz = static_cast<Single>(r * box->LengthZ() / h);
  const auto left = static_cast<Single>(box->Left), right = static_cast<Single>(box->Right);
  const auto top = static_cast<Single>(box->Top), bottom = static_cast<Single>(box->Bottom);
  const auto floor = static_cast<Single>(box->Floor), ceil = static_cast<Single>(box->Ceiling);

  struct Corner {
    Single x, y, z, u, v;
  };
  struct Side {
    Long texture;
    Corner c[4];
  };
  // The corner order of a row decides which way its face looks, so corners may not be swapped
  // freely. The rows stand in the order of kSideNames, which is read with the same index.
  const Side sides[6] = {
      {textures.ceiling, {{left, top, ceil, 0, 0}, {left, bottom, ceil, ux, 0}, {right, bottom, ceil, ux, vy},
                          {right, top, ceil, 0, vy}}},
      {textures.floor, {{left, top, floor, 0, 0}, {right, top, floor, 0, vy}, {right, bottom, floor, ux, vy},
                        {left, bottom, floor, ux, 0}}},
      {textures.left, {{left, top, floor, uy, 0}, {left, bottom, floor, 0, 0}, {left, bottom, ceil, 0, vz},
                       {left, top, ceil, uy, vz}}},
      {textures.right, {{right, top, floor, 0, 0}, {right, top, ceil, 0, vz}, {right, bottom, ceil, uy, vz},
                        {right, bottom, floor, uy, 0}}},
      {textures.front, {{left, top, ceil, 0, vz}, {right, top, ceil, ux, vz}, {right, top, floor, ux, 0},
                        {left, top, floor, 0, 0}}},
      {textures.back, {{left, bottom, floor, ux, 0}, {right, bottom, floor, 0, 0}, {right, bottom, ceil, 0, vz},
                       {left, bottom, ceil, ux, vz}}},
  };
  // Every side's image is looked up before the first side is added, so a bad index leaves the
  // model as it was; the errors are those AddPolygon would raise (9 outside the group, 91 for
  // an empty position).
  static const char* const kSideNames[6] = {"ceiling", "floor", "left", "right", "front", "back"};
  for (int i = 0; i < 6; ++i) {
    // Zero or below means no texture, as it does in AddPolygon, so there is nothing to look up.
    if (sides[i].texture <= 0) continue;
    if (!group.StoredObjects(sides[i].texture)) {
      ThrowNothing(std::string("MakeCube: the ") + kSideNames[i] + " texture " + std::to_string(sides[i].texture) +
                   " of the model's TextureGroup");
    }
  }
  for (const Side& side : sides) {
    auto polygon = MakeRef<PolygonClass>();
    for (const Corner& c : side.c) polygon->VertexGroup->Add(MakeRef<VertexClass>(c.x, c.y, c.z, c.u, c.v));
    polygon->TextureIndex = side.texture;
    // Makes AddPolygon take the corners last to first, which turns the face round; u and v travel
    // with their corner.
    polygon->Reversed = facesInverted;
    model.AddPolygon(polygon);
  }
}

}  // namespace kvx
