// LibraryRecord: the layout of a PCK library packed into one PCK file or disk file: the
// library name (string payload), a 32-bit file count, the directory (name and 32-bit size
// per file) and the contents of the files back to back, in directory order.
//
// Reading checks the whole directory against the record's length before anything is
// allocated for the files: a count, name length or size that is negative, odd (names) or
// runs past the end refuses the record with error 321, whose description names the field.
// Allocation is bounded by the bytes actually present, never by a declared count.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/Types.h"
#include "storage/ByteStore.h"

namespace kvx {

class PCKFileClass;

class LibraryRecord {
 public:
  // The name of a library nobody named.
  static constexpr StringView kNewLibraryName = u"NONAME";

  struct Entry {
    String name;              // empty when the directory was read without names
    Long size = 0;
    std::int64_t offset = 0;  // of the entry's contents from the start of the record
    std::int64_t nameAt = 0;  // of the name's text from the start of the record
    std::int32_t nameBytes = 0;
  };

  // Where a record is read from: memory, or a disk file read piecewise. A source may read
  // ahead, but only up to the limit the reader sets, which never passes the directory.
  class Source {
   public:
    virtual ~Source() = default;
    virtual std::int64_t Length() const = 0;
    // Reads out.size() bytes at offset; offset + out.size() <= Length().
    virtual void Read(std::int64_t offset, std::span<Byte> out) = 0;
    void AllowReadAhead(std::int64_t throughOffset) noexcept { readAheadLimit_ = throughOffset; }
    // The whole source when it lies in memory, which the reader then reads in place.
    virtual std::span<const Byte> InMemory() const noexcept { return {}; }

   protected:
    std::int64_t readAheadLimit_ = 0;  // bytes before this offset are certainly directory
  };

  class MemorySource final : public Source {
   public:
    explicit MemorySource(std::span<const Byte> bytes) noexcept : bytes_(bytes) {}
    std::int64_t Length() const override { return static_cast<std::int64_t>(bytes_.size()); }
    void Read(std::int64_t offset, std::span<Byte> out) override;
    std::span<const Byte> InMemory() const noexcept override { return bytes_; }

   private:
    std::span<const Byte> bytes_;
  };

  String libraryName;
  std::vector<Entry> entries;
  std::int64_t directoryEnd = 0;  // where the first file's contents begin

  // Reads and checks the directory. With keepSentinel the empty-string sentinel stays as
  // its text (the virtual disk shows names as stored); otherwise it reads back empty.
  // what names the record in error descriptions ("library record", a disk path). Without
  // names the entries' names are left empty (each is found by nameAt and nameBytes): a
  // reader that makes its files on demand decodes a name only when it makes the file.
  enum class Names { kDecoded, kLeftInRecord };
  static LibraryRecord ReadDirectory(Source& source, bool keepSentinel, std::string_view what,
                                     Names names = Names::kDecoded);
  // The name of an entry as ReadDirectory without keepSentinel decodes it, from the record.
  static String NameOf(const Entry& entry, std::span<const Byte> record);

  // The whole record of a library name and its files (bytes 1..Size of each), in a block
  // sized once. Error 6 when it would pass the largest PCK file.
  // The files are only read: a caller holding them otherwise may pass plain pointers.
  static ByteStore::Block Write(StringView libraryName, std::span<const PCKFileClass* const> files);
  // The same record as a new PCK file named libraryName: how a library, and an object group
  // saving its members, pack files into one.
  static Ref<PCKFileClass> Pack(const String& libraryName, std::span<const PCKFileClass* const> files);
  static Ref<PCKFileClass> Pack(const String& libraryName, std::span<const Ref<PCKFileClass>> files);

  // The library name and the files of the record that file holds, made only once the whole
  // record has been checked (error 321 otherwise, naming what). file is left at position 1,
  // unlocked. How a library, and an object group loading its members, unpack a record.
  struct Contents {
    String libraryName;
    std::vector<Ref<PCKFileClass>> files;
  };
  static Contents ReadFiles(PCKFileClass& file, std::string_view what);
  // Whether a file of size bytes is kept as a slice of a block of blockLength bytes rather
  // than copied (see LibraryRecord.cpp).
  static bool SharesBlock(Long size, std::size_t blockLength) noexcept;
  // Files that do not share their record's block are copied, a run of neighbours at a
  // time, into blocks of at most this many bytes (a file larger alone) that they share.
  static constexpr std::size_t kGatherBytes = 64u << 10;

  // The first entry whose name equals name ignoring letter case; nullptr when none does.
  const Entry* Find(StringView name) const noexcept;
};

}  // namespace kvx
