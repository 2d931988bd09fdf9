// ModelClass: a piece of visible geometry. Either a mesh built from polygons (AddPolygon,
// MakeCube) or imported from a DirectX X file, with its textures in TextureGroup; or a single
// image shown as a decal (ModelType MT_IMAGE). Visual sets show models on entities; the
// environment shows one as its map.
//
// Positions given to and read from a model are in world axes (X east, Y south, Z up); the
// mesh holds them in scene axes (x = Y, y = Z, z = X).
#pragma once

#include "containers/ObjectGroupClass.h"
#include "containers/PropertyGroupClass.h"
#include "core/AutoRef.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Subscription.h"
#include "display/ImageClass.h"
#include "platform/scene/MeshBuilder.h"

namespace kvx {

class PCKFileClass;
class PolygonClass;
class RectClass;

enum kvxModelTypeConstants : Long {
  MT_POLYGONS = 1,
  MT_IMAGE = 2,
};

class ModelClass : public Object {
  KVX_OBJECT(ModelClass)

 public:
  ModelClass();
  ~ModelClass() override;

  kvxModelTypeConstants ModelType = MT_POLYGONS;
  String Name;
  AutoRef<PropertyGroupClass> Properties;
  Ref<scene::MeshBuilder> MeshBuilder;  // made at creation; empty once released
  // Images, indexed from 1; polygons name their texture by its index here. The model asks
  // its images by name for LockTexture, UnlockTexture, D3DTexture, Name, Width and Height.
  AutoRef<ObjectGroupClass> TextureGroup;
  Ref<ImageClass> Decal;  // the image of an MT_IMAGE model

  // Moves every point by (X, Y, Z) and scales about the origin by the ratios, in world axes.
  void Move(Single X, Single Y, Single Z);
  void Stretch(Single XRatio, Single YRatio, Single ZRatio);

  // Replaces the faces by those of the X file held in File. With LoadTextures the loader's
  // texture names are looked up among TextureGroup's images by Name. An mScale of 0 becomes
  // 1 (written back) and the mesh is scaled by it. A damaged file raises error 321, a scale
  // that is not finite error 5 and one that takes a coordinate past the float range error 6;
  // each leaves the faces as they were.
  void ImportXModel(const Ref<PCKFileClass>& File, Boolean LoadTextures, Single& mScale);
  void ImportXModel(const Ref<PCKFileClass>& File, Boolean LoadTextures);
  // Replaces the faces by those of a model file of today's tools (glTF, OBJ, FBX, Collada or
  // X, read by assimp), told by its content and name, in the axes an X file of
  // the same model has. With LoadTextures the textures embedded in the file become images of
  // TextureGroup (replacing images of the same name) and faces find their textures by the name
  // part of the file's texture path, as ImportXModel does. mScale as for ImportXModel.
  // The files a model refers to (an OBJ's materials, a glTF's buffers) come from the library
  // when File holds a library record (the model is its first member with a model file's name),
  // otherwise from CompanionFolder. A file that cannot be read or holds no face raises error
  // 321 naming the file and the reason; the model is then left as it was.
  void ImportModel(const Ref<PCKFileClass>& File, Boolean LoadTextures, Single& mScale);
  void ImportModel(const Ref<PCKFileClass>& File, Boolean LoadTextures);
  // Where ImportModel reads the companions of a model file that is not a library: a folder
  // path, relative to the current folder when not absolute ("" is the current folder).
  // Companion paths that are absolute or climb out with ".." are not read.
  String CompanionFolder;
  // The mesh as a binary X file with normals, texture coordinates, materials and texture names.
  Ref<PCKFileClass> ExportXModel() const;

  // The record: Name, TextureGroup's record, Properties' record and the X file. Load replaces
  // all four; a damaged record raises error 321 and leaves the model as it was.
  Ref<PCKFileClass> Save() const;
  void Load(const Ref<PCKFileClass>& File);

  // One face from the polygon, added at the end; the mesh normals are generated again (once,
  // before the mesh is next used, however many polygons come in between).
  void AddPolygon(const Ref<PolygonClass>& Polygon);
  // Six textured polygons on the sides of the box (see BoxModelBuilder).
  void MakeCube(const Ref<RectClass>& CubeRect, Single TextureSizeRatio, Boolean FacesInverted, Long CeilingTexture,
                Long FloorTexture, Long LeftTexture, Long RightTexture, Long FrontTexture, Long BackTexture);

  // The face at PolygonIndex (from 1) gets the texture of TextureGroup(TextureIndex): none
  // when that image holds no texture. Neither locks the image.
  void SetFaceTexture(Long PolygonIndex, Long TextureIndex);
  void ChangePolygonTexture(Long Index, Long NewTextureIndex);
  Long PolygonCount() const;
  // Let turns perspective-correct texturing on for true (-1) and off for false (0) and
  // ignores any other value.
  Boolean PerspectiveCorrected() const;
  void LetPerspectiveCorrected(Boolean Value);
  // TextureGroup(Index) as an image; Nothing for an object of another kind.
  Ref<ImageClass> Texture(Long Index) const;
  // A new polygon of the face at Index (from 1): its colour, vertices in world axes with
  // their texture coordinates, and the first texture index whose image holds its texture.
  Ref<PolygonClass> GetPolygon(Long Index) const;
  // Decal = Image; the image's texture is locked and placed by its origin, scaled with
  // distance. ModelType is not changed.
  void SetDecalImage(const Ref<ImageClass>& Image);

  // The release step (the device group shutting down, which a model made while a group
  // exists listens for, and the last reference going): unlocks every image, empties
  // TextureGroup, unlocks and drops the decal, drops the mesh builder.
  void ReleaseScene();

  // The mesh, or error 91 once the model was released.
  scene::MeshBuilder& Mesh() const;

 protected:
  void LastReferenceReleased() noexcept override;

 private:
  Ref<scene::Texture> textureAt(Long index, bool lockWhenMissing) const;

  Subscription shuttingDown_;
};

}  // namespace kvx
