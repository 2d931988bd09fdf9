#include "display/FontClass.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <unordered_map>

#include "archive/PCKLibraryClass.h"
#include "containers/ObjectGroupClass.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/Variant.h"
#include "display/FontCharacterClass.h"
#include "display/ImageClass.h"
#include "display/ViewportClass.h"
#include "display/internal/OptionalArguments.h"
#include "display/internal/RecordReader.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(FontClass, Object) {
  using C = FontClass;
  return {
      Field<&C::CharacterGroup>(u"CharacterGroup"),
      Field<&C::SpacingX>(u"SpacingX"),
      Field<&C::SpacingY>(u"SpacingY"),
      MethodOptional<&C::BltText_AtPosition, 5>(u"BltText_AtPosition"),
      MethodOptional<&C::BltText_InRect, 4>(u"BltText_InRect"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
  };
}
KVX_REGISTER_CLASS(FontClass)

namespace {

// The font's characters by the code unit they stand for, the first of each name winning,
// as a search of the group by name would find them. Built once per drawing call.
class CharacterTable {
 public:
  explicit CharacterTable(const ObjectGroupClass& group) {
    low_.fill(nullptr);
    for (Long i = group.Count; i >= 1; --i) {  // backwards, so the first of a name stays
      Ref<FontCharacterClass> c = group.StoredAs<FontCharacterClass>(i);
      if (!c || c->Name.size() != 1) continue;
      ImageClass* image = c->CharacterImage.Get().Get();
      const char16_t u = c->Name[0];
      if (u < low_.size()) {
        low_[u] = image;
      } else {
        high_[u] = image;
      }
      keep_.push_back(std::move(c));
    }
  }
  ImageClass* Find(char16_t u) const {
    if (u < low_.size()) return low_[u];
    auto it = high_.find(u);
    return it == high_.end() ? nullptr : it->second;
  }

 private:
  std::array<ImageClass*, 256> low_{};
  std::unordered_map<char16_t, ImageClass*> high_;
  std::vector<Ref<FontCharacterClass>> keep_;  // the images stay alive through the call
};

}  // namespace

FontClass::FontClass() = default;
FontClass::~FontClass() = default;

void FontClass::draw(const Ref<ViewportClass>& viewport, const String& text, Long left, Long top, const Long* right,
                     const Ref<ColorClass>& effects, const char* operation) {
  if (!viewport) ThrowNothing("DestViewport");
  const ObjectGroupClass& group = *CharacterGroup;
  Ref<FontCharacterClass> first = group.Count >= 1 ? group.StoredAs<FontCharacterClass>(1) : nullptr;
  if (!first) {
    ThrowError(ErrorNumber::InvalidArgument,
               std::string("FontClass.") + operation +
                   ": the font has no characters (CharacterGroup is empty or its first member is not a "
                   "FontCharacterClass), so it has no line height");
  }
  const std::int64_t lineHeight = std::int64_t{first->CharacterImage->Height} + SpacingY;
  const CharacterTable table(group);
  // The pen in 64 bits, so widths and spacings near the limits of Long cannot wrap it round;
  // positions beyond Long draw nothing anyway.
  auto clamp = [](std::int64_t v) {
    return static_cast<Long>(
        std::clamp<std::int64_t>(v, std::numeric_limits<Long>::min(), std::numeric_limits<Long>::max()));
  };
  std::int64_t x = left;
  std::int64_t y = top;
  for (const char16_t u : text) {
    if (u == 13) {
      x = left;
      y += lineHeight;
      continue;
    }
    ImageClass* image = table.Find(u);
    if (!image) continue;  // not in the font: skipped, the pen stays
    // Per character, also at the start of a line: a character wider than the rectangle is
    // drawn on the next line.
    if (right && x + image->Width > *right) {
      x = left;
      y += lineHeight;
    }
    image->OutBlt(viewport, clamp(x), clamp(y), kFalse, effects);
    x += std::int64_t{image->Width} + SpacingX;
  }
}

void FontClass::BltText_AtPosition(const Ref<ViewportClass>& DestViewport, const String& TextString, Long X, Long Y,
                                   const Ref<ColorClass>& ColorEffects) {
  draw(DestViewport, TextString, X, Y, nullptr, ColorEffects, "BltText_AtPosition");
}

void FontClass::BltText_InRect(const Ref<ViewportClass>& DestViewport, const String& TextString,
                               const Ref<RectClass>& DisplayRect, const Ref<ColorClass>& ColorEffects) {
  if (!DisplayRect) ThrowNothing("DisplayRect");
  const Long right = DisplayRect->Right;
  draw(DestViewport, TextString, DisplayRect->Left, DisplayRect->Top, &right, ColorEffects, "BltText_InRect");
}

Ref<PCKFileClass> FontClass::Save() const {
  auto values = MakeRef<PCKFileClass>();
  values->LockFile(LM_WRITE);
  values->PutVariable(Variant(SpacingX));
  values->PutVariable(Variant(SpacingY));
  values->UnlockFile();
  auto library = MakeRef<PCKLibraryClass>();
  library->LibraryFilesGroup->Add(values);
  library->LibraryFilesGroup->Add(CharacterGroup->Save());
  return library->ExportToPCKFile();
}

void FontClass::Load(const Ref<PCKFileClass>& File) {
  constexpr const char* kRecord = "FontClass";
  const auto files = RecordReader::Members(File, 2, kRecord);
  Long spacingX = 0;
  Long spacingY = 0;
  {
    RecordReader::Values in(*files[0], kRecord);
    spacingX = in.ReadLong("SpacingX");
    spacingY = in.ReadLong("SpacingY");
  }
  // The characters load into a group of their own first: a damaged one then leaves the
  // font's group as it was.
  auto loaded = MakeRef<ObjectGroupClass>();
  try {
    loaded->Load(u"FontCharacterClass", files[1]);
  } catch (const Error& e) {
    if (e.Number() == ErrorNumber::InvalidFileFormat) throw;
    RecordReader::Fail(kRecord, "the character group is damaged (" + std::string(e.what()) + ")");
  }
  ObjectGroupClass& group = *CharacterGroup;
  group.Clear();
  group.Merge(loaded);
  SpacingX = spacingX;
  SpacingY = spacingY;
}

}  // namespace kvx
