// X files: text and binary reading, the texture callback, writing and reading back, and a table
// of damaged files that must be refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "BinaryXFile.h"
#include "SceneTestSupport.h"
#include "platform/scene/XFileReader.h"

namespace kvx::scene::test {
namespace {

// Copies by the string's length, so NUL bytes inside a string reach the file. The binary cases
// below depend on that.
std::vector<std::uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Built so that each part shows in a face. Shared is blue and sits outside the mesh, to be reached
// by reference. Wibble must be skipped whole, including its reference to a name that is defined
// nowhere. The frame moves x by 10. The faces have 4, 3 and 3 corners and take materials 0, 1 and
// 0, where 0 is the inline red one with a texture and 1 is the reference.
const char* kText = R"(xof 0302txt 0032
// a comment, and the standard templates some exporters write first
template Mesh {
 <3D82AB44-62DA-11cf-AB39-0020AF71E433>
 DWORD nVertices;
 array Vector vertices[nVertices];
 [...]
}
# another comment style
Material Shared {
  0.0; 0.0; 1.0; 1.0;;
  0.0;
  0.0; 0.0; 0.0;;
  0.0; 0.0; 0.0;;
}
Wibble { 1; 2; { Nested } Inner { "x"; } }
Frame Root {
  FrameTransformMatrix {
    1.0, 0.0, 0.0, 0.0,
    0.0, 1.0, 0.0, 0.0,
    0.0, 0.0, 1.0, 0.0,
    10.0, 0.0, 0.0, 1.0;;
  }
  Mesh Quad {
    5;
    0.0; 0.0; 0.0;,
    1.0; 0.0; 0.0;,
    1.0; 1.0; 0.0;,
    0.0; 1.0; 0.0;,
    2.0; 2.0; 0.0;;
    3;
    4; 0, 1, 2, 3;,
    3; 1, 4, 2;,
    3; 2, 4, 3;;
    MeshNormals {
      1;
      0.0; 0.0; -1.0;;
      3;
      4; 0, 0, 0, 0;,
      3; 0, 0, 0;,
      3; 0, 0, 0;;
    }
    MeshTextureCoords {
      5;
      0.0; 0.0;, 1.0; 0.0;, 1.0; 1.0;, 0.0; 1.0;, 2.0; 2.0;;
    }
    MeshMaterialList {
      2;
      3;
      0, 1, 0;;
      Material {
        1.0; 0.0; 0.0; 1.0;;
        5.0;
        1.0; 1.0; 1.0;;
        0.0; 0.0; 0.0;;
        TextureFilename { "grass.bmp"; }
      }
      { Shared }
    }
  }
}
)";

TEST(XFile, ReadsATextFileWithFramesMaterialsAndUnknownObjects) {
  Root root;
  auto mesh = root.CreateMeshBuilder();
  std::vector<std::uint16_t> px(4, 0xFFFF);
  auto grass = root.CreateTextureFromSurface({px.data(), 2, 2, 2});
  std::map<std::string, int> asked;
  // The callback turns a file's texture name into a texture. It counts its calls by name and
  // returns an empty reference for anything but grass.bmp, so a wrong name shows both in the
  // counts and as a missing texture.
  mesh->Load(bytes(kText), [&](const std::string& name) {
    ++asked[name];
    return name == "grass.bmp" ? grass : Ref<Texture>();
  });
  // Asserted, because the lines below ask for faces 0 to 2.
  ASSERT_EQ(mesh->GetFaceCount(), 3);
  EXPECT_EQ(asked, (std::map<std::string, int>{{"grass.bmp", 1}}));  // once, for two faces
  auto quad = mesh->GetFace(0);
  EXPECT_EQ(quad->GetVertexCount(), 4);
  // The file has x = 1 for this vertex and the frame's matrix adds 10.
  EXPECT_EQ(quad->GetVertex(1), (Vec3{11, 0, 0}));  // moved by the frame
  // Colours are packed as alpha, red, green, blue, one byte each: 1, 0, 0 with alpha 1 gives FF FF
  // 00 00.
  EXPECT_EQ(quad->GetColor(), 0xFFFF0000u);
  EXPECT_EQ(quad->GetTexture(), grass);
  // The frame only translates, which must leave a normal as it is; adding the 10 to it would be
  // wrong.
  EXPECT_EQ(quad->GetVertexNormal(2), (Vec3{0, 0, -1}));
  float u, v;
  quad->GetTextureCoordinates(2, u, v);
  EXPECT_EQ(u, 1);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(mesh->GetFace(1)->GetColor(), 0xFF0000FFu);  // the referenced material
  // Shared names no texture file, so its face has none and the callback isn't asked about it.
  EXPECT_FALSE(mesh->GetFace(1)->GetTexture());
  EXPECT_EQ(mesh->GetFace(2)->GetTexture(), grass);
}

// A binary file built token by token, with 64-bit floats.
TEST(XFile, ReadsABinaryFileWithDoubleFloats) {
  // The 0064 here and the `true` passed to Floats belong together: one tells the reader the width,
  // the other makes the builder write it.
  BinaryXFile f("xof 0302bin 0064");
  f.Name("Mesh").Name("Tri").Open().Integers({3});
  // All nine coordinates go in one list, and the faces in another: 1 face, 3 corners, indexes 0 1
  // 2. The reader has to draw its values across from list to list without any separators.
  f.Floats({0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0, 0.0}, true).Integers({1, 3, 0, 1, 2}).Close();
  Root root;
  auto mesh = root.CreateMeshBuilder();
  mesh->Load(f.Bytes());
  ASSERT_EQ(mesh->GetFaceCount(), 1);
  // The last vertex is checked because it is right only if every float before it was read at 8
  // bytes.
  EXPECT_EQ(mesh->GetFace(0)->GetVertex(2), (Vec3{1, 0, 0}));
  EXPECT_EQ(mesh->GetFace(0)->GetColor(), 0xFFFFFFFFu);
}

// The flat arrays a mesh loads hold the records' faces, with zero normals and texture
// coordinates where the file has none: a file with all of them and a file with none.
TEST(XFile, FlatFacesHoldWhatTheRecordsHold) {
  // Four vertices and the triangles 0 1 2 and 1 3 2, with no normals, texture coordinates or
  // materials, so the flat arrays must fill those places themselves.
  BinaryXFile bare("xof 0302bin 0032");
  bare.Name("Mesh").Name("Tri").Open().Integers({4});
  bare.Floats({0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 0}, false).Integers({2, 3, 0, 1, 2, 3, 1, 3, 2}).Close();
  for (const std::vector<std::uint8_t>& file : {bytes(kText), bare.Bytes()}) {
    // Each way of reading gets its own reader over the same bytes, so neither starts from where
    // the other left off.
    const std::vector<XFaceRecord> records = XFileReader(file).ReadFaces();
    const FlatFaces flat = XFileReader(file).ReadFlatFaces();
    // These checks come first because the loops below index the flat arrays directly with offsets
    // taken from them.
    ASSERT_TRUE(flat.Consistent());
    ASSERT_EQ(flat.Count(), records.size());
    for (std::size_t f = 0; f < records.size(); ++f) {
      SCOPED_TRACE(f);
      const XFaceRecord& r = records[f];
      ASSERT_EQ(flat.Size(f), r.pos.size());
      EXPECT_EQ(flat.color[f], r.color);
      // The flat form keeps an index for each face into a list of names. A face without a texture
      // needs a valid index too, whose name equals the record's.
      EXPECT_EQ(flat.textureNames[flat.texture[f]], r.texture);
      for (std::size_t k = 0; k < r.pos.size(); ++k) {
        // Corners of all faces lie in one run, so corner k of a face is found from where the face
        // begins. Positions and normals have one entry for a corner and texture coordinates two:
        // for corner 5, u is at 10 and v at 11.
        const std::size_t at = flat.Begin(f) + k;
        EXPECT_EQ(flat.pos[at], r.pos[k]);
        // A record has either no normals or one for each corner. When it has none the flat array
        // must still hold a zero, so that the arrays stay in step.
        EXPECT_EQ(flat.nrm[at], r.nrm.empty() ? Vec3{} : r.nrm[k]);
        EXPECT_EQ(flat.uv[2 * at], r.uv.empty() ? 0 : r.uv[2 * k]);
        EXPECT_EQ(flat.uv[2 * at + 1], r.uv.empty() ? 0 : r.uv[2 * k + 1]);
      }
    }
  }
}

// Faces of 3, 5, 3 and 4 corners, the second and fourth textured. Both references may be empty,
// which gives the same mesh without textures.
Ref<MeshBuilder> sampleMesh(Root& root, const Ref<Texture>& a, const Ref<Texture>& b) {
  auto m = root.CreateMeshBuilder();
  auto f0 = AddFace(*m, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1, 0, 0);
  auto f1 = AddFace(*m, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}, {-1, 0.5f, 1}}, 0, 1, 0.5f);
  // Begins one corner later than f0. A writer that shares vertices or faces must still keep this
  // starting corner, as the reading test compares corner by corner.
  auto f2 = AddFace(*m, {{1, 0, 0}, {1, 1, 0}, {0, 0, 0}}, 1, 0, 0);  // same points, new order
  auto f3 = AddFace(*m, {{5, 5, 5}, {6, 5, 5}, {5, 6, 5}, {6, 6, 5}}, 0.2f, 0.4f, 0.6f);
  f1->SetTexture(a);
  f3->SetTexture(b);
  for (int k = 0; k < 5; ++k) f1->SetTextureCoordinates(k, 0.1f * k, 1 - 0.2f * k);
  // Runs to u = 3 and v = -3, so coordinates outside 0..1 have to survive being written and read.
  for (int k = 0; k < 4; ++k) f3->SetTextureCoordinates(k, float(k), -float(k));
  // Comes last, once all four faces are in the mesh, so that every face has normals to save.
  m->GenerateNormals();
  return m;
}

