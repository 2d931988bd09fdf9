#include "storage/LibraryRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/ByteStore.h"
#include "storage/PCKFileClass.h"
#include "storage/RecordFiles.h"

namespace kvx {

namespace {

// The smallest directory entry: a name length of 0 and a size.
constexpr std::int64_t kMinEntryBytes = 8;

class DirectoryReader {
 public:
  DirectoryReader(LibraryRecord::Source& source, bool keepSentinel, std::string_view what,
                  LibraryRecord::Names names)
      : source_(source),
        memory_(source.InMemory()),
        keepSentinel_(keepSentinel),
        decodeNames_(names == LibraryRecord::Names::kDecoded),
        what_(what),
        length_(source.Length()) {}

  [[noreturn]] void damaged(const std::string& detail) const {
    ThrowError(ErrorNumber::InvalidFileFormat, "Damaged " + std::string(what_) + ": " + detail);
  }

  // A field of the record, for error descriptions: "the name of entry 3". Built only when
  // the record is refused.
  struct Field {
    const char* kind;
    std::int32_t entry = 0;  // 1-based; 0 for the library's own fields
    std::string text() const {
      return entry == 0 ? std::string(kind) : std::string(kind) + " of entry " + std::to_string(entry);
    }
  };

  std::int32_t readLong(Field field) {
    if (length_ - pos_ < 4) {
      damaged(field.text() + " at byte " + std::to_string(pos_ + 1) + " runs past the end (" + std::to_string(length_) +
              " bytes)");
    }
    if (!memory_.empty()) {
      pos_ += 4;
      return ByteStore::DecodeLong(memory_.data() + pos_ - 4);
    }
    Byte b[4];
    source_.Read(pos_, b);
    pos_ += 4;
    return ByteStore::DecodeLong(b);
  }

  // entriesAfter and fixedAfter: the entries and fixed-size fields that certainly follow
  // this string, which bound how far the source may read ahead. Leaves the text's place in
  // textAt_ and textBytes_; decodes it unless decode is false (then the result is empty).
  String readString(Field field, std::int64_t entriesAfter, std::int64_t fixedAfter, bool decode = true) {
    source_.AllowReadAhead(pos_ + 4 + fixedAfter + entriesAfter * kMinEntryBytes);
    const std::int32_t length = readLong(field);
    if (length < 0 || length % 2 != 0) {
      damaged(field.text() + " has the length " + std::to_string(length) + ", which is " +
              (length < 0 ? "negative" : "odd"));
    }
    if (length > length_ - pos_) {
      damaged(field.text() + " of " + std::to_string(length) + " bytes at byte " + std::to_string(pos_ - 3) +
              " runs past the end (" + std::to_string(length_) + " bytes)");
    }
    source_.AllowReadAhead(pos_ + length + fixedAfter + entriesAfter * kMinEntryBytes);
    textAt_ = pos_;
    textBytes_ = length;
    if (!decode) {
      pos_ += length;
      return String();
    }
    const Byte* text = nullptr;
    if (!memory_.empty()) {
      text = memory_.data() + pos_;
    } else {
      text_.resize(static_cast<std::size_t>(length));
      source_.Read(pos_, text_);
      text = text_.data();
    }
    pos_ += length;
    String s = ByteStore::DecodeText(text, static_cast<std::size_t>(length));
    if (s.empty() && keepSentinel_ && length > 0) s = ByteStore::kNullString;
    return s;
  }

  LibraryRecord read() {
    LibraryRecord record;
    record.libraryName = readString({"the library name"}, 0, 4);
    const std::int32_t count = readLong({"the file count"});
    if (count < 0) damaged("the file count " + std::to_string(count) + " is negative");
    if (count > (length_ - pos_) / kMinEntryBytes) {
      damaged("the file count " + std::to_string(count) + " needs at least " + std::to_string(kMinEntryBytes * count) +
              " bytes of directory but only " + std::to_string(length_ - pos_) + " remain");
    }
    record.entries.reserve(static_cast<std::size_t>(count));  // bounded by the bytes present
    for (std::int32_t i = 0; i < count; ++i) {
      LibraryRecord::Entry entry;
      entry.name = readString({"the name", i + 1}, count - i - 1, 4, decodeNames_);
      entry.nameAt = textAt_;
      entry.nameBytes = textBytes_;
      entry.size = readLong({"the size", i + 1});
      if (entry.size < 0) {
        damaged(Field{"the size", i + 1}.text() + " is negative (" + std::to_string(entry.size) + ")");
      }
      record.entries.push_back(std::move(entry));
    }
    record.directoryEnd = pos_;
    std::int64_t offset = pos_;
    for (std::size_t i = 0; i < record.entries.size(); ++i) {
      auto& entry = record.entries[i];
      entry.offset = offset;
      offset += entry.size;
      if (offset > length_) {
        const String name = decodeNames_ ? entry.name : LibraryRecord::NameOf(entry, memory_);
        damaged("the contents of entry " + std::to_string(i + 1) + " (" + QuotedName(name) + ", " +
                std::to_string(entry.size) + " bytes) run past the end (" + std::to_string(length_) + " bytes)");
      }
    }
    return record;
  }

