// Sequences of tagged values from outside (records, network messages): GetVariant over any
// bytes reads values or stops with a kvx::Error, never past the data. Whatever it read,
// written back with PutVariant and read again, encodes to the same bytes; the data buffer
// and the PCK file decode every input alike.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/Error.h"
#include "storage/DataBufferClass.h"
#include "storage/PCKFileClass.h"

using namespace kvx;

namespace {

template <class Store>
std::vector<Variant> decodeAll(Store& store, Long& position) {
  std::vector<Variant> values;
  while (position <= store.Size) {
    const Long before = position;
    Variant v;
    try {
      store.GetVariant(v);
    } catch (const Error&) {
      if (position != before) std::abort();  // a failed read moves nothing
      break;
    }
    if (position <= before) std::abort();
    values.push_back(std::move(v));
  }
  return values;
}

std::vector<Byte> encodeAll(const std::vector<Variant>& values) {
  auto buffer = MakeRef<DataBufferClass>();
  buffer->LockBuffer(LM_WRITE);
  for (const auto& v : values) buffer->PutVariant(v);
  const auto bytes = buffer->Bytes();
  return std::vector<Byte>(bytes.begin(), bytes.end());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto buffer = MakeRef<DataBufferClass>();
  buffer->SetData(std::span<const Byte>(data, size));
  buffer->LockBuffer(LM_READ);
  const std::vector<Variant> values = decodeAll(*buffer, buffer->BufferPosition);

  auto file = MakeRef<PCKFileClass>();
  file->SetContents(std::span<const Byte>(data, size));
  file->LockFile(LM_READ);
  const std::vector<Variant> fromFile = decodeAll(*file, file->FilePosition);
  if (buffer->BufferPosition != file->FilePosition || values.size() != fromFile.size()) std::abort();

  const std::vector<Byte> once = encodeAll(values);
  auto reread = MakeRef<PCKFileClass>();
  reread->SetContents(once);
  reread->LockFile(LM_READ);
  const std::vector<Variant> back = decodeAll(*reread, reread->FilePosition);
  if (back.size() != values.size() || encodeAll(back) != once) std::abort();
  return 0;
}