TEST(XFile, WrittenMeshReadsBackWithTheSameFacesInOrder) {
  for (XFormat format : {XFormat::Binary, XFormat::Text}) {
    Root root;
    std::vector<std::uint16_t> px(4, 0x1234);
    auto a = root.CreateTextureFromSurface({px.data(), 2, 2, 2});
    auto b = root.CreateTextureFromSurface({px.data(), 2, 2, 2});
    // The names are what the file stores for the textures and what the callback receives on
    // loading, so they must be set before Save. The two textures hold equal pixels; only the names
    // tell them apart.
    a->SetName("bark.bmp");
    b->SetName("leaf.bmp");
    auto original = sampleMesh(root, a, b);
    auto file = original->Save(format, XSave::All, "My mesh");
    if (format == XFormat::Binary) {
      ASSERT_GE(file.size(), 16u);
      // The writer puts out 32-bit floats, the width in which the mesh gives its coordinates back.
      EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "xof 0302bin 0032");
    }
    auto copy = root.CreateMeshBuilder();
    std::vector<std::string> asked;
    copy->Load(file, [&](const std::string& n) {
      asked.push_back(n);
      return n == "bark.bmp" ? a : b;
    });
    // One call for each texture, in the order in which faces use them: the second face has bark,
    // the fourth leaf. The faces without a texture cause no call.
    EXPECT_EQ(asked, (std::vector<std::string>{"bark.bmp", "leaf.bmp"}));
    ASSERT_EQ(copy->GetFaceCount(), original->GetFaceCount());
    for (int i = 0; i < original->GetFaceCount(); ++i) {
      auto o = original->GetFace(i), c = copy->GetFace(i);
      ASSERT_EQ(c->GetVertexCount(), o->GetVertexCount()) << i;
      EXPECT_EQ(c->GetColor(), o->GetColor()) << i;
      EXPECT_EQ(c->GetTexture(), o->GetTexture()) << i;
      for (int k = 0; k < o->GetVertexCount(); ++k) {
        // Exact equality in both formats, so the text form must print enough digits to give back
        // the same float, as for 0.1f and its multiples in the texture coordinates.
        EXPECT_EQ(c->GetVertex(k), o->GetVertex(k)) << i << "/" << k;
        Vec3 dn = c->GetVertexNormal(k) - o->GetVertexNormal(k);
        // Normals alone are allowed a small difference, measured as the length of the error
        // vector.
        EXPECT_LT(Length(dn), 1e-6f);
        float u1, v1, u2, v2;
        o->GetTextureCoordinates(k, u1, v1);
        c->GetTextureCoordinates(k, u2, v2);
        EXPECT_EQ(u1, u2);
        EXPECT_EQ(v1, v2);
      }
    }
    // Loading again replaces the faces rather than adding to them.
    copy->Load(file);
    // Adding would give 8 faces. This second load has no callback, which must be accepted for a
    // file that names textures.
    EXPECT_EQ(copy->GetFaceCount(), original->GetFaceCount());
  }
}

