#include "game/InitModule.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "display/ImageClass.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "render3d/LightClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "runtime/GlobalsClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"
#include "world/CameraClass.h"
#include "world/EntityBaseClass.h"
#include "world/IntersectionDetailsClass.h"
#include "world/PlayerClass.h"

namespace racedemo {

namespace {

kvx::Ref<kvx::EngineDeviceClass>& engineSlot() {
  static kvx::Ref<kvx::EngineDeviceClass> engine;
  return engine;
}

kvx::String& folderSlot() {
  static kvx::String folder;
  return folder;
}

std::string Utf8(kvx::StringView s) { return kvx::ToUtf8(s); }

// Runs an engine operation on a data file and reports its failure as a fault of that file.
template <class F>
void WithDataFile(kvx::StringView name, const char* what, F&& f) {
  try {
    f(LoadDataFile(name));
  } catch (const kvx::Error& e) {
    throw DataFileError(Utf8(name), std::string(what) + ": " + Utf8(e.Description()));
  }
}

}  // namespace

float TimeOfDaySeed() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return static_cast<float>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
}

namespace {

// Instance property 1: the entity is a car and is probed every cycle; property 2: the ground
// height the last probe found under it.
void SetInstanceProperties(kvx::EntityBaseClass& base, bool isCar) {
  base.InstanceProperties->LetAmount(2);
  base.InstanceProperties->LetProperty(1, kvx::Variant(isCar));
}

kvx::Ref<kvx::EntityBaseClass> MakeTemplate(const kvx::String& name, kvx::StringView modelFile, kvx::Single scale) {
  auto base = kvx::MakeRef<kvx::EntityBaseClass>();
  base->Name = name;
  kvx::Ref<kvx::ModelClass> model = base->VisualSet->CreateNewState()->CreateNewFrame()->Model;
  WithDataFile(modelFile, "is not a model the engine can read",
               [&](const kvx::Ref<kvx::PCKFileClass>& file) { model->ImportXModel(file, kvx::kFalse, scale); });
  return base;
}

// The car's model replaced by the one in a model file, scaled to the race car's largest
// extent and placed as it sits: centred over the same point, resting on the same floor.
void UseCarModel(kvx::EntityBaseClass& car, const std::string& path) {
  kvx::Ref<kvx::ModelClass> model = car.VisualSet->State(1)->Frame(1)->Model;
  const kvx::scene::Box3 old = model->Mesh().GetBox();
  try {
    model->CompanionFolder = kvx::FromUtf8(std::filesystem::path(path).parent_path().string());
    model->ImportModel(kvx::PCKFileClass::NewFromDisk(kvx::FromUtf8(path)), kvx::kFalse);
  } catch (const kvx::Error& e) {
    throw DataFileError(path, "is not a model the engine can read: " + Utf8(e.Description()));
  }
  const kvx::scene::Box3 now = model->Mesh().GetBox();
  auto largest = [](const kvx::scene::Box3& b) {
    return std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
  };
  const float ratio = largest(now) > 0 ? largest(old) / largest(now) : 1.0f;
  model->Mesh().Scale(ratio, ratio, ratio);
  // In the mesh's axes: y is up.
  const kvx::scene::Box3 scaled = model->Mesh().GetBox();
  model->Mesh().Translate((old.min.x + old.max.x - scaled.min.x - scaled.max.x) / 2, old.min.y - scaled.min.y,
                          (old.min.z + old.max.z - scaled.min.z - scaled.max.z) / 2);
}

void CreateTemplates(kvx::EnvironmentClass& world, const WorldSettings& settings) {
  auto car = MakeTemplate(u"Racecar", u"Racecar.x", 25);
  if (!settings.carModel.empty()) UseCarModel(*car, settings.carModel);
  car->Body->BodyRect->SetProperties(-40, 40, -40, 40, -40, 40);
  car->Body->BodyForceVector->Z = -60;
  car->Body->BodyForceFactor = 0.06f;
  car->TriggersCollisions = kvx::kTrue;
  car->InstanceExtentionName = u"CarAIClass";
  SetInstanceProperties(*car, true);
  world.EntityBaseGroup->Add(car);

  auto tree = MakeTemplate(u"Tree", u"Tree.x", 3);
  tree->Body->BodyRect->SetProperties(-40, 40, -40, 40, -40, 50);
  tree->Body->Immobile = kvx::kTrue;
  tree->TriggersCollisions = kvx::kTrue;
  SetInstanceProperties(*tree, false);
  world.EntityBaseGroup->Add(tree);
}

void CreateLight(kvx::EnvironmentClass& world, kvx::kvxLightTypeConstants type, kvx::Single pitch, kvx::Single yaw,
                 kvx::Single z, kvx::Single level) {
  kvx::Ref<kvx::LightClass> light = world.CreateLight();
  light->LetLightType(type);
  light->Body->Orientation->LetPitch(pitch);
  light->Body->Orientation->LetYaw(yaw);
  light->Body->Position->Z = z;
  light->LetRed(level);
  light->LetGreen(level);
  light->LetBlue(level);
}

kvx::Ref<kvx::ImageClass> LoadImage(kvx::StringView name) {
  auto image = kvx::MakeRef<kvx::ImageClass>();
  WithDataFile(name, "is not a picture the engine can read",
               [&](const kvx::Ref<kvx::PCKFileClass>& file) { image->ImportBitmapFile(file); });
  return image;
}

kvx::Ref<kvx::ModelClass> BuildTerrain(kvx::EnvironmentClass& world) {
  kvx::Ref<kvx::ImageClass> map = LoadImage(u"Map.Bmp");
  if (map->Width < kGridSide || map->Height < kGridSide)
    throw DataFileError("Map.Bmp", "is " + std::to_string(map->Width) + " x " + std::to_string(map->Height) +
                                       " pixels; the terrain needs at least " + std::to_string(kGridSide) + " x " +
                                       std::to_string(kGridSide));
  auto terrain = kvx::MakeRef<kvx::ModelClass>();
  for (kvx::StringView name : {kvx::StringView(u"Rock.Bmp"), kvx::StringView(u"Grass.Bmp")}) {
    kvx::Ref<kvx::ImageClass> texture = LoadImage(name);
    texture->LockTexture();
    terrain->TextureGroup->Add(texture);
  }

  std::vector<kvx::Ref<kvx::VertexClass>> grid(static_cast<std::size_t>(kGridSide) * kGridSide);
  auto at = [&](int c, int r) -> kvx::Ref<kvx::VertexClass>& {
    return grid[static_cast<std::size_t>(c) * kGridSide + r];
  };
  for (int c = 0; c < kGridSide; ++c) {
    for (int r = 0; r < kGridSide; ++r) {
      auto v = kvx::MakeRef<kvx::VertexClass>();
      const double u1 = kvx::Random::Next();
      const double u2 = kvx::Random::Next();
      v->X = static_cast<kvx::Single>(c * kCellSize + u1 * 2 * kVertexJitter - kVertexJitter);
      v->Y = static_cast<kvx::Single>(r * kCellSize + u2 * 2 * kVertexJitter - kVertexJitter);
      v->Z = TerrainHeight(map->GetImagePixel(c, r)->Red);
      at(c, r) = v;
    }
  }

  struct Corner {
    int dc, dr;
    kvx::Single u, v;
  };
  // Two triangles per cell: (c, r), (c + 1, r), (c, r + 1) with texture coordinates (0, 0),
  // (3, 0), (0, 3), and (c, r + 1), (c + 1, r), (c + 1, r + 1) with (0, 0), (0, 3), (3, 0).
  // Listed that way they run clockwise seen from above, and the engine's faces show their
  // front where their corners run counter-clockwise: the terrain would face down, be lit
  // from below and report downward normals to the ground ray. So each triangle's corners
  // are added last to first; every corner keeps its texture coordinates. The vertices are
  // shared, so each takes its coordinates just before its triangle is added (the model
  // copies them into the face).
  const Corner triangles[2][3] = {{{0, 1, 0, 3}, {1, 0, 3, 0}, {0, 0, 0, 0}},
                                  {{1, 1, 3, 0}, {1, 0, 0, 3}, {0, 1, 0, 0}}};
  for (int c = 0; c + 1 < kGridSide; ++c) {
    for (int r = 0; r + 1 < kGridSide; ++r) {
      for (const auto& tri : triangles) {
        auto polygon = kvx::MakeRef<kvx::PolygonClass>();
        double sum = 0;
        for (const Corner& k : tri) {
          const kvx::Ref<kvx::VertexClass>& v = at(c + k.dc, r + k.dr);
          v->U = k.u;
          v->V = k.v;
          polygon->VertexGroup->Add(v);
          sum += v->Z;
        }
        polygon->TextureIndex = TerrainTexture(sum / 3);
        polygon->Color->SetProperties(1, 1, 1, 0);
        polygon->Brightness = 0.7f;
        terrain->AddPolygon(polygon);
      }
    }
  }

  world.EnvironmentBoundaries->Right = (kGridSide - 1) * kCellSize;
  world.EnvironmentBoundaries->Bottom = (kGridSide - 1) * kCellSize;
  world.EnvironmentBoundaries->Ceiling = 6912;
  world.SetMapModel(terrain);
  world.ApplyEnvironmentalChanges();
  return terrain;
}

kvx::Single Property2(const kvx::Ref<kvx::EntityInstanceClass>& entity) {
  return static_cast<kvx::Single>(entity->Properties->Property(2).ToDouble());
}

void PlaceEntities(const kvx::Ref<kvx::EnvironmentClass>& world, int players) {
  const kvx::Ref<kvx::RectClass>& box = world->EnvironmentBoundaries;
  kvx::Ref<kvx::EntityInstanceClass> car =
      world->CreateEntity({}, world->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(1));
  car->Body->Position->X = static_cast<kvx::Single>(box->Right / 2);
  car->Body->Position->Y = static_cast<kvx::Single>(box->Bottom / 2);
  car->Body->Position->Z = static_cast<kvx::Single>(box->Ceiling - 20);
  GroundSnap(world, car);
  if (players > 1) {
    // Made before the trees, so it is entity 2.
    kvx::Ref<kvx::EntityInstanceClass> second =
        world->CreateEntity({}, world->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(1));
    second->Body->Position->X = car->Body->Position->X + kSecondCarOffset;
    second->Body->Position->Y = car->Body->Position->Y;
    second->Body->Position->Z = static_cast<kvx::Single>(box->Ceiling - 20);
    GroundSnap(world, second);
  }

  const auto treeBase = world->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(2);
  // Enough draws that a map with any reasonable share of low ground always succeeds, and a
  // bound so that a map with none ends with a message instead of running forever.
  constexpr int kMaxDraws = 200000;
  for (int t = 0; t < 75; ++t) {
    kvx::Ref<kvx::EntityInstanceClass> tree = world->CreateEntity({}, treeBase);
    const kvx::Ref<kvx::BodyClass>& body = tree->Body;
    int draws = 0;
    bool onGround = false;
    do {
      if (++draws > kMaxDraws) throw DataFileError("Map.Bmp", "has no ground under 200 where the trees could stand");
      body->Position->X = static_cast<kvx::Single>(std::floor(kvx::Random::Next() * box->Right));
      body->Position->Y = static_cast<kvx::Single>(std::floor(kvx::Random::Next() * box->Bottom));
      // A spot the ray finds no ground at is drawn again like one that is too high: the tree's
      // height would otherwise be left over from an earlier draw.
      tree->Properties->LetProperty(2, kvx::Variant());
      GroundSnap(world, tree);
      onGround = !tree->Properties->Property(2).IsEmpty() && Property2(tree) == body->Position->Z;
    } while (!onGround || body->Position->Z >= kTreeLine);
    body->Run();
  }
}

}  // namespace

