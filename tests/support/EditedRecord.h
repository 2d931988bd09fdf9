// Damaging one file deep inside a composite record, for tests of what a Load refuses.
#pragma once

#include <functional>
#include <vector>

#include "archive/PCKLibraryClass.h"
#include "storage/PCKFileClass.h"

namespace kvx::test {

// The record with the file at `path` (positions in nested library records, outermost first)
// changed by `edit`; every file keeps its name.
inline Ref<PCKFileClass> EditedRecord(const Ref<PCKFileClass>& record, const std::vector<Long>& path,
                                      const std::function<void(PCKFileClass&)>& edit) {
  Ref<PCKLibraryClass> library = record->GetContainedLibrary();
  Ref<PCKFileClass> inner = library->LibraryFile_ByIndex(path.front());
  if (path.size() == 1) {
    edit(*inner);
  } else {
    Ref<PCKFileClass> changed = EditedRecord(inner, std::vector<Long>(path.begin() + 1, path.end()), edit);
    changed->Filename = inner->Filename;
    library->LibraryFilesGroup->Replace(path.front(), changed);
  }
  return library->ExportToPCKFile();
}

inline void Emptied(PCKFileClass& file) { file.SetSize(0); }

}  // namespace kvx::test