TEST(XFile, SaveFlagsLeaveOutWhatIsNotAsked) {
  Root root;
  auto m = sampleMesh(root, {}, {});
  // No flags at all: only positions and faces are left to write.
  auto text = m->Save(XFormat::Text, 0);
  std::string s(text.begin(), text.end());
  EXPECT_EQ(s.find("MeshNormals"), std::string::npos);
  EXPECT_EQ(s.find("MeshMaterialList"), std::string::npos);
  auto back = root.CreateMeshBuilder();
  back->Load(text);
  EXPECT_EQ(back->GetFaceCount(), 4);
  // This face was red in the mesh. White shows that its colour was left out of the file and that
  // the loader supplied its default.
  EXPECT_EQ(back->GetFace(0)->GetColor(), 0xFFFFFFFFu);
}

// The header line takes 17 bytes and "Mesh {" with its line break 7, so the body starts at offset
// 24. That is the offset expected when a bad vertex count comes first.
std::string meshWith(const std::string& body) { return "xof 0302txt 0032\nMesh {\n" + body + "\n}\n"; }

TEST(XFile, DamagedFilesAreRefused) {
  // Each description names the offset (0-based) where the fault is (for a count or an index,
  // the number's own), and holds printable text only.
  struct Case {
    const char* what;
    // A string with a length of its own, because some files contain NUL bytes. Those are built
    // with an explicit byte count; a plain literal would end at its first NUL.
    std::string data;
    // A part of the description, with its offset. In "3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,3;;"
    // the bad index 3 is 37 characters into the body, hence 24 + 37 = 61. For the vertex moved by
    // its frame, 1000 and 1e38 each fit a single but their product doesn't.
    const char* fragment;
  } cases[] = {
      {"empty", "", "at offset 0: the 16-byte header runs past the end (0 bytes)"},
      {"short header", "xof 0302", "at offset 0: the 16-byte header runs past the end (8 bytes)"},
      {"not an X file", "abcd0302txt 0032", "at offset 0: no 'xof ' header"},
      {"compressed", "xof 0302tzip0032", "at offset 8: compressed X files"},
      {"unknown format", "xof 0302xml 0032", "at offset 8: unknown format 'xml '"},
      {"bad float size", "xof 0302txt 0016", "at offset 12: unknown float size '0016'"},
      {"vertex count past the data", meshWith("1000000; 0;0;0;; 0;;"), "at offset 24: Mesh has a bad vertex count"},
      {"face count past the data", meshWith("1; 0;0;0;; 500;"), "at offset 35: Mesh has a bad face count"},
      {"vertex index past the count", meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,3;;"),
       "at offset 61: Mesh has a vertex index past"},
      {"negative count", meshWith("-3; 0;0;0;;"), "at offset 24: Mesh has a bad vertex count (-3"},
      {"fractional count", meshWith("1.5; 0;0;0;;"), "at offset 24: Mesh has a bad vertex count (1.5"},
      {"huge face vertex count", meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 4000000000; 0,1,2;;"),
       "at offset 54: Mesh has a bad face vertex count"},
      {"normals for other faces",
       meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshNormals { 1; 0;0;1;; 2; 3;0,0,0;, 3;0,0,0;; }"),
       "at offset 90: MeshNormals has another face count"},
      {"normal index past the count",
       meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3;0,1,0;; }"),
       "at offset 97: MeshNormals has a normal index past"},
      {"texture coordinates for other vertices",
       meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; }"),
       "at offset 85: MeshTextureCoords has another count"},
      {"material index past the count",
       meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; "
                "1;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; } }"),
       "at offset 90: MeshMaterialList has a material index past"},
      {"unknown material",
       meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; 0;; { Nowhere } }"),
       "at offset 94: a reference to an unknown material 'Nowhere'"},
      {"material without colour",
       meshWith("3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; 0;; Material { 1; } }"),
       "at offset 94: Material needs a colour"},
      {"unclosed object", "xof 0302txt 0032\nMesh { 3; 0;0;0;", "at offset 17: the object 'Mesh' is not closed"},
      {"unterminated string", "xof 0302txt 0032\nX { \"abc", "at offset 21: unterminated string"},
      {"unterminated GUID", "xof 0302txt 0032\nX { <1234", "at offset 21: unterminated GUID"},
      {"bad number", "xof 0302txt 0032\nMesh { 1.2.3e; }", "at offset 24: bad number '1.2.3e'"},
      {"number beyond a float", meshWith("1; 1e300; 0; 0;; 0;;"), "at offset 27: bad number '1e300'"},
      {"vertex beyond a float after its frame",
       "xof 0302txt 0032\nFrame { FrameTransformMatrix { 1e38,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n" +
           meshWith("1; 1000; 0; 0;; 0;;").substr(17) + "}",
       "at offset 100: Mesh has a vertex out of range"},
      {"stray data", "xof 0302txt 0032\n12;", "at offset 17: data outside any object"},
      {"short frame matrix", "xof 0302txt 0032\nFrame { FrameTransformMatrix { 1; 2; } }",
       "at offset 25: FrameTransformMatrix needs 16 numbers"},
      {"unknown binary token", std::string("xof 0302bin 0032") + std::string("\x63\x00", 2),
       "at offset 16: unknown binary token 99"},
      {"binary list past the end",
       std::string("xof 0302bin 0032") +
           std::string("\x01\x00\x04\x00\x00\x00Mesh\x0a\x00\x06\x00\xff\xff\xff\x0f", 18),
       "at offset 28: a list of 268435455 values runs past the end (34 bytes)"},
      {"binary name past the end", std::string("xof 0302bin 0032") + std::string("\x01\x00\xff\xff\xff\xff", 6),
       "at offset 22: binary data of 4294967295 bytes runs past the end (22 bytes)"},
      {"binary string without terminator",
       std::string("xof 0302bin 0032") + std::string("\x01\x00\x01\x00\x00\x00X\x0a\x00\x02\x00\x01\x00\x00\x00"
                                                     "a\x0b\x00",
                                                     19),
       "at offset 25: a string without terminator"},
      // Text of the file in a description is escaped: NUL and control bytes used to reach it.
      {"unknown format of NUL bytes",
       std::string("xof 0302\0\0\0\0"
                   "0032",
                   16),
       "at offset 8: unknown format '\\x00\\x00\\x00\\x00'"},
      {"binary object name with NUL and control bytes",
       std::string("xof 0302bin 0032") + std::string("\x01\x00\x03\x00\x00\x00"
                                                     "A\0\x01",
                                                     9),
       "at offset 25: the object 'A\\x00\\x01' has no '{'"},
  };
  Root root;
  for (const auto& c : cases) {
    // The mesh starts as a box of six faces, made anew for each case, so a load that fails halfway
    // can be seen to have touched it.
    auto mesh = MakeBox(root, {0, 0, 0}, {1, 1, 1});
    try {
      mesh->Load(bytes(c.data));
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const Error& e) {
      // Every refusal has the same error number, whatever the fault; only the description tells
      // them apart.
      EXPECT_EQ(e.Number(), 321) << c.what;
      EXPECT_NE(e.Description().find(u"X file"), String::npos) << c.what;
      const std::string text = e.what();
      EXPECT_NE(text.find(c.fragment), std::string::npos) << c.what << ": " << text;
      // Printable means 0x20 to 0x7E. A byte of 0x80 or more fails the test whether char is
      // signed, where it is negative, or unsigned, where it is too large.
      EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char ch) { return ch >= 0x20 && ch < 0x7F; }))
          << c.what << ": " << text;
    }
    // Checked after every refusal: a file must be read to its end without fault before the mesh
    // takes any of it.
    EXPECT_EQ(mesh->GetFaceCount(), 6) << c.what << ": the mesh changed";
  }
}

TEST(XFile, EveryTruncationOfABinaryFileIsRefused) {
  Root root;
  auto m = sampleMesh(root, {}, {});
  auto file = m->Save(XFormat::Binary, XSave::All);
  // Starts one byte past the 16-byte header, so that each cut leaves at least part of a token, and
  // stops short of the full size, which is the valid file. Losing just the last byte must be
  // refused too.
  for (std::size_t n = 17; n < file.size(); ++n) {
    // Iterator arithmetic takes a signed distance, hence the cast.
    std::vector<std::uint8_t> cut(file.begin(), file.begin() + static_cast<long>(n));
    auto mesh = root.CreateMeshBuilder();
    EXPECT_THROW(mesh->Load(cut), Error) << "cut at " << n;
  }
}

}  // namespace
}  // namespace kvx::scene::test
