/*
 * Drives a message framer with hand-built byte streams, checking which bodies come out and when.
 * Streams are built from length-prefixed frames and appended whole, cut at chosen offsets or byte
 * by byte, and Next is then called until it stops returning Message. Other tests cover the length
 * limit, where a refusal lasts until Reset, and the dropping of a half-received message.
 */
#include "platform/net/MessageFramer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvx {
namespace {

using Bytes = std::vector<Byte>;

// The prefix is four bytes, lowest first, and counts the body alone: a five-byte body gives 05 00
// 00 00 and then the body, nine bytes in all.
Bytes frame(const Bytes& body) {
  const auto n = static_cast<std::uint32_t>(body.size());
  Bytes b = {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(n >> 16), static_cast<Byte>(n >> 24)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Feeds the stream in pieces cut at `cuts` and returns the messages after each piece.
std::vector<std::vector<Bytes>> feed(MessageFramer& f, const Bytes& stream, const std::vector<std::size_t>& cuts) {
  std::vector<std::vector<Bytes>> perPiece;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(stream.size());
  // Cuts are offsets from the start of the stream and must ascend, or the unsigned end - from
  // wraps. With cuts {2, 6} on nine bytes the pieces hold 2, 4 and 3 bytes.
  for (std::size_t end : ends) {
    f.Append(std::span(stream).subspan(from, end - from));
    from = end;
    std::vector<Bytes> got;
    std::span<const Byte> body;
    while (f.Next(body) == MessageFramer::Result::Message) got.emplace_back(body.begin(), body.end());
    // Pushed even when nothing was completed, so the expected lists need an empty entry for such a
    // piece.
    perPiece.push_back(got);
  }
  return perPiece;
}

const Bytes kFive = {1, 2, 3, 4, 5};

struct SplitCase {
  const char* name;
  Bytes stream;
  std::vector<std::size_t> cuts;
  std::vector<std::vector<Bytes>> expected;  // messages after each piece
};

class Splits : public testing::TestWithParam<SplitCase> {};

TEST_P(Splits, DeliverEachCompleteMessageOnce) {
  MessageFramer f(1 << 20);
  EXPECT_EQ(feed(f, GetParam().stream, GetParam().cuts), GetParam().expected);
  EXPECT_EQ(f.Pending(), 0u);
}

// Frames of kFive take nine bytes, so a cut at 10 leaves one byte of the next header in the first
// piece, while a cut at 4 separates header from body.
INSTANTIATE_TEST_SUITE_P(
    Stream, Splits,
    testing::Values(SplitCase{"OverThreeArrivals", frame(kFive), {2, 6}, {{}, {}, {kFive}}},
                    SplitCase{"TwoInOnePiece", join({frame(kFive), frame({9})}), {}, {{kFive, {9}}}},
                    SplitCase{"EmptyBody", frame({}), {}, {{Bytes{}}}},
                    SplitCase{"EmptyBetweenOthers", join({frame({7}), frame({}), frame({8})}), {}, {{{7}, {}, {8}}}},
                    SplitCase{"CutAfterHeader", join({frame(kFive), frame({6})}), {4, 9}, {{}, {kFive}, {{6}}}},
                    SplitCase{"SecondHeaderSplit", join({frame(kFive), frame({6})}), {10}, {{kFive}, {{6}}}}),
    [](const auto& i) { return std::string(i.param.name); });

TEST(MessageFramer, OneBytePerArrival) {
  MessageFramer f(1 << 20);
  const Bytes stream = join({frame(kFive), frame({}), frame({42, 43})});
  std::vector<Bytes> got;
  for (Byte b : stream) {
    f.Append(std::span(&b, 1));
    std::span<const Byte> body;
    while (f.Next(body) == MessageFramer::Result::Message) got.emplace_back(body.begin(), body.end());
  }
  EXPECT_EQ(got, (std::vector<Bytes>{kFive, {}, {42, 43}}));
}

struct HostileCase {
  const char* name;
  std::uint32_t length;
};

class HostileLength : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileLength, RefusesWithoutDeliveringAndStaysRefusedUntilReset) {
  MessageFramer f(1000);
  const std::uint32_t n = GetParam().length;
  // Only three bytes follow the bad header, far fewer than it declares, so Refused has to come
  // from the length itself rather than from waiting for the body.
  Bytes stream = join({frame({1}),
                       {static_cast<Byte>(n), static_cast<Byte>(n >> 8), static_cast<Byte>(n >> 16),
                        static_cast<Byte>(n >> 24), 1, 2, 3}});
  f.Append(stream);
  std::span<const Byte> body;
  ASSERT_EQ(f.Next(body), MessageFramer::Result::Message);  // the message before it still counts
  EXPECT_EQ(f.Next(body), MessageFramer::Result::Refused);
  f.Append(frame({2}));
  EXPECT_EQ(f.Next(body), MessageFramer::Result::Refused);
  EXPECT_TRUE(f.Refused());
  f.Reset();
  EXPECT_EQ(f.Pending(), 0u);
  f.Append(frame({3}));
  ASSERT_EQ(f.Next(body), MessageFramer::Result::Message);
  EXPECT_EQ(Bytes(body.begin(), body.end()), Bytes{3});
}

// The first two lengths would be negative as signed 32-bit values and slip under a signed
// comparison with the maximum.
INSTANTIATE_TEST_SUITE_P(Lengths, HostileLength,
                         testing::Values(HostileCase{"MinusOne", 0xFFFFFFFFu}, HostileCase{"MostNegative", 0x80000000u},
                                         HostileCase{"Largest", 0x7FFFFFFFu}, HostileCase{"OneAboveMax", 1001}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(MessageFramer, MaximumItselfIsAccepted) {
  // The limit applies to the body: this frame is seven bytes with its header.
  MessageFramer f(3);
  f.Append(frame({1, 2, 3}));
  std::span<const Byte> body;
  EXPECT_EQ(f.Next(body), MessageFramer::Result::Message);
  EXPECT_EQ(body.size(), 3u);
}

TEST(MessageFramer, ResetForgetsAHalfMessage) {
  MessageFramer f(100);
  Bytes half = frame(kFive);
  // Keeps the header and two of the five body bytes. If Reset left them, the next frame's first
  // three bytes would complete the old body as 1, 2, 1, 0, 0.
  half.resize(6);
  f.Append(half);
  std::span<const Byte> body;
  EXPECT_EQ(f.Next(body), MessageFramer::Result::NeedMore);
  f.Reset();
  f.Append(frame({9}));
  ASSERT_EQ(f.Next(body), MessageFramer::Result::Message);
  EXPECT_EQ(Bytes(body.begin(), body.end()), Bytes{9});
}

}  // namespace
}  // namespace kvx
