#include "platform/scene/XFileReader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/Error.h"

namespace kvx::scene {

namespace {

// The reach of a single: a value below it in size rounds to a finite float (at most the
// largest, 3.40282347e38, which writers also print as 3.40282e38 or 3.4028235e38).
constexpr double kSingleLimit = 0x1.ffffffp127;

bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The unit vector along v, scaled first so that neither huge nor tiny components overflow.
Vec3 unit(Vec3 v) {
  const float m = std::max({std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)});
  if (!std::isfinite(m)) return {NAN, NAN, NAN};
  if (!(m > 0)) return {};
  return Normalize({v.x / m, v.y / m, v.z / m});
}

// Byte classes of the text format. A run is a name or a number: names may begin with a digit
// ("0_m", "3DSMesh") and hold bytes beyond ASCII; a run that reads whole as a number is one.
enum : std::uint8_t { kSpace = 1, kSeparator = 2, kRun = 4 };
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> c{};
  for (int b : {' ', '\t', '\n', '\v', '\f', '\r'}) c[b] = kSpace;
  c[','] = c[';'] = kSeparator;
  for (int b = '0'; b <= '9'; ++b) c[b] = kRun;
  for (int b = 'a'; b <= 'z'; ++b) c[b] = c[b - 'a' + 'A'] = kRun;
  for (int b : {'_', '-', '+', '.', '#'}) c[b] = kRun;
  for (int b = 0x80; b < 256; ++b) c[b] = kRun;
  return c;
}();

// A run that is a decimal number as a whole: an optional sign, then a digit or a point.
// Words such as nan, inf, -nan or 1.#INF are not numbers.
bool readNumber(std::string_view s, double& v) {
  const char* b = s.data();
  const char* e = b + s.size();
  const char* digits = *b == '+' || *b == '-' ? b + 1 : b;
  if (digits == e || !(std::isdigit(static_cast<unsigned char>(*digits)) || *digits == '.')) return false;
  const auto r = std::from_chars(*b == '+' ? b + 1 : b, e, v);
  if (r.ptr != e) return false;
  // Beyond a double either way: strtod gives the infinity or the zero it rounds to.
  if (r.ec == std::errc::result_out_of_range) v = std::strtod(std::string(s).c_str(), nullptr);
  return true;
}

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

}  // namespace

// Reads the numbers of a node in order, refusing counts and indexes the data cannot back.
// Each refusal names the offset of the number at fault, or of the node's '}' when the numbers
// end early.
class XFileReader::Cursor {
 public:
  Cursor(XFileReader& reader, const Node& n, const char* what) : reader_(reader), n_(n), what_(what) {}
  std::size_t left() const { return n_.numbers.size() - i_; }
  std::size_t read() const { return i_; }  // how many numbers have been taken
  double number() {
    if (i_ >= n_.numbers.size()) refuseAt(n_.close, std::string(what_) + " ends early");
    return n_.numbers[i_++];
  }
  float single() { return static_cast<float>(number()); }
  // A non-negative integer no larger than limit.
  std::uint32_t count(std::size_t limit, const char* name) {
    const double d = number();
    if (!(d >= 0) || d != std::floor(d) || d > static_cast<double>(limit))
      failLast(std::string("has a bad ") + name + " (" + std::to_string(d) + ")");
    return static_cast<std::uint32_t>(d);
  }
  // The number taken last (index read() - 1) or an earlier one is at fault.
  [[noreturn]] void failLast(const std::string& why) { failAt(i_ - 1, why); }
  [[noreturn]] void failAt(std::size_t index, const std::string& why) {
    refuseAt(reader_.numberAt(n_, index), std::string(what_) + " " + why);
  }

 private:
  XFileReader& reader_;
  const Node& n_;
  std::size_t i_ = 0;
  const char* what_;
};

XFileReader::XFileReader(std::span<const std::uint8_t> data) : data_(data) {}

void XFileReader::fail(std::size_t at, const std::string& why) const { refuseAt(at, why); }

XFileReader::Token XFileReader::next() {
  if (peeked_) {
    peeked_ = false;
    return peekToken_;
  }
  return lex();
}

