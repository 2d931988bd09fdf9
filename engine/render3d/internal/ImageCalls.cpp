/*
 * Reaches an image's texture, locking and measurements by member name, so callers need only an
 * Object that offers those names.
 */
#include "render3d/internal/ImageCalls.h"

namespace kvx::imagecalls {

namespace {
// The wrappers below pass fixed positions in this array, so reordering it would make them call the
// wrong member. Being static, the names are built once, on first use.
const MemberName& member(int which) {
  static const MemberName names[] = {MemberName(u"D3DTexture"), MemberName(u"LockTexture"),
                                     MemberName(u"UnlockTexture"), MemberName(u"Name"), MemberName(u"Width"),
                                     MemberName(u"Height")};
  return names[which];
}
}  // namespace

Ref<scene::Texture> TextureOf(Object& image) {
  ObjectRef t = image.Invoke(member(0)).ToObject();
  auto texture = RefCast<scene::Texture>(t);
  // An image without a texture is a valid, empty result; only an object of another class is an
  // error.
  if (t && !texture) ThrowError(ErrorNumber::TypeMismatch, "Type mismatch: an image's D3DTexture is no texture");
  // The name goes into X files, which find their textures again by the image's name.
  if (texture && texture->GetName().empty()) texture->SetName(ToUtf8(NameOf(image)));
  return texture;
}
void Lock(Object& image) { image.Invoke(member(1)); }
void Unlock(Object& image) { image.Invoke(member(2)); }
String NameOf(Object& image) { return image.Invoke(member(3)).ToText(); }
Long WidthOf(Object& image) { return image.Invoke(member(4)).ToLong(); }
Long HeightOf(Object& image) { return image.Invoke(member(5)).ToLong(); }

}  // namespace kvx::imagecalls
