#include "display/FontClass.h"

#include <gtest/gtest.h>

#include <map>

#include "OpenDevices.h"
#include "archive/PCKLibraryClass.h"
#include "containers/ObjectGroupClass.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/Variant.h"
#include "display/FontCharacterClass.h"
#include "display/ImageClass.h"
#include "display/ViewportClass.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "storage/PCKFileClass.h"

namespace kvx {
namespace {

class Font : public test::OpenDevices {
 protected:
  // A character whose picture is w x h of one colour.
  static Ref<FontCharacterClass> Char(char16_t c, Long w, Long h, Long color) {
    auto fc = MakeRef<FontCharacterClass>();
    fc->Name = String(1, c);
    fc->CharacterImage->CreateBlank(w, h, MakeRef<ColorClass>(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    return fc;
  }
  // The top-left corner of each area of a colour on the back buffer.
  std::map<Long, std::pair<Long, Long>> Corners() {
    std::map<Long, std::pair<Long, Long>> m;
    for (Long y = 0; y < 200; ++y)
      for (Long x = 0; x < 320; ++x) {
        const Long c = ColorAt(x, y);
        if (c != 0 && !m.count(c)) m[c] = {x, y};
      }
    return m;
  }
  Ref<ViewportClass> View(Long left, Long top) {
    auto v = MakeRef<ViewportClass>();
    v->ViewportRect->SetProperties(top, 200, left, 320);
    return v;
  }
  void SetUp() override {
    test::OpenDevices::SetUp();
    font = MakeRef<FontClass>();
    font->CharacterGroup->Add(Char(u'a', 8, 10, 0x0000FF));
    font->CharacterGroup->Add(Char(u'b', 9, 12, 0x00FF00));
    font->CharacterGroup->Add(Char(u'A', 5, 10, 0xFF0000));
    Back().Fill(0);
  }
  Ref<FontClass> font;
};

TEST_F(Font, CharactersAdvanceByTheirWidthPlusSpacing) {
  font->SpacingX = 1;
  font->BltText_AtPosition(View(10, 20), u"ab", 5, 6);
  const auto c = Corners();
  EXPECT_EQ(c.at(0x0000FF), (std::pair<Long, Long>{15, 26}));
  EXPECT_EQ(c.at(0x00FF00), (std::pair<Long, Long>{24, 26}));  // x + 9
}

TEST_F(Font, OnlyCarriageReturnBreaksALineAndMissingCharactersDoNotMoveThePen) {
  font->SpacingY = 3;
  const struct {
    String text;
    Long bx, by;
  } cases[] = {
      {u"a\rb", 0, 13},                  // line height: the first character's 10 plus 3
      {u"a\nb", 8, 0},                   // a line feed is an ordinary (missing) character
      {u"a?zb", 8, 0},                   // characters the font lacks are skipped
      {u"\r\rb", 0, 26}, {u"Ab", 5, 0},  // letter case counts: 'A' is its own character
  };
  for (const auto& c : cases) {
    Back().Fill(0);
    font->BltText_AtPosition(View(0, 0), c.text, 0, 0);
    EXPECT_EQ(Corners().at(0x00FF00), (std::pair<Long, Long>{c.bx, c.by}));
  }
}

TEST_F(Font, InRectWrapsACharacterThatWouldEndBeyondRight) {
  const struct {
    Long right;
    Long bx, by;
  } cases[] = {{17, 8, 0}, {16, 0, 10}, {100, 8, 0}};  // 'b' from 8 ends at 17: exactly Right stays
  for (const auto& c : cases) {
    Back().Fill(0);
    auto r = MakeRef<RectClass>();
    r->SetProperties(0, 5, 0, c.right);  // Bottom is not used
    font->BltText_InRect(View(0, 0), u"ab", r);
    EXPECT_EQ(Corners().at(0x00FF00), (std::pair<Long, Long>{c.bx, c.by})) << c.right;
  }
  // A carriage return goes back to the rectangle's left; lines below Bottom are drawn.
  Back().Fill(0);
  auto r = MakeRef<RectClass>();
  r->SetProperties(30, 31, 40, 200);
  font->BltText_InRect(View(0, 0), u"a\rb", r);
  EXPECT_EQ(Corners().at(0x00FF00), (std::pair<Long, Long>{40, 40}));
  // A character wider than the rectangle wraps too, even at the start of a line: the rule is
  // per character, pen x + Width > Right.
  Back().Fill(0);
  r->SetProperties(0, 5, 0, 4);
  font->BltText_InRect(View(0, 0), u"b", r);
  EXPECT_EQ(Corners().at(0x00FF00), (std::pair<Long, Long>{0, 10}));
  Back().Fill(0);
  font->BltText_InRect(View(0, 0), u"ab", r);  // 'a' wraps to the second line, 'b' to the third
  EXPECT_EQ(Corners().at(0x00FF00), (std::pair<Long, Long>{0, 20}));
}

TEST_F(Font, AnEmptyFontRefusesToDrawWithError5) {
  auto empty = MakeRef<FontClass>();
  auto r = MakeRef<RectClass>();
  for (int inRect = 0; inRect < 2; ++inRect) {
    try {
      if (inRect) {
        empty->BltText_InRect(View(0, 0), u"a", r);
      } else {
        empty->BltText_AtPosition(View(0, 0), u"a", 0, 0);
      }
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 5);
      EXPECT_NE(e.Description().find(u"no characters"), String::npos);
    }
  }
}

TEST_F(Font, SaveAndLoadKeepSpacingsCharactersAndPictures) {
  font->SpacingX = 2;
  font->SpacingY = -1;
  Ref<PCKFileClass> saved = font->Save();
  auto copy = MakeRef<FontClass>();
  Ref<ObjectGroupClass> group = copy->CharacterGroup;
  group->Add(Char(u'z', 1, 1, 0xFFFFFF));
  copy->Load(saved);
  EXPECT_EQ(copy->SpacingX, 2);
  EXPECT_EQ(copy->SpacingY, -1);
  EXPECT_EQ(copy->CharacterGroup.Get().Get(), group.Get());  // the same group, cleared and refilled
  ASSERT_EQ(group->Count, 3);
  Ref<FontCharacterClass> b = group->StoredAs<FontCharacterClass>(2);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Name, u"b");
  EXPECT_EQ(b->CharacterImage->Width, 9);
  EXPECT_EQ(Color565::ToPacked(b->CharacterImage->DXSurface->Row(3)[3]), 0x00FF00);
  copy->BltText_AtPosition(View(0, 0), u"ab", 0, 0);
  EXPECT_EQ(Corners().at(0x00FF00), (std::pair<Long, Long>{10, 0}));
}

TEST_F(Font, DamagedRecordsAreRefusedWithError321AndLeaveTheFontAsItWas) {
  // A font whose second character's picture is damaged inside an otherwise sound record.
  auto lib = MakeRef<PCKLibraryClass>();
  lib->LibraryFilesGroup->Add(font->Save()->GetContainedLibrary()->LibraryFile_ByIndex(1));
  auto chars = MakeRef<PCKLibraryClass>();
  chars->LibraryFilesGroup->Add(Char(u'q', 2, 2, 0xFFFFFF)->Save());
  {
    auto charLib = MakeRef<PCKLibraryClass>();
    auto name = MakeRef<PCKFileClass>();
    name->LockFile(LM_WRITE);
    name->PutVariable(Variant(String(u"r")));
    name->UnlockFile();
    charLib->LibraryFilesGroup->Add(name);
    charLib->LibraryFilesGroup->Add(MakeRef<PCKFileClass>(String(u"img"), std::vector<Byte>{9, 9, 9}));
    chars->LibraryFilesGroup->Add(charLib->ExportToPCKFile());
  }
  lib->LibraryFilesGroup->Add(chars->ExportToPCKFile());
  const Ref<PCKFileClass> badCharacter = lib->ExportToPCKFile();
  const Ref<PCKFileClass> whole = font->Save();
  const Ref<PCKFileClass> truncated =
      MakeRef<PCKFileClass>(String(u"t"), std::vector<Byte>(whole->Bytes().begin(), whole->Bytes().begin() + 20));
  for (const Ref<PCKFileClass>& f : {badCharacter, truncated}) {
    font->SpacingX = 4;
    try {
      font->Load(f);
      ADD_FAILURE();
    } catch (const Error& e) {
      EXPECT_EQ(e.Number(), 321) << ToUtf8(e.Description());
    }
    EXPECT_EQ(font->SpacingX, 4);
    EXPECT_EQ(font->CharacterGroup->Count, 3);
    EXPECT_EQ(font->CharacterGroup->StoredAs<FontCharacterClass>(1)->Name, u"a");
  }
  // A character whose picture is damaged keeps its own name and picture.
  auto ch = Char(u'k', 3, 3, 0xFF00FF);
  try {
    ch->Load(chars->LibraryFile_ByIndex(2));
    ADD_FAILURE();
  } catch (const Error& e) {
    EXPECT_EQ(e.Number(), 321);
  }
  EXPECT_EQ(ch->Name, u"k");
  EXPECT_EQ(ch->CharacterImage->Width, 3);
}

}  // namespace
}  // namespace kvx
