#include "game/MainModule.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <utility>

#include <unistd.h>

#include "audio/OutputDeviceClass_Audio.h"
#include "audio/SoundBaseClass.h"
#include "core/StringUtil.h"
#include "devices/DeviceGroupClass.h"
#include "display/ImageClass.h"
#include "display/OutputDeviceClass_Display.h"
#include "game/Autopilot.h"
#include "game/CameraRules.h"
#include "game/CyclePacer.h"
#include "game/InitModule.h"
#include "game/OurFunctionsClass.h"
#include "game/Lockstep.h"
#include "game/PngWriter.h"
#include "game/StderrCapture.h"
#include "game/WorldBoundaries.h"
#include "geometry/RectClass.h"
#include "geometry/Vector3DClass.h"
#include "input/InputDeviceClass_Keyboard.h"
#include "runtime/GlobalsClass.h"
#include "world/CameraClass.h"
#include "world/IntersectionDetailsClass.h"
#include "world/WorldDigest.h"

namespace racedemo {

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

bool IsCar(const kvx::Ref<kvx::EntityInstanceClass>& entity) {
  return entity->Properties->Property(1).ToBoolean() != kvx::kFalse;
}

kvx::Single GroundHeight(const kvx::Ref<kvx::EntityInstanceClass>& entity) {
  return entity->Properties->Property(2).ToSingle();
}

ControlKeys ReadKeys(const kvx::InputDeviceClass_Keyboard& keyboard) {
  ControlKeys keys;
  for (VirtualKey k : kGameKeys) keys.Set(k, keyboard.GetKeyState(k) != kvx::kFalse);
  return keys;
}

// Keys that the driver or a replay presses go into the keyboard, so the game reads them
// exactly as it reads a player's.
void PressKeys(kvx::InputDeviceClass_Keyboard& keyboard, const ControlKeys& keys) {
  for (VirtualKey k : kGameKeys)
    if (k != VK_ESCAPE) keyboard.LetKeyState(k, kvx::ToBoolean(keys.IsDown(k)));
}

// The last presented frame as packed pixels.
std::vector<std::uint32_t> ScreenPixels(const kvx::Ref<kvx::ImageClass>& shot) {
  std::vector<std::uint32_t> pixels;
  pixels.reserve(static_cast<std::size_t>(shot->Width) * static_cast<std::size_t>(shot->Height));
  for (kvx::Long y = 0; y < shot->Height; ++y)
    for (kvx::Long x = 0; x < shot->Width; ++x)
      pixels.push_back(static_cast<std::uint32_t>(shot->GetImagePixel(x, y)->GetRGBValue()));
  return pixels;
}

void CheckEngineSound() {
  auto sound = kvx::MakeRef<kvx::SoundBaseClass>();
  try {
    sound->ImportWAVSound(LoadDataFile(u"TankSound.Wav"));
  } catch (const kvx::Error& e) {
    throw DataFileError("TankSound.Wav", "is not a sound the engine can play: " + kvx::ToUtf8(e.Description()));
  }
}

bool AnyEscape(const CycleKeys& keys) {
  for (const ControlKeys& k : keys)
    if (k.IsDown(VK_ESCAPE)) return true;
  return false;
}

// A file the game will write: its folder must exist and take files, and it must not be a
// folder itself. Checked before the game starts, so a long drive never ends in a failure to
// save what it was for.
void CheckOutputPath(const std::string& option, const std::string& path) {
  if (path.empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path file(path);
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  if (fs::is_directory(file, ec)) throw UsageError(option + " " + path + ": is a folder, not a file");
  if (!fs::is_directory(folder, ec)) throw UsageError(option + " " + path + ": the folder " + folder.string() + " does not exist");
  if (access(folder.c_str(), W_OK) != 0)
    throw UsageError(option + " " + path + ": the folder " + folder.string() + " does not take new files");
}

}  // namespace

std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

void GroundProbe(const kvx::Ref<kvx::EnvironmentClass>& world, const kvx::Ref<kvx::EntityInstanceClass>& entity) {
  kvx::Ref<kvx::RayClass> ray = CastGroundRay(world, entity);
  const kvx::Ref<kvx::IntersectionDetailsClass>& hit = ray->Intersected;
  if (!hit->IntersectsAnything) return;
  const kvx::Single ground = hit->IntersectionPoint->Z;
  const kvx::Ref<kvx::BodyClass>& body = entity->Body;
  if (ground >= body->Position->Z) {
    body->Position->Z = ground;
    body->InertiaVector->Z = 0;
    body->Orientation->DivTowardsOrientation(GroundAlignment(hit->IntersectionOrientation, body->Orientation), 0.5f);
    auto drag = kvx::MakeRef<kvx::Vector3DClass>();
    drag->SetProperties(0.7f, 0.7f, 0, 0.7f, 0.7f, 0);
    body->ApplyDrag(drag);
  }
  entity->Properties->LetProperty(2, kvx::Variant(ground));
}

void PlayerControls(const kvx::Ref<kvx::EnvironmentClass>& world, const ControlKeys& keys, kvx::Long carEntity,
                    bool ownCamera) {
  const kvx::Ref<kvx::EntityInstanceClass> car = world->Entity(carEntity);
  const kvx::Ref<kvx::BodyClass>& body = car->Body;
  if (GroundHeight(car) == body->Position->Z) {
    const bool shift = keys.IsDown(VK_SHIFT);
    auto drive = [&](kvx::Single speed) {
      // Force along the heading only: the car's own pitch would aim the push into or out of
      // the ground.
      const kvx::Single pitch = body->Orientation->GetPitch();
      body->Orientation->LetPitch(90);
      body->ApplyForceInNativeOrientation(speed, 0.5f);
      body->Orientation->LetPitch(pitch);
    };
    auto steer = [&](kvx::Single yaw) {
      auto turn = kvx::MakeRef<kvx::Vector3DClass>();
      turn->Yaw = yaw;
      body->ApplyForceVector(turn, 0.3f);
    };
    const bool reversing = keys.IsDown(VK_DOWN);
    if (keys.IsDown(VK_UP)) drive(shift ? 120.0f : 70.0f);
    if (reversing) drive(shift ? -120.0f : -70.0f);
    // Reversing turns the car the other way for the same key, as a car's wheels do.
    if (keys.IsDown(VK_LEFT)) steer(reversing ? 6.0f : -6.0f);
    if (keys.IsDown(VK_RIGHT)) steer(reversing ? -6.0f : 6.0f);
    if (keys.IsDown(VK_SPACE)) {
      body->Position->Z += 0.001f;
      auto jump = kvx::MakeRef<kvx::Vector3DClass>();
      jump->Z = 25;
      body->ApplyForceVector(jump, 99);
    }
  }
  if (!ownCamera) return;
  const kvx::Ref<kvx::CameraClass> camera = FollowingCamera(world);
  if (keys.IsDown(VK_A)) TiltCamera(*camera, -1);
  if (keys.IsDown(VK_Z)) TiltCamera(*camera, 1);
}

Game::Game(GameOptions options, std::ostream& out, std::ostream& err)
    : options_(std::move(options)), out_(out), err_(err), start_(Clock::now()) {}

Game::~Game() { endEngine(); }

void Game::endEngine() noexcept {
  if (!engine_) return;
  try {
    engine_->Shutdown();
  } catch (...) {
    // Already ending, on another error or at the end of the game; nothing is left to save.
  }
  collisionWatch_.Reset();
  escapeWatch_.Reset();
  endRequests_.reset();
  network_.reset();
  world_ = {}, keyboard_ = {}, display_ = {}, terrain_ = {}, lastFrame_ = {};
  engine_ = {};
  SetGameEngine({});
}

void Game::Start() {
  if (options_.headless) {
    // The engine's headless back ends: no window, no sound card.
    setenv("KVX_WINDOW", "headless", 1);
    setenv("KVX_AUDIO", "null", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
  }
  SetGameFolder(kvx::FromUtf8(options_.dataFolder.empty() ? ProgramFolder() : options_.dataFolder));
  // Everything the game will write is checked before anything starts.
  CheckOutputPath("--screenshot", options_.screenshot);
  CheckOutputPath("--record", options_.record);
  if (!options_.replay.empty()) {
    replay_ = ReadKeyRecording(options_.replay);
    if (options_.seed && *options_.seed != replay_.header.seed)
      throw UsageError("--seed " + std::to_string(static_cast<long long>(*options_.seed)) + " contradicts " +
                       options_.replay + ", which was recorded with seed " +
                       std::to_string(static_cast<long long>(replay_.header.seed)) + "; leave --seed out");
    seed_ = replay_.header.seed;
    players_ = replay_.header.players;
  } else {
    seed_ = options_.seed.value_or(TimeOfDaySeed());
  }
  // A network game meets its other player before anything opens: the joiner's world is
  // built from the host's seed.
  if (options_.Hosting()) {
    network_ = Lockstep::Host(options_.hostAddress, options_.hostPort, seed_, options_.peerTimeout, err_);
  } else if (options_.Joining()) {
    network_ = Lockstep::Join(options_.joinHost, options_.joinPort, options_.peerTimeout, err_);
    seed_ = network_->Seed();
  }
  if (network_) players_ = 2, localPlayer_ = network_->LocalPlayer();
  if (!options_.record.empty()) recorder_ = std::make_unique<KeyRecorder>(options_.record, RecordingHeader{seed_, players_});

  engine_ = kvx::Globals().CreateEngine(kvx::MakeRef<OurFunctionsClass>());
  SetGameEngine(engine_);
  const kvx::Ref<kvx::DeviceGroupClass> devices = engine_->DeviceGroup;
  {
    // The sound library complains about every device it tries on a machine without one;
    // the player needs to know only that the game is silent.
    StderrCapture opening;
    devices->OpenDevices(u"Environment", options_.width, options_.height, 16, kvx::ToBoolean(options_.fullscreen),
                         kvx::kFalse);
    std::string said = opening.Release();
    if (devices->Audio->IsSilent() != kvx::kFalse) {
      said = StderrCapture::WithoutSoundLibraryLines(said);
      err_ << "racedemo: no sound device could be opened; the game is silent\n";
    }
    err_ << said << std::flush;
  }
  CheckEngineSound();

  WorldSettings settings;
  settings.seed = seed_;
  settings.players = players_;
  settings.carModel = options_.car;
  terrain_ = BuildWorld(settings);
  world_ = engine_->Environment;
  const kvx::Ref<kvx::EntityInstanceClass> ownCar = world_->Entity(localPlayer_ + 1);
  FollowingCamera(world_)->FollowBody = ownCar->Body;

  // The listener hears from where the camera looks: its body shares the camera body's
  // position and orientation objects.
  const kvx::Ref<kvx::OutputDeviceClass_Audio> audio = devices->Audio;
  audio->SetVolumeToDistanceFallFactor(0.005f);
  const kvx::Ref<kvx::BodyClass>& cameraBody = FollowingCamera(world_)->Body;
  audio->Body->Position = cameraBody->Position.Get();
  audio->Body->Orientation = cameraBody->Orientation.Get();

  if (options_.trace) {
    for (kvx::Long i = 2; i <= world_->ActiveEntityInstancesGroup->Count; ++i) {
      const kvx::Ref<kvx::Point3DClass> at = world_->Entity(i)->Body->Position.Get();
      char line[96];
      std::snprintf(line, sizeof line, "tree %d %.2f %.2f %.2f\n", static_cast<int>(i), at->X, at->Y, at->Z);
      out_ << line;
    }
    out_.flush();
  }
  // Counted for --trace: the car's extension reacts to the same event.
  collisionWatch_ = ownCar->CollidedWithEntity.Subscribe(
      [this](const kvx::Ref<kvx::EntityInstanceClass>&) { ++collisions_; });
  display_ = devices->Display;
  keyboard_ = devices->Keyboard;
  escapeWatch_ = keyboard_->KeyDown.Subscribe([this](kvx::Long& key) {
    if (key == VK_ESCAPE) escapeTapped_ = true;
  });
  endRequests_ = std::make_unique<EndRequests>(display_);
  const kvx::Ref<kvx::RectClass>& box = world_->EnvironmentBoundaries;
  driver_ = std::make_unique<Autopilot>(box->Right / 2.0, box->Bottom / 2.0, 6000);
  for (kvx::Long i = 1; i <= world_->ActiveEntityInstancesGroup->Count; ++i) {
    const kvx::Ref<kvx::EntityInstanceClass> entity = world_->Entity(i);
    if (!IsCar(entity)) obstacles_.push_back({entity->Body->Position->X, entity->Body->Position->Y});
  }
  // The other car is one more obstacle, wherever it is at the time.
  if (players_ > 1) obstacles_.push_back({});
  pacer_ = std::make_unique<CyclePacer>(options_.CyclesPerSecond());
}

bool Game::Cycle() {
  if (options_.frames != 0 && cycle_ >= options_.frames) {
    leaving_ = PeerMessage::Reason::Finished;
    return false;
  }
  const long long cycle = cycle_ + 1;
  pacer_->AwaitCycle();
  // A replay ends where its recording ends, as if Escape had been pressed there.
  // A tap of Escape whose press and release both arrive within one cycle's messages counts
  // too: the key is down only between the polls. The window's close button and the signals
  // end the game as Escape does.
  const bool escape = options_.replay.empty()
                          ? keyboard_->GetKeyState(VK_ESCAPE) != kvx::kFalse || escapeTapped_
                          : cycle > static_cast<long long>(replay_.cycles.size()) || AnyEscape(replay_.cycles[cycle - 1]);
  if (escape || endRequests_->Requested()) {
    if (recorder_) {
      CycleKeys last{};
      last[static_cast<std::size_t>(localPlayer_)].Set(VK_ESCAPE, true);
      recorder_->Add(last);
    }
    return false;
  }

  engine_->Run();
  CycleKeys keys{};
  if (network_) {
    // Both players' keys of this cycle before the world moves: this player's own, read now,
    // go to the other game for a cycle kInputDelay ahead.
    if (options_.autopilot) PressKeys(*keyboard_, DriverKeys(localPlayer_));
    keys = network_->Exchange(cycle, ReadKeys(*keyboard_));
  }
  world_->Run();
  for (kvx::Long i = 1; i <= world_->ActiveEntityInstancesGroup->Count; ++i) {
    const kvx::Ref<kvx::EntityInstanceClass> entity = world_->Entity(i);
    if (!IsCar(entity)) continue;
    HoldInsideWorld(*world_, *entity);
    GroundProbe(world_, entity);
  }

  if (network_) {
    // Exchanged above.
  } else if (!options_.replay.empty() && players_ > 1) {
    keys = replay_.cycles[cycle - 1];
  } else {
    if (!options_.replay.empty()) {
      PressKeys(*keyboard_, replay_.cycles[cycle - 1][0]);
    } else if (options_.autopilot) {
      PressKeys(*keyboard_, DriverKeys(0));
    }
    keys[0] = ReadKeys(*keyboard_);
  }
  for (ControlKeys& k : keys) k.Set(VK_ESCAPE, false);
  if (recorder_) recorder_->Add(keys);
  for (int p = 0; p < players_; ++p)
    PlayerControls(world_, keys[static_cast<std::size_t>(p)], p + 1, p == localPlayer_);

  KeepCameraAboveGround(*world_, *FollowingCamera(world_));
  world_->UpdateScene();
  try {
    world_->RenderAllCameras();
  } catch (...) {
    // A frame that fails to render is skipped; the game goes on with the next one.
  }
  if (!options_.screenshot.empty() && (options_.frames == 0 || cycle == options_.frames)) {
    auto screen = kvx::MakeRef<kvx::RectClass>();
    screen->Right = display_->ResolutionX;
    screen->Bottom = display_->ResolutionY;
    lastFrame_ = display_->GetScreenshot(screen);
  }
  display_->Flip(kvx::kTrue);
  if (cycle == 1) firstFrameSeconds_ = Since(start_);
  cycle_ = cycle;

  if (options_.trace) {
    const kvx::Ref<kvx::EntityInstanceClass> car = world_->Entity(localPlayer_ + 1);
    const kvx::Ref<kvx::BodyClass> body = car->Body.Get();
    const kvx::Ref<kvx::BodyClass> eye = FollowingCamera(world_)->Body.Get();
    char line[256];
    std::snprintf(line, sizeof line, "trace %lld %.2f %.2f %.2f %.1f %.1f %.1f %.2f %.2f %.2f %.2f %lld\n", cycle,
                  body->Position->X, body->Position->Y, body->Position->Z, body->Orientation->GetYaw(),
                  body->Orientation->GetPitch(), body->Orientation->GetRoll(), GroundHeight(car), eye->Position->X,
                  eye->Position->Y, eye->Position->Z, collisions_);
    // Line by line, so that whoever watches the game sees each cycle as it happens.
    out_ << line << std::flush;
  }
  if (options_.digest) {
    char line[48];
    std::snprintf(line, sizeof line, "%lld %016" PRIx64 "\n", cycle, kvx::WorldDigest::Of(*world_));
    out_ << line;
  }
  return true;
}

ControlKeys Game::DriverKeys(int player) {
  const kvx::Ref<kvx::BodyClass>& car = world_->Entity(player + 1)->Body;
  if (players_ > 1) {
    const kvx::Ref<kvx::BodyClass>& other = world_->Entity(2 - player)->Body;
    obstacles_.back() = {other->Position->X, other->Position->Y};
  }
  return driver_->Drive({car->Position->X, car->Position->Y, car->Orientation->GetYaw()}, obstacles_);
}

GameReport Game::Finish() {
  if (network_) network_->Leave(leaving_);
  GameReport report;
  report.cycles = cycle_;
  report.seconds = Since(start_);
  report.firstFrameSeconds = firstFrameSeconds_;
  const kvx::Ref<kvx::BodyClass>& car = world_->Entity(1)->Body;
  report.carX = car->Position->X, report.carY = car->Position->Y, report.carZ = car->Position->Z;
  if (options_.fps) {
    char line[160];
    std::snprintf(line, sizeof line, "frames per second: %.1f (%lld frames in %.2f s; first frame after %.1f ms)\n",
                  report.seconds > 0 ? static_cast<double>(report.cycles) / report.seconds : 0.0, report.cycles,
                  report.seconds, 1000 * report.firstFrameSeconds);
    out_ << line;
  }
  std::vector<std::uint32_t> shot;
  int shotWidth = 0, shotHeight = 0;
  if (lastFrame_) shot = ScreenPixels(lastFrame_), shotWidth = lastFrame_->Width, shotHeight = lastFrame_->Height;
  endEngine();
  if (!shot.empty()) WritePng(options_.screenshot, shotWidth, shotHeight, shot);
  if (recorder_) recorder_->Finish();
  return report;
}

GameReport RunGame(const GameOptions& options, std::ostream& out, std::ostream& err) {
  Game game(options, out, err);
  game.Start();
  while (game.Cycle()) {
  }
  return game.Finish();
}

int Main(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string program = "racedemo";
  GameOptions options;
  try {
    options = ParseOptions(args);
  } catch (const UsageError& e) {
    err << program << ": " << e.what() << '\n';
    return 2;
  }
  if (options.help) {
    out << HelpText(program);
    return 0;
  }
  try {
    RunGame(options, out, err);
    return 0;
  } catch (const UsageError& e) {
    err << program << ": " << e.what() << '\n';
    return 2;
  } catch (const DataFileError& e) {
    err << program << ": data file " << e.what() << '\n';
  } catch (const kvx::Error& e) {
    err << program << ": error " << e.Number() << ": " << kvx::ToUtf8(e.Description()) << '\n';
  } catch (const std::exception& e) {
    err << program << ": " << e.what() << '\n';
  }
  return 1;
}

}  // namespace racedemo
