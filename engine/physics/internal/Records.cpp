/*
 * Writes and reads save records over PCK files. A simple record stays locked from the construction
 * of its writer or reader until Finish or the reader's destructor, and values pass through it
 * strictly in sequence. Composite records go through a temporary library object that packs or
 * unpacks the member files.
 */
#include "physics/internal/Records.h"

#include <string>

#include "archive/PCKLibraryClass.h"
#include "core/Error.h"

namespace kvx {

RecordWriter::RecordWriter() : file_(MakeRef<PCKFileClass>()) { file_->LockFile(LM_WRITE); }

RecordWriter& RecordWriter::Put(const Variant& value) {
  file_->PutVariable(value);
  return *this;
}

Ref<PCKFileClass> RecordWriter::Finish() {
  file_->UnlockFile();
  // A member is not moved implicitly on return; the move leaves file_ empty, so Finish ends the
  // writer's use.
  return std::move(file_);
}

// If LockFile throws here, the destructor does not run, so only a lock that was obtained is
// released.
RecordReader::RecordReader(PCKFileClass& file) : file_(file) { file_.LockFile(LM_READ); }

RecordReader::~RecordReader() { file_.UnlockFile(); }

Variant RecordReader::get(VarType type) {
  Variant v = Variant::OfType(type);
  file_.GetVariable(v);
  return v;
}

Single RecordReader::GetSingle() { return get(VarType::Single).RawSingle(); }
Long RecordReader::GetLong() { return get(VarType::Long).RawLong(); }
Boolean RecordReader::GetBoolean() { return get(VarType::Boolean).ToBoolean(); }
String RecordReader::GetString() { return get(VarType::String).RawString(); }

Ref<PCKFileClass> CompositeRecord::Pack(std::initializer_list<Ref<PCKFileClass>> members) {
  Ref<PCKLibraryClass> library = MakeRef<PCKLibraryClass>();
  for (const Ref<PCKFileClass>& m : members) library->LibraryFilesGroup->Add(m);
  return library->ExportToPCKFile();
}

std::vector<Ref<PCKFileClass>> CompositeRecord::Open(const Ref<PCKFileClass>& File, std::size_t entries,
                                                     std::string_view what) {
  if (!File) ThrowNothing("File");
  Ref<PCKLibraryClass> library = MakeRef<PCKLibraryClass>();
  library->ImportFrom(*File);
  ObjectGroupClass& group = *library->LibraryFilesGroup;
  std::vector<Ref<PCKFileClass>> files;
  files.reserve(static_cast<std::size_t>(group.Count > 0 ? group.Count : 0));
  // Entries count from 1, and the first one that does not come back as a PCK file ends the list: a
  // PCK file, another object and a PCK file yield one file, too few when entries is 2.
  for (Long i = 1; i <= group.Count; ++i) {
    Ref<PCKFileClass> f = group.StoredAs<PCKFileClass>(i);
    if (!f) break;
    files.push_back(std::move(f));
  }
  if (files.size() < entries) {
    ThrowError(ErrorNumber::InvalidFileFormat, std::string(what) + " record: expected " + std::to_string(entries) +
                                                   " member files, found " + std::to_string(files.size()));
  }
  return files;
}

}  // namespace kvx