 private:
  LibraryRecord::Source& source_;
  std::span<const Byte> memory_;  // the source's bytes when it is in memory: read in place
  bool keepSentinel_;
  bool decodeNames_;
  std::string_view what_;
  std::int64_t length_;
  std::int64_t pos_ = 0;
  std::vector<Byte> text_;  // reused for every name
  std::int64_t textAt_ = 0;
  std::int32_t textBytes_ = 0;
};

constexpr std::size_t kFetchAhead = 8;

void prefetchObject(const void* object) noexcept {
  const auto* p = static_cast<const char*>(object);
  for (std::size_t line = 0; line < sizeof(PCKFileClass); line += 64) __builtin_prefetch(p + line);
}

}  // namespace

void LibraryRecord::MemorySource::Read(std::int64_t offset, std::span<Byte> out) {
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

LibraryRecord LibraryRecord::ReadDirectory(Source& source, bool keepSentinel, std::string_view what, Names names) {
  return DirectoryReader(source, keepSentinel, what, names).read();
}

String LibraryRecord::NameOf(const Entry& entry, std::span<const Byte> record) {
  return ByteStore::DecodeText(record.data() + entry.nameAt, static_cast<std::size_t>(entry.nameBytes));
}

ByteStore::Block LibraryRecord::Write(StringView libraryName, std::span<const PCKFileClass* const> files) {
  // Each file object is reached once: its name and contents are noted here for the writing
  // passes, which then run over this compact list instead of over objects spread in memory.
  struct Member {
    StringView name;
    std::span<const Byte> contents;
  };
  std::vector<Member> members;
  members.reserve(files.size());
  std::int64_t total = static_cast<std::int64_t>(ByteStore::EncodedLength(libraryName)) + 4;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // The objects lie apart in memory: fetching a few ahead keeps several misses in flight.
    if (i + kFetchAhead < files.size()) prefetchObject(files[i + kFetchAhead]);
    const PCKFileClass& f = *files[i];
    const Member& m = members.emplace_back(Member{f.Filename, f.Bytes()});
    total += static_cast<std::int64_t>(ByteStore::EncodedLength(m.name)) + 4 + static_cast<std::int64_t>(m.contents.size());
  }
  if (total > std::numeric_limits<Long>::max()) {
    ThrowError(ErrorNumber::Overflow, "The library record would be " + std::to_string(total) +
                                          " bytes, more than a PCK file holds (2147483647)");
  }
  ByteStore::FreshBlock out = ByteStore::NewBlock(static_cast<std::size_t>(total));
  Byte* at = ByteStore::WriteString(out.data, libraryName);
  at = ByteStore::WriteLong(at, static_cast<std::int32_t>(files.size()));
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + kFetchAhead < members.size()) __builtin_prefetch(members[i + kFetchAhead].name.data());
    const Member& m = members[i];
    at = ByteStore::WriteString(at, m.name);
    at = ByteStore::WriteLong(at, static_cast<std::int32_t>(m.contents.size()));
  }
  // A record of megabytes is written once and read later, if at all (saved to disk, kept in
  // another library): its contents go around the cache, which would otherwise fetch every
  // line of the record before overwriting it. Files whose bytes lie back to back (slices
  // of one block, as a library read from a record holds them) are copied as one run.
  const bool bypass = static_cast<std::size_t>(total) >= ByteStore::kBypassCopyBytes;
  ByteStore::StreamWriter stream(at);
  const Byte* runStart = nullptr;
  std::size_t runLength = 0;
  const auto copyRun = [&] {
    if (runLength == 0) return;
    if (bypass) {
      stream.Append(runStart, runLength);
    } else {
      std::memcpy(at, runStart, runLength);
      at += runLength;
    }
  };
  for (const Member& m : members) {
    const std::span<const Byte> c = m.contents;
    if (c.empty()) continue;
    if (runStart != nullptr && runStart + runLength == c.data()) {
      runLength += c.size();
      continue;
    }
    copyRun();
    runStart = c.data();
    runLength = c.size();
  }
  copyRun();
  if (bypass) stream.Finish();
  return out.block;
}

Ref<PCKFileClass> LibraryRecord::Pack(const String& libraryName, std::span<const Ref<PCKFileClass>> files) {
  std::vector<const PCKFileClass*> plain;
  plain.reserve(files.size());
  for (const auto& f : files) plain.push_back(f.Get());
  return Pack(libraryName, plain);
}

Ref<PCKFileClass> LibraryRecord::Pack(const String& libraryName, std::span<const PCKFileClass* const> files) {
  ByteStore::Block record = Write(libraryName, files);
  const std::span<const Byte> bytes = record.bytes;
  return MakeRef<PCKFileClass>(libraryName, std::move(record), bytes);
}

// A slice keeps its whole block alive, so only files of at least half their block share it:
// a file kept on its own holds at most twice its size. Nested libraries stay linear under
// this rule: each level's inner file shares the block until the levels left are less than
// half of it, then one copy of that smaller rest starts a new block, so opening every level
// copies at most the series 1/2 + 1/4 + ... of the outer record.
bool LibraryRecord::SharesBlock(Long size, std::size_t blockLength) noexcept {
  return size > 0 && 2 * static_cast<std::uint64_t>(size) >= blockLength;
}

LibraryRecord::Contents LibraryRecord::ReadFiles(PCKFileClass& file, std::string_view what) {
  RecordFiles record(file, what);
  Contents out;
  out.files.reserve(record.Count());
  for (std::size_t i = 0; i < record.Count(); ++i) out.files.push_back(record.Make(i));
  out.libraryName = record.LibraryName();
  return out;
}

const LibraryRecord::Entry* LibraryRecord::Find(StringView name) const noexcept {
  for (const auto& e : entries) {
    if (EqualsIgnoreCase(e.name, name)) return &e;
  }
  return nullptr;
}

}  // namespace kvx