const XFileReader::Token& XFileReader::peek() {
  if (!peeked_) {
    peekToken_ = lex();
    peeked_ = true;
  }
  return peekToken_;
}

XFileReader::Token XFileReader::lex() {
  if (!binary_) return lexText();
  // Binary punctuation carries nothing; its commas and semicolons still part tokens.
  bool sep = false;
  for (;;) {
    Token t = lexBinary();
    if (t.type != Tok::Other) {
      t.sep = sep;
      return t;
    }
    sep |= t.sep;
  }
}

XFileReader::Token XFileReader::lexText() {
  const auto* d = data_.data();
  const std::size_t n = data_.size();
  bool sep = false;
  for (;;) {
    while (pos_ < n && (kByteClass[d[pos_]] & (kSpace | kSeparator))) sep |= kByteClass[d[pos_++]] == kSeparator;
    if (pos_ >= n) return {Tok::End, sep, {}, 0, n};
    if (d[pos_] == '#' || (d[pos_] == '/' && pos_ + 1 < n && d[pos_ + 1] == '/')) {
      while (pos_ < n && d[pos_] != '\n') ++pos_;
      continue;
    }
    break;
  }
  const std::size_t start = pos_;
  auto text = [&](std::size_t from, std::size_t to) {
    return std::string_view(reinterpret_cast<const char*>(d) + from, to - from);
  };
  const char c = static_cast<char>(d[pos_]);
  if (c == '{') return ++pos_, Token{Tok::OBrace, sep, {}, 0, start};
  if (c == '}') return ++pos_, Token{Tok::CBrace, sep, {}, 0, start};
  if (c == '<' || c == '"') {
    const void* stop = std::memchr(d + pos_ + 1, c == '<' ? '>' : '"', n - pos_ - 1);
    if (!stop) fail(start, c == '<' ? "unterminated GUID" : "unterminated string");
    const std::size_t end = static_cast<std::size_t>(static_cast<const std::uint8_t*>(stop) - d);
    pos_ = end + 1;
    return {c == '<' ? Tok::Guid : Tok::String, sep, text(start + 1, end), 0, start};
  }
  if (kByteClass[d[pos_]] & kRun) {
    std::size_t end = pos_ + 1;
    while (end < n && (kByteClass[d[end]] & kRun)) ++end;
    pos_ = end;
    const std::string_view s = text(start, end);
    if (s == "template") return {Tok::Template, sep, s, 0, start};
    double v = 0;
    if (readNumber(s, v)) return {Tok::Number, sep, s, v, start};
    return {Tok::Name, sep, s, 0, start};
  }
  ++pos_;
  return {Tok::Other, sep, text(start, start + 1), 0, start};
}

