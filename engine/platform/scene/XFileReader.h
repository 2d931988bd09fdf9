// Reads DirectX X files (text or binary, 32- or 64-bit floats) from memory: every Mesh with its
// MeshNormals, MeshTextureCoords and MeshMaterialList (Materials inline or referenced by name,
// with their TextureFilename), placed by the FrameTransformMatrix of each enclosing Frame.
// Template declarations and unknown data objects are skipped. Damaged or hostile input raises
// error 321 with the reason and the offset (0-based) where the fault is; text of the file is
// quoted escaped, never raw. Nothing is allocated beyond what the input's size can hold.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/scene/SceneMath.h"
#include "platform/scene/XFaceRecord.h"

namespace kvx::scene {

class XFileReader {
 public:
  explicit XFileReader(std::span<const std::uint8_t> data);
  // All faces of all meshes, in file order.
  std::vector<XFaceRecord> ReadFaces();

 private:
  enum class Tok { End, Name, String, Number, Guid, OBrace, CBrace, Template, Other };
  struct Token {
    Tok type = Tok::End;
    std::string text;
    double number = 0;
    std::size_t at = 0;  // where it starts in the file
  };
  struct Node {
    std::string type, name;
    bool reference = false;  // a { Name } reference to an object defined elsewhere
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<Node> children;
    std::size_t at = 0;  // where its type name (or a reference's '{') starts in the file
  };

  [[noreturn]] void fail(std::size_t at, const std::string& why) const;
  Token next();
  Token peek();
  Token lex();
  Token lexText();
  Token lexBinary();
  void skipTemplate(std::size_t at);
  Node parseObject(const std::string& type, std::size_t at, int depth);
  void collectMaterials(const Node& n);
  void walk(const Node& n, const Affine& world);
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

  std::map<std::string, const Node*> materials_;
  std::vector<XFaceRecord> faces_;
};

}  // namespace kvx::scene
