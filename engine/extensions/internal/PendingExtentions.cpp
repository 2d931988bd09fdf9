/*
 * Replaces extensions in two phases, so that a bad record cannot leave containers half changed.
 * Load validates a record, creates the extension and lets it restore its state, while entries_
 * remembers which container it is meant for. Keep then puts the waiting extensions in place, or
 * Drop terminates them.
 */
#include "extensions/internal/PendingExtentions.h"

#include <string>

#include "archive/PCKLibraryClass.h"
#include "containers/IgnoringErrors.h"
#include "containers/StoredObjectCalls.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "extensions/ExternalFunctionsTemplateClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {

namespace {

struct ExtentionRecord {
  Ref<PCKFileClass> state;
  String className;
};

// Checks the whole record before the factory is asked, so a damaged one creates no extension.
ExtentionRecord readRecord(const Ref<PCKFileClass>& File) {
  if (!File) ThrowNothing("ExtentionContainerClass.Load was given Nothing instead of a PCK file");
  auto library = MakeRef<PCKLibraryClass>();
  library->ImportPCKLibrary(File);
  const Ref<ObjectGroupClass> files = library->LibraryFilesGroup.Get();
  if (files->Count != 2) {
    ThrowError(ErrorNumber::InvalidFileFormat, "Damaged extension record: it holds " + std::to_string(files->Count) +
                                                   " files where an extension record holds 2");
  }
  ExtentionRecord record{files->StoredAs<PCKFileClass>(1), {}};
  auto kind = files->StoredAs<PCKFileClass>(2);
  // The lock is released by hand on both paths, since no guard object does it. A failed read keeps
  // its original error number and only gains a clearer text.
  kind->LockFile(LM_READ);
  try {
    kind->GetVariable(record.className);
  } catch (const Error& e) {
    kind->UnlockFile();
    ThrowError(e.Number(), "Damaged extension record: its class name: " + ToUtf8(e.Description()));
  }
  kind->UnlockFile();
  if (record.className.empty())
    ThrowError(ErrorNumber::InvalidFileFormat, "Damaged extension record: the class name is empty");
  return record;
}

void terminate(const ObjectRef& extension) {
  if (extension) CallIgnoringErrors([&] { extension->Invoke(u"Terminate"); });
}

}  // namespace

void PendingExtentions::Load(ExtentionContainerClass& into, const Ref<PCKFileClass>& File) {
  Ref<ExtentionContainerClass> container(&into);  // the factory's code may drop the owner's reference
  try {
    ExtentionRecord record = readRecord(File);
    Ref<ExternalFunctionsTemplateClass> factory = ExternalFunctionsTemplateClass::CurrentEngineFactory();
    Variant args[] = {Variant(record.className)};
    ObjectRef extension = factory->Invoke(u"CreateExtentionInstance", args).ToObject();
    if (!extension) {
      ThrowNothing("the extension factory does not know the saved extension class " + QuotedName(record.className));
    }
    // Listed before its code runs: a SetParent or Load that fails still ends with Terminate.
    entries_.push_back({container, extension});
    // The owner is announced before the state is loaded, so the extension can already use it in
    // its Load. A failure here is ignored, whereas one from AskLoad refuses the whole set.
    CallIgnoringErrors([&] {
      Variant owner[] = {Variant(into.ParentObject())};
      extension->Invoke(u"SetParent", owner);
    });
    AskLoad(extension, record.state, "extension " + ToUtf8(extension->ClassName()));
  } catch (...) {
    // Earlier successful loads of this set are terminated too, not just the one that failed. The
    // containers have not been touched yet.
    Drop();
    throw;
  }
}

void PendingExtentions::Keep() {
  std::vector<Entry> entries;
  // The list is emptied before any Terminate runs, so extension code that re-enters this object,
  // or a second Keep or Drop, finds nothing to terminate twice.
  entries.swap(entries_);
  for (Entry& e : entries) {
    // The local reference keeps the old extension alive through its Terminate, even if that code
    // clears the field. If one container holding A was loaded twice, with B and then C, A and B
    // are both terminated and C stays.
    ObjectRef old = e.into->ExtentionObject;
    terminate(old);
    e.into->ExtentionObject = e.extension;
  }
}

void PendingExtentions::Drop() {
  std::vector<Entry> entries;
  entries.swap(entries_);
  for (Entry& e : entries) terminate(e.extension);
}

}  // namespace kvx
