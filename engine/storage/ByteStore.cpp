/*
 * Holds a run of bytes and reads or writes typed little-endian values and text lines at a position
 * that counts from 1. The bytes lie either in the store's own vector or in a slice of a shared
 * block; an operation that edits them in place first calls own() to copy the slice, while one that
 * replaces them just lets the block go. Size and position are the caller's variables, held by
 * reference, so they can change between calls and are checked on use. Large copies go around the
 * cache and need EndBypass afterwards.
 */
#include "storage/ByteStore.h"

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "core/Error.h"
#include "storage/kvxBufferLockModeConstants.h"

namespace kvx {

namespace {

// Kept in 64 bits so that sums of position and length can be compared with it before they are
// narrowed to Long.
constexpr std::int64_t kMaxSize = std::numeric_limits<Long>::max();

// Below this much spare capacity a cleared store keeps its allocation for the next record.
constexpr std::size_t kKeptSpareBytes = 64 * 1024;

// Shifting makes the stored order independent of the host: 0x01020304 is written as 04 03 02 01.
// Signed and floating values are turned into unsigned ones of the same width by the callers.
template <class U>
void storeLE(Byte* p, U v) noexcept {
  for (std::size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<Byte>(v >> (8 * i));
}

template <class U>
U loadLE(const Byte* p) noexcept {
  U v = 0;
  // Types narrower than int are promoted by the shift and the OR, so the result is cast back to U
  // on each round.
  for (std::size_t i = 0; i < sizeof(U); ++i) v = static_cast<U>(v | (static_cast<U>(p[i]) << (8 * i)));
  return v;
}

// An empty text is stored as kNullString and so takes that text's length; DecodeTextInto turns it
// back into an empty one.
std::int64_t textBytes(StringView text) noexcept {
  return 2 * static_cast<std::int64_t>(text.empty() ? ByteStore::kNullString.size() : text.size());
}

// The string payload: the 32-bit byte length, then the UTF-16LE text.
void storeString(Byte* p, StringView text) noexcept { ByteStore::WriteString(p, text); }

// Bytes PutVariable writes for a value; -1 for the kinds that travel as a tag only.
std::int64_t payloadLength(const Variant& v) noexcept {
  // These widths must agree with what storePayload writes, because PutVariable sizes the storage
  // from them. A two-character string takes 4 + 2 * 2 = 8 bytes.
  switch (v.Type()) {
    case VarType::Integer:
    case VarType::Boolean:
      return 2;
    case VarType::Long:
    case VarType::Single:
      return 4;
    case VarType::Double:
      return 8;
    case VarType::Byte:
      return 1;
    case VarType::String:
      return 4 + textBytes(v.RawString());
    default:
      return -1;
  }
}

// Writes without a bounds check; the caller has already made room for payloadLength(v) bytes at p.
void storePayload(Byte* p, const Variant& v) noexcept {
  switch (v.Type()) {
    case VarType::Integer:
      storeLE<std::uint16_t>(p, static_cast<std::uint16_t>(v.RawInteger()));
      break;
    case VarType::Boolean:
      // Any nonzero value is stored as FF FF, so a true that GetVariant reads back as an Integer
      // is -1.
      storeLE<std::uint16_t>(p, v.RawInteger() != 0 ? 0xFFFF : 0);
      break;
    case VarType::Long:
      storeLE<std::uint32_t>(p, static_cast<std::uint32_t>(v.RawLong()));
      break;
    case VarType::Single:
      storeLE<std::uint32_t>(p, std::bit_cast<std::uint32_t>(v.RawSingle()));
      break;
    case VarType::Double:
      storeLE<std::uint64_t>(p, std::bit_cast<std::uint64_t>(v.RawDouble()));
      break;
    case VarType::Byte:
      *p = v.RawByte();
      break;
    case VarType::String:
      storeString(p, v.RawString());
      break;
    default:
      break;
  }
}

// The kind a stored tag reads back as; Empty for the tags that carry no payload.
VarType kindOfTag(std::int32_t tag) noexcept {
  // The tag is the number of the VarType that PutVariant wrote. An unknown tag is treated like one
  // without payload, not as an error.
  switch (tag) {
    case 2:
    case 11:
      return VarType::Integer;  // a stored boolean reads back as its 16-bit integer
    case 3:
      return VarType::Long;
    case 4:
      return VarType::Single;
    case 5:
      return VarType::Double;
    case 8:
      return VarType::String;
    case 17:
      return VarType::Byte;
    default:
      return VarType::Empty;
  }
}

// A copy that writes around the cache; the caller fences (ByteStore::EndBypass). Only whole
// cache lines are streamed: a line written partly by streaming stores and partly by
// ordinary ones (the ends of the neighbouring copies) is flushed half-full, which made
// copying 10,000 records of 1 KiB this way four times slower than ordinary stores.
void streamCopyUnfenced(Byte* dst, const Byte* src, std::size_t n) noexcept {
#if defined(__SSE2__)
  // Bytes up to the next 64-byte boundary are copied normally. With dst 10 bytes into a line that
  // is 54; the outer mask turns the 64 of an aligned dst into 0. The aligned streaming stores
  // below depend on this.
  const std::size_t head = std::min(n, (64 - (reinterpret_cast<std::uintptr_t>(dst) & 63)) & 63);
  std::memcpy(dst, src, head);
  dst += head;
  src += head;
  n -= head;
  std::size_t i = 0;
  // The source may have any alignment, hence the unaligned loads; each round fills one whole
  // destination line.
  for (; i + 64 <= n; i += 64) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 32));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + 48));
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i), a);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 16), b);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 32), c);
    _mm_stream_si128(reinterpret_cast<__m128i*>(dst + i + 48), d);
  }
  // Fewer than 64 bytes are left, not a whole line, so they take the ordinary path.
  std::memcpy(dst + i, src + i, n - i);
