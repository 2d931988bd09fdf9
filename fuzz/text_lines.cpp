// Text lines from outside: reading any bytes line by line yields exactly TextLineAmount
// lines, each read consumes what it returns plus its line feed, and writing the lines back
// gives the input again (with a final line feed when it had none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/DataBufferClass.h"
#include "storage/PCKFileClass.h"

using namespace kvx;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = MakeRef<DataBufferClass>();
  buffer->SetData(std::span<const Byte>(data, size));
  buffer->LockBuffer(LM_READ);
  const Long expected = buffer->TextLineAmount();

  std::vector<String> lines;
  while (buffer->BufferPosition <= buffer->Size) {
    const Long before = buffer->BufferPosition;
    String line;
    buffer->GetTextLine(line);
    const Long consumed = buffer->BufferPosition - before;
    if (consumed != static_cast<Long>(line.size()) && consumed != static_cast<Long>(line.size()) + 1) std::abort();
    lines.push_back(std::move(line));
  }
  if (static_cast<Long>(lines.size()) != expected) std::abort();

  auto file = MakeRef<PCKFileClass>();
  file->LockFile(LM_WRITE);
  for (const auto& line : lines) file->PutTextLine(line);
  std::vector<Byte> want(data, data + size);
  if (!want.empty() && want.back() != 10) want.push_back(10);
  const auto got = file->Bytes();
  if (got.size() != want.size() || !std::equal(got.begin(), got.end(), want.begin())) std::abort();
  if (file->TextLines() != expected) std::abort();
  return 0;
}