kvx::Ref<kvx::CameraClass> FollowingCamera(const kvx::Ref<kvx::EnvironmentClass>& world) { return world->Camera(1); }

const kvx::Ref<kvx::EngineDeviceClass>& GameEngine() { return engineSlot(); }
void SetGameEngine(kvx::Ref<kvx::EngineDeviceClass> engine) { engineSlot() = std::move(engine); }
const kvx::String& GameFolder() { return folderSlot(); }
void SetGameFolder(kvx::String folder) { folderSlot() = std::move(folder); }

kvx::Ref<kvx::PCKFileClass> LoadDataFile(kvx::StringView name) {
  const std::filesystem::path path = std::filesystem::path(Utf8(GameFolder())) / Utf8(name);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec))
    throw DataFileError(Utf8(name), "is missing (looked for " + path.string() + ")");
  try {
    return kvx::Globals().LoadPCKFile(kvx::FromUtf8(path.string()));
  } catch (const kvx::Error& e) {
    throw DataFileError(Utf8(name), "cannot be read: " + Utf8(e.Description()));
  }
}

kvx::Ref<kvx::RayClass> CastRayDown(const kvx::EnvironmentClass& world, kvx::Single x, kvx::Single y,
                                    const kvx::Ref<kvx::EntityInstanceClass>& hidden) {
  auto ray = kvx::MakeRef<kvx::RayClass>();
  ray->Body->Orientation->LetPitch(180);
  ray->Body->Orientation->LetYaw(90);
  ray->Body->Position->X = x;
  ray->Body->Position->Y = y;
  ray->Body->Position->Z = static_cast<kvx::Single>(world.EnvironmentBoundaries->Ceiling - 1);
  ray->SourceEntity = hidden;
  kvx::Boolean detectPosition = kvx::kTrue;
  ray->Update(detectPosition);
  return ray;
}

