// Fuzz target of the X file reader: any input either loads into a mesh or is refused with the
// engine's error; nothing else may happen. Loaded meshes are also flattened and written back,
// so what the reader accepts is usable downstream.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "platform/scene/MeshBuilder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto mesh = kvx::MakeRef<kvx::scene::MeshBuilder>();
  try {
    mesh->Load(std::span<const std::uint8_t>(data, size),
               [](const std::string&) { return kvx::Ref<kvx::scene::Texture>(); });
  } catch (const kvx::Error&) {
    return 0;
  }
  (void)mesh->Data();
  auto again = kvx::MakeRef<kvx::scene::MeshBuilder>();
  again->Load(mesh->Save(kvx::scene::XFormat::Binary, kvx::scene::XSave::All));
  return 0;
}
