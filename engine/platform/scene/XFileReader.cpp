#include "platform/scene/XFileReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string_view>

#include "core/Error.h"

namespace kvx::scene {

namespace {

constexpr int kMaxDepth = 64;
// Values must fit a float; geometry built from them must stay finite.
constexpr double kMaxValue = 3.4e38;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

enum BinaryToken : std::uint16_t {
  kName = 1,
  kString = 2,
  kInteger = 3,
  kGuid = 5,
  kIntegerList = 6,
  kFloatList = 7,
  kOBrace = 10,
  kCBrace = 11,
  kOParen = 12,
  kCParen = 13,
  kOBracket = 14,
  kCBracket = 15,
  kOAngle = 16,
  kCAngle = 17,
  kDot = 18,
  kComma = 19,
  kSemicolon = 20,
  kTemplate = 31,
  kWord = 40,
  kDword = 41,
  kFloat = 42,
  kDouble = 43,
  kChar = 44,
  kUchar = 45,
  kSword = 46,
  kSdword = 47,
  kVoid = 48,
  kLpstr = 49,
  kUnicode = 50,
  kCstring = 51,
  kArray = 52,
};

std::uint32_t channel(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 255;
  return static_cast<std::uint32_t>(v * 255.0 + 0.5);
}

[[noreturn]] void refuseAt(std::size_t at, const std::string& why) {
  throw Error(ErrorNumber::InvalidFileFormat, "X file at offset " + std::to_string(at) + ": " + why);
}

// Text of the file shown in a description: at most 40 bytes, printable ASCII as it is and
// every other byte (NUL, control, non-ASCII) as \xNN, so no byte of the input reaches
// the description raw.
std::string quoted(std::string_view raw) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "'";
  for (std::size_t i = 0; i < raw.size() && i < 40; ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (raw.size() > 40) out += "...";
  return out + "'";
}

// Reads numbers of a node in order, refusing counts and indexes the data cannot back.
// at: where the node starts in the file, which its descriptions name.
class Cursor {
 public:
  Cursor(const std::vector<double>& v, const char* what, std::size_t at) : v_(v), what_(what), at_(at) {}
  std::size_t left() const { return v_.size() - i_; }
  double number() {
    if (i_ >= v_.size()) fail("ends early");
    return v_[i_++];
  }
  // A non-negative integer no larger than limit.
  std::uint32_t count(std::size_t limit, const char* name) {
    double d = number();
    if (!(d >= 0) || d != std::floor(d) || d > static_cast<double>(limit))
      fail(std::string("has a bad ") + name + " (" + std::to_string(d) + ")");
    return static_cast<std::uint32_t>(d);
  }
  [[noreturn]] void fail(const std::string& why) const { refuseAt(at_, std::string(what_) + " " + why); }