#else
  std::memcpy(dst, src, n);
#endif
}

// Advises whole large pages inside a block not yet touched; the advice is a hint and may be
// refused.
constexpr std::size_t kLargePage = 2 * 1024 * 1024;
// Blocks under 8 MiB are left without advice.
constexpr std::size_t kAdvisedBytes = 4 * kLargePage;

void adviseLargePages(Byte* data, std::size_t n) noexcept {
  if (n < kAdvisedBytes) return;
  // The start is rounded up and the end down, so that no page shared with a neighbouring
  // allocation is advised. A block of 8 MiB at address 3 MiB gives 4 MiB to 10 MiB, three large
  // pages.
  const auto first = (reinterpret_cast<std::uintptr_t>(data) + kLargePage - 1) & ~(kLargePage - 1);
  const auto last = (reinterpret_cast<std::uintptr_t>(data) + n) & ~(kLargePage - 1);
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

// Collects input in pending_ until a destination line is complete, then sends that line out at
// once. With 40 bytes pending, an Append of 100 uses 24 to finish the line, streams 64 directly
// and keeps 12 pending. Those 12 reach the destination with a later Append or with Finish.
void ByteStore::StreamWriter::Append(const Byte* src, std::size_t n) noexcept {
  // lineBytes_ differs from 64 only for a first piece that starts inside a cache line; that piece
  // has to be completed before whole lines can be streamed.
  if (fill_ != 0 || lineBytes_ != 64) {
    const std::size_t m = std::min(n, lineBytes_ - fill_);
    std::memcpy(pending_ + fill_, src, m);
    fill_ += m;
    src += m;
    n -= m;
    if (fill_ < lineBytes_) return;
    if (lineBytes_ == 64) {
      streamCopyUnfenced(line_, pending_, 64);
    } else {
      std::memcpy(line_, pending_, lineBytes_);  // shares its line with what lies before
    }
    line_ += lineBytes_;
    lineBytes_ = 64;
    fill_ = 0;
  }
  // line_ now stands at a line boundary with nothing pending, so whole lines go straight from src
  // and the remainder, at most 63 bytes, starts the next pending line.
  const std::size_t whole = n & ~std::size_t{63};
  streamCopyUnfenced(line_, src, whole);
  line_ += whole;
  fill_ = n - whole;
  std::memcpy(pending_, src + whole, fill_);
}

// Must follow the last Append: it writes the pending bytes, fences the streamed ones and returns
// the address just past the data.
Byte* ByteStore::StreamWriter::Finish() noexcept {
  std::memcpy(line_, pending_, fill_);
  EndBypass();
  return line_ + fill_;
}

// Starts with one zero byte so that the storage has an address even when Size is 0. The caller's
// size and position are bound but not changed, and both must outlive the store.
ByteStore::ByteStore(Long& size, Long& position, std::string_view owner, std::string_view positionName)
    : bytes_(1, 0), size_(size), position_(position), owner_(owner), positionName_(positionName) {}

ByteStore::ByteStore(Long& size, Long& position, std::string_view owner, std::string_view positionName,
                     std::vector<Byte>&& initial)
    : size_(size), position_(position), owner_(owner), positionName_(positionName) {
  Assign(std::move(initial));
}

ByteStore::ByteStore(Long& size, Long& position, std::string_view owner, std::string_view positionName,
                     Block block, std::span<const Byte> slice)
    : size_(size), position_(position), owner_(owner), positionName_(positionName) {
  // No storage of its own is made first: a library read makes thousands of these.
  if (slice.empty()) {
    setSize(0);
  } else {
    AssignShared(std::move(block), slice);
  }
}

// ---- checks --------------------------------------------------------------------------

void ByteStore::fail(Long number, const char* operation, const std::string& detail) const {
  // Builds messages of the form "owner.operation: detail", so an error names the class and the
  // call it came from.
  std::string text(owner_);
  text += '.';
  text += operation;
  text += ": ";
  text += detail;
  ThrowError(number, text);
}

void ByteStore::requirePosition(const char* operation) const {
  if (position_ < 1) {
    fail(ErrorNumber::SubscriptOutOfRange, operation,
         std::string(positionName_) + " " + std::to_string(position_) +
             " is not a byte position (positions start at 1; lock the store or set the position first)");
  }
}

void ByteStore::requireReadable(const char* operation, std::int64_t length) const {
  requirePosition(operation);
  // The sum is made in 64 bits. With Size 10, four bytes at position 7 end at 10 and pass; at
  // position 8 they would end at 11 and fail.
  if (position_ + length - 1 > dataEnd()) {
    fail(ErrorNumber::SubscriptOutOfRange, operation,
         "reading " + std::to_string(length) + " bytes at " + std::string(positionName_) + " " +
             std::to_string(position_) + " runs past Size " + std::to_string(dataEnd()));
  }
}

// Returns the position of the last byte to be written. It changes nothing, so a refused write
// leaves the store as it was.
Long ByteStore::requireWritableEnd(const char* operation, std::int64_t length) const {
  requirePosition(operation);
  const std::int64_t end = position_ + length - 1;
  if (end > kMaxSize) {
    fail(ErrorNumber::SubscriptOutOfRange, operation,
         "writing " + std::to_string(length) + " bytes at " + std::string(positionName_) + " " +
             std::to_string(position_) + " would end past the largest Size 2147483647");
  }
  return static_cast<Long>(end);
}

void ByteStore::requireRange(const char* operation, Long start, Long finish) const {
  const Long end = dataEnd();
  // A finish one below start is a valid empty range: 5..4 passes this test, 5..3 does not.
  // Widening first keeps start - 1 from overflowing.
  if (static_cast<std::int64_t>(finish) < static_cast<std::int64_t>(start) - 1) {
    fail(ErrorNumber::InvalidArgument, operation,
         "the range " + std::to_string(start) + ".." + std::to_string(finish) + " ends before it starts");
  }
  if (start < 1 || finish > end) {
    fail(ErrorNumber::SubscriptOutOfRange, operation,
         "the range " + std::to_string(start) + ".." + std::to_string(finish) + " is outside the bytes 1.." +
             std::to_string(end));
  }
}

// ---- storage -------------------------------------------------------------------------

void ByteStore::setSize(std::size_t n) {
  // Own storage keeps at least one byte, so at n = 0 the vector holds a single zero byte while
  // size_ says 0. Existing bytes up to n survive and added ones are zero.
  growFor(std::max<std::size_t>(n, 1));
  bytes_.resize(std::max<std::size_t>(n, 1));
  if (n == 0) bytes_[0] = 0;
  size_ = static_cast<Long>(n);
}

void ByteStore::Reserve(std::vector<Byte>& bytes, std::size_t n) {
  if (n <= bytes.capacity()) return;
  if (n < kAdvisedBytes) {
    bytes.reserve(n);
    return;
  }
  // A fresh vector is used so that the advice reaches its pages before the copy touches them; a
  // plain reserve would move the old bytes in first.
  std::vector<Byte> fresh;
  fresh.reserve(n);
  adviseLargePages(fresh.data(), n);
  fresh.insert(fresh.end(), bytes.begin(), bytes.end());
  bytes.swap(fresh);
}

ByteStore::FreshBlock ByteStore::NewBlock(std::size_t n) {
  // The bytes are left uninitialised, so the caller must fill them through the writable pointer
  // before anyone reads the block. A request for 0 still allocates one byte, but its span is
  // empty.
  std::shared_ptr<Byte[]> owner = std::make_shared_for_overwrite<Byte[]>(std::max<std::size_t>(n, 1));
  Byte* data = owner.get();
  adviseLargePages(data, n);
  return {Block{std::move(owner), std::span<const Byte>(data, n)}, data};
}

void ByteStore::CopyInto(Byte* dst, const Byte* src, std::size_t n, bool bypass) noexcept {
  // Leaves before memcpy, which must not be given null pointers even for a length of 0.
  if (n == 0) return;
  if (bypass) {
    streamCopyUnfenced(dst, src, n);
  } else {
    std::memcpy(dst, src, n);
  }
}

void ByteStore::EndBypass() noexcept {
#if defined(__SSE2__)
  // Streaming stores are weakly ordered; the fence makes them visible before any later store, such
  // as one that hands the block to another thread.
  _mm_sfence();
#endif
}

// The source must not lie inside out, because growing out can move its storage; Append copies such
// a source beforehand.
void ByteStore::AppendCopy(std::vector<Byte>& out, std::span<const Byte> bytes) {
  if (bytes.size() < kBypassCopyBytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
    return;
  }
  const std::size_t at = out.size();
  // Reserving first lets a large block be advised before resize touches it. The resize only makes
  // the bytes part of the vector; the copy then overwrites them.
  Reserve(out, at + bytes.size());
  out.resize(at + bytes.size());
  CopyInto(out.data() + at, bytes.data(), bytes.size(), true);
  EndBypass();
}

void ByteStore::growFor(std::size_t n) {
  // At least doubling keeps a long series of small writes from copying the data each time: needing
  // 101 bytes at capacity 100 reserves 200.
  if (n > bytes_.capacity()) Reserve(bytes_, std::max(n, 2 * bytes_.capacity()));
}

void ByteStore::releaseSpareCapacity() {
  // Both limits must be passed: 1 MiB of capacity holding 200 KiB is trimmed, while 100 KiB
  // holding 30 KiB is kept.
  if (bytes_.capacity() > kKeptSpareBytes && bytes_.capacity() > 4 * bytes_.size()) bytes_.shrink_to_fit();
}

// Turns a shared slice into private bytes that may be edited. The former owner is returned so that
// a caller still reading from the block can hold it; ignoring the result lets it go. The copy is
// complete before any member changes, so a failed allocation leaves the store shared and intact.
std::shared_ptr<const void> ByteStore::own() const {
  if (!shared_) return nullptr;
  std::vector<Byte> copy;
  Reserve(copy, slice_.size());
  AppendCopy(copy, slice_);
  bytes_ = std::move(copy);
  slice_ = {};
  return std::exchange(shared_, Block{}).owner;
}

// Drops the block without copying. bytes_ may hold nothing at this point, so callers go on to set
// the contents or the size.
void ByteStore::unshare() noexcept {
  shared_ = {};
  slice_ = {};
}

ByteStore::SharedBytes ByteStore::Share() {
  if (!shared_) {
    // Someone may still write through an address handed out earlier, so the vector stays here and
    // the receiver gets a separate copy that such writes can't alter.
    if (addressTaken_) {
      const auto data = Data();
      FreshBlock fresh = NewBlock(data.size());
      CopyInto(fresh.data, data.data(), data.size(), data.size() >= kBypassCopyBytes);
      EndBypass();
      return {fresh.block, fresh.block.bytes};
    }
    // The vector moves into the block with its allocation, so this costs no copy.
    auto vector = std::make_shared<const std::vector<Byte>>(std::move(bytes_));
    // Taken from the vector inside its new owner; the store then reads through this slice until
    // own() or unshare() ends the sharing.
    slice_ = *vector;
    shared_ = Block{std::move(vector), slice_};
    bytes_ = {};
  }
  return {shared_, Data()};
}

void ByteStore::AssignShared(Block block, std::span<const Byte> slice) {
  if (slice.empty()) {
    unshare();
    bytes_.clear();
    setSize(0);
    return;
  }
  // Checked before anything is released, so an oversized slice leaves the old contents in place.
  if (static_cast<std::int64_t>(slice.size()) > kMaxSize) {
    fail(ErrorNumber::Overflow, "SetData", std::to_string(slice.size()) + " bytes exceed the largest Size 2147483647");
  }
  // Swapping with an empty vector gives the memory back, which clear() would not do.
  std::vector<Byte>().swap(bytes_);  // the own storage is not needed while shared
  shared_ = std::move(block);
  slice_ = slice;
  size_ = static_cast<Long>(slice.size());
}

void ByteStore::Allocate(Long amount) {
  if (amount < 0)
    fail(ErrorNumber::InvalidArgument, "Allocate", "the amount " + std::to_string(amount) + " is negative");
  // Unlike SetSize, this keeps the contents: three bytes allocated to five keep their values and
  // gain two zeros, and a smaller amount cuts the end.
  own();
  setSize(static_cast<std::size_t>(amount));
  releaseSpareCapacity();
}

void ByteStore::SetSize(Long newSize) {
  if (newSize < 0)
    fail(ErrorNumber::InvalidArgument, "SetSize", "the size " + std::to_string(newSize) + " is negative");
  unshare();
  // Emptying the vector first makes setSize fill the whole new size with zeros, and lets the
  // capacity check see a length of 0, so an allocation above 64 KiB is offered back.
  bytes_.clear();
  releaseSpareCapacity();
  setSize(static_cast<std::size_t>(newSize));
}

void ByteStore::Clear() { SetSize(0); }

void ByteStore::Assign(std::span<const Byte> bytes) {
  // The copy is made before the old storage goes, so the source may be part of this very store.
  std::vector<Byte> copy;
  Reserve(copy, bytes.size());
  AppendCopy(copy, bytes);
  Assign(std::move(copy));
}

void ByteStore::Assign(std::vector<Byte>&& bytes) {
  if (static_cast<std::int64_t>(bytes.size()) > kMaxSize) {
    fail(ErrorNumber::Overflow, "SetData", std::to_string(bytes.size()) + " bytes exceed the largest Size 2147483647");
  }
  // Read before the move empties the argument; setSize then publishes the size and adds the
  // placeholder byte for an empty input.
  const std::size_t n = bytes.size();
  unshare();
  bytes_ = std::move(bytes);
  setSize(n);
}

void ByteStore::Append(std::span<const Byte> bytes) {
  // A negative Size counts as 0 here.
  const std::int64_t base = std::max<Long>(size_, 0);
  if (base + static_cast<std::int64_t>(bytes.size()) > kMaxSize) {
    fail(ErrorNumber::Overflow, "AddData",
         "appending " + std::to_string(bytes.size()) + " bytes to Size " + std::to_string(base) +
             " exceeds the largest Size 2147483647");
  }
  // The bytes may lie in the block this store shares: it stays alive until they are copied.
  const auto keep = own();
  const Byte* self = bytes_.data();
  // Growing the vector would leave a span into it dangling, so the bytes are copied out and
  // appended from there. The copy lies outside the storage, so the nested call does not come back
  // here.
  if (!bytes.empty() && bytes.data() >= self && bytes.data() < self + bytes_.capacity()) {
    std::vector<Byte> copy(bytes.begin(), bytes.end());  // appending a store to itself
    Append(copy);
    return;
  }
  // Cuts the storage to the real Size; for an empty store this removes the placeholder byte, which
  // would otherwise end up in front of the new data.
  bytes_.resize(static_cast<std::size_t>(base));
  growFor(bytes_.size() + bytes.size());
  AppendCopy(bytes_, bytes);
  setSize(bytes_.size());
}

std::vector<Byte> ByteStore::Section(Long start, Long finish) const {
  requireRange("GetSection", start, finish);
  const auto all = Storage();
  // Positions are inclusive and count from 1, iterators are half-open: 2..4 copies offsets 1 to 3,
  // and an empty range gives an empty vector.
  return std::vector<Byte>(all.begin() + (start - 1), all.begin() + finish);
}

void ByteStore::RemoveSection(Long start, Long finish) {
  requireRange("RemoveSection", start, finish);
  // Removing 3..5 from 10 bytes takes out 3 and leaves 7, with the old byte 6 now at position 3.
  // The position variable is not adjusted.
  const Long removed = finish - start + 1;
  const Long remaining = std::max<Long>(size_, 0) - removed;
  own();
  bytes_.erase(bytes_.begin() + (start - 1), bytes_.begin() + finish);
  setSize(static_cast<std::size_t>(std::max<Long>(remaining, 0)));
}

Address ByteStore::AddressOfFirst() const {
  // The address must point at private bytes, not into a block others read. It holds only until an
  // operation reallocates or replaces the storage.
  own();
  addressTaken_ = true;
  return reinterpret_cast<Address>(bytes_.data());
}

Address ByteStore::AddressOfCurrent() const {
  const std::size_t length = Storage().size();
  // One past the last stored byte is accepted, the place where the position stands after reading
  // everything.
  if (position_ < 1 || static_cast<std::size_t>(position_) > length + 1) {
    fail(ErrorNumber::SubscriptOutOfRange, "GetPointerToCurrentByte",
         std::string(positionName_) + " " + std::to_string(position_) + " is outside the storage 1.." +
             std::to_string(length + 1));
  }
  own();
  addressTaken_ = true;
  return reinterpret_cast<Address>(bytes_.data() + (position_ - 1));
}

void ByteStore::Lock(Long mode, const char* operation) {
  if (mode != LM_NONE && mode != LM_READ && mode != LM_WRITE) {
    fail(ErrorNumber::InvalidArgument, operation,
         "the lock mode " + std::to_string(mode) + " is none of LM_NONE, LM_READ, LM_WRITE");
  }
  // The mode is not remembered: LM_NONE and LM_READ only rewind, while LM_WRITE also discards the
  // contents.
  position_ = 1;
  if (mode == LM_WRITE) Clear();
}

// ---- values ----------------------------------------------------------------------------

void ByteStore::PutVariable(const Variant& data) {
  const std::int64_t length = payloadLength(data);
  // Kinds without a payload write nothing and leave the position alone.
  if (length < 0) return;
  const std::int64_t end = position_ + length - 1;
  // One check on the hot path; the helper names what was wrong.
  if (position_ < 1 || end > kMaxSize) [[unlikely]] {
    requireWritableEnd("PutVariable", length);
  }
  if (shared_) [[unlikely]]
    own();
  const auto last = static_cast<std::size_t>(end);
  if (last > bytes_.capacity()) growFor(last);
  // The write ends the data: a Long put at position 3 of 10 bytes ends at 6, so Size becomes 6 and
  // the position 7. If the position lies beyond the old end, the gap is filled with zeros.
  bytes_.resize(last);
  storePayload(bytes_.data() + (position_ - 1), data);  // encoded in place, strings too
  size_ = static_cast<Long>(end);
  position_ = static_cast<Long>(end + 1);
}

void ByteStore::GetVariable(Variant& data) {
  // The target's current kind decides how many bytes are read and how; nothing in the data is
  // consulted for it.
  const VarType kind = data.Type();
  std::int64_t width = 0;
  switch (kind) {
    case VarType::Integer:
    case VarType::Boolean:
      width = 2;
      break;
    case VarType::Long:
    case VarType::Single:
      width = 4;
      break;
    case VarType::Double:
      width = 8;
      break;
    case VarType::Byte:
      width = 1;
      break;
    case VarType::String:
      // Covers only the length prefix for now; the text is checked once its length is known.
      width = 4;
      break;
    default:
      return;  // a target of a kind without payload reads nothing
  }
  requireReadable("GetVariable", width);
  const Byte* p = Storage().data() + (position_ - 1);
  switch (kind) {
    case VarType::Integer:
      data = Variant(static_cast<std::int16_t>(loadLE<std::uint16_t>(p)));
      break;
    case VarType::Boolean:
      data = Variant::FromBoolean(loadLE<std::uint16_t>(p) != 0 ? kTrue : kFalse);
      break;
    case VarType::Long:
      data = Variant(DecodeLong(p));
      break;
    case VarType::Single:
      data = Variant(std::bit_cast<float>(loadLE<std::uint32_t>(p)));
      break;
    case VarType::Double:
      data = Variant(std::bit_cast<double>(loadLE<std::uint64_t>(p)));
      break;
    case VarType::Byte:
      data = Variant(*p);
      break;
    default: {
      const std::int32_t length = DecodeLong(p);
      if (length < 0 || length % 2 != 0) {
        fail(ErrorNumber::SubscriptOutOfRange, "GetVariable",
             "the string length " + std::to_string(length) + " at " + std::string(positionName_) + " " +
                 std::to_string(position_) + " is " + (length < 0 ? "negative" : "odd") +
                 " (damaged data: lengths count UTF-16 bytes)");
      }
      width = 4 + static_cast<std::int64_t>(length);
      // Checked before decoding, so a damaged length can't make the read leave the data.
      requireReadable("GetVariable", width);
      data = Variant(DecodeText(p + 4, static_cast<std::size_t>(length)));
      break;
    }
  }
  // Reached only after a successful read, so a failure above leaves both the position and the
  // target unchanged.
  position_ = static_cast<Long>(position_ + width);
}

void ByteStore::PutVariant(const Variant& data) {
  // The tag goes in as a Long, 4 bytes, ahead of the payload: the Integer 7 becomes 02 00 00 00 07
  // 00.
  PutVariable(Variant(static_cast<std::int32_t>(data.Type())));
  PutVariable(data);
}

void ByteStore::GetVariant(Variant& data) {
  Variant tag(std::int32_t{0});
  GetVariable(tag);
  const VarType kind = kindOfTag(tag.RawLong());
  if (kind == VarType::Empty) return;  // no payload: the target keeps its value
  // GetVariable reads by the kind of its target, so a value of the tagged kind is made first; the
  // caller's variant is replaced only when the read succeeds.
  Variant value = Variant::OfType(kind);
  try {
    GetVariable(value);
  } catch (...) {
    position_ -= 4;  // a failed read leaves the position where it was
    throw;
  }
  data = std::move(value);
}

// ---- text lines ------------------------------------------------------------------------

void ByteStore::PutTextLine(StringView line) {
  // One byte per character plus the line feed.
  const std::int64_t length = static_cast<std::int64_t>(line.size()) + 1;
  const Long end = requireWritableEnd("PutTextLine", length);
  own();
  // A line written inside the data overwrites and never cuts; past the end it grows it.
  if (static_cast<std::size_t>(end) > bytes_.size()) {
    growFor(static_cast<std::size_t>(end));
    bytes_.resize(static_cast<std::size_t>(end));
  }
  if (end > size_) size_ = end;
  Byte* p = bytes_.data() + (position_ - 1);
  // Only the low byte of each UTF-16 unit is kept: U+00E9 survives as E9, but U+0141 becomes 41.
  for (char16_t c : line) *p++ = static_cast<Byte>(c & 0xFF);
  *p = 10;
  position_ = end + 1;
}

String ByteStore::GetTextLine() {
  requirePosition("GetTextLine");
  const Long end = dataEnd();
  // At the end of the data the result is empty, the same as for a blank line, but the position
  // does not move.
  if (position_ > end) return String();
  const Byte* first = Storage().data() + (position_ - 1);
  const Byte* last = Storage().data() + end;
  const Byte* lf = std::find(first, last, Byte{10});
  String text(first, lf);  // each byte is the character of that code
  // Steps over the line feed if there was one. From "ab", a feed and "cd", the first call returns
  // "ab" and moves to 4, the second returns "cd" and moves to 6.
  position_ = static_cast<Long>(position_ + (lf - first) + (lf != last ? 1 : 0));
  return text;
}

Long ByteStore::TextLineAmount() const {
  const Long end = dataEnd();
  if (end == 0) return 0;
  const Byte* first = Storage().data();
  const auto feeds = std::count(first, first + end, Byte{10});
  // A last line without a feed counts too: "a", feed, "b" is two lines, with or without a feed
  // after "b".
  return static_cast<Long>(feeds + (first[end - 1] != 10 ? 1 : 0));
}

// ---- the encoding for record builders ------------------------------------------------

void ByteStore::AppendLong(std::vector<Byte>& out, std::int32_t value) {
  Byte b[4];
  storeLE<std::uint32_t>(b, static_cast<std::uint32_t>(value));
  out.insert(out.end(), b, b + 4);
}


void ByteStore::AppendString(std::vector<Byte>& out, StringView text) {
  const std::size_t at = out.size();
  // Room is made first and the text encoded in place, in the same form PutVariable gives a string.
  out.resize(at + EncodedLength(text));
  storeString(out.data() + at, text);
}

std::int32_t ByteStore::DecodeLong(const Byte* p) noexcept {
  // Does no bounds check; four bytes must be readable at p.
  return static_cast<std::int32_t>(loadLE<std::uint32_t>(p));
}

String ByteStore::DecodeText(const Byte* text, std::size_t byteLength) {
  String s;
  DecodeTextInto(text, byteLength, s);
  return s;
}

void ByteStore::DecodeTextInto(const Byte* text, std::size_t byteLength, String& out) {
  // Two bytes make one character, and a leftover odd byte is ignored.
  out.resize(byteLength / 2);
  if (out.empty()) return;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(out.data(), text, out.size() * 2);
  } else {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = loadLE<std::uint16_t>(text + 2 * i);
  }
  if (out == kNullString) out.clear();
}

}  // namespace kvx
