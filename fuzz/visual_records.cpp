// Feeds arbitrary bytes to the record readers of models and visual sets: a model record (its
// name, texture images, properties and X file), a visual-set frame, state and set record, and
// a visual-set instance record. Whatever the bytes, each must load or raise a kvx::Error, and
// a refused record must leave its target whole; nothing may crash, hang or allocate beyond
// what the input can describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Error.h"
#include "render3d/ModelClass.h"
#include "storage/PCKFileClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetInstanceClass.h"
#include "visuals/VisualSetStateClass.h"

namespace {

template <class F>
void refusedOrLoaded(F&& load) {
  try {
    load();
  } catch (const kvx::Error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = kvx::MakeRef<kvx::PCKFileClass>();
  file->SetContents(std::span<const kvx::Byte>(data, size));

  // A refused model record leaves the model as it was: its name and its one face.
  auto model = kvx::MakeRef<kvx::ModelClass>();
  model->Name = u"kept";
  auto face = kvx::MakeRef<kvx::scene::Face>();
  for (int i = 0; i < 3; ++i) face->AddVertex(static_cast<float>(i == 1), static_cast<float>(i == 2), 0);
  model->MeshBuilder->AddFace(face);
  try {
    model->Load(file);
  } catch (const kvx::Error&) {
    if (model->Name != u"kept" || model->PolygonCount() != 1) std::abort();
  }

  refusedOrLoaded([&] { kvx::MakeRef<kvx::VisualSetFrameClass>()->Load(file); });
  refusedOrLoaded([&] { kvx::MakeRef<kvx::VisualSetStateClass>()->Load(file); });
  auto set = kvx::MakeRef<kvx::VisualSetBaseClass>();
  refusedOrLoaded([&] { set->Load(file); });

  // An instance record against a set of one state of one frame.
  auto played = kvx::MakeRef<kvx::VisualSetBaseClass>();
  played->CreateNewState()->CreateNewFrame();
  auto instance = kvx::MakeRef<kvx::VisualSetInstanceClass>();
  bool loaded = true;
  try {
    instance->Load(file, played);
  } catch (const kvx::Error& e) {
    loaded = false;
    if (e.Number() != 321 && e.Number() != 91) std::abort();
  }
  if (!loaded && instance->State != 0) std::abort();  // refused: nothing changed
  return 0;
}
