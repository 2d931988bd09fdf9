// One character of a bitmap font: the picture it draws and the one-character string it
// stands for (compared exactly, letter case included).
//
// Errors: Load raises 321 for a damaged record and leaves the character as it was.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class ImageClass;
class PCKFileClass;

class FontCharacterClass : public Object {
  KVX_OBJECT(FontCharacterClass)

 public:
  FontCharacterClass();
  ~FontCharacterClass() override;

  AutoRef<ImageClass> CharacterImage;
  String Name;

  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);
};

}  // namespace kvx
