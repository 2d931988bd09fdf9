/*
 * Checks a byte buffer that is addressed from position 1 and keeps one zero byte of storage even
 * when its size is 0. The tests fill it through SetData, AddData or a write lock, then compare
 * both the bytes counted by Size and the whole storage, since the two differ for an empty buffer.
 * Locking and unlocking move the position, while sizing and removing leave it alone. Refused calls
 * are checked for their error number and message, and for section calls also for leaving the data
 * untouched.
 */
#include "storage/DataBufferClass.h"

#include <gtest/gtest.h>

#include <cstring>

#include "StorageTestSupport.h"
#include "core/ClassRegistry.h"

namespace kvx::test {
namespace {

// Copies the bytes the buffer counts as data. For an empty buffer this is nothing, unlike the
// storage helper below.
Bytes Held(const DataBufferClass& b) {
  auto s = b.Bytes();
  return Bytes(s.begin(), s.end());
}

// GetData hands out the whole storage, so an empty buffer gives one zero byte here.
Bytes Storage(const DataBufferClass& b) {
  Bytes out;
  b.GetData(out);
  return out;
}

TEST(DataBufferClass, StartsEmptyWithOneZeroByteOfStorage) {
  auto b = MakeRef<DataBufferClass>();
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(b->BufferPosition, 1);
  EXPECT_EQ(b->Locked, kFalse);
  EXPECT_EQ(b->LockMode, LM_NONE);
  EXPECT_EQ(Storage(*b), B({0}));
  EXPECT_EQ(b->TextLineAmount(), 0);
}

TEST(DataBufferClass, LockingPositionsAndUnlockingLeavesPositionZero) {
  auto b = MakeRef<DataBufferClass>();
  b->SetData(B({1, 2, 3}));
  b->BufferPosition = 3;
  b->LockBuffer(LM_READ);
  // Locking goes back to the first byte whatever the position was. Unlocking sets 0, which is no
  // byte's position.
  EXPECT_EQ(b->BufferPosition, 1);
  EXPECT_EQ(b->Size, 3);
  EXPECT_EQ(b->Locked, kTrue);
  EXPECT_EQ(b->LockMode, LM_READ);
  b->UnlockBuffer();
  EXPECT_EQ(b->BufferPosition, 0);
  EXPECT_EQ(b->LockMode, LM_NONE);
  EXPECT_EQ(b->Locked, kFalse);
  // A write lock discards the three bytes that the read lock kept.
  b->LockBuffer(LM_WRITE);
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(Storage(*b), B({0}));
  ExpectError(ErrorNumber::InvalidArgument, "lock mode 7",
              [&] { b->LockBuffer(static_cast<kvxBufferLockModeConstants>(7)); });
}

TEST(DataBufferClass, SizingKeepsOrDropsContentsAsEachOperationSays) {
  auto b = MakeRef<DataBufferClass>();
  b->SetData(B({1, 2, 3, 4}));
  b->BufferPosition = 3;
  // Allocate keeps what fits and fills growth with zeros.
  b->Allocate(6);
  EXPECT_EQ(Held(*b), B({1, 2, 3, 4, 0, 0}));
  b->Allocate(2);
  EXPECT_EQ(Held(*b), B({1, 2}));
  b->Allocate(0);
  EXPECT_EQ(Storage(*b), B({0}));  // the kept byte of an empty buffer is zero
  b->SetData(B({9, 9}));
  // SetSize drops the contents even when growing: 9, 9 becomes three zeros.
  b->SetSize(3);
  EXPECT_EQ(Held(*b), B({0, 0, 0}));
  b->SetSize(0);
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(Storage(*b), B({0}));
  b->SetData(B({5}));
  b->Clear();
  EXPECT_EQ(b->Size, 0);
  EXPECT_EQ(Storage(*b), B({0}));
  EXPECT_EQ(b->BufferPosition, 3);  // none of them moves the position
  ExpectError(ErrorNumber::InvalidArgument, "negative", [&] { b->Allocate(-1); });
  ExpectError(ErrorNumber::InvalidArgument, "negative", [&] { b->SetSize(-4); });
}

TEST(DataBufferClass, DataArraysCopyInAndOut) {
  auto b = MakeRef<DataBufferClass>();
  b->SetData(B({1, 2}));
  b->AddData(B({3, 4, 5}));
  EXPECT_EQ(b->Size, 5);
  EXPECT_EQ(Held(*b), B({1, 2, 3, 4, 5}));
  // Longer than the data on purpose: the array must shrink to five bytes, with no old 9 left at
  // its end.
  Bytes out = B({9, 9, 9, 9, 9, 9, 9, 9});
  b->GetData(out);
  EXPECT_EQ(out, B({1, 2, 3, 4, 5}));

  auto empty = MakeRef<DataBufferClass>();
  empty->AddData(B({7}));  // appends after byte Size, replacing the kept zero byte
  EXPECT_EQ(Storage(*empty), B({7}));
  empty->SetData(Bytes{});
  EXPECT_EQ(empty->Size, 0);
  EXPECT_EQ(Storage(*empty), B({0}));
}

TEST(DataBufferClass, SectionsAreCopiedAndRemoved) {
  struct Case {
    Long start, finish;
    Bytes section, afterRemove;
  };
  // Both ends count from 1 and are included, so 2..3 takes two bytes and leaves 1 and 4. A finish
  // one below the start, as in 3..2, is an empty range and not an error.
  const Case cases[] = {
      {1, 2, B({1, 2}), B({3, 4})}, {2, 3, B({2, 3}), B({1, 4})}, {4, 4, B({4}), B({1, 2, 3})},
      {1, 4, B({1, 2, 3, 4}), {}},  {3, 2, {}, B({1, 2, 3, 4})},  // an empty range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.finish);
    auto b = MakeRef<DataBufferClass>();
    b->SetData(B({1, 2, 3, 4}));
    b->BufferPosition = 4;
    // The marker must vanish even for an empty range, so the output is replaced and not appended
    // to.
    Bytes section = B({0xEE});
    b->GetSection(c.start, c.finish, section);
    EXPECT_EQ(section, c.section);
    b->RemoveSection(c.start, c.finish);
    EXPECT_EQ(Held(*b), c.afterRemove);
    EXPECT_EQ(b->Size, static_cast<Long>(c.afterRemove.size()));
    // The position is not pulled back, even when it now lies beyond the remaining bytes.
    EXPECT_EQ(b->BufferPosition, 4);
    if (c.afterRemove.empty()) {
      EXPECT_EQ(Storage(*b), B({0}));
    }
  }
}

TEST(DataBufferClass, SectionsOutsideTheDataAreRefused) {
  struct Case {
    Long start, finish;
    Long number;
    const char* fragment;
  };
  // Bounds are checked before order: 6..5 has the shape of an empty range but is refused as
  // outside, while 4..1 lies inside and fails for its order.
  const Case cases[] = {
      {0, 2, ErrorNumber::SubscriptOutOfRange, "0..2 is outside the bytes 1..4"},
      {3, 5, ErrorNumber::SubscriptOutOfRange, "3..5 is outside"},
      {-10, -3, ErrorNumber::SubscriptOutOfRange, "outside"},
      {4, 1, ErrorNumber::InvalidArgument, "ends before it starts"},
      {6, 5, ErrorNumber::SubscriptOutOfRange, "outside"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.finish);
    auto b = MakeRef<DataBufferClass>();
    b->SetData(B({1, 2, 3, 4}));
    Bytes out = B({0xEE});
    ExpectError(c.number, c.fragment, [&] { b->GetSection(c.start, c.finish, out); });
    ExpectError(c.number, c.fragment, [&] { b->RemoveSection(c.start, c.finish); });
    // A refused call leaves the caller's array as it was, marker included.
    EXPECT_EQ(out, B({0xEE}));
    EXPECT_EQ(Held(*b), B({1, 2, 3, 4}));
  }
}

TEST(DataBufferClass, TransferCopiesTheWholeStorage) {
  auto source = MakeRef<DataBufferClass>();
  auto dest = MakeRef<DataBufferClass>();
  dest->SetData(B({8, 8, 8}));
  source->TransferData(dest);  // an empty source carries its one zero byte
  EXPECT_EQ(dest->Size, 1);
  EXPECT_EQ(Held(*dest), B({0}));
  source->SetData(B({1, 2, 3}));
  source->TransferData(dest);
  source->SetData(B({4}));
  EXPECT_EQ(Held(*dest), B({1, 2, 3}));  // a copy, not a view
  // Source and destination are the same object here, so the copy must not clear its own input
  // first.
  source->TransferData(source);
  EXPECT_EQ(Held(*source), B({4}));
  ExpectError(ErrorNumber::ObjectVariableNotSet, "destination", [&] { source->TransferData(nullptr); });
}

TEST(DataBufferClass, RawAddressesPointIntoTheStorage) {
  auto b = MakeRef<DataBufferClass>();
  b->SetData(B({10, 20, 30}));
  const auto* first = reinterpret_cast<const Byte*>(b->GetPointerToData());
  EXPECT_EQ(first[0], 10);
  EXPECT_EQ(first[2], 30);
  b->BufferPosition = 2;
  EXPECT_EQ(b->GetPointerToCurrentByte(), b->GetPointerToData() + 1);
  // Position 4 is one past the last of three bytes and is still accepted, giving offset 3.
  // Position 0 would lie before the storage and is refused.
  b->BufferPosition = 4;  // at the end
  EXPECT_EQ(b->GetPointerToCurrentByte(), b->GetPointerToData() + 3);
  b->BufferPosition = 0;
  ExpectError(ErrorNumber::SubscriptOutOfRange, "outside the storage", [&] { (void)b->GetPointerToCurrentByte(); });
  static_assert(sizeof(Address) == sizeof(void*), "raw addresses are pointer-sized");
}

TEST(DataBufferClass, ByNameMembersReachTheSameOperations) {
  ObjectRef obj = ClassRegistry::Create(u"KVX.DataBufferClass");
  ASSERT_EQ(obj->ClassName(), u"DataBufferClass");
  Variant mode(std::int32_t{LM_WRITE});
  obj->Invoke(u"LockBuffer", std::span<Variant>(&mode, 1));
  Variant value(u"AB");
  obj->Invoke(u"PutVariant", std::span<Variant>(&value, 1));
  EXPECT_EQ(obj->GetProperty(u"Size").ToLong(), 12);
  // Writing moved the position past the record, so it goes back to the first byte before the
  // variant is read.
  obj->LetProperty(u"BufferPosition", Variant(std::int32_t{1}));
  Variant target;
  // The span covers the local variable itself, so the callee's result lands in it.
  obj->Invoke(u"GetVariant", std::span<Variant>(&target, 1));  // by reference
  EXPECT_EQ(target.RawString(), u"AB");
  EXPECT_EQ(obj->GetProperty(u"TextLineAmount").ToLong(), 1);
}

}  // namespace
}  // namespace kvx::test