 private:
  const std::vector<double>& v_;
  std::size_t i_ = 0;
  const char* what_;
  std::size_t at_;
};

}  // namespace

XFileReader::XFileReader(std::span<const std::uint8_t> data) : data_(data) {}

void XFileReader::fail(std::size_t at, const std::string& why) const { refuseAt(at, why); }

XFileReader::Token XFileReader::next() {
  if (peeked_) {
    peeked_ = false;
    return std::move(peekToken_);
  }
  return lex();
}

XFileReader::Token XFileReader::peek() {
  if (!peeked_) {
    peekToken_ = lex();
    peeked_ = true;
  }
  return peekToken_;
}

XFileReader::Token XFileReader::lex() {
  for (;;) {
    Token t = binary_ ? lexBinary() : lexText();
    if (t.type != Tok::Other) return t;
  }
}

XFileReader::Token XFileReader::lexText() {
  const auto* d = data_.data();
  const std::size_t n = data_.size();
  for (;;) {
    while (pos_ < n && (std::isspace(d[pos_]) || d[pos_] == ',' || d[pos_] == ';')) ++pos_;
    if (pos_ >= n) return {Tok::End, {}, 0, n};
    if (d[pos_] == '#' || (d[pos_] == '/' && pos_ + 1 < n && d[pos_ + 1] == '/')) {
      while (pos_ < n && d[pos_] != '\n') ++pos_;
      continue;
    }
    break;
  }
  const std::size_t start = pos_;
  const char c = static_cast<char>(d[pos_]);
  if (c == '{') return ++pos_, Token{Tok::OBrace, {}, 0, start};
  if (c == '}') return ++pos_, Token{Tok::CBrace, {}, 0, start};
  if (c == '<') {
    std::size_t end = pos_ + 1;
    while (end < n && d[end] != '>') ++end;
    if (end >= n) fail(start, "unterminated GUID");
    Token t{Tok::Guid, std::string(reinterpret_cast<const char*>(d) + pos_ + 1, end - pos_ - 1), 0, start};
    pos_ = end + 1;
    return t;
  }
  if (c == '"') {
    std::size_t end = pos_ + 1;
    while (end < n && d[end] != '"') ++end;
    if (end >= n) fail(start, "unterminated string");
    Token t{Tok::String, std::string(reinterpret_cast<const char*>(d) + pos_ + 1, end - pos_ - 1), 0, start};
    pos_ = end + 1;
    return t;
  }
  auto digitAt = [&](std::size_t i) { return i < n && std::isdigit(d[i]); };
  const bool number = std::isdigit(static_cast<unsigned char>(c)) ||
                      ((c == '-' || c == '+') && (digitAt(pos_ + 1) || (pos_ + 1 < n && d[pos_ + 1] == '.'))) ||
                      (c == '.' && digitAt(pos_ + 1));
  if (number) {
    std::size_t end = pos_;
    while (end < n && (std::isalnum(d[end]) || d[end] == '.' || d[end] == '-' || d[end] == '+' || d[end] == '#')) ++end;
    std::string s(reinterpret_cast<const char*>(d) + pos_, end - pos_);
    pos_ = end;
    char* stop = nullptr;
    double v = std::strtod(s.c_str(), &stop);
    if (stop == s.c_str() || *stop != '\0' || !(std::fabs(v) <= kMaxValue)) fail(start, "bad number " + quoted(s));
    return {Tok::Number, {}, v, start};
  }
  if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
    std::size_t end = pos_;
    while (end < n && (std::isalnum(d[end]) || d[end] == '_' || d[end] == '-' || d[end] == '.')) ++end;
    std::string s(reinterpret_cast<const char*>(d) + pos_, end - pos_);
    pos_ = end;
    if (s == "template") return {Tok::Template, s, 0, start};
    return {Tok::Name, s, 0, start};
  }
  ++pos_;
  return {Tok::Other, {}, 0, start};
}

