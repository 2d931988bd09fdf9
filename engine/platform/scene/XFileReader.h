// Reads DirectX X files (text or binary, 32- or 64-bit floats) from memory: every Mesh with its
// MeshNormals, MeshTextureCoords and MeshMaterialList (Materials inline or referenced by name,
// with their TextureFilename), placed by the FrameTransformMatrix of each enclosing Frame.
// Template declarations and unknown data objects are skipped. Damaged or hostile input raises
// error 321 with the reason and the offset (0-based) where the fault is; text of the file is
// quoted escaped, never raw. Nothing is allocated beyond what the input's size can hold, and
// nothing recurses, however deep the file nests its objects.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/SceneMath.h"
#include "platform/scene/FlatFaces.h"
#include "platform/scene/XFaceRecord.h"

namespace kvx::scene {

class XFileReader {
 public:
  explicit XFileReader(std::span<const std::uint8_t> data);
  // All faces of all meshes, in file order.
  std::vector<XFaceRecord> ReadFaces();
  // The same as flat arrays, what a mesh builder keeps (a face the file gives no normals or
  // texture coordinates has zero ones): no allocation per face.
  FlatFaces ReadFlatFaces();

 private:
  enum class Tok { End, Name, String, Number, Guid, OBrace, CBrace, Template, Other };
  struct Token {
    Tok type = Tok::End;
    bool sep = false;       // a ',' or ';' stands between this token and the one before
    std::string_view text;  // a name's or string's bytes; a text number as written
    double number = 0;
    std::size_t at = 0;  // where it starts in the file
  };
  // The data objects whose contents the reader uses; the others are parsed and passed over.
  enum class Kind : std::uint8_t {
    Other,
    Reference,  // a { Name } reference to an object defined elsewhere
    Frame,
    FrameTransformMatrix,  // from here to Material: the kinds made of numbers
    Mesh,
    MeshNormals,
    MeshTextureCoords,
    MeshMaterialList,
    Material,
    TextureFilename,
  };
  static constexpr bool readsNumbers(Kind k) { return k >= Kind::FrameTransformMatrix && k <= Kind::Material; }
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // Objects are kept flat in the order their type names appear, so a parent comes before its
  // children: reading, walking and freeing them are loops, never recursion.
  struct Node {
    std::string_view type, name;
    Kind kind = Kind::Other;
    bool walked = false;  // reached from the top through Frames only
    std::uint32_t parent = kNone, first = kNone, last = kNone, next = kNone;  // children: first..last by next
    std::uint32_t world = 0;                                                  // a walked Frame's transform
    std::size_t at = 0;           // where its type name (or a reference's '{') starts in the file
    std::size_t body = 0;         // just past its '{'
    std::size_t close = 0;        // its '}'
    std::vector<double> numbers;  // kept for the kinds that read them
    std::vector<std::string_view> strings;
  };
  class Cursor;

  [[noreturn]] void fail(std::size_t at, const std::string& why) const;
  Token next();
  const Token& peek();
  Token lex();
  Token lexText();
  Token lexBinary();
  void skipTemplate(std::size_t at);
  void parse();
  std::uint32_t openObject(const Token& type, std::uint32_t parent);
  void reference(const Token& brace, std::uint32_t parent);
  void takeList(Node& n);
  std::uint32_t add(Node&& n, std::uint32_t parent);
  std::size_t numberAt(const Node& n, std::size_t index);
  void walk();
  Affine frameTransform(const Node& frame) const;
  void mesh(const Node& n, const Affine& world);

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool binary_ = false;
  bool doubles_ = false;
  bool peeked_ = false;
  Token peekToken_;
  // Binary number lists are handed out one value at a time.
  std::uint32_t listLeft_ = 0;
  bool listFloat_ = false;

  std::vector<Node> nodes_;
  std::map<std::string_view, std::uint32_t> materials_;
  void read();
  // Where the faces go: records, or flat arrays.
  std::vector<XFaceRecord>* records_ = nullptr;
  FlatFaces::Builder* flat_ = nullptr;
};

}  // namespace kvx::scene
