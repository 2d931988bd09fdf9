// Windows bitmap files of any content: the reader must refuse what is damaged with an error,
// never read outside the input, and never allocate beyond the limits of its declared size.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "platform/surface/BitmapCodec.h"
#include "platform/surface/Picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Every input is taken for a bitmap: the magic is put in front when it is missing, so the
  // fuzzer spends its time inside the reader.
  std::vector<std::uint8_t> file(data, data + size);
  if (file.size() < 2 || file[0] != 'B' || file[1] != 'M') file.insert(file.begin(), {'B', 'M'});
  try {
    const kvx::Picture p = kvx::BitmapCodec::Decode(file);
    // What was read writes and reads back unchanged.
    const kvx::Picture again = kvx::BitmapCodec::Decode(p.EncodeBitmap());
    if (again.Width() != p.Width() || again.Height() != p.Height()) __builtin_trap();
    for (kvx::Long y = 0; y < p.Height(); ++y)
      for (kvx::Long x = 0; x < p.Width(); ++x)
        if (again.At(x, y) != p.At(x, y)) __builtin_trap();
  } catch (const kvx::Error&) {
  }
  return 0;
}
