// ByteStore's streaming writer: whatever the start's place in a cache line and however the
// pieces fall on lines, the block holds exactly the pieces in order, and nothing before the
// start or after the end is written.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "StorageTestSupport.h"
#include "storage/ByteStore.h"

namespace kvx::test {
namespace {

TEST(ByteStoreStreamWriter, WritesThePiecesInOrderAndNothingAroundThem) {
  const std::vector<std::vector<std::size_t>> layouts = {
      {},                          // nothing at all
      {1},                         // less than the first line
      {64},                        // one line's worth, seldom on a line
      {3, 0, 5, 0},                // empty pieces between small ones
      {63, 1, 64, 65, 127, 129},   // each side of line lengths
      {1024, 1024, 1024, 7},       // the files of a library, one after another
      {5000},                      // many whole lines in one piece
      {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
  };
  constexpr Byte kGuard = 0xEE;
  for (const auto& pieces : layouts) {
    const std::size_t total = std::accumulate(pieces.begin(), pieces.end(), std::size_t{0});
    Bytes source(total);
    for (std::size_t i = 0; i < total; ++i) source[i] = static_cast<Byte>((i * 2654435761u) >> 11);
    for (std::size_t start = 0; start < 64; ++start) {
      SCOPED_TRACE(::testing::Message() << "start " << start << ", " << pieces.size() << " pieces of " << total);
      std::vector<Byte> block(total + 256, kGuard);
      const auto base = reinterpret_cast<std::uintptr_t>(block.data());
      Byte* at = block.data() + ((64 - (base & 63)) & 63) + start;
      ByteStore::StreamWriter writer(at);
      std::size_t from = 0;
      for (const std::size_t n : pieces) {
        writer.Append(source.data() + from, n);
        from += n;
      }
      EXPECT_EQ(writer.Finish(), at + total);
      EXPECT_TRUE(Bytes(at, at + total) == source);
      for (Byte* p = block.data(); p < at; ++p) ASSERT_EQ(*p, kGuard) << "byte " << (at - p) << " before the start";
      for (Byte* p = at + total; p < block.data() + block.size(); ++p) {
        ASSERT_EQ(*p, kGuard) << "byte " << (p - at - total) << " after the end";
      }
    }
  }
}

}  // namespace
}  // namespace kvx::test
