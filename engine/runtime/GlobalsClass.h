// The global entry object: a game calls its operations directly through Globals() without
// creating an instance (one may also be created). It makes the engine, offers two waits
// that keep the process responsive, and loads packed files and libraries.
#pragma once

#include "archive/PCKLibraryClass.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "runtime/EngineDeviceClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {

class GlobalsClass : public Object {
  KVX_OBJECT(GlobalsClass)

  // Makes the one engine of the process and initialises it with the game's extension
  // factory (which may be empty). Fails with error 999 while another engine is registered.
  Ref<EngineDeviceClass> CreateEngine(Ref<ExternalFunctionsTemplateClass> externalfunctions = {});

  // Busy waits that process pending window and socket messages until the time has passed.
  // A time that is not a finite number (NaN, an infinity) raises error 5.
  void Wait_Milliseconds(Single Milliseconds);
  void Wait_Seconds(Single Seconds);

  // A new PCK file read from a disk file.
  Ref<PCKFileClass> LoadPCKFile(const String& Filename);
  // A new library read from a library file on disk.
  Ref<PCKLibraryClass> LoadPCKLibrary(const String& Filename);
  // A new library holding every plain, non-hidden file of a directory; the path may end in
  // a separator or not.
  Ref<PCKLibraryClass> ImportDirectoryToPCKLibrary(const String& Path);

  // The predeclared instance that games call without creating one.
  static GlobalsClass& Predeclared();

 private:
  static void waitUntil(double end);
};

// The predeclared global entry object.
inline GlobalsClass& Globals() { return GlobalsClass::Predeclared(); }

}  // namespace kvx
