// The game's modules in-process on the headless back ends: the world as start-up builds it,
// the ground probe and the player's controls, the car's extension, determinism of a replay,
// and a drive as a player makes it (keys held in the keyboard across cycles).
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "audio/OutputDeviceClass_Audio.h"
#include "core/MessagePump.h"
#include "data/GameData.h"
#include "devices/DeviceGroupClass.h"
#include "display/internal/DisplayControl.h"
#include "game/CarAIClass.h"
#include "game/InitModule.h"
#include "game/MainModule.h"
#include "game/OurFunctionsClass.h"
#include "platform/surface/Color565.h"
#include "platform/window/Window.h"
#include "render3d/LightClass.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetStateClass.h"
#include "storage/PCKFileClass.h"
#include "world/EntityBaseClass.h"
#include "world/PlayerClass.h"

namespace gd = racedemo::gamedata;
using racedemo::ControlKeys;
using racedemo::Game;
using racedemo::GameOptions;

namespace {

GameOptions Headless(float seed = 7) {
  GameOptions o;
  o.headless = true;
  o.seed = seed;
  o.dataFolder = RACEDEMO_DATA_DIR;
  return o;
}

kvx::Ref<kvx::EntityInstanceClass> Car(const Game& g) { return g.World()->Entity(1); }
kvx::Ref<racedemo::CarAIClass> CarAI(const Game& g) {
  return kvx::RefCast<racedemo::CarAIClass>(Car(g)->Extention->ExtentionObject);
}
kvx::Single GroundUnder(const kvx::Ref<kvx::EntityInstanceClass>& e) { return e->Properties->Property(2).ToSingle(); }

// Puts the car at rest on the ground where it stands, facing `yaw`.
void ParkCar(const Game& g, float yaw) {
  const auto car = Car(g);
  car->Body->StopBody();
  car->Body->Orientation->SetProperties(90, yaw, 0);
  car->Properties->LetProperty(2, kvx::Variant(car->Body->Position->Z));
}

// A game started on the headless back ends; its engine ends with it.
struct Started {
  std::ostringstream out;
  Game game;
  explicit Started(GameOptions o = Headless()) : game(std::move(o), out) { game.Start(); }
};

ControlKeys Keys(std::initializer_list<racedemo::VirtualKey> down) {
  ControlKeys k;
  for (auto key : down) k.Set(key, true);
  return k;
}

std::filesystem::path TempDir(const std::string& name) {
  auto p = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// The game's data folder with one file replaced.
std::filesystem::path DataWith(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const auto dir = TempDir("racedemo-data-" + name);
  for (const gd::NamedFile& f : gd::AllFiles()) {
    std::ofstream out(dir / f.name, std::ios::binary);
    const auto& b = f.name == name ? bytes : f.bytes;
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  return dir;
}

std::vector<std::uint8_t> MapBytes(const std::function<int(int, int)>& red) {
  gd::Picture map{gd::kMapSide, gd::kMapSide, {}};
  for (int r = 0; r < gd::kMapSide; ++r)
    for (int c = 0; c < gd::kMapSide; ++c) map.pixels.push_back({static_cast<std::uint8_t>(red(c, r)), 0, 0});
  return gd::EncodeBmp(map);
}

}  // namespace

TEST(Game, StartUpBuildsTheWorld) {
  Started s;
  Game& g = s.game;
  const auto& world = g.World();
  ASSERT_EQ(world->EntityBaseGroup->Count, 2);
  EXPECT_EQ(world->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(1)->Name, u"Racecar");
  EXPECT_EQ(world->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(2)->Name, u"Tree");
  EXPECT_EQ(world->LightGroup->Count, 3);
  EXPECT_EQ(world->CameraGroup->Count, 1);
  EXPECT_EQ(world->EnvironmentBoundaries->Right, 40000);
  EXPECT_EQ(world->EnvironmentBoundaries->Bottom, 40000);
  EXPECT_EQ(world->EnvironmentBoundaries->Ceiling, 6912);
  EXPECT_NE(world->UseCollisionDetection, kvx::kFalse);
  EXPECT_EQ(g.Terrain()->PolygonCount(), 800);

  ASSERT_EQ(world->ActiveEntityInstancesGroup->Count, 76);
  const auto car = Car(g);
  EXPECT_NE(car->Properties->Property(1).ToBoolean(), kvx::kFalse);
  ASSERT_TRUE(CarAI(g));
  EXPECT_EQ(CarAI(g)->ClassName(), u"CarAIClass");
  EXPECT_TRUE(CarAI(g)->EngineSound);
  // The car starts in the middle of the world, on the ground, lying on it.
  EXPECT_FLOAT_EQ(car->Body->Position->X, 20000);
  EXPECT_FLOAT_EQ(car->Body->Position->Y, 20000);
  EXPECT_FLOAT_EQ(car->Body->Position->Z, GroundUnder(car));
  EXPECT_LT(car->Body->Position->Z, 200);
  for (kvx::Long i = 2; i <= 76; ++i) {
    const auto tree = world->Entity(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(tree->Properties->Property(1).ToBoolean(), kvx::kFalse);
    EXPECT_EQ(tree->Extention->HasObject(), kvx::kFalse);
    EXPECT_NE(tree->Body->Immobile, kvx::kFalse);
    EXPECT_LT(tree->Body->Position->Z, racedemo::kTreeLine);
    EXPECT_FLOAT_EQ(tree->Body->Position->Z, GroundUnder(tree));
    // Its box was placed by one run of its body.
    EXPECT_EQ(tree->Body->TranslatedBodyRect->Ceiling, std::lround(tree->Body->Position->Z) + 50);
  }

  const auto camera = racedemo::FollowingCamera(world);
  EXPECT_EQ(kvx::Ref<kvx::BodyClass>(camera->FollowBody), kvx::Ref<kvx::BodyClass>(car->Body));
  EXPECT_FLOAT_EQ(camera->FollowRelativeOrientation->GetPitch(), 5);
  EXPECT_FLOAT_EQ(camera->FollowRelativePosition->Y, -200);
  EXPECT_FLOAT_EQ(camera->FollowRelativePosition->Z, 50);
  EXPECT_FLOAT_EQ(camera->FollowDivFactor, 0.7f);
  // The listener shares the camera body's very position and orientation.
  const auto audio = g.Engine()->DeviceGroup->Audio;
  EXPECT_EQ(kvx::Ref<kvx::Point3DClass>(audio->Body->Position), kvx::Ref<kvx::Point3DClass>(camera->Body->Position));
  EXPECT_EQ(kvx::Ref<kvx::Orientation3DClass>(audio->Body->Orientation),
            kvx::Ref<kvx::Orientation3DClass>(camera->Body->Orientation));
  EXPECT_FLOAT_EQ(audio->GetDistanceFadeFactor(), 0.005f);
}

TEST(Game, TheCloseButtonAndTheUsualSignalsEndTheGameAsEscapeDoes) {
  const struct {
    const char* what;
    void (*request)(Game&);
  } cases[] = {
      {"close button",
       [](Game& g) {
         const kvx::Ref<kvx::OutputDeviceClass_Display>& d = g.Engine()->DeviceGroup->Display;
         kvx::DisplayControl::FormWindow(*d)->PostEvent(kvx::WindowEvent::Of(kvx::WindowEvent::Type::Close));
         kvx::MessagePump::ProcessPendingMessages();
       }},
      {"SIGINT", [](Game&) { std::raise(SIGINT); }},
      {"SIGTERM", [](Game&) { std::raise(SIGTERM); }},
  };
  for (const auto& c : cases) {
    Started s;
    ASSERT_TRUE(s.game.Cycle()) << c.what;
    c.request(s.game);
    EXPECT_FALSE(s.game.Cycle()) << c.what;
    EXPECT_EQ(s.game.Cycles(), 1) << c.what;
    s.game.Finish();
  }
  // Each game listens from its start: a signal of an earlier game does not end the next.
  Started later;
  EXPECT_TRUE(later.game.Cycle());
}

TEST(Game, TerrainTexturesFollowTheMeanHeightOfEachTriangle) {
  Started s;
  Game& g = s.game;
  const gd::Picture map = gd::HeightMap();
  // The map goes through a 5-6-5 surface: heights are ten times the widened red.
  auto height = [&](int c, int r) {
    const gd::Rgb p = map.At(c, r);
    return 10 * kvx::Color565::Red8(kvx::Color565::FromChannels(p.r, p.g, p.b));
  };
  const int corners[2][3][2] = {{{0, 0}, {1, 0}, {0, 1}}, {{0, 1}, {1, 0}, {1, 1}}};
  kvx::Long index = 0, rock = 0;
  for (int c = 0; c < 20; ++c)
    for (int r = 0; r < 20; ++r)
      for (const auto& tri : corners) {
        ++index;
        double sum = 0;
        for (const auto& k : tri) sum += height(c + k[0], r + k[1]);
        const auto polygon = g.Terrain()->GetPolygon(index);
        ASSERT_EQ(polygon->TextureIndex, racedemo::TerrainTexture(sum / 3)) << c << "," << r;
        rock += polygon->TextureIndex == racedemo::kRockTexture;
      }
  EXPECT_GT(rock, 100);
  EXPECT_LT(rock, 700);
}

TEST(Game, MapExtremesGiveHeightsZeroAnd2550) {
  // Column 20 of the map at red 255, the rest at 0.
  const auto dir = DataWith("Map.Bmp", MapBytes([](int c, int) { return c == 20 ? 255 : 0; }));
  GameOptions o = Headless();
  o.dataFolder = dir.string();
  Started s(o);
  Game& g = s.game;
  std::set<float> heights;
  for (kvx::Long i = 1; i <= g.Terrain()->PolygonCount(); ++i) {
    const auto polygon = g.Terrain()->GetPolygon(i);
    for (kvx::Long k = 1; k <= 3; ++k) heights.insert(polygon->Vertex(k)->Z);
  }
  EXPECT_EQ(heights, (std::set<float>{0, 2550}));
  std::filesystem::remove_all(dir);
}

TEST(Game, TreesStandOnlyOnLowGround) {
  // High ground everywhere but one corner of the map: every tree ends up there (short of the
  // first vertex column and row that stand high, wherever their jitter puts them).
  const auto dir = DataWith("Map.Bmp", MapBytes([](int c, int r) { return c <= 3 && r <= 3 ? 5 : 200; }));
  GameOptions o = Headless();
  o.dataFolder = dir.string();
  Started s(o);
  Game& g = s.game;
  for (kvx::Long i = 2; i <= 76; ++i) {
    const auto body = g.World()->Entity(i)->Body.Get();
    EXPECT_LT(body->Position->Z, racedemo::kTreeLine);
    EXPECT_LT(body->Position->X, 4 * 2000 - 250);
    EXPECT_LT(body->Position->Y, 4 * 2000 - 250);
  }
  std::filesystem::remove_all(dir);
}

TEST(Game, MapWithoutLowGroundEndsWithAMessage) {
  const auto dir = DataWith("Map.Bmp", MapBytes([](int, int) { return 100; }));
  GameOptions o = Headless();
  o.dataFolder = dir.string();
  std::ostringstream out;
  Game g(o, out);
  try {
    g.Start();
    ADD_FAILURE() << "the game started without ground for its trees";
  } catch (const racedemo::DataFileError& e) {
    EXPECT_EQ(e.File(), "Map.Bmp");
    EXPECT_NE(std::string(e.what()).find("under 200"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

TEST(Game, DrivingAndSteeringOnTheGround) {
  Started s;
  Game& g = s.game;
  const auto body = Car(g)->Body.Get();
  using racedemo::VK_DOWN, racedemo::VK_LEFT, racedemo::VK_RIGHT, racedemo::VK_SHIFT, racedemo::VK_SPACE,
      racedemo::VK_UP;
  struct Case {
    const char* what;
    ControlKeys keys;
    float x, z, yaw;  // inertia after one call, heading east from rest
  };
  const Case cases[] = {
      {"Up", Keys({VK_UP}), 35, 0, 0},
      {"Shift Up", Keys({VK_UP, VK_SHIFT}), 60, 0, 0},
      {"Down", Keys({VK_DOWN}), -35, 0, 0},
      {"Shift Down", Keys({VK_DOWN, VK_SHIFT}), -60, 0, 0},
      {"Left", Keys({VK_LEFT}), 0, 0, -1.8f},
      {"Right", Keys({VK_RIGHT}), 0, 0, 1.8f},
      {"Down Left", Keys({VK_DOWN, VK_LEFT}), -35, 0, 1.8f},
      {"Down Right", Keys({VK_DOWN, VK_RIGHT}), -35, 0, -1.8f},
      {"Space", Keys({VK_SPACE}), 0, 25, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParkCar(g, 90);
    body->Orientation->LetPitch(100);  // on a slope: driving still pushes along the level heading
    const float z = body->Position->Z;
    racedemo::PlayerControls(g.World(), c.keys);
    EXPECT_NEAR(body->InertiaVector->X, c.x, 1e-4);
    EXPECT_NEAR(body->InertiaVector->Y, 0, 1e-4);
    EXPECT_NEAR(body->InertiaVector->Z, c.z, 1e-4);
    EXPECT_NEAR(body->InertiaVector->Yaw, c.yaw, 1e-5);
    EXPECT_FLOAT_EQ(body->Orientation->GetPitch(), 100);
    EXPECT_FLOAT_EQ(body->Position->Z, c.keys.IsDown(VK_SPACE) ? z + 0.001f : z);
  }
}

TEST(Game, NoDrivingOrJumpingInTheAir) {
  Started s;
  Game& g = s.game;
  const auto body = Car(g)->Body.Get();
  using namespace racedemo;
  for (const ControlKeys& keys : {Keys({VK_UP}), Keys({VK_DOWN, VK_SHIFT}), Keys({VK_LEFT}), Keys({VK_RIGHT}),
                                  Keys({VK_SPACE}), Keys({VK_UP, VK_LEFT, VK_SPACE})}) {
    ParkCar(g, 90);
    body->Position->Z += 30;  // above the ground the last probe found
    const float z = body->Position->Z;
    PlayerControls(g.World(), keys);
    EXPECT_EQ(body->Inertia(), 0) << keys.down;
    EXPECT_EQ(body->InertiaVector->Yaw, 0) << keys.down;
    EXPECT_EQ(body->Position->Z, z) << keys.down;
  }
  // The camera keys work in the air too.
  const auto view = FollowingCamera(g.World())->FollowRelativeOrientation.Get();
  PlayerControls(g.World(), Keys({VK_A}));
  EXPECT_FLOAT_EQ(view->GetPitch(), 0);
  PlayerControls(g.World(), Keys({VK_A}));
  EXPECT_FLOAT_EQ(view->GetPitch(), 355);
  PlayerControls(g.World(), Keys({VK_Z}));
  PlayerControls(g.World(), Keys({VK_Z}));
  PlayerControls(g.World(), Keys({VK_Z}));
  EXPECT_FLOAT_EQ(view->GetPitch(), 10);
}

TEST(Game, GroundProbeCatchesAFallingCar) {
  Started s;
  Game& g = s.game;
  const auto car = Car(g);
  const auto body = car->Body.Get();
  ParkCar(g, 0);
  const float ground = body->Position->Z;
  // Above the ground: left alone, but the ground height is recorded.
  body->Position->Z = ground + 100;
  body->InertiaVector->SetProperties(10, 10, -5, 1, 1, 1);
  car->Properties->LetProperty(2, kvx::Variant(0.0f));
  racedemo::GroundProbe(g.World(), car);
  EXPECT_FLOAT_EQ(body->Position->Z, ground + 100);
  EXPECT_FLOAT_EQ(body->InertiaVector->Z, -5);
  EXPECT_FLOAT_EQ(GroundUnder(car), ground);
  // Sunk below it: lifted onto it, stopped falling, 30 percent of the speed taken.
  body->Position->Z = ground - 10;
  racedemo::GroundProbe(g.World(), car);
  EXPECT_FLOAT_EQ(body->Position->Z, ground);
  EXPECT_FLOAT_EQ(body->InertiaVector->Z, 0);
  EXPECT_FLOAT_EQ(body->InertiaVector->X, 7);
  EXPECT_FLOAT_EQ(body->InertiaVector->Yaw, 0.7f);
  EXPECT_FLOAT_EQ(body->InertiaVector->Roll, 0);
}

TEST(CarAI, PitchFollowsInertia) {
  struct Case {
    double inertia;
    kvx::Long pitch;
  };
  // 160 x 0.003125 = 0.5 and 160 x 0.009375 = 1.5: halves go to the even neighbour.
  for (const Case& c : {Case{0, 6000}, Case{2.5, 6400}, Case{0.003125, 6000}, Case{0.009375, 6002}, Case{10, 7600}})
    EXPECT_EQ(racedemo::CarAIClass::PitchForInertia(c.inertia), c.pitch) << c.inertia;
  EXPECT_EQ(racedemo::CarAIClass::BounceSpeed(0.5), 1);
  EXPECT_EQ(racedemo::CarAIClass::BounceSpeed(0), 1);
  EXPECT_DOUBLE_EQ(racedemo::CarAIClass::BounceSpeed(2), 6);

  Started s;
  Game& g = s.game;
  const auto body = Car(g)->Body.Get();
  struct World {
    float x, y;
    kvx::Long pitch;
  };
  for (const World& w : {World{0, 0, 6000}, World{1.5f, 2, 6400}}) {
    body->InertiaVector->SetProperties(w.x, w.y, 0, 0, 0, 0);
    g.World()->Run();  // the sound is tuned on RunExtentions, before the car moves
    EXPECT_EQ(CarAI(g)->EngineSound->GetPitch(), w.pitch);
  }
}

TEST(CarAI, CollisionPushesTheCarAway) {
  Started s;
  Game& g = s.game;
  const auto car = Car(g);
  const auto tree = g.World()->Entity(2);
  struct Case {
    float inertia;
    float pushed;  // the car's X speed after the bounce, the tree being due east
  };
  for (const Case& c : {Case{0, -1}, Case{0.5f, -1}, Case{0.6f, -4.6f}, Case{2, -6}}) {
    car->Body->Position->SetProperties(tree->Body->Position->X - 100, tree->Body->Position->Y, tree->Body->Position->Z);
    car->Body->InertiaVector->SetProperties(c.inertia, 0, 0, 0, 0, 0);
    car->RaiseEntityCollision(tree);
    EXPECT_NEAR(car->Body->InertiaVector->X, c.pushed, 1e-5) << c.inertia;
    EXPECT_FLOAT_EQ(car->Body->InertiaVector->Z, 0);
  }
  // Destroyed, the car's extension stops listening to it: no push any more.
  const std::size_t listening = car->CollidedWithEntity.SubscriberCount();
  g.World()->DestroyEntity(car);
  EXPECT_EQ(car->CollidedWithEntity.SubscriberCount(), listening - 1);
  car->Body->InertiaVector->SetProperties(2, 0, 0, 0, 0, 0);
  car->RaiseEntityCollision(tree);
  EXPECT_FLOAT_EQ(car->Body->InertiaVector->X, 2);
}

TEST(CarAI, FactoryKnowsOnlyTheExactClassName) {
  const auto factory = kvx::MakeRef<racedemo::OurFunctionsClass>();
  EXPECT_TRUE(kvx::RefCast<racedemo::CarAIClass>(factory->CreateExtentionInstance(u"CarAIClass")));
  for (const char16_t* name : {u"caraiclass", u"CARAICLASS", u"CarAiClass", u"CarAIClass ", u"", u"Tree"})
    EXPECT_FALSE(factory->CreateExtentionInstance(name)) << kvx::ToUtf8(name);

  // A template naming the class in other letters makes cars with no extension and no sound.
  Started s;
  Game& g = s.game;
  auto base = kvx::MakeRef<kvx::EntityBaseClass>();
  base->InstanceExtentionName = u"caraiclass";
  const auto entity = g.World()->CreateEntity({}, base);
  EXPECT_EQ(entity->Extention->HasObject(), kvx::kFalse);
  EXPECT_EQ(entity->CollidedWithEntity.SubscriberCount(), 0u);
}

namespace {

struct Drive {
  std::string digests;
  double x = 0, y = 0, z = 0;
};

Drive RunFor(GameOptions o, long long frames) {
  o.frames = frames;
  o.digest = true;
  std::ostringstream out;
  const racedemo::GameReport r = racedemo::RunGame(o, out);
  return {out.str(), r.carX, r.carY, r.carZ};
}

}  // namespace

TEST(Replay, SameSeedAndKeysGiveTheSameWorldEveryCycle) {
  GameOptions o = Headless(11);
  o.autopilot = true;
  const Drive a = RunFor(o, 300), b = RunFor(o, 300);
  EXPECT_EQ(std::count(a.digests.begin(), a.digests.end(), '\n'), 300);
  EXPECT_EQ(a.digests, b.digests);
  // The digest does see the world: another seed lays it out differently.
  EXPECT_NE(RunFor(Headless(12), 1).digests.substr(2), RunFor(Headless(11), 1).digests.substr(2));
}

TEST(Replay, RecordedDriveReplaysToTheSameEnd) {
  const auto dir = TempDir("racedemo-replay");
  GameOptions recording = Headless(5);
  recording.autopilot = true;
  recording.record = (dir / "drive.keys").string();
  const Drive original = RunFor(recording, 400);
  EXPECT_GT(std::hypot(original.x - 20000, original.y - 20000), 500);  // it did drive somewhere

  // The recording carries its seed: replayed without one, with the same one, or recorded
  // under the time of day, it gives the same world every cycle.
  for (const bool withSeed : {false, true}) {
    SCOPED_TRACE(withSeed ? "with the same --seed" : "without --seed");
    GameOptions replay = Headless(5);
    if (!withSeed) replay.seed.reset();
    replay.replay = recording.record;
    const Drive again = RunFor(replay, 0);  // runs until the recording ends
    EXPECT_EQ(again.digests, original.digests);
    EXPECT_EQ(again.x, original.x);
    EXPECT_EQ(again.y, original.y);
    EXPECT_EQ(again.z, original.z);
  }
  GameOptions unseeded = Headless();
  unseeded.seed.reset();
  unseeded.autopilot = true;
  unseeded.record = (dir / "time-of-day.keys").string();
  const Drive byTime = RunFor(unseeded, 50);
  GameOptions replay = Headless();
  replay.seed.reset();
  replay.replay = unseeded.record;
  EXPECT_EQ(RunFor(replay, 0).digests, byTime.digests);

  // Another seed would replay another game: refused before anything runs.
  GameOptions contradicting = Headless(6);
  contradicting.replay = recording.record;
  try {
    RunFor(contradicting, 0);
    ADD_FAILURE() << "a contradicting --seed was taken";
  } catch (const racedemo::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("recorded with seed 5"), std::string::npos) << e.what();
  }
  std::filesystem::remove_all(dir);
}

TEST(PlayerDrive, JumpLeavesTheGroundAndLands) {
  Started s;
  Game& g = s.game;
  const auto car = Car(g);
  const auto keyboard = g.Engine()->DeviceGroup->Keyboard;
  for (int i = 0; i < 60; ++i) g.Cycle();  // settle
  ASSERT_FLOAT_EQ(car->Body->Position->Z, GroundUnder(car));
  keyboard->LetKeyState(racedemo::VK_SPACE, kvx::kTrue);
  g.Cycle();
  keyboard->LetKeyState(racedemo::VK_SPACE, kvx::kFalse);
  float highest = 0;
  int airborne = 0, cycles = 0;
  while (cycles < 300 && (airborne == 0 || car->Body->Position->Z != GroundUnder(car))) {
    g.Cycle();
    ++cycles;
    const float above = car->Body->Position->Z - GroundUnder(car);
    if (above > 0) ++airborne;
    highest = std::max(highest, above);
  }
  EXPECT_GT(airborne, 5);
  EXPECT_GT(highest, 20);
  EXPECT_FLOAT_EQ(car->Body->Position->Z, GroundUnder(car));  // landed
}

TEST(PlayerDrive, HoldingUpDrivesIntoATreeAndBouncesOff) {
  Started s;
  Game& g = s.game;
  const auto car = Car(g);
  const auto tree = g.World()->Entity(2);
  const auto keyboard = g.Engine()->DeviceGroup->Keyboard;
  // Set the car down 600 to the west of a tree, facing it, and drive at it as a player would.
  car->Body->Position->SetProperties(tree->Body->Position->X - 600, tree->Body->Position->Y,
                                     tree->Body->Position->Z + 50);
  car->Body->StopBody();
  car->Body->Orientation->SetProperties(90, 90, 0);
  int collisions = 0;
  kvx::Subscription watch = car->CollidedWithEntity.Subscribe([&](const kvx::Ref<kvx::EntityInstanceClass>& other) {
    if (other == tree) ++collisions;
  });
  auto distance = [&] {
    return std::hypot(car->Body->Position->X - tree->Body->Position->X,
                      car->Body->Position->Y - tree->Body->Position->Y);
  };
  double closest = distance();
  // A careful driver: Up held only while slower than 25 a cycle. Much faster, the car's
  // centre reaches the canopy, where the ground ray finds the tree's top, before the boxes
  // (which lag a cycle behind) overlap; the car then rides over the tree.
  for (int i = 0; i < 200 && collisions == 0; ++i) {
    keyboard->LetKeyState(racedemo::VK_UP, kvx::ToBoolean(car->Body->Inertia() < 25));
    g.Cycle();
    closest = std::min<double>(closest, distance());
  }
  keyboard->LetKeyState(racedemo::VK_UP, kvx::kFalse);
  ASSERT_GT(collisions, 0) << "the car never reached the tree; closest " << closest;
  EXPECT_LT(closest, 120);
  for (int i = 0; i < 20; ++i) g.Cycle();
  EXPECT_GT(distance(), closest + 50);  // bounced away
  watch.Reset();
}

TEST(PlayerDrive, EscapeEndsTheGameHeldOrTapped) {
  for (const bool tapped : {false, true}) {
    SCOPED_TRACE(tapped ? "tapped within one cycle" : "held");
    const auto dir = TempDir("racedemo-escape");
    GameOptions o = Headless();
    o.record = (dir / "keys").string();
    std::ostringstream out;
    Game g(o, out);
    g.Start();
    EXPECT_TRUE(g.Cycle());
    const auto keyboard = g.Engine()->DeviceGroup->Keyboard;
    if (tapped) {
      // Down and up again before the next cycle looks: the state reads up, the press happened.
      kvx::Long escape = racedemo::VK_ESCAPE;
      keyboard->RaiseKeyDown(escape);
    } else {
      keyboard->LetKeyState(racedemo::VK_ESCAPE, kvx::kTrue);
    }
    EXPECT_FALSE(g.Cycle());
    EXPECT_EQ(g.Finish().cycles, 1);
    // The recording ends with the Escape, so its replay ends at the same point.
    const auto keys = racedemo::ReadKeyRecording(o.record).cycles;
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[1][0].IsDown(racedemo::VK_ESCAPE));
    std::filesystem::remove_all(dir);
  }
}

namespace {

kvx::scene::Box3 CarModelBox(const Game& g) {
  return g.World()->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(1)->VisualSet->State(1)->Frame(1)->Model->Mesh().GetBox();
}

float Largest(const kvx::scene::Box3& b) {
  return std::max({b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z});
}

}  // namespace

// --car: the model of another tool's file becomes the car, as large as the race car and
// standing where it stood; the car then drives as before.
TEST(Game, ACarModelFileIsDrivenAtTheRaceCarsSize) {
  const std::filesystem::path duck = "/usr/share/assimp/models/Collada/duck.dae";
  if (!std::filesystem::exists(duck)) GTEST_SKIP() << duck << " is missing: install assimp-testmodels";
  kvx::scene::Box3 raceCar;
  {
    Started plain;
    raceCar = CarModelBox(plain.game);
  }
  GameOptions o = Headless();
  o.car = duck.string();
  Started s(o);
  const auto& base = s.game.World()->EntityBaseGroup->StoredAs<kvx::EntityBaseClass>(1);
  const kvx::Ref<kvx::ModelClass> model = base->VisualSet->State(1)->Frame(1)->Model;
  auto reference = kvx::MakeRef<kvx::ModelClass>();
  reference->ImportModel(kvx::PCKFileClass::NewFromDisk(kvx::FromUtf8(duck.string())), kvx::kFalse);
  EXPECT_EQ(model->PolygonCount(), reference->PolygonCount());
  const kvx::scene::Box3 box = CarModelBox(s.game);
  EXPECT_NEAR(Largest(box), Largest(raceCar), 1e-3f * Largest(raceCar));
  EXPECT_NEAR(box.min.y, raceCar.min.y, 1e-3f * Largest(raceCar));
  EXPECT_NEAR(box.min.x + box.max.x, raceCar.min.x + raceCar.max.x, 1e-3f * Largest(raceCar));
  ParkCar(s.game, 90);
  racedemo::PlayerControls(s.game.World(), Keys({racedemo::VK_UP}));
  EXPECT_NEAR(Car(s.game)->Body->InertiaVector->X, 35, 1e-4);
}
