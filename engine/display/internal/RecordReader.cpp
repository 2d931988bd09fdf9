/*
 * Opens a saved record as a library, checks its member files and decodes typed values from one of
 * them. Members supplies the files, and a Values object then holds one locked while its fields are
 * read in order. Errors from the library and file calls are caught on the spot and raised again
 * through Fail, which adds the record's name.
 */
#include "display/internal/RecordReader.h"

#include "archive/PCKLibraryClass.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/Variant.h"
#include "storage/PCKFileClass.h"

namespace kvx {

void RecordReader::Fail(std::string_view record, std::string_view what) {
  ThrowError(ErrorNumber::InvalidFileFormat, std::string(record) + " record: " + std::string(what));
}

std::vector<Ref<PCKFileClass>> RecordReader::Members(const Ref<PCKFileClass>& File, std::size_t needed,
                                                     std::string_view record) {
  if (!File) ThrowNothing("File");
  auto library = MakeRef<PCKLibraryClass>();
  try {
    library->ImportPCKLibrary(File);
  } catch (const Error& e) {
    Fail(record, "not a readable library (" + ToUtf8(e.Description()) + ")");
  }
  const Long count = library->LibraryFilesGroup->Count;
  // The sign is tested first because a negative count cast to size_t would become huge and pass.
  // With 2 needed, a count of 1 is refused, while 3 is accepted and only the first two are
  // returned.
  if (count < 0 || static_cast<std::size_t>(count) < needed) {
    Fail(record, "holds " + std::to_string(count) + " files where " + std::to_string(needed) + " are needed");
  }
  std::vector<Ref<PCKFileClass>> files;
  files.reserve(needed);
  // The group is indexed from 1, so the loop runs from 1 to needed inclusive.
  for (std::size_t i = 1; i <= needed; ++i) {
    Ref<PCKFileClass> f = library->LibraryFilesGroup->StoredAs<PCKFileClass>(static_cast<Long>(i));
    if (!f) Fail(record, "member " + std::to_string(i) + " is not a file");
    files.push_back(std::move(f));
  }
  return files;
}

// The file is kept by reference and must outlive this object, while the record name is copied. If
// the lock fails, the destructor does not run and no unlock is attempted.
RecordReader::Values::Values(PCKFileClass& file, std::string_view record) : file_(file), record_(record) {
  file_.LockFile(LM_READ);
}

RecordReader::Values::~Values() {
  // An exception leaving a destructor would end the program, for example while a failed read is
  // already unwinding.
  try {
    file_.UnlockFile();
  } catch (...) {
    // The file was locked by the constructor; unlocking it cannot fail in a way that matters.
  }
}

void RecordReader::Values::fail(std::string_view field, std::string_view what) const {
  Fail(record_, std::string(field) + " " + std::string(what));
}

Long RecordReader::Values::ReadLong(std::string_view field) {
  Variant v = Variant::OfType(VarType::Long);
  try {
    file_.GetVariable(v);
  } catch (const Error& e) {
    fail(field, "is missing or truncated (" + ToUtf8(e.Description()) + ")");
  }
  return v.ToLong();
}

String RecordReader::Values::ReadString(std::string_view field) {
  Variant v = Variant::OfType(VarType::String);
  try {
    file_.GetVariable(v);
  } catch (const Error& e) {
    fail(field, "is missing or truncated (" + ToUtf8(e.Description()) + ")");
  }
  return v.ToText();
}

}  // namespace kvx
