// A mesh builder: an ordered list of faces that frames show as a visual. One mesh builder may be
// shown by many frames at once. Face indexes are 0-based and follow the order of addition.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/Object.h"
#include "platform/scene/Face.h"
#include "platform/scene/FaceArray.h"
#include "platform/scene/FlatFaces.h"
#include "platform/scene/MeshData.h"
#include "platform/scene/XFaceRecord.h"

namespace kvx::scene {

class MeshBvh;

enum class XFormat { Text, Binary };

// What Save writes besides positions and faces; Save(…, kSaveAll) is the engine's flags 15.
namespace XSave {
inline constexpr unsigned Normals = 1;
inline constexpr unsigned TextureCoordinates = 2;
inline constexpr unsigned Materials = 4;
inline constexpr unsigned TextureNames = 8;
inline constexpr unsigned All = 15;
}  // namespace XSave

// Asked once per distinct texture file name while an X file loads; returns the texture to put on
// the faces of that material, or an empty reference for none.
using TextureCallback = std::function<Ref<Texture>(const std::string& name)>;

class MeshBuilder : public Object {
 public:
  MeshBuilder();
  ~MeshBuilder() override;
  StringView ClassName() const override;

  // A new empty face, added at the end.
  Ref<Face> CreateFace();
  // Adds a face at the end. Error 5 when the face already belongs to a mesh (this or another)
  // or is empty.
  void AddFace(const Ref<Face>& face);
  // AddFace followed by GenerateNormals(creaseRadians), with the generation put off until the
  // mesh or one of its faces is next used, so a mesh built face by face costs one generation
  // instead of one per face. Nothing can tell the difference from doing both at once.
  void AddFaceAndGenerateNormals(const Ref<Face>& face, float creaseRadians = kDefaultCrease);
  int GetFaceCount() const { return static_cast<int>(faces_.size()); }
  // 0-based; error 9 outside the list.
  const Ref<Face>& GetFace(int index) const;
  FaceArray GetFaces() const;
  void DeleteFace(int index);
  void Empty();

  // Error 5 for a factor or offset that is not finite, error 6 when a coordinate would go past
  // the float range; either leaves the mesh as it was.
  void Scale(float sx, float sy, float sz);
  void Translate(float dx, float dy, float dz);
  // Perspective-correct texturing (on by default); off maps textures linearly on the screen.
  void SetPerspective(bool on);
  bool GetPerspective() const { return perspective_; }

  static constexpr float kDefaultCrease = 1.3089969f;  // 75 degrees
  // Gives every vertex the average normal of the faces that share its position, leaving out
  // faces turned by more than creaseRadians from the vertex's own face, so a box keeps its
  // edges and a curved surface shades smoothly.
  void GenerateNormals(float creaseRadians = kDefaultCrease);
  Box3 GetBox() const;

  // Replaces the faces with those of an X file in memory (text or binary; every mesh in it, each
  // placed by its enclosing frames' transforms), scaled by `scale` as Scale does. Error 321 for
  // a damaged file and Scale's errors for the scale; the mesh is then unchanged.
  void Load(std::span<const std::uint8_t> file, const TextureCallback& textures = {}, float scale = 1);
  // Replaces the faces with those records (another file reader's), as Load does.
  void LoadFaces(std::vector<XFaceRecord>&& records, const TextureCallback& textures = {}, float scale = 1);
  // The same from flat arrays, which the mesh keeps as they are: a face of them becomes a Face
  // object only when GetFace or GetFaces asks for it.
  void LoadFaces(FlatFaces&& faces, const TextureCallback& textures = {}, float scale = 1);
  // An X file of this mesh, faces in order.
  std::vector<std::uint8_t> Save(XFormat format = XFormat::Binary, unsigned flags = XSave::All,
                                 const std::string& name = "") const;

  // The flat form and the pick structure, rebuilt after any change. Call on the thread that
  // owns the scene; the references stay valid until the next change.
  const MeshData& Data() const;
  const MeshBvh& Bvh() const;

 private:
  friend class Face;
  void facesChanged();  // the flat form, the pick structure and cached scene picks are stale
  // Runs the generation AddFaceAndGenerateNormals put off. Everything that reads or changes
  // normals or positions (here or through a face) calls it first, so the normals it sees are
  // those an immediate generation would have left.
  void settleNormals() const {
    if (pendingCrease_) const_cast<MeshBuilder*>(this)->generatePending();
  }
  void generatePending();
  // One face's arrays, wherever they are kept.
  struct Slice {
    std::span<Vec3> pos, nrm;
    std::span<float> uv;
    std::uint32_t color;
    const Ref<Texture>& texture;
  };
  // The loaded faces not yet made objects and the objects, in face order.
  struct Store {
    FlatFaces& flat;
    std::vector<Ref<Texture>>& flatTextures;
    std::vector<Ref<Face>>& faces;  // null where the face is still only in `flat`
    std::size_t Count() const { return std::max(faces.size(), flat.Count()); }
    Slice operator[](std::size_t i) const;
  };
  Store store() const { return {flat_, flatTextures_, faces_}; }
  void makeFace(std::size_t index) const;
  void makeAllFaces() const;
  static void scaleFaces(const Store& faces, Vec3 s);
  template <class Move>
  static void moveAll(const Store& faces, const char* what, Move&& move);

  // Faces 0 .. flat_.Count() - 1 start in flat_; faces_ holds the objects made of them so far
  // (which then are the faces, their flat copies left unused) and every face added since.
  mutable std::vector<Ref<Face>> faces_;
  mutable FlatFaces flat_;
  mutable std::vector<Ref<Texture>> flatTextures_;  // by flat_'s texture numbers
  bool perspective_ = true;
  mutable bool dirty_ = true;
  mutable MeshData data_;
  mutable std::unique_ptr<MeshBvh> bvh_;
  mutable bool bvhDirty_ = true;
  std::optional<float> pendingCrease_;  // set while a generation is put off
};

}  // namespace kvx::scene
