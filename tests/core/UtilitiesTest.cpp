// The shared utility routines: angle spans, code units, path names, flags, memory chunks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/EngineUtilities.h"
#include "core/Error.h"
#include "core/MemoryChunkClass.h"

namespace kvx {
namespace {

TEST(AngleRoutinesTest, ClipToSpan) {
  struct Case {
    Single p, q, r, expected;
  };
  // A span runs upward from q to r and may wrap past zero: 300..30 holds 350 and 10. An angle
  // outside it moves to the edge fewer degrees away, so 45 becomes 30 (15 degrees against 105) and
  // 200 becomes 300 (100 against 170).
  for (const Case& c : {Case{45, 30, 60, 45}, Case{70, 30, 60, 60}, Case{20, 30, 60, 30}, Case{30, 30, 60, 30},
                        Case{60, 30, 60, 60}, Case{45, 300, 30, 30}, Case{350, 300, 30, 350}, Case{10, 300, 30, 10},
                        Case{200, 300, 30, 300}, Case{300, 300, 30, 300}}) {
    EXPECT_EQ(EngineUtilities::ClipAngleToSpan(c.p, c.q, c.r), c.expected) << c.p << " in " << c.q << ".." << c.r;
  }
}

TEST(AngleRoutinesTest, NearerEdgeAndTies) {
  struct Case {
    Single p, q, r, expected;
  };
  // On a tie the end of the span wins: 60 is 30 degrees from both 30 and 90 and gives 90.
  // Distances go around the circle, so 10 is 20 from 350 but 30 from 40.
  for (const Case& c : {Case{45, 30, 90, 30}, Case{60, 30, 90, 90}, Case{10, 350, 40, 350}, Case{45, 300, 30, 30},
                        Case{0, 270, 90, 90}}) {
    EXPECT_EQ(EngineUtilities::NearerSpanEdge(c.p, c.q, c.r), c.expected) << c.p;
  }
}

TEST(AngleRoutinesTest, SignedDifferenceTakesTheShortWay) {
  struct Case {
    Single a, b, expected;
  };
  // The result is the turn from a to b: 10 - 350 is -340, and a full turn added makes 20. An exact
  // half turn keeps the sign of b - a, hence both 180 and -180 are expected.
  for (const Case& c : {Case{350, 10, 20}, Case{10, 350, -20}, Case{0, 180, 180}, Case{180, 0, -180}, Case{90, 90, 0},
                        Case{0, 270, -90}, Case{270, 0, 90}, Case{45.5f, 50, 4.5f}}) {
    EXPECT_EQ(EngineUtilities::SignedAngleDifference(c.a, c.b), c.expected) << c.a << " to " << c.b;
  }
}

TEST(CodeUnitsTest, EncodeAndDecode) {
  struct Case {
    String text;
    std::vector<Byte> bytes;
  };
  // Each code unit takes two bytes, low byte first, so U+20AC is stored as 0xAC, 0x20.
  for (const Case& c : {Case{u"AB", {65, 0, 66, 0}}, Case{u"", {0}}, Case{u"\u20AC", {0xAC, 0x20}},
                        Case{u"a\u00FF", {97, 0, 0xFF, 0}}}) {
    EXPECT_EQ(EngineUtilities::TextToCodeUnits(c.text), c.bytes);
    EXPECT_EQ(EngineUtilities::CodeUnitsToText(c.bytes), c.text);
  }
  // A trailing odd byte is ignored; an unpaired surrogate still gives one character.
  const std::vector<Byte> odd{65, 0, 66};
  EXPECT_EQ(EngineUtilities::CodeUnitsToText(odd), u"A");
  const std::vector<Byte> lone{0x00, 0xD8};
  EXPECT_EQ(EngineUtilities::CodeUnitsToText(lone), String(1, char16_t{0xD800}));
}

TEST(PathTest, FileNameOfPath) {
  struct Case {
    String path, name;
  };
  // Both kinds of slash separate, and the last of either kind counts; a path ending in one has no
  // file name.
  for (const Case& c :
       {Case{u"C:\\Games\\Map.Bmp", u"Map.Bmp"}, Case{u"/home/me/Tree.x", u"Tree.x"}, Case{u"Plain.txt", u"Plain.txt"},
        Case{u"dir\\", u""}, Case{u"dir/", u""}, Case{u"", u""}, Case{u"a/b\\c", u"c"}}) {
    EXPECT_EQ(EngineUtilities::FileNameOfPath(c.path), c.name);
  }
}

TEST(FlagsTest, SetTwoFlags) {
  struct Case {
    std::int16_t a, b, c, b2, c2;
  };
  // Any nonzero a sets both flags to kTrue, replacing even a stored 3; a zero a leaves them
  // untouched, so that 3 stays 3 and is not normalised.
  for (const Case& k : {Case{kTrue, 0, 0, kTrue, kTrue}, Case{5, 0, 3, kTrue, kTrue}, Case{0, 0, 3, 0, 3}}) {
    auto b = static_cast<Boolean>(k.b);
    auto c = static_cast<Boolean>(k.c);
    EngineUtilities::SetTwoFlags(static_cast<Boolean>(k.a), b, c);
    EXPECT_EQ(b, k.b2);
    EXPECT_EQ(c, k.c2);
  }
}

TEST(MemoryChunkTest, BoundsAndFreeing) {
  MemoryChunkClass chunk(3);
  chunk.LetChunkByte(0, 1);
  chunk.LetChunkByte(2, 255);
  EXPECT_EQ(chunk.GetChunkByte(0), 1);
  EXPECT_EQ(chunk.GetChunkByte(2), 255);
  // Three bytes have indexes 0 to 2, so 3 is the first one past the end.
  for (Long bad : {-1, 3, 1000000}) {
    try {
      chunk.GetChunkByte(bad);
      FAIL() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 9);
    }
    EXPECT_THROW(chunk.LetChunkByte(bad, 0), Error);
  }
  chunk.FreeChunk();
  EXPECT_FALSE(chunk.IsAllocated());
  EXPECT_THROW(chunk.GetChunkByte(0), Error);
  EXPECT_THROW(chunk.LetChunkByte(0, 1), Error);
  chunk.FreeChunk();  // a second free is harmless; destruction frees nothing more
  // A chunk of no bytes still has a nonzero pointer, so the pointer alone does not show that index
  // 0 can be read.
  MemoryChunkClass empty(0);
  EXPECT_NE(empty.ChunkPointer, 0u);
  EXPECT_THROW(empty.GetChunkByte(0), Error);
}

TEST(MemoryChunkTest, ByNameAccess) {
  Ref<MemoryChunkClass> chunk = MakeRef<MemoryChunkClass>(2);
  std::vector<Variant> index{Variant(Long{1})};
  // The index travels in the argument list, apart from the value being set.
  chunk->LetProperty(u"ChunkByte", Variant(Byte{77}), index);
  std::vector<Variant> read{Variant(Long{1})};
  EXPECT_EQ(chunk->Invoke(u"ChunkByte", read).ToLong(), 77);
  EXPECT_EQ(chunk->GetProperty(u"Size").ToLong(), 2);
  EXPECT_EQ(chunk->GetProperty(u"ChunkPointer").ToDouble(), static_cast<double>(chunk->ChunkPointer));
}

}  // namespace
}  // namespace kvx
