/*
 * Turns a face list into one Mesh object in two stages. The first walks the faces and builds
 * tables of distinct vertices, normals and materials, with each face holding indexes into them.
 * The second hands the tables to a sink, which appends text or binary tokens to a byte buffer.
 * Counts come before the data they describe, so nothing is emitted until the tables are complete.
 * Calls to the sink must nest each open with a close and follow the order of the format's members,
 * and taking the buffer comes last.
 */
#include "platform/scene/XFileWriter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

namespace kvx::scene {

namespace {

// The file as a sequence of structural calls, so text and binary share one walk of the mesh.
class Sink {
 public:
  explicit Sink(bool binary) : binary_(binary) {
    const char* header = binary ? "xof 0302bin 0032" : "xof 0302txt 0032\n";
    // The length excludes the terminating zero, so binary tokens start right after the 16 header
    // bytes.
    out_.assign(header, header + std::strlen(header));
  }
  void open(const char* type, const std::string& name = "") {
    if (binary_) {
      nameToken(type);
      if (!name.empty()) nameToken(name);
      token(10);
    } else {
      text(indent() + type + (name.empty() ? "" : " " + name) + " {\n");
      ++depth_;
    }
  }
  void close() {
    if (binary_) {
      token(11);
    } else {
      // Stepping out before indenting lines the brace up with the line that opened the object.
      --depth_;
      text(indent() + "}\n");
    }
  }
  // One count, written as its own line ("n;") or integer list.
  void integers(const std::vector<std::uint32_t>& v) {
    // Does nothing in text mode; the callers reach it only when writing binary.
    if (binary_) {
      token(6);
      u32(static_cast<std::uint32_t>(v.size()));
      for (auto x : v) u32(x);
    }
  }
  void countLine(std::uint32_t n) {
    if (binary_)
      integers({n});
    else
      text(indent() + std::to_string(n) + ";\n");
  }
  // Rows of floats, "a;b;c;," per row with ";;" after the last.
  void floatRows(const std::vector<float>& v, std::size_t perRow) {
    // One list holds all the values and perRow plays no part: the count ahead of them is of
    // floats, not rows.
    if (binary_) {
      token(7);
      u32(static_cast<std::uint32_t>(v.size()));
      for (float f : v) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        u32(bits);
      }
      return;
    }
    // Only whole rows are written. Six values with perRow 3 give "1;2;3;," and then "4;5;6;;".
    const std::size_t rows = perRow ? v.size() / perRow : 0;
    for (std::size_t r = 0; r < rows; ++r) {
      std::string line = indent();
      for (std::size_t k = 0; k < perRow; ++k) line += num(v[r * perRow + k]) + ";";
      line += r + 1 < rows ? ",\n" : ";\n";
      text(line);
    }
  }
  // Index lists: "k;i0,i1,...;," per face.
  void faceLists(const std::vector<std::vector<std::uint32_t>>& faces) {
    // Binary puts everything in a single list: triangles 0,1,2 and 2,1,3 become 2, 3,0,1,2,
    // 3,2,1,3, nine integers in all.
    if (binary_) {
      std::vector<std::uint32_t> all{static_cast<std::uint32_t>(faces.size())};
      for (const auto& f : faces) {
        all.push_back(static_cast<std::uint32_t>(f.size()));
        all.insert(all.end(), f.begin(), f.end());
      }
      integers(all);
      return;
    }
    countLine(static_cast<std::uint32_t>(faces.size()));
    for (std::size_t i = 0; i < faces.size(); ++i) {
      std::string line = indent() + std::to_string(faces[i].size()) + ";";
      for (std::size_t k = 0; k < faces[i].size(); ++k) line += (k ? "," : "") + std::to_string(faces[i][k]);
      line += i + 1 < faces.size() ? ";,\n" : ";;\n";
      text(line);
    }
  }
  // "n;i,i,i;;" on one line in text.
  void indexList(const std::vector<std::uint32_t>& v) {
    if (binary_) return integers(v);
    std::string line = indent();
    // The last index gets its own semicolon and the line end adds the second, so {0,1,0} becomes
    // "0,1,0;;".
    for (std::size_t k = 0; k < v.size(); ++k) line += std::to_string(v[k]) + (k + 1 < v.size() ? "," : ";");
    text(line + ";\n");
  }
  void string(const std::string& s) {
    // The length before the bytes marks where the string ends, so quotes can stay as they are
    // here.
    if (binary_) {
      token(2);
      u32(static_cast<std::uint32_t>(s.size()));
      out_.insert(out_.end(), s.begin(), s.end());
      token(20);
    } else {
      // Text strings have no escapes: a quote inside would end the string early.
      std::string quoted = s;
      for (char& c : quoted)
        if (c == '"') c = '\'';
      text(indent() + "\"" + quoted + "\";\n");
    }
  }
  // Moves the buffer out, so call it once, after the last close.
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  static std::string num(float f) {
    char buf[32];
    // Nine significant digits are enough for a finite float to read back as exactly the same
    // value.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(f));
    return buf;
  }
  std::string indent() const { return std::string(2 * static_cast<std::size_t>(depth_), ' '); }
  void text(const std::string& s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void token(std::uint16_t t) {
    // Low byte first whatever the host's byte order: token 10 is written as 0A 00.
    out_.push_back(static_cast<std::uint8_t>(t & 255));
    out_.push_back(static_cast<std::uint8_t>(t >> 8));
  }
  void u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void nameToken(const std::string& s) {
    token(1);
    u32(static_cast<std::uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
  }

  bool binary_;
  // Changes in text mode only, where it sets the indentation.
  int depth_ = 0;
  std::vector<std::uint8_t> out_;
};

// X names are identifiers; anything else in a mesh name is replaced.
std::string identifier(const std::string& s) {
  std::string r;
  for (char c : s) r += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
  // A name may not start with a digit: "2 box" becomes "2_box" and then "_2_box". An empty name
  // stays empty, and the object is then written without one.
  if (!r.empty() && std::isdigit(static_cast<unsigned char>(r[0]))) r.insert(r.begin(), '_');
  return r;
}

}  // namespace

std::vector<std::uint8_t> XFileWriter::Write(const std::vector<XFaceRecord>& faces, const std::string& meshName) const {
  const bool withUv = flags_ & XSave::TextureCoordinates;
  const bool withNormals = flags_ & XSave::Normals;
  const bool withMaterials = flags_ & XSave::Materials;
  // Takes effect only together with withMaterials, because the texture entries are written inside
  // Material objects.
  const bool withTextures = flags_ & XSave::TextureNames;

  // Shared vertices: one per distinct position (and texture coordinates when written).
  using VKey = std::tuple<float, float, float, float, float>;
  std::map<VKey, std::uint32_t> vIndex;
  std::vector<float> coords, uvs;
  std::map<std::tuple<float, float, float>, std::uint32_t> nIndex;
  std::vector<float> normals;
  std::vector<std::vector<std::uint32_t>> faceV, faceN;
  using MKey = std::tuple<std::uint32_t, std::string>;
  std::map<MKey, std::uint32_t> mIndex;
  // Distinct materials in order of first use. The map sorts by key, so it can't supply the order
  // that the face indexes refer to.
  std::vector<MKey> materials;
  std::vector<std::uint32_t> faceM;
  for (const XFaceRecord& f : faces) {
    std::vector<std::uint32_t> fv, fn;
    for (std::size_t k = 0; k < f.pos.size(); ++k) {
      // Both halves of a pair must be present. With four floats in uv, corners 0 and 1 have
      // coordinates and corner 2 (5 < 4 fails) gets zeros. Without the flag all are zero, so
      // vertices merge by position alone.
      const float u = withUv && k * 2 + 1 < f.uv.size() ? f.uv[2 * k] : 0.0f;
      const float v = withUv && k * 2 + 1 < f.uv.size() ? f.uv[2 * k + 1] : 0.0f;
      VKey key{f.pos[k].x, f.pos[k].y, f.pos[k].z, u, v};
      // The size is read before the insertion, so a new vertex gets the next free index, starting
      // at 0; a repeated one keeps its first index.
      auto [it, added] = vIndex.emplace(key, static_cast<std::uint32_t>(vIndex.size()));
      if (added) {
        coords.insert(coords.end(), {f.pos[k].x, f.pos[k].y, f.pos[k].z});
        uvs.insert(uvs.end(), {u, v});
      }
      fv.push_back(it->second);
      // A corner without a normal still gets an entry, which keeps faceN the same shape as faceV.
      const Vec3 n = k < f.nrm.size() ? f.nrm[k] : Vec3{};
      auto [nit, nadded] = nIndex.emplace(std::tuple{n.x, n.y, n.z}, static_cast<std::uint32_t>(nIndex.size()));
      if (nadded) normals.insert(normals.end(), {n.x, n.y, n.z});
      fn.push_back(nit->second);
    }
    faceV.push_back(std::move(fv));
    faceN.push_back(std::move(fn));
    // With texture names off, faces that differ only in texture share one material.
    MKey mk{f.color, withTextures ? f.texture : std::string()};
    auto [mit, madded] = mIndex.emplace(mk, static_cast<std::uint32_t>(materials.size()));
    if (madded) materials.push_back(mk);
    faceM.push_back(mit->second);
  }

  Sink s(format_ == XFormat::Binary);
  s.open("Mesh", identifier(meshName));
  s.countLine(static_cast<std::uint32_t>(vIndex.size()));
  s.floatRows(coords, 3);
  s.faceLists(faceV);
  if (withNormals) {
    s.open("MeshNormals");
    s.countLine(static_cast<std::uint32_t>(nIndex.size()));
    s.floatRows(normals, 3);
    s.faceLists(faceN);
    s.close();
  }
  if (withUv) {
    s.open("MeshTextureCoords");
    // Coordinates pair with vertices by position in the list; each new vertex added to both
    // arrays, so the vertex count serves here too.
    s.countLine(static_cast<std::uint32_t>(vIndex.size()));
    s.floatRows(uvs, 2);
    s.close();
  }
  if (withMaterials) {
    s.open("MeshMaterialList");
    s.countLine(static_cast<std::uint32_t>(materials.size()));
    s.countLine(static_cast<std::uint32_t>(faceM.size()));
    s.indexList(faceM);
    for (const MKey& material : materials) {
      const std::uint32_t color = std::get<0>(material);
      const std::string& texture = std::get<1>(material);
      s.open("Material");
      // Picks one byte of the packed colour and scales it to 0..1. For 0xFF336699 the row below is
      // 0.2, 0.4, 0.6, 1.
      auto c = [color](int shift) { return static_cast<float>((color >> shift) & 255) / 255.0f; };
      // Face colour (RGBA), power, specular, emissive.
      s.floatRows({c(16), c(8), c(0), c(24)}, 4);
      s.floatRows({0.0f}, 1);
      s.floatRows({0.0f, 0.0f, 0.0f}, 3);
      s.floatRows({0.0f, 0.0f, 0.0f}, 3);
      if (!texture.empty()) {
        s.open("TextureFilename");
        s.string(texture);
        s.close();
      }
      s.close();
    }
    s.close();
  }
  s.close();
  return s.take();
}

}  // namespace kvx::scene