XFileReader::Token XFileReader::lexBinary() {
  const std::size_t n = data_.size();
  const std::size_t start = pos_;
  auto need = [&](std::size_t bytes) {
    if (bytes > n - pos_) {
      fail(pos_, "binary data of " + std::to_string(bytes) + " bytes runs past the end (" + std::to_string(n) +
                     " bytes)");
    }
  };
  auto u16 = [&] {
    need(2);
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
  };
  auto u32 = [&] {
    need(4);
    std::uint32_t v = 0;
    std::memcpy(&v, data_.data() + pos_, 4);
    pos_ += 4;
    return v;
  };
  if (listLeft_ > 0) {
    --listLeft_;
    if (!listFloat_) return {Tok::Number, {}, static_cast<double>(u32()), start};
    if (doubles_) {
      need(8);
      double v;
      std::memcpy(&v, data_.data() + pos_, 8);
      pos_ += 8;
      if (!(std::fabs(v) <= kMaxValue)) fail(start, "a number beyond the single range");
      return {Tok::Number, {}, v, start};
    }
    std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    if (!std::isfinite(f)) fail(start, "a number that is not finite");
    return {Tok::Number, {}, static_cast<double>(f), start};
  }
  if (pos_ >= n) return {Tok::End, {}, 0, n};
  const std::uint16_t tok = u16();
  switch (tok) {
    case kName:
    case kString: {
      std::uint32_t len = u32();
      need(len);
      std::string s(reinterpret_cast<const char*>(data_.data()) + pos_, len);
      pos_ += len;
      if (tok == kString) {
        std::uint16_t term = u16();
        if (term != kSemicolon && term != kComma) fail(start, "a string without terminator");
        return {Tok::String, s, 0, start};
      }
      return {Tok::Name, s, 0, start};
    }
    case kInteger:
      return {Tok::Number, {}, static_cast<double>(u32()), start};
    case kGuid:
      need(16);
      pos_ += 16;
      return {Tok::Guid, {}, 0, start};
    case kIntegerList:
    case kFloatList: {
      std::uint32_t count = u32();
      const std::size_t size = tok == kIntegerList ? 4 : (doubles_ ? 8 : 4);
      if (count > (n - pos_) / size) {
        fail(start, "a list of " + std::to_string(count) + " values runs past the end (" + std::to_string(n) +
                        " bytes)");
      }
      listLeft_ = count;
      listFloat_ = tok == kFloatList;
      return {Tok::Other, {}, 0, start};
    }
    case kOBrace:
      return {Tok::OBrace, {}, 0, start};
    case kCBrace:
      return {Tok::CBrace, {}, 0, start};
    case kTemplate:
      return {Tok::Template, {}, 0, start};
    default:
      if ((tok >= kOParen && tok <= kSemicolon) || (tok >= kWord && tok <= kArray)) {
        return {Tok::Other, {}, 0, start};
      }
      fail(start, "unknown binary token " + std::to_string(tok));
  }
}

void XFileReader::skipTemplate(std::size_t at) {
  int depth = 0;
  for (;;) {
    Token t = next();
    if (t.type == Tok::End) fail(at, "the template is not closed");
    if (t.type == Tok::OBrace) ++depth;
    if (t.type == Tok::CBrace && --depth <= 0) return;
  }
}

XFileReader::Node XFileReader::parseObject(const std::string& type, std::size_t at, int depth) {
  if (depth > kMaxDepth) fail(at, "objects nested more than " + std::to_string(kMaxDepth) + " deep");
  Node node;
  node.type = type;
  node.at = at;
  Token t = next();
  if (t.type == Tok::Name) node.name = t.text, t = next();
  if (t.type == Tok::Guid) t = next();
  if (t.type != Tok::OBrace) fail(t.at, "the object " + quoted(type) + " has no '{'");
  for (;;) {
    t = next();
    switch (t.type) {
      case Tok::End:
        fail(at, "the object " + quoted(type) + " is not closed");
      case Tok::CBrace:
        return node;
      case Tok::Number:
        node.numbers.push_back(t.number);
        break;
      case Tok::String:
        node.strings.push_back(std::move(t.text));
        break;
      case Tok::OBrace: {
        Node ref;
        ref.reference = true;
        ref.at = t.at;
        for (Token r = next(); r.type != Tok::CBrace; r = next()) {
          if (r.type == Tok::Name)
            ref.name = r.text;
          else if (r.type != Tok::Guid)
            fail(r.at, "a reference holds something other than a name or GUID");
        }
        node.children.push_back(std::move(ref));
        break;
      }
      case Tok::Name: {
        Token p = peek();
        if (p.type == Tok::OBrace || p.type == Tok::Name || p.type == Tok::Guid)
          node.children.push_back(parseObject(t.text, t.at, depth + 1));
        break;  // a bare name among the data (an enumeration value) carries nothing we use
      }
      case Tok::Template:
        fail(t.at, "a template inside a data object");
      default:
        break;
    }
  }
}

