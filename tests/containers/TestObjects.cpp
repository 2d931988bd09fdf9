#include "TestObjects.h"

namespace kvx::test {

std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

Long ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

KVX_DEFINE_MEMBERS(TreeClass, Object) {
  using C = TreeClass;
  return {Field<&C::Name>(u"Name"),         Field<&C::ParentObject>(u"ParentObject"),
          Field<&C::Height>(u"Height"),     Method<&C::Run>(u"Run"),
          Method<&C::Shutdown>(u"Shutdown"), Method<&C::CreateDuplicate>(u"CreateDuplicate")};
}

void TreeClass::Run() {
  CallLog().push_back(tag_ + ".Run");
  if (failRun) ThrowError(ErrorNumber::EngineError, "run failed");
}

void TreeClass::Shutdown() {
  CallLog().push_back(tag_ + ".Shutdown");
  if (failShutdown) ThrowError(ErrorNumber::EngineError, "shutdown failed");
}

Ref<TreeClass> TreeClass::CreateDuplicate() {
  auto copy = MakeRef<TreeClass>(Name, tag_ + "'");
  copy->Height = Height;
  return copy;
}

KVX_DEFINE_MEMBERS(BareClass, Object) { return {}; }

KVX_DEFINE_MEMBERS(NumberedClass, Object) {
  using C = NumberedClass;
  return {Field<&C::Name>(u"Name")};
}

}  // namespace kvx::test