XFileReader::Token XFileReader::lexBinary() {
  const std::size_t n = data_.size();
  const std::size_t start = pos_;
  auto need = [&](std::size_t bytes) {
    if (bytes > n - pos_) {
      fail(pos_,
           "binary data of " + std::to_string(bytes) + " bytes runs past the end (" + std::to_string(n) + " bytes)");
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
    if (!listFloat_) return {Tok::Number, false, {}, static_cast<double>(u32()), start};
    if (doubles_) {
      need(8);
      double v;
      std::memcpy(&v, data_.data() + pos_, 8);
      pos_ += 8;
      return {Tok::Number, false, {}, v, start};
    }
    std::uint32_t bits = u32();
    float f;
    std::memcpy(&f, &bits, 4);
    return {Tok::Number, false, {}, static_cast<double>(f), start};
  }
  if (pos_ >= n) return {Tok::End, false, {}, 0, n};
  const std::uint16_t tok = u16();
  switch (tok) {
    case kName:
    case kString: {
      std::uint32_t len = u32();
      need(len);
      std::string_view s(reinterpret_cast<const char*>(data_.data()) + pos_, len);
      pos_ += len;
      if (tok == kString) {
        std::uint16_t term = u16();
        if (term != kSemicolon && term != kComma) fail(start, "a string without terminator");
        return {Tok::String, false, s, 0, start};
      }
      return {Tok::Name, false, s, 0, start};
    }
    case kInteger:
      return {Tok::Number, false, {}, static_cast<double>(u32()), start};
    case kGuid:
      need(16);
      pos_ += 16;
      return {Tok::Guid, false, {}, 0, start};
    case kIntegerList:
    case kFloatList: {
      std::uint32_t count = u32();
      const std::size_t size = tok == kIntegerList ? 4 : (doubles_ ? 8 : 4);
      if (count > (n - pos_) / size) {
        fail(start,
             "a list of " + std::to_string(count) + " values runs past the end (" + std::to_string(n) + " bytes)");
      }
      listLeft_ = count;
      listFloat_ = tok == kFloatList;
      return {Tok::Other, false, {}, 0, start};
    }
    case kOBrace:
      return {Tok::OBrace, false, {}, 0, start};
    case kCBrace:
      return {Tok::CBrace, false, {}, 0, start};
    case kTemplate:
      return {Tok::Template, false, {}, 0, start};
    default:
      if ((tok >= kOParen && tok <= kSemicolon) || (tok >= kWord && tok <= kArray)) {
        return {Tok::Other, tok == kComma || tok == kSemicolon, {}, 0, start};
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

void XFileReader::parse() {
  std::vector<std::uint32_t> open;  // the objects being read, innermost last
  for (;;) {
    Token t = next();
    if (open.empty()) {
      switch (t.type) {
        case Tok::End:
          return;
        case Tok::Template:
          skipTemplate(t.at);
          break;
        case Tok::Name:
          open.push_back(openObject(t, kNone));
          break;
        case Tok::Other:
          break;  // a stray byte between objects (an old editor's closing Ctrl-Z) carries nothing
        default:
          fail(t.at, "data outside any object");
      }
      continue;
    }
    const std::uint32_t at = open.back();
    switch (t.type) {
      case Tok::End:
        fail(nodes_[at].at, "the object " + quoted(nodes_[at].type) + " is not closed");
      case Tok::CBrace:
        nodes_[at].close = t.at;
        open.pop_back();
        break;
      case Tok::Number:
        if (readsNumbers(nodes_[at].kind)) {
          if (!(std::fabs(t.number) < kSingleLimit))
            fail(t.at, binary_ ? "a number out of the single range" : "bad number " + quoted(t.text));
          nodes_[at].numbers.push_back(t.number);
        }
        if (listLeft_ > 0 && !peeked_) takeList(nodes_[at]);
        break;
      case Tok::String:
        if (nodes_[at].kind == Kind::TextureFilename)
          nodes_[at].strings.push_back(t.text);
        else if (readsNumbers(nodes_[at].kind))
          fail(t.at, "a string " + quoted(t.text) + " where a number belongs");
        break;
      case Tok::OBrace:
        reference(t, at);
        break;
      case Tok::Name:
        open.push_back(openObject(t, at));
        break;
      case Tok::Guid:
        break;
      case Tok::Template:
        fail(t.at, "a template inside a data object");
      case Tok::Other:
        fail(t.at, "a stray character " + quoted(t.text) + " among the data");
    }
  }
}

// The rest of a binary number list at once, rather than a token per value. The list's size
// was checked against the data when its token was read.
void XFileReader::takeList(Node& n) {
  const std::size_t size = listFloat_ && doubles_ ? 8 : 4;
  if (!readsNumbers(n.kind)) {
    pos_ += size * listLeft_;
    listLeft_ = 0;
    return;
  }
  // Grown as values come, not reserved per list: a file of many short lists must not copy
  // its numbers once per list.
  for (; listLeft_ > 0; --listLeft_, pos_ += size) {
    const std::uint8_t* p = data_.data() + pos_;
    double v;
    if (!listFloat_) {
      std::uint32_t u;
      std::memcpy(&u, p, 4);
      v = u;
    } else if (doubles_) {
      std::memcpy(&v, p, 8);
    } else {
      float f;
      std::memcpy(&f, p, 4);
      v = f;
    }
    if (!(std::fabs(v) < kSingleLimit)) fail(pos_, "a number out of the single range");
    n.numbers.push_back(v);
  }
}

// An object opens with its type name, an optional name (which may be all digits, "Frame 1"),
// an optional GUID and '{'. Among data, a word that does not open an object so stands where
// a number belongs and is refused there, rather than read as an object or passed over.
std::uint32_t XFileReader::openObject(const Token& type, std::uint32_t parent) {
  const bool amongData = parent != kNone;
  auto opens = [](const Token& t) { return !t.sep && (t.type == Tok::OBrace || t.type == Tok::Guid); };
  auto refuseWord = [&] { fail(type.at, "bad number " + quoted(type.text)); };
  Token t = next();
  std::string_view name;
  if (!t.sep && (t.type == Tok::Name || (t.type == Tok::Number && !binary_))) {
    if (amongData && !opens(peek())) refuseWord();
    name = t.text;
    t = next();
  } else if (amongData && !opens(t)) {
    refuseWord();
  }
  if (t.type == Tok::Guid) t = next();
  if (t.type != Tok::OBrace) fail(t.at, "the object " + quoted(type.text) + " has no '{'");
  Node node;
  node.type = type.text;
  node.name = name;
  node.at = type.at;
  node.body = t.at + (binary_ ? 2 : 1);
  static constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"Frame", Kind::Frame},
      {"FrameTransformMatrix", Kind::FrameTransformMatrix},
      {"Mesh", Kind::Mesh},
      {"MeshNormals", Kind::MeshNormals},
      {"MeshTextureCoords", Kind::MeshTextureCoords},
      {"MeshMaterialList", Kind::MeshMaterialList},
      {"Material", Kind::Material},
      {"TextureFilename", Kind::TextureFilename},
  };
  for (const auto& [text, kind] : kKinds)
    if (type.text == text) node.kind = kind;
  return add(std::move(node), parent);
}

void XFileReader::reference(const Token& brace, std::uint32_t parent) {
  Node ref;
  ref.kind = Kind::Reference;
  ref.at = brace.at;
  for (Token r = next(); r.type != Tok::CBrace; r = next()) {
    if (r.type == Tok::Name || (r.type == Tok::Number && !binary_))
      ref.name = r.text;
    else if (r.type != Tok::Guid)
      fail(r.at, "a reference holds something other than a name or GUID");
  }
  add(std::move(ref), parent);
}

std::uint32_t XFileReader::add(Node&& n, std::uint32_t parent) {
  if (nodes_.size() >= kNone) fail(n.at, "too many objects");
  const auto i = static_cast<std::uint32_t>(nodes_.size());
  n.parent = parent;
  if (parent != kNone) {
    Node& p = nodes_[parent];
    (p.last == kNone ? p.first : nodes_[p.last].next) = i;
    p.last = i;
  }
  nodes_.push_back(std::move(n));
  return i;
}

// Where the index-th number of a node stands, found by reading its body again: numbers are
// kept without their offsets, which only a refusal needs. The file has been read whole
// without fault, so a word at the node's own level always opened an object, and a text
// number right after it was that object's name.
std::size_t XFileReader::numberAt(const Node& n, std::size_t index) {
  pos_ = n.body;
  peeked_ = false;
  listLeft_ = 0;
  std::size_t depth = 0, seen = 0;
  bool afterType = false;
  for (Token t = lex(); t.type != Tok::End; t = lex()) {
    const bool objectName = afterType && !t.sep && t.type == Tok::Number && !binary_;
    afterType = depth == 0 && t.type == Tok::Name;
    if (t.type == Tok::OBrace) {
      ++depth;
    } else if (t.type == Tok::CBrace) {
      if (depth-- == 0) break;
    } else if (t.type == Tok::Number && depth == 0 && !objectName && seen++ == index) {
      return t.at;
    }
  }
  return n.at;
}

Affine XFileReader::frameTransform(const Node& frame) const {
  Affine local;
  for (std::uint32_t c = frame.first; c != kNone; c = nodes_[c].next) {
    const Node& m = nodes_[c];
    if (m.kind != Kind::FrameTransformMatrix) continue;
    if (m.numbers.size() < 16) fail(m.at, "FrameTransformMatrix needs 16 numbers");
    const auto f = [&](int i) { return static_cast<float>(m.numbers[static_cast<std::size_t>(i)]); };
    for (int r = 0; r < 3; ++r) local.row[r] = {f(4 * r), f(4 * r + 1), f(4 * r + 2)};
    local.origin = {f(12), f(13), f(14)};
  }
  return local;
}

// Nodes come parents first, so one pass in order gives each Frame its parent's transform and
// meets the meshes in file order.
void XFileReader::walk() {
  for (std::uint32_t i = 0; i < nodes_.size(); ++i)
    if (nodes_[i].kind == Kind::Material && !nodes_[i].name.empty()) materials_.emplace(nodes_[i].name, i);
  std::vector<Affine> worlds(1);  // [0]: the file's own space
  for (Node& n : nodes_) {
    if (n.parent != kNone && !(nodes_[n.parent].walked && nodes_[n.parent].kind == Kind::Frame)) continue;
    n.walked = true;
    const Affine parentWorld = worlds[n.parent == kNone ? 0 : nodes_[n.parent].world];
    if (n.kind == Kind::Frame) {
      n.world = static_cast<std::uint32_t>(worlds.size());
      worlds.push_back(frameTransform(n).Then(parentWorld));
    } else if (n.kind == Kind::Mesh) {
      mesh(n, parentWorld);
    }
  }
}

void XFileReader::mesh(const Node& n, const Affine& world) {
  Cursor cur(*this, n, "Mesh");
  const std::uint32_t nv = cur.count(cur.left() / 3, "vertex count");
  std::vector<Vec3> pos(nv);
  for (auto& p : pos) {
    const std::size_t first = cur.read();
    const Vec3 v{cur.single(), cur.single(), cur.single()};
    p = world.Apply(v);
    if (!finite(p)) cur.failAt(first, "has a vertex out of range after its frames' transforms");
  }
  // Faces flat: the corners of face i are corners[start[i] .. start[i + 1]).
  const std::uint32_t nf = cur.count(cur.left(), "face count");
  std::vector<std::size_t> start(static_cast<std::size_t>(nf) + 1);
  std::vector<std::uint32_t> corners;
  corners.reserve(cur.left());
  for (std::uint32_t f = 0; f < nf; ++f) {
    const std::uint32_t c = cur.count(cur.left(), "face vertex count");
    if (c < 2) cur.failLast("has a face of too few corners (" + std::to_string(c) + ")");
    for (std::uint32_t k = 0; k < c; ++k) {
      corners.push_back(cur.count(UINT32_MAX, "vertex index"));
      if (corners.back() >= nv) cur.failLast("has a vertex index past the vertex count");
    }
    start[f + 1] = corners.size();
  }

  std::vector<Vec3> normals;
  std::vector<std::uint32_t> normalCorners;  // one per corner, as the faces run
  std::vector<float> uv;
  std::vector<std::uint32_t> faceMaterial;
  std::vector<const Node*> materials;
  for (std::uint32_t ci = n.first; ci != kNone; ci = nodes_[ci].next) {
    const Node& c = nodes_[ci];
    if (c.kind == Kind::MeshNormals) {
      Cursor nc(*this, c, "MeshNormals");
      const std::uint32_t nn = nc.count(nc.left() / 3, "normal count");
      normals.resize(nn);
      for (auto& v : normals) {
        const std::size_t first = nc.read();
        const Vec3 x{nc.single(), nc.single(), nc.single()};
        v = unit(world.ApplyVector(unit(x)));
        if (!finite(v)) nc.failAt(first, "has a normal out of range");
      }
      const std::uint32_t nfn = nc.count(nc.left(), "face count");
      if (nfn != nf) nc.failLast("has another face count than its mesh");
      normalCorners.resize(corners.size());
      for (std::uint32_t f = 0; f < nfn; ++f) {
        const std::uint32_t k = nc.count(nc.left(), "face vertex count");
        if (k != start[f + 1] - start[f]) nc.failLast("face has another vertex count than its mesh face");
        for (std::size_t i = start[f]; i < start[f + 1]; ++i) {
          normalCorners[i] = nc.count(UINT32_MAX, "normal index");
          if (normalCorners[i] >= nn) nc.failLast("has a normal index past the normal count");
        }
      }
    } else if (c.kind == Kind::MeshTextureCoords) {
      Cursor tc(*this, c, "MeshTextureCoords");
      const std::uint32_t nt = tc.count(tc.left() / 2, "coordinate count");
      if (nt != nv) tc.failLast("has another count than the mesh's vertices");
      uv.resize(2 * static_cast<std::size_t>(nt));
      for (auto& x : uv) x = tc.single();
    } else if (c.kind == Kind::MeshMaterialList) {
      Cursor mc(*this, c, "MeshMaterialList");
      const std::uint32_t nm = mc.count(UINT32_MAX, "material count");
      const std::uint32_t ni = mc.count(mc.left(), "face index count");
      if (ni > nf) mc.failLast("has more face indexes than the mesh has faces");
      faceMaterial.resize(ni);
      for (auto& m : faceMaterial) {
        m = mc.count(UINT32_MAX, "material index");
        if (m >= nm) mc.failLast("has a material index past the material count");
      }
      for (std::uint32_t mi = c.first; mi != kNone; mi = nodes_[mi].next) {
        const Node& m = nodes_[mi];
        if (m.kind == Kind::Reference) {
          auto it = materials_.find(m.name);
          if (it == materials_.end()) fail(m.at, "a reference to an unknown material " + quoted(m.name));
          materials.push_back(&nodes_[it->second]);
        } else if (m.kind == Kind::Material) {
          materials.push_back(&m);
        }
      }
      if (materials.size() < nm && !faceMaterial.empty()) mc.failAt(0, "lists fewer materials than it counts");
    }
  }

  if (flat_) flat_->Reserve(nf, corners.size());
  for (std::uint32_t f = 0; f < nf; ++f) {
    std::uint32_t color = 0xFFFFFFFFu;
    std::string_view texture;
    if (!faceMaterial.empty()) {
      // Fewer indexes than faces: the last one holds for the rest.
      const Node& m = *materials[faceMaterial[std::min<std::size_t>(f, faceMaterial.size() - 1)]];
      if (m.numbers.size() < 4) fail(m.at, "Material needs a colour");
      color = (channel(m.numbers[3]) << 24) | (channel(m.numbers[0]) << 16) | (channel(m.numbers[1]) << 8) |
              channel(m.numbers[2]);
      for (std::uint32_t ti = m.first; ti != kNone; ti = nodes_[ti].next)
        if (nodes_[ti].kind == Kind::TextureFilename && !nodes_[ti].strings.empty()) texture = nodes_[ti].strings[0];
    }
    if (flat_) {
      for (std::size_t i = start[f]; i < start[f + 1]; ++i) {
        const std::uint32_t v = corners[i];
        flat_->AddCorner(pos[v], normalCorners.empty() ? Vec3{} : normals[normalCorners[i]], uv.empty() ? 0 : uv[2 * v],
                         uv.empty() ? 0 : uv[2 * v + 1]);
      }
      flat_->EndFace(color, texture);
      continue;
    }
    XFaceRecord r;
    for (std::size_t i = start[f]; i < start[f + 1]; ++i) {
      const std::uint32_t v = corners[i];
      r.pos.push_back(pos[v]);
      if (!normalCorners.empty()) r.nrm.push_back(normals[normalCorners[i]]);
      if (!uv.empty()) r.uv.push_back(uv[2 * v]), r.uv.push_back(uv[2 * v + 1]);
    }
    r.color = color;
    r.texture = std::string(texture);
    records_->push_back(std::move(r));
  }
}

std::vector<XFaceRecord> XFileReader::ReadFaces() {
  std::vector<XFaceRecord> records;
  records_ = &records;
  flat_ = nullptr;
  read();
  return records;
}

FlatFaces XFileReader::ReadFlatFaces() {
  FlatFaces::Builder flat;
  records_ = nullptr;
  flat_ = &flat;
  read();
  return std::move(flat).Finish();
}

void XFileReader::read() {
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
  parse();
  walk();
}

}  // namespace kvx::scene
