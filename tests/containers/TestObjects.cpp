/*
 * Implements the helpers and small stored objects that container tests share. The tree object logs
 * its Run, Shutdown and Load calls in one process-wide log and raises an error from any of them
 * when its flag is set. Nothing here empties that log, so entries stay until a caller clears them.
 */
#include "TestObjects.h"

#include "containers/ListClass.h"
#include "storage/PCKFileClass.h"

namespace kvx::test {

std::vector<std::string>& CallLog() {
  static std::vector<std::string> log;
  return log;
}

// Only Error is caught; any other exception passes through to the caller.
Long ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e.Number();
  }
  return 0;
}

std::vector<Variant> ListValues(const ListClass& list) {
  std::vector<Variant> out;
  for (Long i = 1; i <= list.Count; ++i) out.push_back(list.Value(i));
  return out;
}

KVX_DEFINE_MEMBERS(TreeClass, Object) {
  using C = TreeClass;
  return {Field<&C::Name>(u"Name"),          Field<&C::ParentObject>(u"ParentObject"),
          Field<&C::Height>(u"Height"),      Method<&C::Run>(u"Run"),
          Method<&C::Shutdown>(u"Shutdown"), Method<&C::CreateDuplicate>(u"CreateDuplicate"),
          Method<&C::Save>(u"Save"),         Method<&C::Load>(u"Load")};
}

void TreeClass::Run() {
  // Logged before the possible failure, so a call that raises still appears in the log.
  CallLog().push_back(tag_ + ".Run");
  if (failRun) ThrowError(ErrorNumber::EngineError, "run failed");
}

void TreeClass::Shutdown() {
  CallLog().push_back(tag_ + ".Shutdown");
  if (failShutdown) ThrowError(ErrorNumber::EngineError, "shutdown failed");
}

Ref<TreeClass> TreeClass::CreateDuplicate() {
  // The apostrophe tells the copy's log entries from the original's. The fail flags and
  // ParentObject are not carried over.
  auto copy = MakeRef<TreeClass>(Name, tag_ + "'");
  copy->Height = Height;
  return copy;
}

Ref<PCKFileClass> TreeClass::Save() {
  auto f = MakeRef<PCKFileClass>();
  f->Filename = Name;
  f->LockFile(LM_WRITE);
  f->PutVariable(Variant(Name));
  f->PutVariable(Variant(Height));
  f->UnlockFile();
  return f;
}

void TreeClass::Load(const Ref<PCKFileClass>& File) {
  CallLog().push_back("Load");
  // Raised before the lock is taken, so this failure leaves the file's lock state alone.
  if (failLoad) ThrowError(ErrorNumber::EngineError, "load failed");
  File->LockFile(LM_READ);
  // The reads must follow the order in which Save put the values.
  File->GetVariable(Name);
  File->GetVariable(Height);
  File->UnlockFile();
}

KVX_DEFINE_MEMBERS(BareClass, Object) { return {}; }

KVX_DEFINE_MEMBERS(NumberedClass, Object) {
  using C = NumberedClass;
  return {Field<&C::Name>(u"Name")};
}

}  // namespace kvx::test
