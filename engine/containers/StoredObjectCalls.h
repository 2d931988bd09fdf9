// The by-name Save and Load that object groups ask of their members and extension
// containers of their extensions: one place that checks what Save hands back and names the
// object in the error when it is not a PCK file.
#pragma once

#include <string>

#include "core/Object.h"

namespace kvx {

class PCKFileClass;

// obj.Save(), which must return a PCK file: error 91 for a Nothing obj, error 13 when Save
// returns Nothing or another kind of object. `who` names obj in descriptions ("the member at
// position 3").
Ref<PCKFileClass> AskSave(const ObjectRef& obj, const std::string& who);
// obj.Load(file); error 91 for a Nothing obj.
void AskLoad(const ObjectRef& obj, const Ref<PCKFileClass>& file, const std::string& who);

}  // namespace kvx
