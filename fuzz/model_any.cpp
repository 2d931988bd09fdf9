// Model files from outside, read through assimp: any bytes, under a name whose extension the
// first byte picks (so every reader is reached, not only those that know a file by its
// content), either become faces or are refused with the engine's error. Every companion the
// file asks for gets the same bytes. What is accepted must hold finite positions and load
// into a mesh.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Error.h"
#include "platform/scene/MeshBuilder.h"
#include "platform/scene/ModelFileReader.h"

// Some refusals of hostile input leave memory behind inside assimp itself (Debian's
// build, none of ours): those allocations alone are not reported as leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The readers ImportModel keeps, and one name that gives the content alone to decide.
  static const char* const kNames[] = {"m.gltf", "m.glb", "m.obj", "m.fbx", "m.dae", "m.x", "m"};
  if (size == 0) return 0;
  const char* name = kNames[data[0] % std::size(kNames)];
  const std::span<const std::uint8_t> file(data + 1, size - 1);
  try {
    kvx::scene::ModelFileContents contents = kvx::scene::ReadModelFile(
        file, name, [file](const std::string&) { return std::vector<std::uint8_t>(file.begin(), file.end()); });
    for (const auto& p : contents.faces.pos)
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) std::abort();
    auto mesh = kvx::MakeRef<kvx::scene::MeshBuilder>();
    mesh->LoadFaces(std::move(contents.faces));
    (void)mesh->Data();
  } catch (const kvx::Error&) {
  }
  return 0;
}
