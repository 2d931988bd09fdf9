// A game's extension factory and extension, written as a game writes them: the factory
// derives from the engine's template and creates extensions by exact name; the extension
// offers the by-name members SetParent, Terminate, Save, Load and CreateNewInstance.
#pragma once

#include <vector>

#include "core/MemberTable.h"
#include "core/Object.h"
#include "extensions/ExternalFunctionsTemplateClass.h"

namespace kvx {
class PCKFileClass;
}

namespace kvx::test {

class WheelAIClass : public Object {
  KVX_OBJECT(WheelAIClass)

 public:
  // Non-owning, as a game's extension keeps its owner: the owner owns the extension.
  Object* parent = nullptr;
  int setParentCalls = 0;
  int terminateCalls = 0;
  Long Grip = 0;
  String Driver;
  bool failSetParent = false;
  bool failTerminate = false;

  void SetParent(const ObjectRef& Parent);
  void Terminate();
  ObjectRef CreateNewInstance();
  // The state: Grip, then Driver, in a file named "WheelAI".
  Ref<PCKFileClass> Save();
  void Load(const Ref<PCKFileClass>& File);
};

// An extension the game's factory does not know by its class name.
class StrangerAIClass : public Object {
  KVX_OBJECT(StrangerAIClass)

 public:
  Ref<PCKFileClass> Save();
};

// An extension that offers nothing but Terminate.
class SilentAIClass : public Object {
  KVX_OBJECT(SilentAIClass)

 public:
  int terminateCalls = 0;
  void Terminate() { ++terminateCalls; }
};

class OurFunctionsClass : public ExternalFunctionsTemplateClass {
  KVX_OBJECT(OurFunctionsClass)

 public:
  int calls = 0;
  bool keepMade = false;         // when set, made holds every extension it makes, in order
  std::vector<ObjectRef> made;
  ObjectRef CreateExtentionInstance(const String& Name) override;
};

// Installs a current engine with the given factory (or none) for the life of the guard.
class CurrentEngineGuard {
 public:
  CurrentEngineGuard(bool engineRegistered, Ref<ExternalFunctionsTemplateClass> factory);
  ~CurrentEngineGuard();
  CurrentEngineGuard(const CurrentEngineGuard&) = delete;
  CurrentEngineGuard& operator=(const CurrentEngineGuard&) = delete;

 private:
  ExternalFunctionsTemplateClass::CurrentEngineLookup previous_;
};

}  // namespace kvx::test
