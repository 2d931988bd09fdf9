// An image: a 2D picture in an off-screen 5-6-5 surface, blitted into viewports (sprites,
// tiles, the mouse cursor, font characters) and into other images, and handed to the 3D
// layer as a texture. Black (0) is transparent in every keyed blit.
//
// Blits into a viewport always land in the open display's back buffer; the viewport only
// places and clips them. Without an open display they raise error 91. An image holds its
// surface and texture only while the devices are open: it lets go of them when the device
// group closes or shuts down.
//
// Errors: 91 for a missing object argument or a blit without a surface or display; 5 for
// sizes a surface cannot have; 321 for a damaged saved record or bitmap file, which leaves
// the image as it was.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"

namespace kvx {

class ColorClass;
class PCKFileClass;
class RectClass;
class Surface;
class ViewportClass;
struct PixelRect;
namespace scene {
class Texture;
}

class ImageClass : public Object {
  KVX_OBJECT(ImageClass)

 public:
  ImageClass();
  ~ImageClass() override;

  Ref<scene::Texture> D3DTexture;
  String Name;
  Ref<Surface> DXSurface;
  Long OriginX = 0;
  Long OriginY = 0;
  Long Width = 0;
  Long Height = 0;
  Long Alpha = 0;  // added transparency of blits; the blend uses Alpha \ 8 (0 opaque .. 31)

  // A new nWidth x nHeight surface filled with Color (black when absent), black keyed.
  void CreateBlank(Long nWidth, Long nHeight, const Ref<ColorClass>& Color = {});
  // Name becomes the file's name; the surface is built from the picture in the file (any
  // picture format the surface layer reads). A damaged file leaves the image as it was.
  void ImportBitmapFile(const Ref<PCKFileClass>& BitmapFile);
  // The surface as a Windows bitmap of Width x Height, named "NONAME".
  Ref<PCKFileClass> ExportBitmapFile() const;
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);

  // A new image of the section's size holding its pixels copied without colour key.
  Ref<ImageClass> GetSection(const Ref<RectClass>& SectionRect) const;

  void OutBlt(const Ref<ViewportClass>& DestViewport, Long X, Long Y, Boolean OffsetToOrigin,
              const Ref<ColorClass>& ColorEffects = {});
  // Covers the viewport with copies, shifted left and up by the offsets.
  void TileBlt(const Ref<ViewportClass>& DestViewport, Long XOffset, Long YOffset,
               const Ref<ColorClass>& ColorEffects = {});
  // A keyed copy into another image's surface; ColorEffects is accepted and not used.
  void OutBltToImage(const Ref<ImageClass>& DestImage, Long X, Long Y, Boolean OffsetToOrigin,
                     const Ref<ColorClass>& ColorEffects = {});

  // D3DTexture becomes a texture of the surface with decal origin (OriginX, OriginY), decal
  // size Width x Height and black transparent.
  void LockTexture();
  void UnlockTexture();

  // The pixel as a colour; outside the surface the colour reads 255, 255, 255.
  Ref<ColorClass> GetImagePixel(Long X, Long Y) const;
  // Outside the surface nothing changes.
  void SetImagePixel(Long X, Long Y, const Ref<ColorClass>& Color);

  // The device group let go of its devices: surfaces and textures end with them.
  void ReleaseDeviceResources() noexcept;

 private:
  Surface& surface(const char* operation) const;
  void blitToBackBuffer(const Ref<ViewportClass>& DestViewport, Long X, Long Y, bool offsetToOrigin,
                        const ColorClass* effects) const;

  Subscription closed_;
  Subscription shuttingDown_;
};

}  // namespace kvx
