// The racing game's extension factory: the engine asks it, by name, for the behaviour of
// every entity whose template names an extension.
#pragma once

#include "core/MemberTable.h"
#include "extensions/ExternalFunctionsTemplateClass.h"

namespace racedemo {

class OurFunctionsClass : public kvx::ExternalFunctionsTemplateClass {
  KVX_OBJECT(OurFunctionsClass)

 public:
  // A new CarAIClass for exactly "CarAIClass"; Nothing for any other name, other letter
  // cases included (names are the class names the extension container records).
  kvx::ObjectRef CreateExtentionInstance(const kvx::String& Name) override;
};

}  // namespace racedemo
