// World construction of the racing game: the two templates, the environment's settings and
// camera, the lights, the terrain from the height map, the car and the trees, and the
// downward ray that puts things on the ground. Also the game-wide state that the modules and
// the car's extension share: the engine and the folder the data files are read from.
#pragma once

#include <stdexcept>
#include <string>

#include "game/TerrainRules.h"
#include "geometry/Orientation3DClass.h"
#include "render3d/ModelClass.h"
#include "runtime/EngineDeviceClass.h"
#include "storage/PCKFileClass.h"
#include "world/CameraClass.h"
#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"
#include "world/RayClass.h"

namespace racedemo {

// The game-wide state. The engine is Nothing outside a run of the game.
const kvx::Ref<kvx::EngineDeviceClass>& GameEngine();
void SetGameEngine(kvx::Ref<kvx::EngineDeviceClass> engine);
const kvx::String& GameFolder();
void SetGameFolder(kvx::String folder);

// A data file of the game that is missing or that the engine could not take.
class DataFileError : public std::runtime_error {
 public:
  DataFileError(const std::string& file, const std::string& fault)
      : std::runtime_error(file + ": " + fault), file_(file) {}
  const std::string& File() const noexcept { return file_; }

 private:
  std::string file_;
};

// The named file of the game's folder as a PCK file; DataFileError when it cannot be read.
kvx::Ref<kvx::PCKFileClass> LoadDataFile(kvx::StringView name);

// The ray straight down from just under the world's ceiling at (x, y), cast with the hit
// position wanted; `hidden` (which may be Nothing) is not seen by it.
kvx::Ref<kvx::RayClass> CastRayDown(const kvx::EnvironmentClass& world, kvx::Single x, kvx::Single y,
                                    const kvx::Ref<kvx::EntityInstanceClass>& hidden);
// The ray straight down from just under the world's ceiling onto the entity's position,
// cast with the hit position wanted; the entity itself is not seen by it.
kvx::Ref<kvx::RayClass> CastGroundRay(const kvx::Ref<kvx::EnvironmentClass>& world,
                                      const kvx::Ref<kvx::EntityInstanceClass>& entity);
// Puts the entity on the ground under it, lying on it, and records the ground height as its
// property 2. Swallows every error: a failed placement leaves the entity where it was.
void GroundSnap(const kvx::Ref<kvx::EnvironmentClass>& world, const kvx::Ref<kvx::EntityInstanceClass>& entity);

// What the world is built from besides the data files.
struct WorldSettings {
  float seed = 0;   // of the game's random generator
  int players = 1;  // cars: the second (entity 2) stands beside the first, facing the same way
  // A model file to drive in place of Racecar.x (its companions beside it); none when empty.
  std::string carModel;
};

// How far east of car 1 car 2 starts: their boxes (80 across) well apart.
constexpr float kSecondCarOffset = 200;

// The seed a game takes when none is given: the time of day in whole seconds.
float TimeOfDaySeed();

// Camera 1, the one that follows the car.
kvx::Ref<kvx::CameraClass> FollowingCamera(const kvx::Ref<kvx::EnvironmentClass>& world);

// The world, in the order the game builds it (the devices must be open). Returns the terrain.
kvx::Ref<kvx::ModelClass> BuildWorld(const WorldSettings& settings);

}  // namespace racedemo
