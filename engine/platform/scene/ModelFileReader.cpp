#include "platform/scene/ModelFileReader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <assimp/IOStream.hpp>
#include <assimp/BaseImporter.h>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <exception>
#include <functional>
#include <stdexcept>
#include <cstring>
#include <map>
#include <memory>
#include <system_error>
#include <thread>

#include "core/Error.h"
#include "platform/scene/ModelReaderProcess.h"

namespace kvx::scene {

namespace {

// One file's bytes as an assimp stream; the bytes are the caller's or held here.
class ByteStream : public Assimp::IOStream {
 public:
  ByteStream(std::span<const std::uint8_t> bytes, std::shared_ptr<const std::vector<std::uint8_t>> keep)
      : bytes_(bytes), keep_(std::move(keep)) {}
  std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
    if (size == 0 || pos_ >= bytes_.size()) return 0;
    const std::size_t n = std::min(count, (bytes_.size() - pos_) / size);
    if (n > 0) std::memcpy(buffer, bytes_.data() + pos_, n * size);
    pos_ += n * size;
    return n;
  }
  std::size_t Write(const void*, std::size_t, std::size_t) override { return 0; }
  // As the library's own memory stream: from the end, the offset counts backwards.
  aiReturn Seek(std::size_t offset, aiOrigin origin) override {
    const std::size_t size = bytes_.size();
    if (origin == aiOrigin_SET && offset <= size) {
      pos_ = offset;
    } else if (origin == aiOrigin_CUR && offset <= size - pos_) {
      pos_ += offset;
    } else if (origin == aiOrigin_END && offset <= size) {
      pos_ = size - offset;
    } else {
      return aiReturn_FAILURE;
    }
    return aiReturn_SUCCESS;
  }
  std::size_t Tell() const override { return pos_; }
  std::size_t FileSize() const override { return bytes_.size(); }
  void Flush() override {}

 private:
  std::span<const std::uint8_t> bytes_;
  std::shared_ptr<const std::vector<std::uint8_t>> keep_;
  std::size_t pos_ = 0;
};

// "a\b/./c" -> "a/b/c": the form companions are asked by.
std::string normalPath(const char* path) {
  std::string p(path ? path : "");
  std::replace(p.begin(), p.end(), '\\', '/');
  std::string out;
  std::size_t at = 0;
  while (at <= p.size()) {
    std::size_t end = p.find('/', at);
    if (end == std::string::npos) end = p.size();
    const std::string part = p.substr(at, end - at);
    if (!part.empty() && part != ".") out += (out.empty() ? "" : "/") + part;
    at = end + 1;
  }
  return out;
}

// The model itself under its name; every other path goes to the companion reader, once.
class CompanionSystem : public Assimp::IOSystem {
 public:
  CompanionSystem(std::span<const std::uint8_t> file, std::string name, const CompanionReader& companions)
      : file_(file), name_(std::move(name)), companions_(companions) {}
  bool Exists(const char* path) const override { return find(path) != nullptr || normalPath(path) == name_; }
  char getOsSeparator() const override { return '/'; }
  Assimp::IOStream* Open(const char* path, const char* mode) override {
    if (mode && std::strpbrk(mode, "wa+")) return nullptr;
    if (normalPath(path) == name_) return new ByteStream(file_, nullptr);
    auto bytes = find(path);
    return bytes ? new ByteStream(*bytes, bytes) : nullptr;
  }
  void Close(Assimp::IOStream* stream) override { delete stream; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> find(const char* path) const {
    const std::string p = normalPath(path);
    if (p.empty() || p == name_ || !companions_) return nullptr;
    auto it = asked_.find(p);
    if (it == asked_.end()) {
      auto bytes = companions_(p);
      it = asked_.emplace(p, bytes ? std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)) : nullptr)
               .first;
    }
    return it->second;
  }

  std::span<const std::uint8_t> file_;
  std::string name_;
  const CompanionReader& companions_;
  mutable std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> asked_;
};

