#include "display/FontCharacterClass.h"

#include "archive/PCKLibraryClass.h"
#include "core/ClassRegistry.h"
#include "core/Variant.h"
#include "display/ImageClass.h"
#include "display/internal/RecordReader.h"
#include "storage/PCKFileClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(FontCharacterClass, Object) {
  using C = FontCharacterClass;
  return {
      Field<&C::CharacterImage>(u"CharacterImage"),
      Field<&C::Name>(u"Name"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}
KVX_REGISTER_CLASS(FontCharacterClass)

FontCharacterClass::FontCharacterClass() = default;
FontCharacterClass::~FontCharacterClass() = default;

Ref<PCKFileClass> FontCharacterClass::Save() const {
  auto values = MakeRef<PCKFileClass>();
  values->LockFile(LM_WRITE);
  values->PutVariable(Variant(Name));
  values->UnlockFile();
  auto library = MakeRef<PCKLibraryClass>();
  library->LibraryFilesGroup->Add(values);
  library->LibraryFilesGroup->Add(CharacterImage->Save());
  return library->ExportToPCKFile();
}

void FontCharacterClass::Load(const Ref<PCKFileClass>& File) {
  constexpr const char* kRecord = "FontCharacterClass";
  const auto files = RecordReader::Members(File, 2, kRecord);
  String name;
  {
    RecordReader::Values in(*files[0], kRecord);
    name = in.ReadString("Name");
  }
  // The image record is checked whole on a scratch image first, so a damaged one leaves
  // this character's own image untouched; the same record then loads into it.
  MakeRef<ImageClass>()->Load(files[1]);
  CharacterImage->Load(files[1]);
  Name = std::move(name);
}

}  // namespace kvx
