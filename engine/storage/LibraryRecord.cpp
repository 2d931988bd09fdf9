#include "storage/LibraryRecord.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "core/Error.h"
#include "core/StringUtil.h"
#include "storage/ByteStore.h"
#include "storage/PCKFileClass.h"

namespace kvx {

namespace {

// The smallest directory entry: a name length of 0 and a size.
constexpr std::int64_t kMinEntryBytes = 8;

class DirectoryReader {
 public:
  DirectoryReader(LibraryRecord::Source& source, bool keepSentinel, std::string_view what)
      : source_(source), keepSentinel_(keepSentinel), what_(what), length_(source.Length()) {}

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
    Byte b[4];
    source_.Read(pos_, b);
    pos_ += 4;
    return ByteStore::DecodeLong(b);
  }

  // entriesAfter and fixedAfter: the entries and fixed-size fields that certainly follow
  // this string, which bound how far the source may read ahead.
  String readString(Field field, std::int64_t entriesAfter, std::int64_t fixedAfter) {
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
    text_.resize(static_cast<std::size_t>(length));
    source_.Read(pos_, text_);
    pos_ += length;
    String s = ByteStore::DecodeText(text_.data(), text_.size());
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
      entry.name = readString({"the name", i + 1}, count - i - 1, 4);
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
        damaged("the contents of entry " + std::to_string(i + 1) + " (" + QuotedName(entry.name) + ", " +
                std::to_string(entry.size) + " bytes) run past the end (" + std::to_string(length_) + " bytes)");
      }
    }
    return record;
  }

 private:
  LibraryRecord::Source& source_;
  bool keepSentinel_;
  std::string_view what_;
  std::int64_t length_;
  std::int64_t pos_ = 0;
  std::vector<Byte> text_;  // reused for every name
};

// Whether a file of size bytes is kept as a slice of a block of blockLength bytes rather than
// copied. A slice keeps its whole block alive, so only files of at least half their block
// share it: a file kept on its own holds at most twice its size. Nested libraries stay
// linear under this rule: each level's inner file shares the block until the levels left
// are less than half of it, then one copy of that smaller rest starts a new block, so
// opening every level copies at most the series 1/2 + 1/4 + ... of the outer record.
bool sharesBlock(Long size, std::size_t blockLength) {
  return size > 0 && 2 * static_cast<std::uint64_t>(size) >= blockLength;
}

// The files that do not share the record's block are copied, a run of neighbours at a time,
// into blocks of about this size that they share: one allocation and one copy per block
// instead of per file, which is what reading thousands of small files costs. A small file
// kept on its own holds at most this much besides itself.
constexpr std::size_t kGatherBytes = 64u << 10;

constexpr std::size_t kFetchAhead = 8;

void prefetchObject(const void* object) noexcept {
  const auto* p = static_cast<const char*>(object);
  for (std::size_t line = 0; line < sizeof(PCKFileClass); line += 64) __builtin_prefetch(p + line);
}

}  // namespace

void LibraryRecord::MemorySource::Read(std::int64_t offset, std::span<Byte> out) {
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

LibraryRecord LibraryRecord::ReadDirectory(Source& source, bool keepSentinel, std::string_view what) {
  return DirectoryReader(source, keepSentinel, what).read();
}

ByteStore::Block LibraryRecord::Write(StringView libraryName, std::span<const Ref<PCKFileClass>> files) {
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
    if (i + kFetchAhead < files.size()) prefetchObject(files[i + kFetchAhead].Get());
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
  const Byte* runStart = nullptr;
  std::size_t runLength = 0;
  for (const Member& m : members) {
    const std::span<const Byte> c = m.contents;
    if (c.empty()) continue;
    if (runStart != nullptr && runStart + runLength == c.data()) {
      runLength += c.size();
      continue;
    }
    ByteStore::CopyInto(at, runStart, runLength, bypass);
    at += runLength;
    runStart = c.data();
    runLength = c.size();
  }
  ByteStore::CopyInto(at, runStart, runLength, bypass);
  if (bypass) ByteStore::EndBypass();
  return out.block;
}

Ref<PCKFileClass> LibraryRecord::Pack(const String& libraryName, std::span<const Ref<PCKFileClass>> files) {
  ByteStore::Block record = Write(libraryName, files);
  const std::span<const Byte> bytes = record.bytes;
  return MakeRef<PCKFileClass>(libraryName, std::move(record), bytes);
}

LibraryRecord::Contents LibraryRecord::ReadFiles(PCKFileClass& file, std::string_view what) {
  MemorySource source(file.Bytes());
  LibraryRecord record = ReadDirectory(source, false, what);
  // The record is whole: only now are the files made.
  const std::size_t blockLength = file.SharedBlockLength();
  const bool anyShared = std::any_of(record.entries.begin(), record.entries.end(),
                                     [&](const Entry& e) { return sharesBlock(e.size, blockLength); });
  ByteStore::SharedBytes shared;
  if (anyShared) shared = file.ShareBytes();
  const std::span<const Byte> bytes = anyShared ? shared.data : file.Bytes();
  Contents out;
  out.files.reserve(record.entries.size());
  ByteStore::Block gathered;  // the block of the current run
  std::size_t gatheredFrom = 0;                       // its first byte's offset in the record
  for (std::size_t i = 0; i < record.entries.size(); ++i) {
    Entry& entry = record.entries[i];
    const auto offset = static_cast<std::size_t>(entry.offset);
    const auto size = static_cast<std::size_t>(entry.size);
    const auto contents = bytes.subspan(offset, size);
    if (anyShared && sharesBlock(entry.size, blockLength)) {
      out.files.push_back(MakeRef<PCKFileClass>(std::move(entry.name), shared.block, contents));
      continue;
    }
    if (size > 0 && (!gathered || offset + size > gatheredFrom + gathered.bytes.size())) {
      // A new run: this entry and the small ones straight after it, up to the block size
      // (or this entry alone when it is larger). Contents lie back to back in the record.
      std::size_t end = offset + size;
      for (std::size_t j = i + 1; j < record.entries.size(); ++j) {
        const Entry& next = record.entries[j];
        if (next.size == 0) continue;
        if ((anyShared && sharesBlock(next.size, blockLength)) ||
            static_cast<std::size_t>(next.offset + next.size) - offset > kGatherBytes) {
          break;
        }
        end = static_cast<std::size_t>(next.offset + next.size);
      }
      ByteStore::FreshBlock block = ByteStore::NewBlock(end - offset);
      std::memcpy(block.data, bytes.data() + offset, end - offset);
      gathered = std::move(block.block);
      gatheredFrom = offset;
    }
    const std::span<const Byte> slice =
        size == 0 ? std::span<const Byte>() : gathered.bytes.subspan(offset - gatheredFrom, size);
    out.files.push_back(MakeRef<PCKFileClass>(std::move(entry.name), gathered, slice));
  }
  out.libraryName = std::move(record.libraryName);
  file.LockFile(LM_READ);
  file.UnlockFile();
  return out;
}

const LibraryRecord::Entry* LibraryRecord::Find(StringView name) const noexcept {
  for (const auto& e : entries) {
    if (EqualsIgnoreCase(e.name, name)) return &e;
  }
  return nullptr;
}

}  // namespace kvx
