// A network byte stream from outside, cut into arrivals where the input says: the framer
// delivers only messages that lie inside what arrived, refuses hostile lengths, and never
// holds more than the bytes given to it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/net/MessageFramer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // The first byte picks the maximum body (up to 64 KiB), the second the arrival size.
  kvx::MessageFramer framer(static_cast<kvx::Long>(data[0]) << 8);
  const std::size_t piece = data[1] % 32 + 1;
  std::size_t given = 0;
  std::size_t delivered = 0;
  for (std::size_t at = 2; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    framer.Append(std::span<const kvx::Byte>(data + at, n));
    given += n;
    std::span<const kvx::Byte> body;
    kvx::MessageFramer::Result r;
    while ((r = framer.Next(body)) == kvx::MessageFramer::Result::Message) {
      if (body.size() > static_cast<std::size_t>(framer.MaxBody())) std::abort();
      delivered += body.size() + 4;
    }
    if (delivered + framer.Pending() > given) std::abort();
    if (r == kvx::MessageFramer::Result::Refused) {
      framer.Reset();
    }
  }
  return 0;
}