void XFileReader::collectMaterials(const Node& n) {
  if (n.type == "Material" && !n.name.empty()) materials_.emplace(n.name, &n);
  for (const Node& c : n.children) collectMaterials(c);
}

void XFileReader::walk(const Node& n, const Affine& world) {
  if (n.type == "Mesh") return mesh(n, world);
  if (n.type != "Frame") return;
  Affine local;
  for (const Node& c : n.children) {
    if (c.type != "FrameTransformMatrix") continue;
    if (c.numbers.size() < 16) fail(c.at, "FrameTransformMatrix needs 16 numbers");
    const auto& m = c.numbers;
    for (int r = 0; r < 3; ++r)
      local.row[r] = {static_cast<float>(m[4 * r]), static_cast<float>(m[4 * r + 1]), static_cast<float>(m[4 * r + 2])};
    local.origin = {static_cast<float>(m[12]), static_cast<float>(m[13]), static_cast<float>(m[14])};
    for (int i = 0; i < 16; ++i)
      if (!std::isfinite(static_cast<float>(m[i]))) fail(c.at, "FrameTransformMatrix out of range");
  }
  const Affine here = local.Then(world);
  for (const Node& c : n.children) walk(c, here);
}

void XFileReader::mesh(const Node& n, const Affine& world) {
  Cursor cur(n.numbers, "Mesh", n.at);
  const std::uint32_t nv = cur.count(cur.left() / 3, "vertex count");
  std::vector<Vec3> pos(nv);
  for (auto& p : pos) {
    Vec3 v{static_cast<float>(cur.number()), static_cast<float>(cur.number()), static_cast<float>(cur.number())};
    p = world.Apply(v);
    if (!finite(p)) cur.fail("has a vertex out of range after its frames' transforms");
  }
  const std::uint32_t nf = cur.count(cur.left(), "face count");
  std::vector<std::vector<std::uint32_t>> faces(nf);
  for (auto& face : faces) {
    const std::uint32_t c = cur.count(cur.left(), "face vertex count");
    face.resize(c);
    for (auto& i : face) {
      i = cur.count(UINT32_MAX, "vertex index");
      if (i >= nv) cur.fail("has a vertex index past the vertex count");
    }
  }

  std::vector<Vec3> normals;
  std::vector<std::vector<std::uint32_t>> normalFaces;
  std::vector<float> uv;
  std::vector<std::uint32_t> faceMaterial;
  std::vector<const Node*> materials;
  for (const Node& c : n.children) {
    if (c.type == "MeshNormals") {
      Cursor nc(c.numbers, "MeshNormals", c.at);
      const std::uint32_t nn = nc.count(nc.left() / 3, "normal count");
      normals.resize(nn);
      for (auto& v : normals) {
        Vec3 x{static_cast<float>(nc.number()), static_cast<float>(nc.number()), static_cast<float>(nc.number())};
        v = Normalize(world.ApplyVector(x));
        if (!finite(v)) nc.fail("has a normal out of range");
      }
      const std::uint32_t nfn = nc.count(nc.left(), "face count");
      if (nfn != nf) nc.fail("has another face count than its mesh");
      normalFaces.resize(nfn);
      for (std::uint32_t i = 0; i < nfn; ++i) {
        const std::uint32_t k = nc.count(nc.left(), "face vertex count");
        if (k != faces[i].size()) nc.fail("face has another vertex count than its mesh face");
        normalFaces[i].resize(k);
        for (auto& idx : normalFaces[i]) {
          idx = nc.count(UINT32_MAX, "normal index");
          if (idx >= nn) nc.fail("has a normal index past the normal count");
        }
      }
    } else if (c.type == "MeshTextureCoords") {
      Cursor tc(c.numbers, "MeshTextureCoords", c.at);
      const std::uint32_t nt = tc.count(tc.left() / 2, "coordinate count");
      if (nt != nv) tc.fail("has another count than the mesh's vertices");
      uv.resize(2 * static_cast<std::size_t>(nt));
      for (auto& x : uv) {
        x = static_cast<float>(tc.number());
        if (!std::isfinite(x)) tc.fail("has a coordinate out of range");
      }
    } else if (c.type == "MeshMaterialList") {
      Cursor mc(c.numbers, "MeshMaterialList", c.at);
      const std::uint32_t nm = mc.count(UINT32_MAX, "material count");
      const std::uint32_t ni = mc.count(mc.left(), "face index count");
      if (ni > nf) mc.fail("has more face indexes than the mesh has faces");
      faceMaterial.resize(ni);
      for (auto& m : faceMaterial) {
        m = mc.count(UINT32_MAX, "material index");
        if (m >= nm) mc.fail("has a material index past the material count");
      }
      for (const Node& m : c.children) {
        if (m.reference) {
          auto it = materials_.find(m.name);
          if (it == materials_.end()) fail(m.at, "a reference to an unknown material " + quoted(m.name));
          materials.push_back(it->second);
        } else if (m.type == "Material") {
          materials.push_back(&m);
        }
      }
      if (materials.size() < nm && !faceMaterial.empty()) mc.fail("lists fewer materials than it counts");
    }
  }

  for (std::uint32_t i = 0; i < nf; ++i) {
    XFaceRecord r;
    for (std::uint32_t k = 0; k < faces[i].size(); ++k) {
      const std::uint32_t v = faces[i][k];
      r.pos.push_back(pos[v]);
      if (!normalFaces.empty()) r.nrm.push_back(normals[normalFaces[i][k]]);
      if (!uv.empty()) r.uv.push_back(uv[2 * v]), r.uv.push_back(uv[2 * v + 1]);
    }
    if (!faceMaterial.empty()) {
      // Fewer indexes than faces: the last one holds for the rest.
      const Node& m = *materials[faceMaterial[std::min<std::size_t>(i, faceMaterial.size() - 1)]];
      if (m.numbers.size() < 4) fail(m.at, "Material needs a colour");
      r.color = (channel(m.numbers[3]) << 24) | (channel(m.numbers[0]) << 16) | (channel(m.numbers[1]) << 8) |
                channel(m.numbers[2]);
      for (const Node& t : m.children)
        if (t.type == "TextureFilename" && !t.strings.empty()) r.texture = t.strings[0];
    }
    faces_.push_back(std::move(r));
  }
}

