// What the world tests share: a game's extension that records what the engine asks of it, a
// factory that makes it by name, and a guard that installs the factory as the current
// engine's for one test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "storage/PCKFileClass.h"
#include "support/ErrorOf.h"
#include "world/EnvironmentClass.h"

namespace kvx::worldtest {

class RecorderClass : public Object {
  KVX_OBJECT(RecorderClass)

  Object* Parent = nullptr;  // non-owning, as a game's extension names its owner
  int Terminations = 0;
  Long State = 0;
  bool FailTerminate = false;

  void SetParent(const ObjectRef& parent) { Parent = parent.Get(); }
  void Terminate() {
    ++Terminations;
    if (FailTerminate) ThrowError(ErrorNumber::InvalidArgument, "the extension refuses to end");
  }
  Ref<PCKFileClass> Save() {
    auto f = MakeRef<PCKFileClass>();
    f->LockFile(LM_WRITE);
    f->PutVariable(Variant(State));
    f->UnlockFile();
    return f;
  }
  void Load(const Ref<PCKFileClass>& file) {
    file->LockFile(LM_READ);
    file->GetVariable(State);
    file->UnlockFile();
  }
};

class RecorderFactory : public ExternalFunctionsTemplateClass {
  KVX_OBJECT(RecorderFactory)
  ObjectRef CreateExtentionInstance(const String& Name) override {
    ++Calls;
    if (Name == u"Recorder" || Name == u"RecorderClass") {
      auto r = MakeRef<RecorderClass>();
      Made.push_back(r);
      return r;
    }
    return nullptr;
  }
  int Calls = 0;
  std::vector<Ref<RecorderClass>> Made;
};

// Installs a RecorderFactory as the current engine's factory while it lives.
class WithFactory : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = ExternalFunctionsTemplateClass::SetCurrentEngineLookup([f = factory] {
      return ExternalFunctionsTemplateClass::EngineLink{true, f};
    });
  }
  void TearDown() override { ExternalFunctionsTemplateClass::SetCurrentEngineLookup(previous_); }
  Ref<RecorderFactory> factory = MakeRef<RecorderFactory>();

 private:
  ExternalFunctionsTemplateClass::CurrentEngineLookup previous_;
};

using test::ErrorOf;

inline void SetBox(RectClass& r, Long left, Long right, Long top, Long bottom, Long floor, Long ceiling) {
  r.Left = left;
  r.Right = right;
  r.Top = top;
  r.Bottom = bottom;
  r.Floor = floor;
  r.Ceiling = ceiling;
}

}  // namespace kvx::worldtest