[[noreturn]] void refuse(const std::string& name, const std::string& why) {
  ThrowError(ErrorNumber::InvalidFileFormat, "the model file \"" + name + "\" cannot be read: " + why);
}

std::uint32_t channel(float c) {
  if (!std::isfinite(c)) return 255;
  return static_cast<std::uint32_t>(std::lround(std::clamp(c, 0.0f, 1.0f) * 255.0f));
}

std::uint32_t argb(float r, float g, float b, float a) {
  return (channel(a) << 24) | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}

std::string namePart(const std::string& path) {
  const std::size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// A bottom-up 24-bit BMP of raw ARGB texels, which every picture reader of ours takes.
std::vector<std::uint8_t> bmpOf(const aiTexture& t) {
  const std::uint32_t w = t.mWidth, h = t.mHeight, row = (3 * w + 3) & ~3u;
  std::vector<std::uint8_t> out(54 + static_cast<std::size_t>(row) * h);
  auto put = [&out](std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  out[0] = 'B', out[1] = 'M';
  put(2, static_cast<std::uint32_t>(out.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, w, 4);
  put(22, h, 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      const aiTexel& c = t.pcData[static_cast<std::size_t>(h - 1 - y) * w + x];
      const std::size_t at = 54 + static_cast<std::size_t>(y) * row + 3 * x;
      out[at] = c.b, out[at + 1] = c.g, out[at + 2] = c.r;
    }
  return out;
}

struct MaterialLook {
  std::uint32_t color = 0xFFFFFFFFu;
  std::string texture;
};

MaterialLook lookOf(const aiScene& scene, const aiMaterial& m, std::map<std::string, std::string>& embeddedNames) {
  MaterialLook look;
  aiColor4D c(1, 1, 1, 1);
  if (m.Get(AI_MATKEY_BASE_COLOR, c) != aiReturn_SUCCESS) m.Get(AI_MATKEY_COLOR_DIFFUSE, c);
  float opacity = 1;
  if (m.Get(AI_MATKEY_OPACITY, opacity) == aiReturn_SUCCESS) c.a *= opacity;
  look.color = argb(c.r, c.g, c.b, c.a);
  aiString path;
  if (m.GetTexture(aiTextureType_DIFFUSE, 0, &path) != aiReturn_SUCCESS &&
      m.GetTexture(aiTextureType_BASE_COLOR, 0, &path) != aiReturn_SUCCESS)
    return look;
  const std::string p(path.C_Str());
  if (scene.GetEmbeddedTexture(p.c_str())) {
    auto it = embeddedNames.find(p);
    look.texture = it != embeddedNames.end() ? it->second : p;
  } else {
    look.texture = namePart(p);
  }
  return look;
}

// The readers kept: those of the formats today's tools write, which stand up to damaged and
// hostile files. Debian's assimp 5.2 has readers of older formats (PLY, 3DS, MD2, ...) that
// crash on a damaged file within seconds of fuzzing, so they are left out rather than let a
// bad asset take the game down.
bool kept(const aiImporterDesc& d) {
  static const char* const kFormats[] = {"gltf", "glb", "obj", "fbx", "dae", "x"};
  const std::string list = std::string(" ") + (d.mFileExtensions ? d.mFileExtensions : "") + " ";
  for (const char* f : kFormats)
    if (list.find(std::string(" ") + f + " ") != std::string::npos) return true;
  return false;
}

void keepSafeReaders(Assimp::Importer& importer) {
  std::vector<Assimp::BaseImporter*> dropped;
  for (std::size_t i = 0; i < importer.GetImporterCount(); ++i)
    if (!kept(*importer.GetImporterInfo(i))) dropped.push_back(importer.GetImporter(i));
  for (Assimp::BaseImporter* reader : dropped) {
    importer.UnregisterLoader(reader);
    delete reader;  // an unregistered reader is no longer the importer's to delete
  }
}

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool IsModelFileName(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return false;
  Assimp::Importer importer;
  keepSafeReaders(importer);
  return importer.IsExtensionSupported(name.substr(dot));
}

unsigned ModelFileSteps() {
  return aiProcess_ConvertToLeftHanded | aiProcess_PreTransformVertices | aiProcess_Triangulate |
         aiProcess_SortByPType | aiProcess_ValidateDataStructure;
}

namespace {

// The answer as the reading process leaves it in the shared memory, and as the game checks it:
// the normals flag (8 bytes, so that every array after it is aligned), then each array as its
// length and its elements (per face the first corner, colour and texture number; per corner
// position, normal and texture coordinates), then the texture names, then the pictures.
class AnswerWriter {
 public:
  explicit AnswerWriter(std::uint8_t* at) : at_(at) {}
  template <class T>
  T* array(std::size_t n) {
    put(static_cast<std::uint64_t>(n));
    T* out = reinterpret_cast<T*>(at_);
    at_ += n * sizeof(T);
    return out;
  }
  template <class T>
  void put(const T& v) {
    std::memcpy(at_, &v, sizeof v);
    at_ += sizeof v;
  }
  void putBytes(const void* data, std::size_t n) {
    put(static_cast<std::uint64_t>(n));
    if (n) std::memcpy(at_, data, n);
    at_ += n;
  }
  template <class T>
  static std::size_t arraySize(std::size_t n) {
    return sizeof(std::uint64_t) + n * sizeof(T);
  }

 private:
  std::uint8_t* at_;
};

// The mesh's normals made of unit length (zero where it has none), its values checked on the
// way, which saves the answer a pass over them of its own.
void checkedNormals(const aiMesh& mesh, const std::string& shown, std::vector<Vec3>& unit) {
  const aiVector3D* uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
  unit.resize(mesh.mNumVertices);
  for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
    if (!finite(mesh.mVertices[v])) refuse(shown, "a vertex position is not finite");
    unit[v] = {};
    if (mesh.mNormals) {
      aiVector3D n = mesh.mNormals[v];
      if (!finite(n)) refuse(shown, "a normal is not finite");
      const float len = n.Length();
      if (len > 0) n /= len;
      unit[v] = {n.x, n.y, n.z};
    }
    if (uv && !finite(uv[v])) refuse(shown, "a texture coordinate is not finite");
  }
}

// Meshes handed out one at a time to the threads that write them, each mesh's error kept.
class MeshWriting {
 public:
  using Write = std::function<void(unsigned mesh, std::vector<Vec3>& unit)>;
  MeshWriting(unsigned meshes, Write write) : failed_(meshes), write_(std::move(write)) {}
  void Work() {
    std::vector<Vec3> unit;
    for (unsigned mi; (mi = next_.fetch_add(1, std::memory_order_relaxed)) < failed_.size();) {
      try {
        write_(mi, unit);
      } catch (...) {
        failed_[mi] = std::current_exception();
      }
      done_.fetch_add(1, std::memory_order_release);
    }
  }
  // Once every mesh is written.
  void Finish() {
    while (done_.load(std::memory_order_acquire) < failed_.size()) std::this_thread::yield();
    for (const std::exception_ptr& e : failed_)
      if (e) std::rethrow_exception(e);
  }

 private:
  std::atomic<unsigned> next_{0}, done_{0};
  std::vector<std::exception_ptr> failed_;
  Write write_;
};

// A thread joined when it goes out of scope; none when one cannot be started.
class JoinedThread {
 public:
  JoinedThread() = default;
  JoinedThread(const JoinedThread&) = delete;
  JoinedThread& operator=(const JoinedThread&) = delete;
  ~JoinedThread() {
    if (thread_.joinable()) thread_.join();
  }
  void Start(std::function<void()> work) {
    try {
      thread_ = std::thread(std::move(work));
    } catch (const std::system_error&) {
    }
  }

 private:
  std::thread thread_;
};

// A thread more for every so many corners, up to a few: below that one costs more than it
// saves.
constexpr std::size_t kCornersPerWriter = 60'000;
constexpr std::size_t kMostWriters = 3;

// In the reading process: the file read by the library and its faces written as the answer,
// which is handed over before the library's scene is let go of, so that the game copies the
// answer while the reader frees.
void readInto(std::span<const std::uint8_t> file, const std::string& name, const CompanionReader& companions,
              const std::function<std::uint8_t*(std::size_t)>& room, const std::function<void(std::size_t)>& answered) {
  const std::string shown = name.empty() ? std::string("model") : name;
  // The model is asked for under a plain name, so its own folder is the companions' root.
  const std::string asked = normalPath(namePart(shown).c_str()).empty() ? "model" : namePart(shown);
  Assimp::Importer importer;
  keepSafeReaders(importer);
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  importer.SetIOHandler(new CompanionSystem(file, asked, companions));
  const aiScene* scene = nullptr;
  try {
    scene = importer.ReadFile(asked, ModelFileSteps());
  } catch (const std::exception& e) {
    refuse(shown, e.what());
  }
  if (!scene) refuse(shown, importer.GetErrorString());
  if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE || scene->mNumMeshes == 0) refuse(shown, "it holds no mesh");

  std::vector<EmbeddedPicture> pictures;
  std::map<std::string, std::string> embeddedNames;
  for (unsigned i = 0; i < scene->mNumTextures; ++i) {
    const aiTexture& t = *scene->mTextures[i];
    EmbeddedPicture pic;
    pic.name = t.mFilename.length ? namePart(t.mFilename.C_Str()) : "*" + std::to_string(i);
    if (pic.name.empty()) pic.name = "*" + std::to_string(i);
    if (t.mHeight == 0) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(t.pcData);
      pic.file.assign(bytes, bytes + t.mWidth);
    } else {
      pic.file = bmpOf(t);
    }
    embeddedNames["*" + std::to_string(i)] = pic.name;
    if (t.mFilename.length) embeddedNames[t.mFilename.C_Str()] = pic.name;
    pictures.push_back(std::move(pic));
  }
  std::vector<MaterialLook> looks;
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) looks.push_back(lookOf(*scene, *scene->mMaterials[i], embeddedNames));

  // First the counts, the texture names in the order of their first use and the checks, so
  // that the answer is written once, in place.
  FlatFaces::Builder names;  // its texture names only
  std::vector<std::uint32_t> textureOf(scene->mNumMeshes);
  std::size_t faceCount = 0, cornerCount = 0;
  // Where each mesh's faces and corners begin in the answer.
  std::vector<std::size_t> faceStart(scene->mNumMeshes), cornerStart(scene->mNumMeshes);
  bool normals = true, coordinates = false;
  for (unsigned mi = 0; mi < scene->mNumMeshes; ++mi) {
    faceStart[mi] = faceCount, cornerStart[mi] = cornerCount;
    const aiMesh& mesh = *scene->mMeshes[mi];
    const aiVector3D* uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    const std::size_t before = faceCount;
    for (unsigned fi = 0; fi < mesh.mNumFaces; ++fi)
      if (mesh.mFaces[fi].mNumIndices >= 3) ++faceCount, cornerCount += mesh.mFaces[fi].mNumIndices;
    if (faceCount == before) continue;
    if (!mesh.mNormals) normals = false;
    if (uv) coordinates = true;
    textureOf[mi] = names.TextureNumber(mesh.mMaterialIndex < looks.size() ? looks[mesh.mMaterialIndex].texture : "");
  }
  if (faceCount == 0 || cornerCount > 0xFFFFFFFFu) {
    // A value that is not finite is the first thing said of a file.
    std::vector<Vec3> unused;
    for (unsigned mi = 0; mi < scene->mNumMeshes; ++mi) checkedNormals(*scene->mMeshes[mi], shown, unused);
    refuse(shown, faceCount == 0 ? "it holds no mesh with faces" : "it holds too many faces");
  }

  using W = AnswerWriter;
  std::size_t size = sizeof(std::uint64_t) + W::arraySize<std::uint32_t>(faceCount + 1) +
                     2 * W::arraySize<std::uint32_t>(faceCount) + 2 * W::arraySize<Vec3>(cornerCount) +
                     W::arraySize<float>(coordinates ? 2 * cornerCount : 0) + 2 * sizeof(std::uint64_t);
  for (const std::string& n : names.TextureNames()) size += W::arraySize<char>(n.size());
  for (const EmbeddedPicture& e : pictures) size += W::arraySize<char>(e.name.size()) + W::arraySize<std::uint8_t>(e.file.size());
  W out(room(size));
  out.put(static_cast<std::uint64_t>(normals));
  std::uint32_t* first = out.array<std::uint32_t>(faceCount + 1);
  std::uint32_t* color = out.array<std::uint32_t>(faceCount);
  std::uint32_t* texture = out.array<std::uint32_t>(faceCount);
  Vec3* pos = out.array<Vec3>(cornerCount);
  Vec3* nrm = out.array<Vec3>(cornerCount);
  // A model without texture coordinates leaves them out (all zero).
  float* uvs = out.array<float>(coordinates ? 2 * cornerCount : 0);
  // One mesh's faces, in their place; `unit` is room for the mesh's normals of unit length.
  const auto writeMesh = [&](unsigned mi, std::vector<Vec3>& unit) {
    const aiMesh& mesh = *scene->mMeshes[mi];
    std::size_t face = faceStart[mi];
    auto corner = static_cast<std::uint32_t>(cornerStart[mi]);
    const std::uint32_t look = mesh.mMaterialIndex < looks.size() ? looks[mesh.mMaterialIndex].color : 0xFFFFFFFFu;
    const aiVector3D* uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    const aiColor4D* colors = mesh.HasVertexColors(0) ? mesh.mColors[0] : nullptr;
    checkedNormals(mesh, shown, unit);
    for (unsigned fi = 0; fi < mesh.mNumFaces; ++fi) {
      const aiFace& f = mesh.mFaces[fi];
      if (f.mNumIndices < 3) continue;
      float sum[4] = {0, 0, 0, 0};
      first[face] = corner;
      for (unsigned k = 0; k < f.mNumIndices; ++k, ++corner) {
        const unsigned v = f.mIndices[k];
        const aiVector3D& p = mesh.mVertices[v];
        pos[corner] = {p.x, p.y, p.z};
        nrm[corner] = unit[v];
        if (coordinates) {
          uvs[2 * corner] = uv ? uv[v].x : 0;
          uvs[2 * corner + 1] = uv ? uv[v].y : 0;
        }
        if (colors) {
          sum[0] += colors[v].r, sum[1] += colors[v].g, sum[2] += colors[v].b, sum[3] += colors[v].a;
        }
      }
      const float n = static_cast<float>(f.mNumIndices);
      color[face] = colors ? argb(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n) : look;
      texture[face] = textureOf[mi];
      ++face;
    }
  };
  // A large model is written by up to three threads, mesh by mesh, which takes about half
  // the time one thread takes when the machine has processors to spare and costs little
  // when it has not: the reader's own thread takes every mesh the others have not begun,
  // and waits only for those being written. The others are joined once the answer is
  // handed over.
  MeshWriting writing(scene->mNumMeshes, writeMesh);
  std::array<JoinedThread, kMostWriters - 1> helpers;
  const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t writers =
      ModelReaderProcess::kThreads ? std::min({kMostWriters, 1 + cornerCount / kCornersPerWriter, processors}) : 1;
  for (std::size_t i = 0; i + 1 < writers; ++i) helpers[i].Start([&writing] { writing.Work(); });
  writing.Work();
  writing.Finish();  // the first mesh's error in mesh order, as one thread would have met it
  first[faceCount] = static_cast<std::uint32_t>(cornerCount);
  out.put(static_cast<std::uint64_t>(names.TextureNames().size()));
  for (const std::string& n : names.TextureNames()) out.putBytes(n.data(), n.size());
  out.put(static_cast<std::uint64_t>(pictures.size()));
  for (const EmbeddedPicture& e : pictures) {
    out.putBytes(e.name.data(), e.name.size());
    out.putBytes(e.file.data(), e.file.size());
  }
  answered(size);
}

