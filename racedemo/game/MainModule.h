// The racing game's start-up, main loop, ground probe and player controls.
#pragma once

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscription.h"
#include "display/ImageClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "game/Autopilot.h"
#include "game/ControlKeys.h"
#include "game/CyclePacer.h"
#include "game/EndRequests.h"
#include "game/GameOptions.h"
#include "game/Lockstep.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "render3d/ModelClass.h"
#include "runtime/EngineDeviceClass.h"
#include "world/EntityInstanceClass.h"
#include "world/EnvironmentClass.h"

namespace racedemo {

// What a run of the game did, for its caller.
struct GameReport {
  long long cycles = 0;                 // cycles run to the end (the Escape cycle not counted)
  double seconds = 0;                   // from start-up to the end of the last cycle
  double firstFrameSeconds = 0;         // from start-up to the first frame presented by the loop
  double carX = 0, carY = 0, carZ = 0;  // where the car ended
};

// The whole game as the program runs it: exit status 0 after Escape, the window's close
// button, SIGINT or SIGTERM, or --frames, 1 when it
// cannot run (the reason goes to err), 2 for a wrong command line. Digests and figures go to
// out.
int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// One run of the game, cycle by cycle: the program runs it to the end; tests and the
// benchmark look at the world between cycles. Start, Cycle and Finish raise DataFileError,
// kvx::Error or std::runtime_error; the engine is shut down however the run ends.
class Game {
 public:
  // Digests and traces go to out, notes for the player (no sound, the other player's
  // comings and goings) to err.
  Game(GameOptions options, std::ostream& out, std::ostream& err = std::cerr);
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  // Start-up: the engine with the game's factory, the devices, the world, the listener.
  void Start();
  // One cycle of the main loop; false (and nothing run) when the game ends instead: Escape
  // down at the start of the cycle (or a close request or signal, see EndRequests), the end
  // of a replay, or --frames cycles done.
  bool Cycle();
  // Figures, the screenshot and the recording; the engine is shut down first.
  GameReport Finish();

  const kvx::Ref<kvx::EnvironmentClass>& World() const { return world_; }
  const kvx::Ref<kvx::EngineDeviceClass>& Engine() const { return engine_; }
  const kvx::Ref<kvx::ModelClass>& Terrain() const { return terrain_; }
  long long Cycles() const { return cycle_; }

 private:
  void endEngine() noexcept;
  // The built-in driver's keys for a player's car this cycle.
  ControlKeys DriverKeys(int player);

  GameOptions options_;
  std::ostream& out_;
  std::ostream& err_;
  float seed_ = 0;
  int players_ = 1;
  int localPlayer_ = 0;  // whose keys this process reads, whose car its camera follows
  std::chrono::steady_clock::time_point start_;
  KeyRecording replay_;
  std::unique_ptr<KeyRecorder> recorder_;
  std::unique_ptr<Autopilot> driver_;
  std::vector<Obstacle> obstacles_;  // where the trees stand, for the driver
  std::unique_ptr<CyclePacer> pacer_;
  std::unique_ptr<Lockstep> network_;
  PeerMessage::Reason leaving_ = PeerMessage::Reason::Left;  // what the other player is told at the end
  kvx::Ref<kvx::EngineDeviceClass> engine_;
  kvx::Ref<kvx::EnvironmentClass> world_;
  kvx::Ref<kvx::ModelClass> terrain_;
  kvx::Ref<kvx::OutputDeviceClass_Display> display_;
  kvx::Ref<kvx::InputDeviceClass_Keyboard> keyboard_;
  kvx::Ref<kvx::ImageClass> lastFrame_;
  kvx::Subscription collisionWatch_;
  kvx::Subscription escapeWatch_;
  std::unique_ptr<EndRequests> endRequests_;
  bool escapeTapped_ = false;
  long long collisions_ = 0;
  long long cycle_ = 0;
  double firstFrameSeconds_ = 0;
};

// The whole run as the program makes it.
GameReport RunGame(const GameOptions& options, std::ostream& out, std::ostream& err = std::cerr);

// Keeps a car on the ground: when the ground under it is at or above it, it is put on the
// ground, stops falling, turns half way to lie on it and loses 30 percent of its horizontal
// and turning speed. Records the ground height (property 2) whenever the ray finds ground.
void GroundProbe(const kvx::Ref<kvx::EnvironmentClass>& world, const kvx::Ref<kvx::EntityInstanceClass>& entity);
// A player's keys applied to their car (entity 1, or 2 for the second player) and, when it is
// theirs, the camera (camera 1). Driving, steering and jumping act only while the car is on
// the ground.
void PlayerControls(const kvx::Ref<kvx::EnvironmentClass>& world, const ControlKeys& keys, kvx::Long carEntity = 1,
                    bool ownCamera = true);
// The folder the program was started from.
std::string ProgramFolder();

}  // namespace racedemo
