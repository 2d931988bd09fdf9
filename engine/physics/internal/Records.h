// The save records of the world's classes: simple records (values in the engine's encoding,
// read back in the same order and kinds) and composite records (a PCK library of member
// files exported into one PCK file).
//
// Loading is check first, change later: Open refuses a record that is not a library of at
// least the entries the reader needs (error 321) before the caller touches anything, a
// simple record is read whole into locals before any field is assigned, and a part is first
// loaded into a scratch object (CheckLoads) and only then into the owner's own part, so that
// a reference a game took to the part sees what was loaded.
#pragma once

#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Error.h"
#include "core/Ref.h"
#include "core/Types.h"
#include "core/Variant.h"
#include "storage/PCKFileClass.h"

namespace kvx {

class RecordWriter {
 public:
  RecordWriter();
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  RecordWriter& Put(const Variant& value);
  // The record, unlocked and positioned at 1.
  Ref<PCKFileClass> Finish();

 private:
  Ref<PCKFileClass> file_;
};

// Reads the values of a simple record; the file is unlocked again when the reader ends,
// whether the reads succeeded or not. A read past the end raises error 9.
class RecordReader {
 public:
  explicit RecordReader(PCKFileClass& file);
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;
  ~RecordReader();

  Single GetSingle();
  Long GetLong();
  Boolean GetBoolean();
  String GetString();

 private:
  Variant get(VarType type);
  PCKFileClass& file_;
};

class CompositeRecord {
 public:
  // The member files packed as a library and exported into one PCK file.
  static Ref<PCKFileClass> Pack(std::initializer_list<Ref<PCKFileClass>> members);
  // The member files of the library held in File. Error 91 for Nothing; error 321 naming
  // `what` when File is not a library record or holds fewer than `entries` PCK files.
  static std::vector<Ref<PCKFileClass>> Open(const Ref<PCKFileClass>& File, std::size_t entries, std::string_view what);
};

// Runs read; an error it raises gains in front of its description the record and the member
// being read (ThrowFromRecordMember) and keeps its number, or takes `number` when that is not 0.
template <class F>
decltype(auto) ReadingMember(std::string_view record, int member, std::string_view name, F&& read, Long number = 0) {
  try {
    return std::forward<F>(read)();
  } catch (const Error& e) {
    ThrowFromRecordMember(e, record, member, name, number);
  }
}

// Loads File into a new T and drops it: whether the owner's own part will take the file.
template <class T>
void CheckLoads(const Ref<PCKFileClass>& File) {
  MakeRef<T>()->Load(File);
}

}  // namespace kvx
