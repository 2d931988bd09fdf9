// The racing game's data files, made by code so that every build has the same terrain,
// textures, models and engine sound without taking a file from anywhere else. Everything
// here is a pure function of the constants inside: two runs give the same bytes.
//
// Nothing here depends on the engine; the generator runs at build time before the engine's
// consumers need the files, and the tests read the results back through the engine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace racedemo::gamedata {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Top row first; pixel (x, y) is pixels[y * width + x].
struct Picture {
  int width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// The terrain grid is 21 x 21 vertices; the map has one pixel per vertex and its red channel
// is the height in tens of world units (red 255 is height 2550).
constexpr int kMapSide = 21;
// Texture sides are powers of two so the rasterizer wraps them with a mask.
constexpr int kTextureSide = 64;

Picture HeightMap();
Picture RockTexture();
Picture GrassTexture();
// A 24-bit bottom-up Windows bitmap.
std::vector<std::uint8_t> EncodeBmp(const Picture& picture);

struct V3 {
  double x = 0, y = 0, z = 0;
};
struct Material {
  double r = 1, g = 1, b = 1;
};
// Model axes: x to the model's right, y up, z forward (the way the model faces at yaw 0).
// Faces are convex polygons whose vertices run so that the face is seen from outside.
struct Mesh {
  std::vector<V3> vertices;
  struct Face {
    std::vector<std::uint32_t> index;
    std::uint32_t material = 0;
  };
  std::vector<Face> faces;
  std::vector<Material> materials;
};

// The race car: about 3.2 long, 1.6 wide and 1.1 high, wheels resting on y = 0.
Mesh Racecar();
// A conifer: trunk and three tiers of foliage, standing on y = 0, about 46 high.
Mesh Tree();
// A DirectX X file in text form with 32-bit floats: one Mesh with its MeshMaterialList.
std::string EncodeXText(const Mesh& mesh, const std::string& name);

struct Sound {
  int rate = 0;  // samples per second
  std::vector<std::int16_t> samples;
};
// An engine hum whose end joins its start without a step, so it loops without a click.
Sound EngineHum();
// A mono 16-bit PCM RIFF file.
std::vector<std::uint8_t> EncodeWav(const Sound& sound);

// The six files by their names in the game's folder.
struct NamedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};
std::vector<NamedFile> AllFiles();
// Writes every file into folder (made if missing), replacing files of the same names.
void WriteAll(const std::filesystem::path& folder);

}  // namespace racedemo::gamedata
