// A bitmap font: text drawn from character pictures, each a keyed image blit into a
// viewport (black transparent, colour effects as for any image).
//
// Layout: the pen advances by each character's image width plus SpacingX; a carriage
// return (13) is the only line break, and lines are the first character's image height
// plus SpacingY apart. A character the font lacks is skipped and does not move the pen.
//
// Errors: 5 when CharacterGroup is empty (there is no line height); 91 for a missing
// viewport or rectangle; Load raises 321 for a damaged record and leaves the font as it was.
#pragma once

#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"

namespace kvx {

class ColorClass;
class FontCharacterClass;
class ObjectGroupClass;
class PCKFileClass;
class RectClass;
class ViewportClass;

class FontClass : public Object {
  KVX_OBJECT(FontClass)

 public:
  FontClass();
  ~FontClass() override;

  AutoRef<ObjectGroupClass> CharacterGroup;  // of FontCharacterClass
  Long SpacingX = 0;
  Long SpacingY = 0;

  // The pen starts at (X, Y) in viewport pixels and returns to X after a carriage return.
  void BltText_AtPosition(const Ref<ViewportClass>& DestViewport, const String& TextString, Long X, Long Y,
                          const Ref<ColorClass>& ColorEffects = {});
  // The pen starts at the rectangle's top-left corner; a character that would end beyond
  // Right goes to the next line first, even one that starts a line (a character wider than
  // the rectangle). Bottom is not used.
  void BltText_InRect(const Ref<ViewportClass>& DestViewport, const String& TextString,
                      const Ref<RectClass>& DisplayRect, const Ref<ColorClass>& ColorEffects = {});

  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);

 private:
  void draw(const Ref<ViewportClass>& viewport, const String& text, Long left, Long top, const Long* right,
            const Ref<ColorClass>& effects, const char* operation);
};

}  // namespace kvx