// Reads the answer where it lies: the arrays stay in the shared memory, the names and the
// pictures are copied.
class Unpacker {
 public:
  explicit Unpacker(std::span<std::uint8_t> b) : bytes_(b) {}
  template <class T>
  T get() {
    T v;
    if (sizeof v > bytes_.size() - at_) throw std::runtime_error("short");
    std::memcpy(&v, bytes_.data() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  template <class T>
  std::span<T> getArray() {
    const auto n = get<std::uint64_t>();
    if (n > (bytes_.size() - at_) / sizeof(T) || reinterpret_cast<std::uintptr_t>(bytes_.data() + at_) % alignof(T))
      throw std::runtime_error("short");
    std::span<T> out(reinterpret_cast<T*>(bytes_.data() + at_), n);
    at_ += n * sizeof(T);
    return out;
  }
  std::string getText() {
    const std::span<char> t = getArray<char>();
    return std::string(t.begin(), t.end());
  }

 private:
  std::span<std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// What the reader sent, checked as any outside data: arrays that agree with each other. (The
// memory is sealed against the reader's changing it after the check.)
ModelFileContents unpack(std::span<std::uint8_t> answer, std::shared_ptr<void> keep) {
  Unpacker u(answer);
  ModelFileContents c;
  c.normals = u.get<std::uint64_t>() != 0;
  FlatFaces& f = c.faces;
  f.first = u.getArray<std::uint32_t>();
  f.color = u.getArray<std::uint32_t>();
  f.texture = u.getArray<std::uint32_t>();
  f.pos = u.getArray<Vec3>();
  f.nrm = u.getArray<Vec3>();
  f.uv = u.getArray<float>();
  f.textureNames.resize(u.get<std::uint64_t>() & 0xFFFFFFFFu);
  for (std::string& n : f.textureNames) n = u.getText();
  if (f.Count() == 0 || !f.Consistent()) throw std::runtime_error("short");
  f.storage = std::move(keep);
  const auto pictures = u.get<std::uint64_t>();
  for (std::uint64_t i = 0; i < pictures; ++i) {
    EmbeddedPicture e;
    e.name = u.getText();
    const std::span<std::uint8_t> file = u.getArray<std::uint8_t>();
    e.file.assign(file.begin(), file.end());
    c.pictures.push_back(std::move(e));
  }
  return c;
}

}  // namespace

// assimp's readers are not all proof against damaged files (Debian's 5.2 crashes or asks for
// gigabytes on some), so the reading runs in a process of its own with bounded memory and
// time: whatever a file does to the reader, the game gets contents or an error.
ModelFileContents ReadModelFile(std::span<const std::uint8_t> file, const std::string& name,
                                const CompanionReader& companions) {
  const std::string shown = name.empty() ? std::string("model") : name;
  ModelFileContents contents;
  const auto take = [&](std::span<std::uint8_t> answer, std::shared_ptr<void> keep) {
    try {
      contents = unpack(answer, std::move(keep));
    } catch (const std::runtime_error&) {
      refuse(shown, "the reader's answer was cut short");
    }
  };
  ModelReaderProcess::Shared().Run(file, name, shown, companions, readInto, take);
  return contents;
}

}  // namespace kvx::scene
