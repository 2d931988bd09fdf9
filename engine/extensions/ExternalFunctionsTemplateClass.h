// ExternalFunctionsTemplateClass: the extension factory a game hands to CreateEngine. A game
// derives from it and overrides CreateExtentionInstance (or replaces that member in its own
// member table); the engine's own implementation creates nothing.
//
// Extension containers reach the factory of the current engine through the lookup below,
// which the engine core installs once; without it no engine counts as registered.
#pragma once

#include <functional>

#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class ExternalFunctionsTemplateClass : public Object {
  KVX_OBJECT(ExternalFunctionsTemplateClass)

 public:
  // A new extension object for a name the game knows; an empty reference otherwise. Names
  // are compared as the game chooses. This implementation returns Nothing for every name.
  virtual ObjectRef CreateExtentionInstance(const String& Name);

  // What the lookup reports: whether an engine is registered as the current engine, and
  // that engine's factory (empty when it was created without one).
  struct EngineLink {
    bool engineRegistered = false;
    Ref<ExternalFunctionsTemplateClass> factory;
  };
  using CurrentEngineLookup = std::function<EngineLink()>;

  // Installs the lookup and returns the one it replaces (so a test can put it back). An
  // empty lookup means "no engine".
  static CurrentEngineLookup SetCurrentEngineLookup(CurrentEngineLookup lookup);

  // The factory of the current engine. Raises error 91 when no engine is registered or the
  // current engine has no factory, naming which of the two it is.
  static Ref<ExternalFunctionsTemplateClass> CurrentEngineFactory();
};

}  // namespace kvx
