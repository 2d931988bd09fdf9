// ByteStore: the bytes behind a data buffer or a PCK file and the value encoding over them.
//
// Both public classes keep their own public Size and position fields (BufferPosition,
// FilePosition); the store works on those fields through references, so the two classes
// share one implementation of every value, text-line and sizing operation.
//
// Contract:
// - Positions are 1-based; position Size + 1 is "at the end".
// - The storage always holds at least one byte; a store of Size 0 holds one zero byte, and
//   the whole-storage copies (Storage()) carry it.
// - Every observable figure is exact (Size follows each put, cut or append), but capacity
//   grows geometrically, so n puts cost O(n). Addresses from AddressOf* stay valid until the
//   storage is next resized.
// - Contents may be a slice of a block shared with other stores (the files read out of a
//   library record share the record's bytes instead of copying them). Reads use the slice
//   as it is; every change, and every raw address handed out, first gives the store its own
//   copy, so sharing is never visible. A store that has handed out an address is never
//   shared again (a write through that address would reach the others).
// - Reads never go past min(Size, storage length); a failed read or write raises error 9
//   (or 5 for a bad argument) and leaves the store, the position and the target unchanged.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/Types.h"
#include "core/Variant.h"

namespace kvx {

class ByteStore {
 public:
  // owner and positionName appear in error descriptions ("PCKFileClass", "FilePosition").
  ByteStore(Long& size, Long& position, std::string_view owner, std::string_view positionName);
  // Starts out holding the given bytes (Size set to their number).
  ByteStore(Long& size, Long& position, std::string_view owner, std::string_view positionName,
            std::vector<Byte>&& initial);
  struct Block;
  // Contents that are a slice of a shared block from the start (see AssignShared).
  ByteStore(Long& size, Long& position, std::string_view owner, std::string_view positionName, Block block,
            std::span<const Byte> slice);
  ByteStore(const ByteStore&) = delete;
  ByteStore& operator=(const ByteStore&) = delete;

  // The common part of locking: checks the mode (error 5), puts the position at 1 and
  // empties the store for LM_WRITE.
  void Lock(Long mode, const char* operation);

  void PutVariable(const Variant& data);
  void GetVariable(Variant& data);
  void PutVariant(const Variant& data);
  void GetVariant(Variant& data);
  void PutTextLine(StringView line);
  String GetTextLine();
  Long TextLineAmount() const;

  void Allocate(Long amount);
  void SetSize(Long newSize);
  void Clear();

  // The whole storage (one byte for an empty store) and bytes 1..Size.
  std::span<const Byte> Storage() const noexcept { return shared_ ? slice_ : std::span<const Byte>(bytes_); }
  // Inline: a library export asks it of every file.
  std::span<const Byte> Data() const noexcept { return Storage().first(static_cast<std::size_t>(dataEnd())); }
  // Size becomes the number of bytes given; the position is not changed.
  void Assign(std::span<const Byte> bytes);
  void Assign(std::vector<Byte>&& bytes);
  // Appends after byte Size; Size grows by the number of bytes given.
  void Append(std::span<const Byte> bytes);
  std::vector<Byte> Section(Long start, Long finish) const;
  void RemoveSection(Long start, Long finish);

  // Raw addresses. Taking one gives the store its own copy of shared contents, which may
  // allocate: logically const, as the bytes do not change.
  Address AddressOfFirst() const;
  Address AddressOfCurrent() const;

  // An immutable block of bytes that stores hold slices of: owner keeps bytes alive.
  struct Block {
    std::shared_ptr<const void> owner;
    std::span<const Byte> bytes;
    explicit operator bool() const noexcept { return static_cast<bool>(owner); }
  };
  // A new block of n bytes that are not yet written: the maker fills them through data
  // before any store reads them (no time is spent zeroing what is about to be copied).
  // Blocks of megabytes are advised for large pages, as Reserve does.
  struct FreshBlock {
    Block block;
    Byte* data;
  };
  static FreshBlock NewBlock(std::size_t n);

  // Bytes 1..Size as an immutable block that other stores may hold slices of. Contents
  // already shared come back as they are; contents of the store's own become the block
  // without a copy (the store then reads from it too), unless an address was handed out,
  // in which case the block is a copy.
  struct SharedBytes {
    Block block;
    std::span<const Byte> data;  // bytes 1..Size, inside *block
  };
  SharedBytes Share();
  // The length of the block Share would give a slice of: the shared block, or the store's
  // own storage. Lets a caller judge whether a slice is worth keeping the block alive.
  std::size_t BlockLength() const noexcept { return shared_ ? shared_.bytes.size() : bytes_.size(); }
  // Size becomes slice.size() and the contents a view of slice, which lies in block.bytes.
  // An empty slice is stored as the store's own single zero byte.
  void AssignShared(Block block, std::span<const Byte> slice);

