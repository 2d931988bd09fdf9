// Reading and writing the composite records of models and visual sets: a PCK library of
// member files packed into one PCK file, the first member holding plain values.
//
// Loading reads everything into new objects first and only then changes the target, so a
// damaged or hostile record raises error 321 and leaves the target as it was.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/Variant.h"
#include "storage/PCKFileClass.h"
#include "archive/PCKLibraryClass.h"

namespace kvx::records {

// A file of values written with PutVariable, in order.
inline Ref<PCKFileClass> ValuesFile(std::initializer_list<Variant> values) {
  auto file = MakeRef<PCKFileClass>();
  file->LockFile(LM_WRITE);
  for (const Variant& v : values) file->PutVariable(v);
  file->UnlockFile();
  return file;
}

// The record of member files, in order, as one PCK file.
inline Ref<PCKFileClass> Pack(std::initializer_list<Ref<PCKFileClass>> files) {
  auto library = MakeRef<PCKLibraryClass>();
  for (const auto& f : files) library->LibraryFilesGroup->Add(f);
  return library->ExportToPCKFile();
}

// Runs read, turning any error it raises into error 321 that names the record.
template <class F>
decltype(auto) Reading(const char* what, F&& read) {
  try {
    return std::forward<F>(read)();
  } catch (const Error& e) {
    if (e.Number() == ErrorNumber::InvalidFileFormat && e.Description().starts_with(u"Damaged")) throw;
    ThrowError(ErrorNumber::InvalidFileFormat,
               std::string("Damaged ") + what + " record: " + ToUtf8(e.Description()));
  }
}

// The member files of a record that must hold exactly `count` of them.
inline std::vector<Ref<PCKFileClass>> Open(const Ref<PCKFileClass>& file, Long count, const char* what) {
  if (!file) ThrowNothing(std::string(what) + " Load was given Nothing instead of a PCK file");
  return Reading(what, [&] {
    auto library = MakeRef<PCKLibraryClass>();
    library->ImportFrom(*file);
    const auto& group = library->LibraryFilesGroup.Get();
    if (group->Count != count) {
      ThrowError(ErrorNumber::InvalidFileFormat, std::string("Damaged ") + what + " record: it holds " +
                                                     std::to_string(group->Count) + " files where it should hold " +
                                                     std::to_string(count));
    }
    std::vector<Ref<PCKFileClass>> files;
    for (Long i = 1; i <= count; ++i) {
      auto f = group->StoredAs<PCKFileClass>(i);
      if (!f) ThrowNothing("record member");
      files.push_back(f);
    }
    return files;
  });
}

inline void ReadOne(PCKFileClass& file, Boolean& value) {
  Variant v(kFalse);
  file.GetVariable(v);
  value = v.ToBoolean();
}
template <class T>
void ReadOne(PCKFileClass& file, T& value) {
  file.GetVariable(value);
}

// Reads values of the given C++ types from the start of a file; the file ends unlocked.
template <class... T>
void ReadValues(PCKFileClass& file, T&... values) {
  file.LockFile(LM_READ);
  try {
    (ReadOne(file, values), ...);
  } catch (...) {
    file.UnlockFile();
    throw;
  }
  file.UnlockFile();
}

}  // namespace kvx::records
