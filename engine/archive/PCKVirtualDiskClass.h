// PCKVirtualDiskClass: a PCK library file on disk used as a disk of named files. Only the
// directory lives in memory (Contents, LibraryName); StoredFile reads the directory and that
// one file's bytes, never the other contents; StoreFile and DeleteFile load the whole
// library, change it and write it back beside the disk file before renaming it over, so a
// failure leaves the old disk file whole. The disk file is open only within one operation.
//
// Names show as stored: a name stored as the empty-string sentinel shows as that text. A
// directory that is damaged or runs past the end of the disk file raises error 321.
#pragma once

#include "containers/ListClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "storage/PCKFileClass.h"

namespace kvx {

class PCKVirtualDiskClass : public Object {
  KVX_OBJECT(PCKVirtualDiskClass)

 public:
  AutoRef<ListClass> Contents;  // the file names, in directory order, as strings
  String LibraryName;           // as stored in the disk file

  // Chooses the disk file and reads its directory; Contents is emptied first, so it stays
  // empty when the file cannot be read.
  void SetDiskFile(const String& FName);

  // A new PCK file holding the first file named FName ignoring case, named as the caller
  // spelled it; Nothing when the disk holds no such file.
  Ref<PCKFileClass> StoredFile(const String& FName) const;

  // Replaces the file of File's name (ignoring case), which moves to the end of the
  // directory; a name the disk does not hold leaves its files as they were.
  void StoreFile(const Ref<PCKFileClass>& File);
  // Removes the first file named FName ignoring case; the disk file is rewritten either way.
  void DeleteFile(const String& FName);

 private:
  void requireDisk(const char* operation) const;
  void readDirectory();

  String diskFile_;
  bool hasDiskFile_ = false;
};

}  // namespace kvx
