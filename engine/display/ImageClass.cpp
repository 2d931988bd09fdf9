/*
 * Keeps a picture as a 16-bit surface with its size, and draws it through a viewport onto the back
 * buffer or into another image, leaving black pixels out. Creating, importing and loading set
 * surface and size together; the methods that touch pixels obtain the surface through one check
 * that raises an error when there is none. Drawing clips twice, first the image's Width and Height
 * against the viewport or target image, then the result against the real surfaces. When the device
 * group closes or shuts down, surface and texture are dropped while size, name and origin stay.
 */
#include "display/ImageClass.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "archive/PCKLibraryClass.h"
#include "core/ClassRegistry.h"
#include "core/Error.h"
#include "core/StringUtil.h"
#include "core/Variant.h"
#include "display/ColorEffectBlend.h"
#include "display/OutputDeviceClass_Display.h"
#include "display/SurfaceRoutines.h"
#include "display/ViewportClass.h"
#include "display/internal/OptionalArguments.h"
#include "display/internal/RecordReader.h"
#include "geometry/ColorClass.h"
#include "geometry/RectClass.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/Texture.h"
#include "platform/surface/Blitter.h"
#include "platform/surface/Color565.h"
#include "platform/surface/Surface.h"
#include "storage/PCKFileClass.h"

