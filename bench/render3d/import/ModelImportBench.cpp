// ImportModel against assimp alone, in one run: the largest glTF of Debian's assimp test set
// (2CylinderEngine.glb, 75,730 faces) read from memory through ModelClass.ImportModel, and the
// same bytes read by an assimp importer with the same processing steps. The difference is what
// the engine adds: turning the scene into the mesh's faces. (The flat form the renderer draws
// from is built at the first frame, as for a model of an X file, and is not counted here.)
// Runs alternate so that both see the same machine; the figures are the medians.
//
//   kvx_bench_render3d_import [file.glb] [runs]
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/StringUtil.h"
#include "platform/scene/MeshBuilder.h"
#include "platform/scene/ModelFileReader.h"
#include "render3d/ModelClass.h"
#include "storage/PCKFileClass.h"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::string path =
      argc > 1 ? argv[1] : "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  kvx::Ref<kvx::PCKFileClass> file;
  try {
    file = kvx::PCKFileClass::NewFromDisk(kvx::FromUtf8(path));
  } catch (const kvx::Error& e) {
    std::fprintf(stderr, "%s: %s (install assimp-testmodels)\n", path.c_str(), e.what());
    return 1;
  }
  const auto bytes = file->Bytes();
  const std::string hint = path.substr(path.find_last_of('.') + 1);

  std::vector<double> assimpMs, engineMs;
  long faces = 0;
  for (int r = 0; r < runs; ++r) {
    {
      const auto t0 = Clock::now();
      Assimp::Importer importer;
      const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), kvx::scene::ModelFileSteps(),
                                                         hint.c_str());
      if (!scene) {
        std::fprintf(stderr, "assimp: %s\n", importer.GetErrorString());
        return 1;
      }
      assimpMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    {
      const auto t0 = Clock::now();
      auto model = kvx::MakeRef<kvx::ModelClass>();
      model->ImportModel(file, kvx::kFalse);
      engineMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      faces = model->PolygonCount();
    }
  }
  const double a = median(assimpMs), e = median(engineMs);
  std::printf("%s: %ld faces, %d runs each, medians\n", path.c_str(), faces, runs);
  std::printf("  assimp alone      %8.1f ms\n", a);
  std::printf("  ImportModel       %8.1f ms\n", e);
  std::printf("  engine adds       %8.1f ms (%+.1f%%; goal at most +25%%)\n", e - a, 100 * (e - a) / a);
  return 0;
}
