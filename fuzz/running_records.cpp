// Loads a visual-set template, an entity instance and a visual-set instance from arbitrary
// bytes and then runs what loaded for a few cycles, since a record can be read without error
// and still hold values that only a later Run trips over (a count that overflows, a state the
// set lacks). The input is a library record whose files 1 to 3 are the three records; input
// that is no such library is given whole to each. Whatever the bytes, every load and every
// cycle must succeed or raise a kvx::Error, a refused load must leave its object as it was,
// and nothing may crash, hang or allocate beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "PropertyGroupFactory.h"
#include "archive/PCKLibraryClass.h"
#include "core/Error.h"
#include "storage/PCKFileClass.h"
#include "visuals/VisualSetBaseClass.h"
#include "visuals/VisualSetFrameClass.h"
#include "visuals/VisualSetInstanceClass.h"
#include "visuals/VisualSetStateClass.h"
#include "world/EnvironmentClass.h"

namespace {

constexpr int kCycles = 6;

template <class F>
bool succeeds(F&& f) {
  try {
    f();
    return true;
  } catch (const kvx::Error&) {
    return false;
  }
}

// Two states of two frames that lead into each other: what the records play when the
// template record is refused.
kvx::Ref<kvx::VisualSetBaseClass> defaultSet() {
  auto set = kvx::MakeRef<kvx::VisualSetBaseClass>();
  for (int s = 1; s <= 2; ++s) {
    auto state = set->CreateNewState();
    for (int f = 1; f <= 2; ++f) {
      auto frame = state->CreateNewFrame();
      frame->Duration = f;
      frame->NextFrameIndex = 3 - f;
      frame->NextStateIndex = f == 2 ? 3 - s : 0;
    }
  }
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvx::fuzz::InstallPropertyGroupFactory();

  auto input = kvx::MakeRef<kvx::PCKFileClass>();
  input->SetContents(std::span<const kvx::Byte>(data, size));
  kvx::Ref<kvx::PCKFileClass> records[3] = {input, input, input};
  auto library = kvx::MakeRef<kvx::PCKLibraryClass>();
  if (succeeds([&] { library->ImportPCKLibrary(input); })) {
    for (kvx::Long i = 1; i <= 3 && i <= library->LibraryFilesGroup->Count; ++i)
      records[i - 1] = library->LibraryFile_ByIndex(i);
  }

  auto set = kvx::MakeRef<kvx::VisualSetBaseClass>();
  if (!succeeds([&] { set->Load(records[0]); })) set = defaultSet();

  // An entity under a base that plays the set, with two hard points.
  auto base = kvx::MakeRef<kvx::EntityBaseClass>();
  base->VisualSet = set;
  base->CreateBaseHardPoint();
  base->CreateBaseHardPoint()->HardPointType = 2;
  kvx::Ref<kvx::EntityInstanceClass> entity;
  if (succeeds([&] { entity = base->CreateInstance(); })) {
    entity->Name = u"kept";
    if (succeeds([&] { entity->Load(records[1]); })) {
      for (int i = 0; i < kCycles; ++i) succeeds([&] { entity->Run(); });
    } else if (entity->Name != u"kept") {
      std::abort();  // a refused record changed the entity
    }
    succeeds([&] { entity->DestructionStep(); });
  }

  // A visual-set instance on a body of its own.
  auto body = kvx::MakeRef<kvx::BodyClass>();
  auto visual = kvx::MakeRef<kvx::VisualSetInstanceClass>();
  succeeds([&] { visual->Init(body, set); });
  const kvx::Long state = visual->State, frame = visual->Frame;
  if (succeeds([&] { visual->Load(records[2], set); })) {
    for (int i = 0; i < kCycles; ++i) {
      succeeds([&] { visual->Run(); });
      succeeds([&] { visual->SetTemporaryInvisible(); });
      succeeds([&] { visual->SetTemporaryVisible(); });
      if (i == kCycles / 2) visual->Visible = visual->Visible ? kvx::kFalse : kvx::kTrue;
    }
  } else if (visual->State != state || visual->Frame != frame) {
    std::abort();  // a refused record changed the instance
  }
  visual->ReleaseStep();
  return 0;
}
