#include "platform/scene/ModelFileReader.h"

#include <algorithm>
#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

#include "core/Error.h"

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

bool finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

bool IsModelFileName(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot + 1 == name.size()) return false;
  return Assimp::Importer().IsExtensionSupported(name.substr(dot));
}

unsigned ModelFileSteps() {
  return aiProcess_ConvertToLeftHanded | aiProcess_PreTransformVertices | aiProcess_Triangulate |
         aiProcess_SortByPType | aiProcess_ValidateDataStructure;
}

ModelFileContents ReadModelFile(std::span<const std::uint8_t> file, const std::string& name,
                                const CompanionReader& companions) {
  const std::string shown = name.empty() ? std::string("model") : name;
  // The model is asked for under a plain name, so its own folder is the companions' root.
  const std::string asked = normalPath(namePart(shown).c_str()).empty() ? "model" : namePart(shown);
  Assimp::Importer importer;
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

  ModelFileContents out;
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
    out.pictures.push_back(std::move(pic));
  }
  std::vector<MaterialLook> looks;
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) looks.push_back(lookOf(*scene, *scene->mMaterials[i], embeddedNames));

  out.normals = true;
  for (unsigned mi = 0; mi < scene->mNumMeshes; ++mi) {
    const aiMesh& mesh = *scene->mMeshes[mi];
    const MaterialLook look = mesh.mMaterialIndex < looks.size() ? looks[mesh.mMaterialIndex] : MaterialLook{};
    const aiVector3D* uv = mesh.HasTextureCoords(0) ? mesh.mTextureCoords[0] : nullptr;
    const aiColor4D* colors = mesh.HasVertexColors(0) ? mesh.mColors[0] : nullptr;
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
      if (!finite(mesh.mVertices[v])) refuse(shown, "a vertex position is not finite");
      if (mesh.mNormals && !finite(mesh.mNormals[v])) refuse(shown, "a normal is not finite");
      if (uv && !finite(uv[v])) refuse(shown, "a texture coordinate is not finite");
    }
    for (unsigned fi = 0; fi < mesh.mNumFaces; ++fi) {
      const aiFace& f = mesh.mFaces[fi];
      if (f.mNumIndices < 3) continue;
      XFaceRecord r;
      r.color = look.color;
      r.texture = look.texture;
      float sum[4] = {0, 0, 0, 0};
      for (unsigned k = 0; k < f.mNumIndices; ++k) {
        const unsigned v = f.mIndices[k];
        const aiVector3D& p = mesh.mVertices[v];
        r.pos.push_back({p.x, p.y, p.z});
        if (mesh.mNormals) {
          aiVector3D n = mesh.mNormals[v];
          const float len = n.Length();
          if (len > 0) n /= len;
          r.nrm.push_back({n.x, n.y, n.z});
        }
        if (uv) r.uv.push_back(uv[v].x), r.uv.push_back(uv[v].y);
        if (colors) {
          sum[0] += colors[v].r, sum[1] += colors[v].g, sum[2] += colors[v].b, sum[3] += colors[v].a;
        }
      }
      if (colors) {
        const float n = static_cast<float>(f.mNumIndices);
        r.color = argb(sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n);
      }
      if (r.nrm.empty()) out.normals = false;
      out.faces.push_back(std::move(r));
    }
  }
  if (out.faces.empty()) refuse(shown, "it holds no mesh with faces");
  return out;
}

}  // namespace kvx::scene
