/*
 * Holds a mesh together with the images that texture it, and fills the mesh from X files, other
 * model files, saved records or single polygons. Imports find textures by image name in
 * TextureGroup, while polygons refer to them by position, counted from 1. Coordinates change axis
 * order on the way into the mesh and back again in GetPolygon. Work on the mesh goes through
 * Mesh(), which raises an error once ReleaseScene has dropped it; that happens at the device
 * group's shutdown or when the last reference goes.
 */
#include "render3d/ModelClass.h"

#include <algorithm>
#include <mutex>

#include "core/ClassRegistry.h"
#include "core/MemberName.h"
#include "core/StringUtil.h"
#include "geometry/RectClass.h"
#include "archive/PCKLibraryClass.h"
#include "platform/DeviceGroupBase.h"
#include "platform/scene/ModelFileReader.h"
#include "platform/scene/ModelReaderProcess.h"
#include "render3d/BoxModelBuilder.h"
#include "render3d/PolygonClass.h"
#include "render3d/VertexClass.h"
#include "render3d/internal/ImageCalls.h"
#include "render3d/internal/Records.h"
#include "storage/DiskFile.h"
#include "storage/PCKFileClass.h"

namespace kvx {

namespace {

// World axes to the mesh's scene axes and back.
scene::Vec3 toMesh(Single x, Single y, Single z) { return {y, z, x}; }

struct VertexValues {
  Single x, y, z, u, v;
};

// A VertexClass is read directly; any other object is asked by name for X, Y, Z, U and V, so it
// only has to offer those five members.
VertexValues readVertex(Object& vertex) {
  if (auto* v = dynamic_cast<VertexClass*>(&vertex)) return {v->X, v->Y, v->Z, v->U, v->V};
  static const MemberName names[] = {MemberName(u"X"), MemberName(u"Y"), MemberName(u"Z"), MemberName(u"U"),
                                     MemberName(u"V")};
  Single out[5];
  for (int i = 0; i < 5; ++i) out[i] = vertex.Invoke(names[i]).ToSingle();
  return {out[0], out[1], out[2], out[3], out[4]};
}

// Every image of the group, skipping empty positions.
template <class F>
void forEachImage(const ObjectGroupClass& group, F&& f) {
  for (Long i = 1; i <= group.Count; ++i)
    if (ObjectRef image = group.StoredObjects(i)) f(*image);
}

// Runs load with a texture lookup by name among the images (locked meanwhile), or with none.
template <class Load>
void withTextures(const ObjectGroupClass* images, Load&& load) {
  // An empty callback tells the loader that there are no textures to look up.
  if (!images) {
    load(scene::TextureCallback());
    return;
  }
  // Locked first because an image may have no texture until then, as textureAt also allows for;
  // the lookup below would find nothing to return.
  forEachImage(*images, [](Object& image) { imagecalls::Lock(image); });
  try {
    // The callback holds a bare pointer to the group, so it may be used only while load runs and
    // the caller keeps the group alive.
    load(scene::TextureCallback([images](const std::string& name) -> Ref<scene::Texture> {
      const Long index = images->GetIndex_ByName(FromUtf8(name));
      // A name without an image gives an empty texture, not an error.
      if (index <= 0) return {};
      ObjectRef image = images->StoredObjects(index);
      return image ? imagecalls::TextureOf(*image) : Ref<scene::Texture>();
    }));
  } catch (...) {
    // The locks are given back on failure too, before the error goes on to the caller.
    forEachImage(*images, [](Object& image) { imagecalls::Unlock(image); });
    throw;
  }
  forEachImage(*images, [](Object& image) { imagecalls::Unlock(image); });
}

// The first member of a library record with a model file's name, or nothing for any other
// file.
Ref<PCKFileClass> modelIn(const PCKLibraryClass& library) {
  const ObjectGroupClass& files = *library.LibraryFilesGroup;
  for (Long i = 1; i <= files.Count; ++i)
    if (Ref<PCKFileClass> member = files.StoredAs<PCKFileClass>(i))
      if (scene::IsModelFileName(ToUtf8(member->Filename))) return member;
  return {};
}

// Gives the library inside a file only when it also holds a model file. An Error on the way counts
// as "not a library", and ImportModel then reads the file itself as the model.
Ref<PCKLibraryClass> libraryOf(PCKFileClass& file) {
  try {
    Ref<PCKLibraryClass> library = file.GetContainedLibrary();
    if (modelIn(*library)) return library;
  } catch (const Error&) {
  }
  return {};
}

// A companion path may not leave the model's folder.
bool staysInside(const std::string& path) {
  if (path.empty() || path[0] == '/') return false;
  std::size_t at = 0;
  // Checks the path one part at a time between slashes: "tex/../a.png" has the parts "tex", ".."
  // and "a.png" and is refused, while "a..b.png" is a single longer part and passes.
  while (at <= path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (path.compare(at, end - at, "..") == 0 && end - at == 2) return false;
    at = end + 1;
  }
  return true;
}

// The reading process ends with the engine: the shutting down of the device group current at
// an import ends it, and the next engine's first import starts another.
void endReaderWithTheEngine() {
  const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase();
  if (!group) return;
  static std::mutex mutex;
  static Subscription subscription;
  // Only compared with the current group, never followed, so it does not keep that group alive.
  static const DeviceGroupBase* heard = nullptr;
  // The subscription is shared by all models, so imports on several threads take turns here.
  std::lock_guard lock(mutex);
  // One subscription per group is enough, however many imports follow.
  if (subscription.IsActive() && heard == group.Get()) return;
  heard = group.Get();
  subscription = group->ShuttingDown.SubscribeWithoutHolding([] { scene::ModelReaderProcess::Shared().End(); });
}

}  // namespace

// A model made without a device group works too, but no shutdown event will release it; its last
// reference does.
ModelClass::ModelClass() : MeshBuilder(MakeRef<scene::MeshBuilder>()) {
  MeshBuilder->SetPerspective(true);
  if (const Ref<DeviceGroupBase> group = CurrentDeviceGroupBase())
    shuttingDown_ = group->ShuttingDown.Subscribe([this] { ReleaseScene(); });
}

ModelClass::~ModelClass() = default;

// The way to the mesh for the methods below. Those that change something call it before they
// start, so a released model raises error 91 with nothing half done.
scene::MeshBuilder& ModelClass::Mesh() const {
  if (!MeshBuilder) ThrowNothing("the model was released and holds no mesh");
  return *MeshBuilder;
}

void ModelClass::Move(Single X, Single Y, Single Z) {
  // The axes only change places: a move by (1, 2, 3) becomes (2, 3, 1) in the mesh. No sign
  // changes, which is why Stretch can send its ratios through the same function.
  const scene::Vec3 d = toMesh(X, Y, Z);
  Mesh().Translate(d.x, d.y, d.z);
}

void ModelClass::Stretch(Single XRatio, Single YRatio, Single ZRatio) {
  const scene::Vec3 s = toMesh(XRatio, YRatio, ZRatio);
  Mesh().Scale(s.x, s.y, s.z);
}

void ModelClass::ImportXModel(const Ref<PCKFileClass>& File, Boolean LoadTextures, Single& mScale) {
  if (!File) ThrowNothing("ImportXModel was given Nothing instead of a PCK file");
  scene::MeshBuilder& mesh = Mesh();
  // A scale of 0 stands for 1, and the caller gets the value used: 0 comes back as 1, 2.5 stays
  // 2.5. It is written back only after the load, so a failed import leaves the caller's variable
  // alone.
  const Single scale = mScale == 0 ? 1 : mScale;
  // Scaled as it loads, so a scale that takes a coordinate past the float range is refused
  // with the faces left as they were.
  withTextures(LoadTextures ? TextureGroup.Get().Get() : nullptr,
               [&](const scene::TextureCallback& textures) { mesh.Load(File->Bytes(), textures, scale); });
  mScale = scale;
  // An import turns perspective correction on even if it had been switched off before.
  mesh.SetPerspective(true);
}

void ModelClass::ImportModel(const Ref<PCKFileClass>& File, Boolean LoadTextures, Single& mScale) {
  if (!File) ThrowNothing("ImportModel was given Nothing instead of a PCK file");
  scene::MeshBuilder& mesh = Mesh();
  Ref<PCKFileClass> model = File;
  scene::CompanionReader companions;
  // Two sources of companion files: a library serves them from its own members, and a plain file
  // takes them from a folder on disk. Both report a file that is not there as nullopt rather than
  // raising an error.
  if (const Ref<PCKLibraryClass> library = libraryOf(*File)) {
    model = modelIn(*library);
    // Members are found by name ignoring case, the whole path first and then its name part.
    companions = [library](const std::string& path) -> std::optional<std::vector<Byte>> {
      Ref<PCKFileClass> member = library->LibraryFile_ByFileName(FromUtf8(path));
      if (!member) member = library->LibraryFile_ByFileName(DiskFile::NamePart(FromUtf8(path)));
      if (!member) return std::nullopt;
      return std::vector<Byte>(member->Bytes().begin(), member->Bytes().end());
    };
  } else {
    // Without a CompanionFolder the current directory is searched.
    const String folder = CompanionFolder.empty() ? String(u".") : CompanionFolder;
    companions = [folder](const std::string& path) -> std::optional<std::vector<Byte>> {
      if (!staysInside(path)) return std::nullopt;
      try {
        return DiskFile::ReadWhole(folder + u"/" + FromUtf8(path));
      } catch (const Error&) {
        return std::nullopt;
      }
    };
  }
  // Subscribed before the read, so the reading process is ended at shutdown even when this import
  // fails.
  endReaderWithTheEngine();
  scene::ModelFileContents contents = scene::ReadModelFile(model->Bytes(), ToUtf8(model->Filename), companions);

  // Every embedded picture is decoded before anything changes, so a damaged one leaves the
  // model as it was.
  std::vector<Ref<ImageClass>> pictures;
  if (LoadTextures)
    for (const scene::EmbeddedPicture& p : contents.pictures) {
      auto image = MakeRef<ImageClass>();
      image->ImportBitmapFile(MakeRef<PCKFileClass>(FromUtf8(p.name), std::vector<Byte>(p.file)));
      image->Name = FromUtf8(p.name);
      pictures.push_back(std::move(image));
    }
  // A picture whose name is already in the group takes over that position, so indexes held
  // elsewhere keep their meaning; a new name goes in as an addition. With "wall" at 2 of 2, a new
  // "wall" lands at 2 and "door" at 3. This must come before LoadFaces, whose lookup finds the new
  // pictures by name.
  for (const Ref<ImageClass>& image : pictures) {
    const Long index = TextureGroup->GetIndex_ByName(image->Name);
    if (index > 0)
      TextureGroup->Replace(index, image);
    else
      TextureGroup->Add(image);
  }
  const bool normals = contents.normals;
  const Single scale = mScale == 0 ? 1 : mScale;
  withTextures(LoadTextures ? TextureGroup.Get().Get() : nullptr, [&](const scene::TextureCallback& textures) {
    mesh.LoadFaces(std::move(contents.faces), textures, scale);
  });
  // Normals that came with the file are kept; otherwise they are worked out, which needs the faces
  // to be in the mesh.
  if (!normals) mesh.GenerateNormals();
  mScale = scale;
  mesh.SetPerspective(true);
}

void ModelClass::ImportModel(const Ref<PCKFileClass>& File, Boolean LoadTextures) {
  Single scale = 1;
  ImportModel(File, LoadTextures, scale);
}

void ModelClass::ImportXModel(const Ref<PCKFileClass>& File, Boolean LoadTextures) {
  // For callers with no interest in the scale: it starts at 1 and the value written back is
  // dropped.
  Single scale = 1;
  ImportXModel(File, LoadTextures, scale);
}

Ref<PCKFileClass> ModelClass::ExportXModel() const {
  return MakeRef<PCKFileClass>(u"Temp.x", Mesh().Save(scene::XFormat::Binary, scene::XSave::All));
}

Ref<PCKFileClass> ModelClass::Save() const {
  // Load reads these four by position: 0 the values, 1 the textures, 2 the properties, 3 the mesh
  // as an X file. A change of order or number has to be made in both methods.
  return records::Pack({records::ValuesFile({Variant(Name)}), TextureGroup->Save(), Properties->Save(), ExportXModel()});
}

// Reads everything into temporary objects first and changes the model only when all four parts
// have been accepted, so a damaged record leaves it as it was.
void ModelClass::Load(const Ref<PCKFileClass>& File) {
  scene::MeshBuilder& mesh = Mesh();
  auto files = records::Open(File, 4, "model");
  String name;
  auto textures = MakeRef<ObjectGroupClass>();
  auto properties = MakeRef<PropertyGroupClass>();
  records::Reading("model", [&] {
    records::ReadValues(*files[0], name);
    // The faces look up their textures in this temporary group, because the model's own group
    // still holds the old images.
    textures->Load(u"ImageClass", files[1]);
    properties->Load(files[2]);
    // Last: the mesh keeps its faces when the X file is refused, and nothing else has changed.
    withTextures(textures.Get(), [&](const scene::TextureCallback& lookup) { mesh.Load(files[3]->Bytes(), lookup); });
  });
  mesh.SetPerspective(true);
  Name = std::move(name);
  // Filled rather than replaced: a game holding either sees what was loaded.
  TextureGroup->Clear();
  TextureGroup->Merge(textures);
  // The same part was loaded into a temporary group above to prove it readable; this time it fills
  // the model's own.
  Properties->Load(files[2]);
}

// Finds the texture of an image by its position, counted from 1. With lockWhenMissing an image
// that has no texture yet is locked to get one, and this method does not undo that lock;
// ReleaseScene unlocks the group's images. Without it the result may be empty.
Ref<scene::Texture> ModelClass::textureAt(Long index, bool lockWhenMissing) const {
  ObjectRef image = TextureGroup->StoredObjects(index);
  if (!image) ThrowNothing("texture " + std::to_string(index) + " of the model's TextureGroup");
  Ref<scene::Texture> texture = imagecalls::TextureOf(*image);
  if (!texture && lockWhenMissing) {
    imagecalls::Lock(*image);
    texture = imagecalls::TextureOf(*image);
  }
  return texture;
}

void ModelClass::AddPolygon(const Ref<PolygonClass>& Polygon) {
  if (!Polygon) ThrowNothing("AddPolygon was given Nothing instead of a polygon");
  scene::MeshBuilder& mesh = Mesh();
  const ObjectGroupClass& vertices = *Polygon->VertexGroup;
  // All corners are read before a face is made, so an empty position raises its error with the
  // mesh untouched.
  std::vector<VertexValues> corners;
  for (Long i = 1; i <= vertices.Count; ++i) {
    ObjectRef v = vertices.StoredObjects(i);
    if (!v) ThrowNothing("vertex " + std::to_string(i) + " of the polygon");
    corners.push_back(readVertex(*v));
  }
  // Reversing the order makes the face look the other way.
  if (Polygon->Reversed) std::reverse(corners.begin(), corners.end());
  Ref<scene::Texture> texture;
  // Index 0 or below leaves the face without a texture.
  if (Polygon->TextureIndex > 0) texture = textureAt(Polygon->TextureIndex, true);

  auto face = MakeRef<scene::Face>();
  for (size_t k = 0; k < corners.size(); ++k) {
    const VertexValues& c = corners[k];
    const scene::Vec3 p = toMesh(c.x, c.y, c.z);
    face->AddVertex(p.x, p.y, p.z);
    // Addresses the vertex by its number, so the vertex has to be added first.
    face->SetTextureCoordinates(static_cast<int>(k), c.u, c.v);
  }
  // The components are taken on the scene's 0..1 scale, so a colour of 1 is full strength.
  const ColorClass& color = *Polygon->Color;
  const double b = Polygon->Brightness;
  face->SetColorRGB(static_cast<float>(color.Red * b), static_cast<float>(color.Green * b),
                    static_cast<float>(color.Blue * b));
  face->SetTexture(texture);
  // The face goes in last and complete; an error in an earlier step adds nothing to the mesh.
  mesh.AddFaceAndGenerateNormals(face);
}

void ModelClass::MakeCube(const Ref<RectClass>& CubeRect, Single TextureSizeRatio, Boolean FacesInverted,
                          Long CeilingTexture, Long FloorTexture, Long LeftTexture, Long RightTexture,
                          Long FrontTexture, Long BackTexture) {
  // The braces fill Textures by position, so this order has to match its fields.
  BoxModelBuilder::Build(*this, CubeRect, TextureSizeRatio, FacesInverted,
                         {CeilingTexture, FloorTexture, LeftTexture, RightTexture, FrontTexture, BackTexture});
}

void ModelClass::SetFaceTexture(Long PolygonIndex, Long TextureIndex) {
  // Polygons count from 1 and mesh faces from 0, so polygon 1 is face 0.
  const Ref<scene::Face>& face = Mesh().GetFace(PolygonIndex - 1);
  // No lock is taken here: an image without a texture at this moment leaves the face with none.
  // Unlike in AddPolygon, index 0 is not a way to ask for no texture; it goes to the lookup like
  // any other.
  face->SetTexture(textureAt(TextureIndex, false));
}

void ModelClass::ChangePolygonTexture(Long Index, Long NewTextureIndex) { SetFaceTexture(Index, NewTextureIndex); }

Long ModelClass::PolygonCount() const { return Mesh().GetFaceCount(); }

Boolean ModelClass::PerspectiveCorrected() const { return ToBoolean(Mesh().GetPerspective()); }

void ModelClass::LetPerspectiveCorrected(Boolean Value) {
  // Compares with both constants, so a Boolean holding some other number changes nothing.
  if (Value == kTrue) Mesh().SetPerspective(true);
  if (Value == kFalse) Mesh().SetPerspective(false);
}

Ref<ImageClass> ModelClass::Texture(Long Index) const { return TextureGroup->StoredAs<ImageClass>(Index); }

// Builds a new polygon from the face's values. Changing it does not change the mesh.
Ref<PolygonClass> ModelClass::GetPolygon(Long Index) const {
  const Ref<scene::Face>& face = Mesh().GetFace(Index - 1);
  auto polygon = MakeRef<PolygonClass>();
  const std::uint32_t argb = face->GetColor();
  // The colour comes packed, one byte per component, and the top byte is left out: 0xFF804020
  // gives red 128, green 64, blue 32.
  polygon->Color->Red = static_cast<Long>((argb >> 16) & 255);
  polygon->Color->Green = static_cast<Long>((argb >> 8) & 255);
  polygon->Color->Blue = static_cast<Long>(argb & 255);
  for (int k = 0; k < face->GetVertexCount(); ++k) {
    const scene::Vec3 p = face->GetVertex(k);
    float u = 0, v = 0;
    face->GetTextureCoordinates(k, u, v);
    // Undoes toMesh: the mesh holds (y, z, x), so x is in p.z, y in p.x and z in p.y.
    polygon->VertexGroup->Add(MakeRef<VertexClass>(p.z, p.x, p.y, u, v));
  }
  if (const Ref<scene::Texture>& t = face->GetTexture()) {
    const ObjectGroupClass& group = *TextureGroup;
    for (Long i = 1; i <= group.Count; ++i) {
      ObjectRef image = group.StoredObjects(i);
      // The face knows its texture but not a position, so the group is searched for the same
      // texture object. The first match wins, and without one TextureIndex keeps its initial
      // value.
      if (image && imagecalls::TextureOf(*image) == t) {
        polygon->TextureIndex = i;
        break;
      }
    }
  }
  return polygon;
}

void ModelClass::SetDecalImage(const Ref<ImageClass>& Image) {
  if (!Image) ThrowNothing("SetDecalImage was given Nothing instead of an image");
  Decal = Image;
  Image->LockTexture();
  // Read only after the lock; if there is still no texture, origin and scaling are left unset.
  if (const Ref<scene::Texture>& t = Image->D3DTexture) {
    t->SetDecalOrigin(Image->OriginX, Image->OriginY);
    t->SetDecalScale(true);
  }
}

// Gives up the mesh, the images and the decal. A repeated call finds the group cleared, the decal
// empty and the mesh gone.
void ModelClass::ReleaseScene() {
  Ref<ModelClass> keep(this);  // the group's event may hold the last reference
  shuttingDown_.Reset();
  if (ObjectRef group = TextureGroup.Peek()) {
    // Images are unlocked while the group still lists them; after Clear they could not be found.
    forEachImage(*TextureGroup, [](Object& image) { imagecalls::Unlock(image); });
    TextureGroup->Clear();
  }
  // Decal is emptied before the unlock, so it no longer names the image even if UnlockTexture
  // fails.
  if (Ref<ImageClass> decal = std::exchange(Decal, nullptr)) decal->UnlockTexture();
  MeshBuilder = nullptr;
}

// Must let no exception out: leaving a noexcept function that way ends the process.
void ModelClass::LastReferenceReleased() noexcept {
  // A model going out of scope gives its images' textures back now, not when the device
  // group shuts down.
  try {
    ReleaseScene();
  } catch (...) {
    // An image's UnlockTexture failed by name; nobody is left to report it to.
  }
}

namespace {

// An import by name: the scale is optional and, when given, written back.
template <void (ModelClass::*Import)(const Ref<PCKFileClass>&, Boolean, Single&)>
MemberDef importMember(const char16_t* name) {
  return MemberDef{String(name),
                   [](Object& self, std::span<Variant> args) -> Variant {
                     if (args.size() < 2) ThrowError(ErrorNumber::ArgumentNotOptional, "Argument not optional");
                     if (args.size() > 3) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
                     auto file = detail::FromVariant<Ref<PCKFileClass>>(args[0]);
                     // A missing scale is passed as 0, which the import takes as 1. A third
                     // argument holding 0 therefore reads 1 afterwards.
                     Single scale = args.size() == 3 ? args[2].ToSingle() : 0;
                     (static_cast<ModelClass&>(self).*Import)(file, args[1].ToBoolean(), scale);
                     if (args.size() == 3) args[2] = Variant(scale);
                     return Variant();
                   },
                   nullptr, true, SignatureFor<void(Ref<PCKFileClass>, Boolean, Single&), 1>()};
}

}  // namespace

// The table of members reachable by name. The two imports use importMember for their optional
// scale, and PerspectiveCorrected has a hand-written setter because it needs the value before any
// conversion.
KVX_DEFINE_MEMBERS(ModelClass, Object) {
  using C = ModelClass;
  return {
      Field<&C::ModelType>(u"ModelType"),
      Field<&C::Name>(u"Name"),
      Field<&C::Properties>(u"Properties"),
      Field<&C::MeshBuilder>(u"MeshBuilder"),
      Field<&C::TextureGroup>(u"TextureGroup"),
      Field<&C::Decal>(u"Decal"),
      Method<&C::Move>(u"Move"),
      Method<&C::Stretch>(u"Stretch"),
      importMember<&C::ImportXModel>(u"ImportXModel"),
      importMember<&C::ImportModel>(u"ImportModel"),
      Field<&C::CompanionFolder>(u"CompanionFolder"),
      Method<&C::ExportXModel>(u"ExportXModel"),
      Method<&C::Save>(u"Save"),
      Method<&C::Load>(u"Load"),
      Method<&C::AddPolygon>(u"AddPolygon"),
      Method<&C::MakeCube>(u"MakeCube"),
      Method<&C::SetFaceTexture>(u"SetFaceTexture"),
      Method<&C::ChangePolygonTexture>(u"ChangePolygonTexture"),
      ReadOnlyProperty<&C::PolygonCount>(u"PolygonCount"),
      MemberDef{String(u"PerspectiveCorrected"), &detail::MethodTraits<&C::PerspectiveCorrected>::call,
                [](Object& self, std::span<Variant> index, const Variant& value) {
                  if (!index.empty()) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
                  // The value as passed, not first made a Boolean (which counts any non-zero
                  // number as true): only true and false act, so a let with 1 or 7 changes nothing.
                  const bool word = value.Type() == VarType::String &&
                                    (EqualsIgnoreCase(value.ToText(), u"True") || EqualsIgnoreCase(value.ToText(), u"False"));
                  // The words True and False are turned into a Boolean first, where true is -1;
                  // anything else is read as a number. So "true" and -1 switch it on, 0 switches
                  // it off, and 1 matches neither test below.
                  const double v = word ? static_cast<double>(value.ToBoolean()) : value.ToDouble();
                  if (v == -1) static_cast<C&>(self).LetPerspectiveCorrected(kTrue);
                  if (v == 0) static_cast<C&>(self).LetPerspectiveCorrected(kFalse);
                },
                false},
      ReadOnlyProperty<&C::Texture>(u"Texture"),
      Method<&C::GetPolygon>(u"GetPolygon"),
      Method<&C::SetDecalImage>(u"SetDecalImage"),
  };
}

KVX_REGISTER_CLASS(ModelClass)

}  // namespace kvx