namespace kvx {

KVX_DEFINE_MEMBERS(ImageClass, Object) {
  using C = ImageClass;
  return {
      Field<&C::D3DTexture>(u"D3DTexture"),
      Field<&C::Name>(u"Name"),
      Field<&C::DXSurface>(u"DXSurface"),
      Field<&C::OriginX>(u"OriginX"),
      Field<&C::OriginY>(u"OriginY"),
      Field<&C::Width>(u"Width"),
      Field<&C::Height>(u"Height"),
      Field<&C::Alpha>(u"Alpha"),
      MethodOptional<&C::CreateBlank, 3>(u"CreateBlank"),
      Method<&C::ImportBitmapFile>(u"ImportBitmapFile"),
      Method<&C::ExportBitmapFile>(u"ExportBitmapFile"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::GetSection>(u"GetSection"),
      MethodOptional<&C::OutBlt, 5>(u"OutBlt"),
      MethodOptional<&C::TileBlt, 4>(u"TileBlt"),
      MethodOptional<&C::OutBltToImage, 5>(u"OutBltToImage"),
      Method<&C::LockTexture>(u"LockTexture"),
      Method<&C::UnlockTexture>(u"UnlockTexture"),
      Method<&C::GetImagePixel>(u"GetImagePixel"),
      Method<&C::SetImagePixel>(u"SetImagePixel"),
  };
}
KVX_REGISTER_CLASS(ImageClass)

namespace {

constexpr const char* kRecord = "ImageClass";

// The surface's pitch is in bytes but the view wants its row step in pixels, hence the division.
scene::PixelView viewOf(Surface& s) {
  return scene::PixelView{s.Row(0), s.Width(), s.Height(), s.Pitch() / static_cast<Long>(sizeof(Surface::Pixel))};
}

// Where a Width x Height picture placed at (dx, dy) lands inside the rectangle `into`, as the
// part of the picture that shows and the position of that part; nothing when no pixel of it
// falls inside.
bool clipPlacement(const PixelRect& into, Long& dx, Long& dy, Long width, Long height, PixelRect& src) {
  // In 64 bits: a position near the limits of Long plus a size must not wrap.
  const std::int64_t x0 = dx, y0 = dy;
  const std::int64_t r = x0 + width, b = y0 + height;
  if (y0 >= into.bottom || into.top >= b || x0 >= into.right || into.left >= r) return false;
  // Each side against the unclipped position, so clipping one side never shifts another.
  std::int64_t sl = 0, st = 0, sr = width, sb = height;
  if (y0 < into.top) {
    st += into.top - y0;
    dy = into.top;
  }
  if (into.bottom < b) sb = into.bottom - y0;
  // With into.left = 0, x0 = -10 and width 30, sl becomes 10 and dx 0, so columns 10 to 29 show
  // from column 0 on. On the right, into.right = 100 and x0 = 90 give sr = 10.
  if (x0 < into.left) {
    sl += into.left - x0;
    dx = into.left;
  }
  if (into.right < r) sr = into.right - x0;
  src = PixelRect{static_cast<Long>(sl), static_cast<Long>(st), static_cast<Long>(sr), static_cast<Long>(sb)};
  // A width or height of 0 can pass the first test when the position lies inside `into`, so
  // emptiness is checked again here.
  return !src.IsEmpty();
}

// A destination position beyond the range of Long lies outside every surface: nothing to draw.
bool placeAt(std::int64_t position, Long& out) {
  if (position < std::numeric_limits<Long>::min() || position > std::numeric_limits<Long>::max()) return false;
  out = static_cast<Long>(position);
  return true;
}

// Tests for non-zero fields, not for a visible change: red 3 alone counts as an effect although
// the blend's 3 / 8 gives an offset of 0.
bool anyEffect(const ColorClass& c, Long alpha) {
  return c.Red != 0 || c.Alpha != 0 || c.Blue != 0 || c.Green != 0 || alpha != 0;
}

}  // namespace

ImageClass::ImageClass() {
  const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase();
  // An image made without a current group gets no subscriptions, so a group's closing does not
  // drop its surface.
  if (!group) return;
  // Without holding the group: images live inside the group's own devices (the display's
  // cursor image), and a subscription that held the group would keep it from ever ending.
  closed_ = group->Closed.SubscribeWithoutHolding([this] { ReleaseDeviceResources(); });
  shuttingDown_ = group->ShuttingDown.SubscribeWithoutHolding([this] {
    ReleaseDeviceResources();
    // The group is going away: nothing more to hear from it.
    closed_.Reset();
    // Keep this the last statement: it ends the subscription whose callback is running, which may
    // destroy the lambda and its captured `this`.
    shuttingDown_.Reset();
  });
}

ImageClass::~ImageClass() = default;

// The reference carries no ownership: it must not be used after DXSurface is replaced or released.
Surface& ImageClass::surface(const char* operation) const {
  if (!DXSurface) {
    ThrowError(ErrorNumber::ObjectVariableNotSet, std::string("ImageClass.") + operation +
                                                      ": the image has no surface (made blank, imported or loaded "
                                                      "while the devices are open)");
  }
  return *DXSurface;
}

void ImageClass::CreateBlank(Long nWidth, Long nHeight, const Ref<ColorClass>& Color) {
  // Without a colour the fill is 0, black, which keyed copies skip, so such an image draws nothing
  // until pixels are set. The surface is made before any field changes, so a failure here leaves
  // the old picture in place.
  Ref<Surface> s = SurfaceRoutines::MakeSurface(nWidth, nHeight, Color ? Color->GetRGBValue() : 0);
  DXSurface = std::move(s);
  Width = nWidth;
  Height = nHeight;
}

void ImageClass::ImportBitmapFile(const Ref<PCKFileClass>& BitmapFile) {
  if (!BitmapFile) ThrowNothing("BitmapFile");
  Ref<Surface> s;
  Long w = 0;
  Long h = 0;
  // Decodes into locals, so a bitmap that raises an error leaves the present name, surface and
  // size alone.
  SurfaceRoutines::SurfaceFromBitmapFile(BitmapFile.Get(), s, w, h);
  Name = BitmapFile->Filename;
  DXSurface = std::move(s);
  Width = w;
  Height = h;
}

Ref<PCKFileClass> ImageClass::ExportBitmapFile() const {
  return SurfaceRoutines::BitmapFileFromSurface(surface("ExportBitmapFile"), Width, Height);
}

Ref<PCKFileClass> ImageClass::Save() const {
  auto values = MakeRef<PCKFileClass>();
  values->LockFile(LM_WRITE);
  // No field names are stored, so this order, with Name last, must match the order of the reads in
  // Load.
  for (Long v : {OriginX, OriginY, Width, Height, Alpha}) values->PutVariable(Variant(v));
  values->PutVariable(Variant(Name));
  values->UnlockFile();
  auto library = MakeRef<PCKLibraryClass>();
  library->LibraryFilesGroup->Add(values);
  // Load expects the bitmap as the second member. An image without a surface raises its error
  // here, so it cannot be saved.
  library->LibraryFilesGroup->Add(ExportBitmapFile());
  return library->ExportToPCKFile();
}

void ImageClass::Load(const Ref<PCKFileClass>& File) {
  const auto files = RecordReader::Members(File, 2, kRecord);
  Long originX = 0, originY = 0, alpha = 0;
  String name;
  {
    RecordReader::Values in(*files[0], kRecord);
    originX = in.ReadLong("OriginX");
    originY = in.ReadLong("OriginY");
    // Both are still read, because that moves the reader on to Alpha.
    in.ReadLong("Width");  // the bitmap's own size is what counts
    in.ReadLong("Height");
    alpha = in.ReadLong("Alpha");
    name = in.ReadString("Name");
  }
  Ref<Surface> s;
  Long w = 0;
  Long h = 0;
  // An error from the bitmap code is reported as a damaged ImageClass record, with the original
  // description kept in the text.
  try {
    SurfaceRoutines::SurfaceFromBitmapFile(files[1].Get(), s, w, h);
  } catch (const Error& e) {
    RecordReader::Fail(kRecord, "the bitmap is damaged (" + ToUtf8(e.Description()) + ")");
  }
  // Fields change only after both members have been read, so a failed Load leaves the image as it
  // was.
  OriginX = originX;
  OriginY = originY;
  Alpha = alpha;
  Name = std::move(name);
  DXSurface = std::move(s);
  Width = w;
  Height = h;
}

Ref<ImageClass> ImageClass::GetSection(const Ref<RectClass>& SectionRect) const {
  if (!SectionRect) ThrowNothing("SectionRect");
  Surface& source = surface("GetSection");
  // Only pixels are carried over; the section's Name, origin and Alpha keep their initial values.
  auto section = MakeRef<ImageClass>();
  // The section gets the full size asked for, and whatever the source does not cover stays black.
  section->CreateBlank(SectionRect->LengthX(), SectionRect->LengthY());
  const PixelRect wanted{SectionRect->Left, SectionRect->Top, SectionRect->Right, SectionRect->Bottom};
  if (auto p = Blitter::ClipCopy(section->DXSurface->Bounds(), 0, 0, source.Bounds(), wanted)) {
    // ClipCopy places the section's visible part relative to its own top-left corner.
    Blitter::Copy(*section->DXSurface, source, *p);
  }
  return section;
}

void ImageClass::blitToBackBuffer(const Ref<ViewportClass>& DestViewport, Long X, Long Y, bool offsetToOrigin,
                                  const ColorClass* effects) const {
  if (!DestViewport) ThrowNothing("DestViewport");
  const RectClass& v = *DestViewport->ViewportRect;
  Long dx = 0;
  Long dy = 0;
  // A viewport Left of 100, X of 20 and OriginX of 8 give dx = 112. The sum is made in 64 bits and
  // checked before it is narrowed.
  if (!placeAt(std::int64_t{v.Left} + X - (offsetToOrigin ? OriginX : 0), dx) ||
      !placeAt(std::int64_t{v.Top} + Y - (offsetToOrigin ? OriginY : 0), dy)) {
    return;
  }
  PixelRect src;
  // A picture wholly outside the viewport returns here, before the surface and the back buffer are
  // required, so it raises no error even when either is absent.
  if (!clipPlacement(PixelRect{v.Left, v.Top, v.Right, v.Bottom}, dx, dy, Width, Height, src)) return;
  Surface& source = surface("OutBlt");
  Surface& back = OutputDeviceClass_Display::RequireBackBuffer("ImageClass.OutBlt");
  if ((effects && anyEffect(*effects, Alpha)) || (!effects && Alpha != 0)) {
    // The image's Alpha is added to the colour's: 60 here and 100 in the colour make 160, which is
    // level 160 / 8 = 20 of 31.
    ColorEffectBlend::Apply(back, dx, dy, source, src, effects, Alpha);
    return;
  }
  // The viewport may reach beyond the back buffer, and Width and Height are public fields that
  // need not match the surface, so the copy is clipped again to the two surfaces.
  if (auto p = Blitter::ClipCopy(back.Bounds(), dx, dy, source.Bounds(), src))
    Blitter::CopyKeyed(back, source, *p, 0, 0);
}

void ImageClass::OutBlt(const Ref<ViewportClass>& DestViewport, Long X, Long Y, Boolean OffsetToOrigin,
                        const Ref<ColorClass>& ColorEffects) {
  blitToBackBuffer(DestViewport, X, Y, OffsetToOrigin != kFalse, ColorEffects.Get());
}

void ImageClass::TileBlt(const Ref<ViewportClass>& DestViewport, Long XOffset, Long YOffset,
                         const Ref<ColorClass>& ColorEffects) {
  if (!DestViewport) ThrowNothing("DestViewport");
  // Width and Height are divisors below, so zero must be refused before that.
  if (Width <= 0 || Height <= 0) {
    ThrowError(ErrorNumber::InvalidArgument, "ImageClass.TileBlt: the image is " + std::to_string(Width) + " x " +
                                                 std::to_string(Height) + "; tiles need at least 1 x 1 pixels");
  }
  const RectClass& v = *DestViewport->ViewportRect;
  const std::int64_t nx = std::int64_t{v.LengthX()} / Width + 3;
  const std::int64_t ny = std::int64_t{v.LengthY()} / Height + 3;
  // The remainder takes the sign of XOffset, so x0 lies between 1 - 2 * Width and -1: at Width 32,
  // an offset of 10 gives -42 and one of -10 gives -22. Subtracting Width keeps the first tile's
  // left edge before the viewport's for negative offsets too, and the + 3 in the counts makes up
  // for it at the far side.
  const Long x0 = -(XOffset % Width) - Width;
  const Long y0 = -(YOffset % Height) - Height;
  // Only the tiles that can reach the back buffer inside the viewport are blitted (the rest
  // would be clipped away whole), so a viewport far larger than the screen costs no more
  // than the screen.
  Surface& back = OutputDeviceClass_Display::RequireBackBuffer("ImageClass.TileBlt");
  const PixelRect visible = PixelRect{v.Left, v.Top, v.Right, v.Bottom}.Intersect(back.Bounds());
  if (visible.IsEmpty()) return;
  auto range = [](std::int64_t first, std::int64_t size, std::int64_t count, std::int64_t lo, std::int64_t hi,
                  std::int64_t& from, std::int64_t& to) {
    // Tile i covers [first + i * size, first + (i + 1) * size); keep those meeting [lo, hi).
    auto floorDiv = [](std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
    // With first = -42, size 32, count 6 and visible 0 to 100, from = 42 / 32 = 1 and to = 141 /
    // 32 = 4; tile 4 starts at 86. Floor division matters when a tile row starts after hi: the
    // quotient is then negative and the loop stays empty, where truncation could give 0.
    from = std::max<std::int64_t>(0, floorDiv(lo - first, size));
    to = std::min<std::int64_t>(count - 1, floorDiv(hi - 1 - first, size));
  };
  std::int64_t i0 = 0, i1 = -1, j0 = 0, j1 = -1;
  // The visible range is in back buffer coordinates, so the viewport's corner is added here. The
  // loop below passes positions without it, as blitToBackBuffer adds the corner itself.
  range(static_cast<std::int64_t>(v.Left) + x0, Width, nx, visible.left, visible.right, i0, i1);
  range(static_cast<std::int64_t>(v.Top) + y0, Height, ny, visible.top, visible.bottom, j0, j1);
  for (std::int64_t i = i0; i <= i1; ++i) {
    for (std::int64_t j = j0; j <= j1; ++j) {
      blitToBackBuffer(DestViewport, static_cast<Long>(x0 + i * Width), static_cast<Long>(y0 + j * Height), false,
                       ColorEffects.Get());
    }
  }
}

void ImageClass::OutBltToImage(const Ref<ImageClass>& DestImage, Long X, Long Y, Boolean OffsetToOrigin,
                               const Ref<ColorClass>& /*ColorEffects: keyed copies take no effects*/) {
  if (!DestImage) ThrowNothing("DestImage");
  const bool toOrigin = OffsetToOrigin != kFalse;
  Long dx = 0;
  Long dy = 0;
  if (!placeAt(std::int64_t{X} - (toOrigin ? OriginX : 0), dx) ||
      !placeAt(std::int64_t{Y} - (toOrigin ? OriginY : 0), dy)) {
    return;
  }
  PixelRect src;
  if (!clipPlacement(PixelRect::OfSize(DestImage->Width, DestImage->Height), dx, dy, Width, Height, src)) return;
  Surface& source = surface("OutBltToImage");
  Surface& dest = DestImage->surface("OutBltToImage");
  // The image's own Alpha is not applied here either, unlike in OutBlt.
  if (auto p = Blitter::ClipCopy(dest.Bounds(), dx, dy, source.Bounds(), src))
    Blitter::CopyKeyed(dest, source, *p, 0, 0);
}

void ImageClass::LockTexture() {
  Surface& s = surface("LockTexture");
  auto texture = MakeRef<scene::Texture>(viewOf(s));
  // Name, origin and size are taken as they stand now; after changing them, call LockTexture again
  // to get a texture that has them.
  texture->SetName(ToUtf8(Name));
  texture->SetDecalOrigin(OriginX, OriginY);
  texture->SetDecalSize(static_cast<float>(Width), static_cast<float>(Height));
  // The same key as in the blits: black is left out of the decal too.
  texture->SetDecalTransparentColor(0);
  texture->SetDecalTransparency(true);
  D3DTexture = std::move(texture);
}

// Drops this image's reference only; the surface stays, so LockTexture can be called again.
void ImageClass::UnlockTexture() { D3DTexture = nullptr; }

Ref<ColorClass> ImageClass::GetImagePixel(Long X, Long Y) const {
  Surface& s = surface("GetImagePixel");
  auto c = MakeRef<ColorClass>();
  // A position outside the surface sets the packed value -1 instead of raising an error. The
  // bounds test must come before the row is read.
  c->LetRGBValue(s.Bounds().Contains(X, Y) ? Color565::ToPacked(s.Row(Y)[X]) : -1);
  return c;
}

void ImageClass::SetImagePixel(Long X, Long Y, const Ref<ColorClass>& Color) {
  if (!Color) ThrowNothing("Color");
  Surface& s = surface("SetImagePixel");
  // Positions outside are ignored. The colour is reduced to 5, 6 and 5 bits, so GetImagePixel may
  // return a slightly different one.
  if (s.Bounds().Contains(X, Y)) s.Row(Y)[X] = Color565::FromPacked(Color->GetRGBValue());
}

// Run by both group events, and harmless when repeated. Width and Height keep their values, so
// they do not show whether a surface exists.
void ImageClass::ReleaseDeviceResources() noexcept {
  D3DTexture = nullptr;
  DXSurface = nullptr;
}

}  // namespace kvx