kvx::Ref<kvx::RayClass> CastGroundRay(const kvx::Ref<kvx::EnvironmentClass>& world,
                                      const kvx::Ref<kvx::EntityInstanceClass>& entity) {
  return CastRayDown(*world, entity->Body->Position->X, entity->Body->Position->Y, entity);
}

void GroundSnap(const kvx::Ref<kvx::EnvironmentClass>& world, const kvx::Ref<kvx::EntityInstanceClass>& entity) {
  try {
    kvx::Ref<kvx::RayClass> ray = CastGroundRay(world, entity);
    const kvx::Ref<kvx::IntersectionDetailsClass>& hit = ray->Intersected;
    if (!hit->IntersectsAnything) return;
    const kvx::Ref<kvx::BodyClass>& body = entity->Body;
    body->Position->Z = hit->IntersectionPoint->Z;
    body->Orientation->EqualOrientation(GroundAlignment(hit->IntersectionOrientation, body->Orientation));
    entity->Properties->LetProperty(2, kvx::Variant(hit->IntersectionPoint->Z));
  } catch (...) {
    // The placement is best effort by design: the entity keeps its place.
  }
}

kvx::Ref<kvx::ModelClass> BuildWorld(const WorldSettings& settings) {
  const kvx::Ref<kvx::EnvironmentClass> world = GameEngine()->Environment;
  GameEngine()->SetRandomizeSeed(settings.seed);
  CreateTemplates(*world, settings);

  world->ApplyEnvironmentalChanges();
  world->UseCollisionDetection = kvx::kTrue;
  world->CreateCamera()->SetMaxDepth(99999);

  CreateLight(*world, kvx::LT_AMBIENT, 90, 0, 100, 100);
  CreateLight(*world, kvx::LT_DIRECTIONAL, 90, 0, 500, 255);
  CreateLight(*world, kvx::LT_DIRECTIONAL, 135, 135, 500, 255);

  kvx::Ref<kvx::ModelClass> terrain = BuildTerrain(*world);
  PlaceEntities(world, settings.players);

  kvx::Ref<kvx::CameraClass> camera = FollowingCamera(world);
  camera->FollowBody = world->Entity(1)->Body;
  camera->FollowRelativeOrientation->LetPitch(5);
  camera->FollowRelativePosition->SetProperties(0, -200, 50);
  camera->FollowDivFactor = 0.7f;
  return terrain;
}

}  // namespace racedemo