  // The encoding itself, for callers that build records without a store (the library
  // record). Each appends exactly the bytes PutVariable writes.
  static void AppendLong(std::vector<Byte>& out, std::int32_t value);
  static void AppendString(std::vector<Byte>& out, StringView text);
  static std::size_t EncodedLength(StringView text) noexcept {  // 4 + text bytes, sentinel counted
    return 4 + 2 * (text.empty() ? kNullString.size() : text.size());
  }
  // Decodes string text of byteLength bytes (even); the sentinel text becomes empty.
  static String DecodeText(const Byte* text, std::size_t byteLength);
  // The same into a string kept by the caller, which reuses its storage.
  static void DecodeTextInto(const Byte* text, std::size_t byteLength, String& out);
  static std::int32_t DecodeLong(const Byte* p) noexcept;
  // Reserves capacity for n bytes before they are touched; blocks of megabytes are mapped
  // with large pages where the system offers them, so filling them costs far fewer faults.
  static void Reserve(std::vector<Byte>& bytes, std::size_t n);
  // Appends a copy of the bytes, which must not lie in out. Blocks of megabytes are copied
  // with stores that bypass the cache: a plain forward copy into a record, whose contents
  // start a few bytes past a 4 KiB boundary relative to their source, stalls on 4K aliasing
  // and runs at a third of memory speed.
  static void AppendCopy(std::vector<Byte>& out, std::span<const Byte> bytes);
  // The same encoding written straight into memory the caller has sized (EncodedLength,
  // 4 bytes); each returns the end of what it wrote. Inline: a library export writes one of
  // each per file.
  static Byte* WriteLong(Byte* at, std::int32_t value) noexcept {
    const auto u = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<Byte>(u >> (8 * i));
    return at + 4;
  }
  static Byte* WriteString(Byte* at, StringView text) noexcept {
    if (text.empty()) text = kNullString;
    at = WriteLong(at, static_cast<std::int32_t>(2 * text.size()));
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, text.data(), 2 * text.size());
      return at + 2 * text.size();
    } else {
      for (char16_t c : text) {
        *at++ = static_cast<Byte>(c);
        *at++ = static_cast<Byte>(c >> 8);
      }
      return at;
    }
  }
  // Copies n bytes into a block being filled. With bypass the stores go around the cache:
  // for a block of megabytes written once and not read soon, where ordinary stores would
  // first fetch every destination line; EndBypass must follow the last such copy, before
  // the block is handed to anyone.
  static void CopyInto(Byte* dst, const Byte* src, std::size_t n, bool bypass) noexcept;
  static void EndBypass() noexcept;
  // Writes a block front to back around the cache with every line of it written whole. The
  // pieces of a record (a file's bytes after a directory) seldom end on a line, and a line
  // written partly by streaming stores and partly by ordinary ones is fetched from memory
  // before it is written: a piece's last part line waits here until the next piece fills it.
  // Finish writes what is left with ordinary stores and fences, before the block is handed
  // to anyone.
  class StreamWriter {
   public:
    explicit StreamWriter(Byte* at) noexcept
        : line_(at), lineBytes_(64 - (reinterpret_cast<std::uintptr_t>(at) & 63)) {}
    void Append(const Byte* src, std::size_t n) noexcept;
    // The end of what was written.
    Byte* Finish() noexcept;

   private:
    Byte* line_;             // where the line being gathered starts
    std::size_t lineBytes_;  // its length: 64, or less for a first line that starts inside one
    std::size_t fill_ = 0;
    alignas(64) Byte pending_[64];
  };
  // Blocks of at least this many bytes are copied around the cache.
  static constexpr std::size_t kBypassCopyBytes = 4 * 1024 * 1024;

  // The text stored in place of the empty string, and read back as the empty string.
  static constexpr StringView kNullString = u"KVX_NULLSTRING";

 private:
  Long dataEnd() const noexcept {  // last readable position: min(Size, storage length)
    const std::int64_t held = static_cast<std::int64_t>(Storage().size());
    return static_cast<Long>(size_ < 0 ? 0 : (size_ > held ? held : size_));
  }
  void setSize(std::size_t n);    // resizes the storage to max(n, 1) and sets Size to n
  void requirePosition(const char* operation) const;
  void requireReadable(const char* operation, std::int64_t length) const;
  Long requireWritableEnd(const char* operation, std::int64_t length) const;
  void requireRange(const char* operation, Long start, Long finish) const;
  [[noreturn]] void fail(Long number, const char* operation, const std::string& detail) const;
  void releaseSpareCapacity();
  void growFor(std::size_t n);  // geometric growth of the capacity to hold n bytes
  // Before a change: shared contents become the store's own. Returns the block it left,
  // so a caller whose input lies in that block keeps it alive for the operation.
  std::shared_ptr<const void> own() const;
  // Before a change that replaces the contents: shared contents are dropped uncopied.
  void unshare() noexcept;

  // Own storage, unused while the contents are shared.
  mutable std::vector<Byte> bytes_;
  // While set, the contents are slice_, which lies in shared_.bytes.
  mutable Block shared_;
  mutable std::span<const Byte> slice_;
  mutable bool addressTaken_ = false;
  Long& size_;
  Long& position_;
  std::string_view owner_;
  std::string_view positionName_;
};

}  // namespace kvx