std::vector<XFaceRecord> XFileReader::ReadFaces() {
  if (data_.size() < 16) fail(0, "the 16-byte header runs past the end (" + std::to_string(data_.size()) + " bytes)");
  if (std::memcmp(data_.data(), "xof ", 4) != 0) fail(0, "no 'xof ' header");
  const std::string format(reinterpret_cast<const char*>(data_.data()) + 8, 4);
  const std::string floats(reinterpret_cast<const char*>(data_.data()) + 12, 4);
  if (format == "tzip" || format == "bzip") fail(8, "compressed X files are not supported");
  if (format != "txt " && format != "bin ") fail(8, "unknown format " + quoted(format));
  if (floats != "0032" && floats != "0064") fail(12, "unknown float size " + quoted(floats));
  binary_ = format == "bin ";
  doubles_ = floats == "0064";
  pos_ = 16;

  std::vector<Node> top;
  for (;;) {
    Token t = next();
    if (t.type == Tok::End) break;
    if (t.type == Tok::Template) {
      skipTemplate(t.at);
    } else if (t.type == Tok::Name) {
      top.push_back(parseObject(t.text, t.at, 0));
    } else {
      fail(t.at, "data outside any object");
    }
  }
  for (const Node& n : top) collectMaterials(n);
  for (const Node& n : top) walk(n, Affine{});
  return std::move(faces_);
}

}  // namespace kvx::scene
