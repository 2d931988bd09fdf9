// RecordFiles: the files of a library record held in a PCK file, each made when it is asked
// for. Making it reads and checks the whole directory (error 321 naming what, and nothing is
// kept); after that, a file costs its directory entry until it is made, with the same name
// and bytes whenever that happens. The record's bytes are shared with the PCK file they were
// read from, not copied, and kept until this goes: a file that changes the PCK file afterwards
// gets its own copy (see ByteStore).
//
// How files are kept follows one rule whatever order they are made in: a file of at least
// half its record's block is a slice of it; smaller ones are copied, a run of neighbours at a
// time, into blocks of up to LibraryRecord::kGatherBytes that the files of the run share.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/Types.h"
#include "storage/ByteStore.h"
#include "storage/LibraryRecord.h"

namespace kvx {

class PCKFileClass;

class RecordFiles {
 public:
  // Reads the record file holds from its first byte; file is left at position 1, unlocked.
  RecordFiles(PCKFileClass& file, std::string_view what);

  const String& LibraryName() const noexcept { return libraryName_; }
  std::size_t Count() const noexcept { return entries_.size(); }
  // A new PCK file holding file index (0..Count - 1) as the record stores it.
  Ref<PCKFileClass> Make(std::size_t index);
  // The stored name of file index, decoded into scratch (the empty-string sentinel reads
  // back empty), without making the file.
  StringView Name(std::size_t index, String& scratch) const;

 private:
  static constexpr std::uint32_t kNoRun = UINT32_MAX;
  struct Run {
    std::size_t from = 0;  // offsets of its contents in the record
    std::size_t to = 0;
    ByteStore::Block block;  // made with the run's first file
  };

  ByteStore::Block record_;
  std::span<const Byte> bytes_;  // bytes 1..Size of the record, inside record_
  String libraryName_;
  std::vector<LibraryRecord::Entry> entries_;
  std::vector<std::uint32_t> runOf_;  // each file's run, kNoRun for slices; empty without runs
  std::vector<Run> runs_;
};

}  // namespace kvx
