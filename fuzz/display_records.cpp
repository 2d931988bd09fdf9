// Feeds arbitrary bytes to the record readers of the display classes: an image record (a
// library of values and a bitmap), a font character record and a font record (whose second
// file is a group of character records). Whatever the bytes, each must load or raise a
// kvx::Error; nothing may crash, hang or allocate beyond what the input can describe.
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Error.h"
#include "display/FontCharacterClass.h"
#include "display/FontClass.h"
#include "display/ImageClass.h"
#include "storage/PCKFileClass.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto file = kvx::MakeRef<kvx::PCKFileClass>();
  file->SetContents(std::span<const kvx::Byte>(data, size));
  try {
    kvx::MakeRef<kvx::ImageClass>()->Load(file);
  } catch (const kvx::Error&) {
  }
  try {
    kvx::MakeRef<kvx::FontCharacterClass>()->Load(file);
  } catch (const kvx::Error&) {
  }
  try {
    kvx::MakeRef<kvx::FontClass>()->Load(file);
  } catch (const kvx::Error&) {
  }
  return 0;
}
