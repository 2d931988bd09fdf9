// Reading X files: a generated height field of 180,000 triangles under a moved frame, with
// normals, texture coordinates and two materials, written as text the way exporters write it
// (six decimals, one vertex a line), and the binary file the engine writes of the same mesh.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "platform/scene/Root.h"
#include "platform/scene/XFileReader.h"

using namespace kvx;
using namespace kvx::scene;

namespace {

constexpr int kSide = 301;  // vertices a side: 2 * 300 * 300 = 180,000 triangles

// Builds the whole file in one string. The Frame block stays open while the mesh and its nested
// blocks are appended, so the closing braces at the end must match that nesting.
std::string textModel() {
  std::string s = "xof 0303txt 0032\n";
  char line[128];
  auto add = [&](const char* format, auto... values) {
    std::snprintf(line, sizeof line, format, values...);
    s += line;
  };
  // Both materials come first because the mesh's material list refers to them by name.
  for (const char* m : {"Red", "Green"})
    add("Material %s {\n 1.000000;%s;0.000000;1.000000;;\n 12.000000;\n 0.5;0.5;0.5;;\n 0.0;0.0;0.0;;\n}\n", m,
        m[0] == 'R' ? "0.000000" : "1.000000");
  // The last matrix row moves the grid, which spans 0 to 300 in x and z, by -150 on both axes,
  // centring it on the origin.
  s += "Frame Ground {\n FrameTransformMatrix {\n  "
       "1.0,0.0,0.0,0.0,0.0,1.0,0.0,0.0,0.0,0.0,1.0,0.0,-150.0,0.0,-150.0,1.0;;\n }\n";
  const int nv = kSide * kSide, nf = 2 * (kSide - 1) * (kSide - 1);
  auto h = [](int i, int j) { return 30.0 * std::sin(i * 0.21) * std::cos(j * 0.17); };
  // Written twice, for the mesh and for its normals: normal n belongs to vertex n, so the same
  // indices serve both lists.
  auto faces = [&] {
    add("%d;\n", nf);
    for (int j = 0; j + 1 < kSide; ++j)
      for (int i = 0; i + 1 < kSide; ++i) {
        // The first cell gives a=0, b=1, c=301, d=302, hence triangles 0,301,1 and 1,301,302,
        // which share the edge b-c and wind the same way.
        const int a = j * kSide + i, b = a + 1, c = a + kSide, d = c + 1;
        const bool last = j + 2 == kSide && i + 2 == kSide;
        add("3;%d,%d,%d;,\n3;%d,%d,%d;%s\n", a, c, b, b, c, d, last ? ";" : ",");
      }
  };
  s += " Mesh Terrain {\n";
  add("%d;\n", nv);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) add("%f;%f;%f;%s\n", i * 1.0, h(i, j), j * 1.0, i + j + 2 == 2 * kSide ? ";" : ",");
  faces();
  s += "  MeshNormals {\n";
  add("%d;\n", nv);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i) {
      // Forward differences give the slope. At the far edges h is evaluated one step outside the
      // grid, which works because it is a formula, not a table. The length is at least 1, so the
      // divisions are sound.
      const double dx = h(i + 1, j) - h(i, j), dz = h(i, j + 1) - h(i, j), l = std::sqrt(dx * dx + 1 + dz * dz);
      add("%f;%f;%f;%s\n", -dx / l, 1 / l, -dz / l, i + j + 2 == 2 * kSide ? ";" : ",");
    }
  faces();
  s += "  }\n  MeshTextureCoords {\n";
  add("%d;\n", nv);
  for (int j = 0; j < kSide; ++j)
    for (int i = 0; i < kSide; ++i)
      add("%f;%f;%s\n", i / (kSide - 1.0), j / (kSide - 1.0), i + j + 2 == 2 * kSide ? ";" : ",");
  s += "  }\n  MeshMaterialList {\n   2;\n";
  add("%d;\n", nf);
  // Materials alternate in runs of 64 faces: 0 to 63 use index 0, 64 to 127 use index 1.
  for (int f = 0; f < nf; ++f) add("%d%s\n", (f / 64) % 2, f + 1 == nf ? ";" : ",");
  s += "   {Red}\n   {Green}\n  }\n }\n}\n";
  return s;
}

// Built on the first call and kept, so later calls return the same bytes.
const std::vector<std::uint8_t>& textFile() {
  static const std::vector<std::uint8_t> file = [] {
    const std::string s = textModel();
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }();
  return file;
}

const std::vector<std::uint8_t>& binaryFile() {
  static const std::vector<std::uint8_t> file = [] {
    Root root;
    auto mesh = root.CreateMeshBuilder();
    mesh->Load(textFile());
    return mesh->Save(XFormat::Binary, XSave::All);
  }();
  return file;
}

// The file arrives already built, so generating or converting it is not timed. Each iteration
// makes a new reader and parses from the start.
void read(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  std::size_t faces = 0;
  for (auto _ : state) {
    auto records = XFileReader(file).ReadFaces();
    faces = records.size();
    benchmark::DoNotOptimize(records.data());
  }
  state.counters["faces"] = static_cast<double>(faces);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}

void BM_XFileReadText180k(benchmark::State& state) { read(state, textFile()); }
void BM_XFileReadBinary180k(benchmark::State& state) { read(state, binaryFile()); }

BENCHMARK(BM_XFileReadText180k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XFileReadBinary180k)->Unit(benchmark::kMillisecond);

}  // namespace
