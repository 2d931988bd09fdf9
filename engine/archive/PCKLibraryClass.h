// PCKLibraryClass: an ordered archive of named PCK files held in memory. It packs all its
// files into one PCK file (the library record, see LibraryRecord.h) and unpacks such a
// record again, so a library can be saved as one disk file, kept as one file inside another
// library, or passed to a Load.
//
// Its files are shared: a file taken from the library is the library's own. Names are
// compared ignoring letter case. A damaged record is refused with error 321 and leaves the
// library as it was.
#pragma once

#include "containers/ObjectGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "storage/LibraryRecord.h"
#include "storage/PCKFileClass.h"

namespace kvx {

class PCKLibraryClass : public Object {
  KVX_OBJECT(PCKLibraryClass)

 public:
  AutoRef<ObjectGroupClass> LibraryFilesGroup;  // the PCK files, in order
  String LibraryName = String(LibraryRecord::kNewLibraryName);

  // The library record as a new PCK file named LibraryName. Every member of
  // LibraryFilesGroup must be a PCK file (error 13 names the position that is not).
  Ref<PCKFileClass> ExportToPCKFile() const;
  // Replaces the name and the files by those of a library record. File ends unlocked at
  // position 1. Error 91 for Nothing, 321 for a damaged record.
  void ImportPCKLibrary(const Ref<PCKFileClass>& File);
  void ImportFrom(PCKFileClass& File);  // the same, for a file held by other means

  // Through a disk file; saving writes beside FName and renames, keeping the old file whole
  // on failure.
  void SavePCKLibrary(const String& FName) const;
  void LoadPCKLibrary(const String& FName);

  // The first file whose Filename equals Name ignoring letter case; Nothing when none does.
  Ref<PCKFileClass> LibraryFile_ByFileName(const String& Name) const;
  // The file at a position of LibraryFilesGroup (error 9 outside 1..Count).
  Ref<PCKFileClass> LibraryFile_ByIndex(Long Index) const;

  Ref<PCKFileClass> CreateBlankFile();
  // A file read from disk, named by the part of the path after its last separator.
  Ref<PCKFileClass> CreateFileFromExistingDiskFile(const String& SourceFilename);

  // Replaces the first file of the same name (ignoring case) by File, which goes to the end.
  // A name the library does not hold leaves it unchanged: StoreFile never adds.
  void StoreFile(const Ref<PCKFileClass>& File);

  // The global object's loaders: a new library read from a library file on disk, and a new
  // library ("NONAME") of every plain, non-hidden file of a directory, in name order. The
  // directory path may end with a separator or not.
  static Ref<PCKLibraryClass> NewFromDisk(const String& Filename);
  static Ref<PCKLibraryClass> NewFromDirectory(const String& Path);

 private:
  // The members as PCK files, positions 1..Count in order, held by the group (which keeps
  // them while the caller runs none of their code): a library export reads 10,000 files
  // without counting references to each twice.
  std::vector<const PCKFileClass*> files() const;
  // The position of the first PCK file named Name ignoring case; 0 when there is none.
  Long positionOf(StringView Name) const;
};

}  // namespace kvx
