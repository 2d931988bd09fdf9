// X files as exporters write them: names that begin with digits wherever a name can stand,
// words and out-of-range values where numbers belong, faces of too few corners, deep
// nesting. Each small file must load with the right faces, corners and box, or be refused at
// the offset of what is at fault.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>

#include "BinaryXFile.h"
#include "SceneTestSupport.h"

namespace kvx::scene::test {
namespace {

// What a file loads as: "<faces> faces, <corners> corners, box <min> / <max>, colour <first
// face's>", or the refusal's description.
std::string outcome(const std::vector<std::uint8_t>& file) {
  // A fresh root and mesh for each call, so no case sees faces or materials left by the one before
  // it.
  Root root;
  auto mesh = root.CreateMeshBuilder();
  // Only an Error becomes a result to compare. An exception of another type leaves the function
  // and fails the test that called it.
  try {
    mesh->Load(file);
  } catch (const Error& e) {
    return e.what();
  }
  // Corners are counted per face, so a vertex shared by two faces counts twice: the quad of four
  // vertices and two triangles gives 6. The box likewise takes in only vertices that some face
  // uses, after the frames have moved them.
  std::size_t corners = 0;
  Box3 box;
  for (int i = 0; i < mesh->GetFaceCount(); ++i) {
    const auto& face = mesh->GetFace(i);
    corners += static_cast<std::size_t>(face->GetVertexCount());
    for (int k = 0; k < face->GetVertexCount(); ++k) box.Add(face->GetVertex(k));
  }
  std::ostringstream s;
  s << mesh->GetFaceCount() << " faces, " << corners << " corners";
  // Without faces there is no box to print and no first face to ask for its colour, so the text
  // ends at the corner count.
  if (mesh->GetFaceCount() > 0) {
    // The stream keeps its default precision of 6 digits, which is why expected boxes say
    // 3.40282e+38. The switch to hex comes after the coordinates and gives the colour in lower
    // case without a prefix: opaque red prints as ffff0000.
    s << ", box " << box.min.x << ' ' << box.min.y << ' ' << box.min.z << " / " << box.max.x << ' ' << box.max.y << ' '
      << box.max.z << ", colour " << std::hex << mesh->GetFace(0)->GetColor();
  }
  return s.str();
}

// One row for check(), used for text and binary files alike. The bytes are a whole file, header
// included, so offsets in `expect` count from the first byte of the header.
struct Case {
  std::string what;
  std::vector<std::uint8_t> file;
  std::string expect;  // what the file loads as, or "at offset N: " and the refusal
};

// 17 bytes with the line break, so a body's first character stands at offset 17 of the file.
const std::string kHeader = "xof 0303txt 0032\n";

// The summary must match what outcome() prints to the letter, since check() compares loaded files
// for equality.
Case loads(std::string what, const std::string& body, std::string summary) {
  const std::string file = kHeader + body;
  return {std::move(what), {file.begin(), file.end()}, std::move(summary)};
}

// A text file refused where '^' stands in `body`; the mark is taken out of the file.
Case refused(std::string what, const std::string& body, const std::string& why) {
  std::string file = kHeader + body;
  // The search runs over header and body together, so the offset is already the file's: a mark at
  // the very start of a body gives 17. Taking the mark out moves the faulty text onto that same
  // offset. Only the first mark is removed, so a body carries exactly one.
  const std::size_t at = file.find('^');
  EXPECT_NE(at, std::string::npos) << what;
  file.erase(at, 1);
  return {std::move(what), {file.begin(), file.end()}, "at offset " + std::to_string(at) + ": " + why};
}

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const std::string got = outcome(c.file);
    // A refusal is looked for inside the description, which holds more text than the offset and
    // the reason. A load summary begins with a face count, so it can't be mistaken for a refusal
    // and is compared whole.
    if (c.expect.starts_with("at offset "))
      EXPECT_NE(got.find(c.expect), std::string::npos) << c.what << "\n  got: " << got << "\n  expected: " << c.expect;
    else
      EXPECT_EQ(got, c.expect) << c.what;
  }
}

// The inside of a mesh without its braces: three vertices, then one face. Cases can thus append
// normals, materials or other child objects before they close the mesh. The white in its summary
// is the colour of a face that has no material.
const std::string kTri = "3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3; 0,1,2;;";
const std::string kTriLoads = "1 faces, 3 corners, box 0 0 0 / 1 1 0, colour ffffffff";

// Four vertices, two triangles; the second vertex's y as given.
std::string quadWithY(const std::string& y) {
  // The changed vertex is a corner of the first triangle only, and the marked word lands right
  // before its semicolon. A mark in `y` is carried through to refused().
  return "Mesh {\n4;\n0.0;0.0;0.0;,\n1.0;" + y + ";0.0;,\n1.0;1.0;0.0;,\n0.0;1.0;0.0;;\n2;\n3;0,1,2;,\n3;0,2,3;;\n}\n";
}
std::string quadLoads(const std::string& minY, const std::string& maxY) {
  // The other vertices have y of 0 and 1, so a given y can only widen the box: -.5 gives -0.5 to
  // 1, and 3.40282e38 gives 0 to 3.40282e+38. The bounds are strings because they must equal the
  // stream's own spelling.
  return "2 faces, 6 corners, box 0 " + minY + " 0 / 1 " + maxY + " 0, colour ffffffff";
}

// The colour comes as red, green, blue, alpha with single semicolons; the doubled one that ends
// the group is added here. Power, specular and emissive values follow, and a case that needs the
// material's colour sees it in the face as alpha, red, green, blue.
std::string material(const std::string& name, const std::string& rgba) {
  return "Material " + name + " { " + rgba + ";; 5.0; 0.0;0.0;0.0;; 0.0;0.0;0.0;; }";
}

TEST(XFileGrammar, NamesBeginningWithDigitsReadAsNames) {
  // These two are defined at the top of the file, ahead of the mesh, and reached by a name in
  // braces. "{7}" must be taken as a reference to a material and not as the number 7.
  const std::string red = material("1_red", "1.0;0.0;0.0;1.0"), seven = material("7", "0.0;1.0;0.0;1.0");
  // In each material list, "1; 1; 0;;" means one material, one face, and material 0 for that face.
  // The moved frame has 5 in the last row of its matrix, so the box runs from 5 to 6 in x. The
  // refused cases pin down the other side: a digit name is a name only where an object opens.
  check({
      loads("mesh named 0_m at the top", "Mesh 0_m {" + kTri + "}", kTriLoads),
      loads("mesh named 3DSMesh in a frame", "Frame F {\n Mesh 3DSMesh {" + kTri + "}\n}", kTriLoads),
      loads("frame named 1 at the top", "Frame 1 { Mesh m {" + kTri + "} }", kTriLoads),
      loads("frames named 0 and 1, the inner one moved, around a mesh named 2",
            "Frame 0 { Frame 1 { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1;; }\n Mesh 2 {" + kTri +
                "} } }",
            "1 faces, 3 corners, box 5 0 0 / 6 1 0, colour ffffffff"),
      loads("mesh named 12.5", "Mesh 12.5 {" + kTri + "}", kTriLoads),
      loads("material named 1_red, referenced", red + "\nMesh {" + kTri + " MeshMaterialList { 1; 1; 0;; { 1_red } } }",
            "1 faces, 3 corners, box 0 0 0 / 1 1 0, colour ffff0000"),
      loads("material named 7, referenced in a frame",
            seven + "\nFrame 3 { Mesh {" + kTri + " MeshMaterialList { 1; 1; 0;; {7} } } }",
            "1 faces, 3 corners, box 0 0 0 / 1 1 0, colour ff00ff00"),
      loads("inline material named 0_blue",
            "Mesh {" + kTri + " MeshMaterialList { 1; 1; 0;; " + material("0_blue", "0.0;0.0;1.0;1.0") + " } }",
            "1 faces, 3 corners, box 0 0 0 / 1 1 0, colour ff0000ff"),
      loads("unknown types beginning with digits, with and without a name",
            "3DSInfo 0_x { \"a\"; 1; }\nFrame F { 3DSObject { 1; 2; } Mesh m {" + kTri + "} }", kTriLoads),
      loads("template named 3DSExtra",
            "template 3DSExtra {\n <A42790E0-7810-11cf-8F52-0040333594A3>\n DWORD n;\n}\nMesh {" + kTri + "}",
            kTriLoads),
      loads("names of bytes beyond ASCII", "Frame W\xC3\xBCrfel { Mesh W\xC3\xBCrfel_1 {" + kTri + "} }", kTriLoads),
      // Where data stands, a name that opens no object is a word in a number's place.
      refused("digit name among a frame's data", "Frame F { ^0_m; Mesh {" + kTri + "} }", "bad number '0_m'"),
      refused("type parted from its name by a separator", "Frame F { ^Mesh; m {" + kTri + "} }", "bad number 'Mesh'"),
      refused("digit name without a body at the top", "Mesh 0_m ^5;", "the object 'Mesh' has no '{'"),
      // A number naming an object inside a mesh is no number of the mesh's.
      refused("fault in a mesh's faces after an object named 5",
              "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; Extra 5 { 1; } 1; 3; 0,1,^9;; }",
              "Mesh has a vertex index past the vertex count"),
  });
}

TEST(XFileGrammar, WordsAndValuesBeyondASingleAreRefusedWhereNumbersBelong) {
  std::vector<Case> cases;
  // A common number parser would accept several of these, such as nan, inf and 0x10, and would
  // stop early in 1e5x or 0_5 after a good prefix. The reader must refuse the word as a whole and
  // quote all of it, so the expected text repeats the word unchanged.
  for (const char* word : {"nan", "inf", "-inf", "-nan", "NaN", "1.#INF", "1.#QNAN", "abc", "1e5x", "0x10", "0_5"})
    cases.push_back(refused(std::string("coordinate ") + word, quadWithY(std::string("^") + word),
                            std::string("bad number '") + word + "'"));
  // The limit is the largest single, about 3.4028235e38: 3.5e38 is past it though a double holds
  // it, while 1e400 is past both. Values too small become zero and are accepted. In an unknown
  // object the spelling of a number is still checked but its range isn't, so "two" is refused
  // there and 1e300 passes.
  const std::vector<Case> more = {
      refused("coordinate beyond the largest single", quadWithY("^3.5e38"), "bad number '3.5e38'"),
      refused("coordinate beyond a double", quadWithY("^1e400"), "bad number '1e400'"),
      refused("string in place of a coordinate", quadWithY("^\"1.0\""), "a string '1.0' where a number belongs"),
      refused("stray character in place of a coordinate", quadWithY("^@"), "a stray character '@' among the data"),
      refused("word in place of the vertex count", "Mesh { ^four; 0;0;0;; }", "bad number 'four'"),
      refused("word in place of the face count", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; ^one; 3; 0,1,2;; }",
              "bad number 'one'"),
      refused("word among face indexes", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,^b,2;; }", "bad number 'b'"),
      refused("word before a number among face indexes", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,^b 1,2;; }",
              "bad number 'b'"),
      refused("word in place of a material's power",
              "Mesh {" + kTri + " MeshMaterialList { 1; 1; 0;; Material { 1;0;0;1;; ^shiny; 0;0;0;; 0;0;0;; } } }",
              "bad number 'shiny'"),
      refused("word among normals", "Mesh {" + kTri + " MeshNormals { 1; 0;0;^up;; 1; 3; 0,0,0;; } }",
              "bad number 'up'"),
      refused("word among texture coordinates", "Mesh {" + kTri + " MeshTextureCoords { 3; 0;0;, 1;^v;, 0;1;; } }",
              "bad number 'v'"),
      refused("word in a frame's matrix", "Frame { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, ^x,0,0,1;; } }",
              "bad number 'x'"),
      refused("word among an unknown object's numbers", "Wibble { 1; ^two; 3; }", "bad number 'two'"),
      // The largest single as printed with 6 and with 9 digits, and values too small for one.
      loads("coordinate 3.40282e38", quadWithY("3.40282e38"), quadLoads("0", "3.40282e+38")),
      loads("coordinate 3.40282347e38", quadWithY("3.40282347e38"), quadLoads("0", "3.40282e+38")),
      loads("coordinate -3.4028235e+38", quadWithY("-3.4028235e+38"), quadLoads("-3.40282e+38", "1")),
      loads("coordinate 1e-50", quadWithY("1e-50"), quadLoads("0", "1")),
      loads("coordinate 1e-400", quadWithY("1e-400"), quadLoads("0", "1")),
      loads("coordinate +0.5", quadWithY("+0.5"), quadLoads("0", "1")),
      loads("coordinate -.5", quadWithY("-.5"), quadLoads("-0.5", "1")),
      // Out of range only where the reader uses the value.
      loads("huge value in an unknown object", "Wibble { 1e300; }\nMesh {" + kTri + "}", kTriLoads),
  };
  // Both groups go through one check(), which carries on after a mismatch and so reports every
  // failing case in a single run.
  cases.insert(cases.end(), more.begin(), more.end());
  check(cases);
}

TEST(XFileGrammar, FacesNeedTwoCorners) {
  // The text stops after the vertices, leaving each case to write its face count and faces. The
  // mark stands before the corner count, since that number is at fault and not the indexes after
  // it. Two corners is the least accepted, even though such a face has no area.
  const std::string three = "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; ";
  check({
      refused("face of no corners", three + "2; 3; 0,1,2;, ^0;; }", "Mesh has a face of too few corners (0)"),
      refused("face of one corner", three + "2; 3; 0,1,2;, ^1; 2;; }", "Mesh has a face of too few corners (1)"),
      refused("first face of one corner", three + "1; ^1; 0;; }", "Mesh has a face of too few corners (1)"),
      loads("face of two corners", three + "1; 2; 0,1;; }", "1 faces, 2 corners, box 0 0 0 / 1 0 0, colour ffffffff"),
  });
}

TEST(XFileGrammar, DeepNestingNeedsNoDeepRecursion) {
  std::string frames;
  // The moves add up through the nesting: 1024 frames of 1 each carry the triangle's x from 0..1
  // to 1024..1025. A frame skipped or applied twice would show in the box.
  for (int i = 0; i < 1024; ++i) frames += "Frame { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 1,0,0,1;; }\n";
  frames += "Mesh {" + kTri + "}" + std::string(1024, '}');
  // Deeper than a recursive reader's stack could go.
  const int deep = 200000;
  // `unknown` closes all its objects and puts a mesh after them, so skipping must end at exactly
  // the right brace for the mesh to be found. `unclosed` has no closing brace at all.
  std::string unknown, unclosed;
  for (int i = 0; i < deep; ++i) unknown += "A{";
  unknown += std::string(deep, '}') + "\nMesh {" + kTri + "}";
  // The mark goes before the last object only, because the refusal names the innermost one left
  // open. With two characters per object that is offset 17 + 2 * 199,999 = 400,015.
  for (int i = 0; i < deep; ++i) unclosed += i + 1 == deep ? "^A{" : "A{";
  check({
      loads("1,024 frames, each moving by 1", frames, "1 faces, 3 corners, box 1024 0 0 / 1025 1 0, colour ffffffff"),
      loads("200,000 unknown objects deep before a mesh", unknown, kTriLoads),
      refused("200,000 objects deep, never closed", unclosed, "the object 'A' is not closed"),
  });
}

// The binary format has its names and numbers apart, but the same faults in its data.
TEST(XFileGrammar, BinaryFilesAreReadByTheSameRules) {
  // The last four characters of a header give the width of its floats in bits. The floats written
  // after it must have that width, or the reader would take the list apart at the wrong places.
  const std::string single = "xof 0302bin 0032", doubles = "xof 0302bin 0064";
  // One triangle whose third vertex has the given y; `at` gets where that y stands.
  auto triangle = [](const std::string& header, double y, std::size_t& at) {
    BinaryXFile f(header);
    f.Name("Mesh").Name("0_m").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 0, y, 0}, header.ends_with("0064"));
    // The third vertex starts at float 6, so its y is float 7. The offset is asked for before the
    // face list is written, while the floats are still the latest list.
    at = f.ValueAt(7);
    f.Integers({1, 3, 0, 1, 2}).Close();
    return f.Bytes();
  };
  // Set anew by each call of triangle(). Members in a braced list are evaluated left to right, so
  // in the rows below the file is built, and `at` filled, before the expected text reads it.
  std::size_t at = 0;
  std::vector<Case> cases;
  {
    BinaryXFile f(single);
    f.Name("Frame").Name("1").Open().Name("Mesh").Name("0_m").Open().Integers({3});
    f.Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Integers({1, 3, 0, 1, 2}).Close().Close();
    cases.push_back({"frame named 1 around a mesh named 0_m", f.Bytes(), kTriLoads});
  }
  {
    BinaryXFile f(single);
    // Four floats here and five after the name make the nine that three vertices need, so the name
    // is the only fault. Its offset is the file's size just before it is written.
    f.Name("Mesh").Open().Integers({3}).Floats({0, 0, 0, 1});
    const std::size_t name = f.Size();
    f.Name("nan").Floats({0, 0, 0, 1, 0}).Integers({1, 3, 0, 1, 2}).Close();
    cases.push_back(
        {"name among a mesh's floats", f.Bytes(), "at offset " + std::to_string(name) + ": bad number 'nan'"});
  }
  // A binary float has no spelling to quote, so NaN is refused by its range and not as a bad
  // number, unlike the word nan in a text file.
  cases.push_back({"NaN among a mesh's floats", triangle(single, std::nan(""), at),
                   "at offset " + std::to_string(at) + ": a number out of the single range"});
  cases.push_back({"largest single as a double", triangle(doubles, 3.40282e38, at),
                   "1 faces, 3 corners, box 0 0 0 / 1 3.40282e+38 0, colour ffffffff"});
  // Needs the 64-bit header, since 3.5e38 can't be stored as a finite 32-bit float.
  cases.push_back({"double beyond the largest single", triangle(doubles, 3.5e38, at),
                   "at offset " + std::to_string(at) + ": a number out of the single range"});
  {
    BinaryXFile f(single);
    // The list reads as 2 faces, then 3 corners 0 1 2, then 1 corner 0. Value 5, counted from
    // zero, is the second face's corner count, which is where the refusal must point.
    f.Name("Mesh").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Integers({2, 3, 0, 1, 2, 1, 0}).Close();
    cases.push_back({"face of one corner", f.Bytes(),
                     "at offset " + std::to_string(f.ValueAt(5)) + ": Mesh has a face of too few corners (1)"});
  }
  {
    BinaryXFile f(single);
    // These frames have no matrix, so the triangle must come out where it was written. Each one is
    // closed again below, after the mesh.
    for (int i = 0; i < 100000; ++i) f.Name("Frame").Open();
    f.Name("Mesh").Open().Integers({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Integers({1, 3, 0, 1, 2}).Close();
    for (int i = 0; i < 100000; ++i) f.Close();
    cases.push_back({"mesh 100,000 frames deep", f.Bytes(), kTriLoads});
  }
  check(cases);
}

// Three files as exporters of a common model library write them: the first two differ only in
// the mesh's name, the third has a coordinate written nan.
const char* kNestedMeshDigitName = R"(xof 0303txt 0032
Frame F {
 Mesh 0_m {
3;
0.0;0.0;0.0;,
1.0;0.0;0.0;,
0.0;1.0;0.0;;
1;
3;0,1,2;;
 }
}
)";
const char* kNestedMeshLetterName = R"(xof 0303txt 0032
Frame F {
 Mesh m0 {
3;
0.0;0.0;0.0;,
1.0;0.0;0.0;,
0.0;1.0;0.0;;
1;
3;0,1,2;;
 }
}
)";
const char* kNanCoordinate = R"(xof 0303txt 0032
Frame F {
 Mesh m0 {
4;
0.0;0.0;0.0;,
1.0;0.0;0.0;,
1.0;nan;0.0;,
0.0;1.0;0.0;;
2;
3;0,1,2;,
3;0,2,3;;
 }
}
)";

TEST(XFileGrammar, ExporterFilesWithADigitNameOrANan) {
  auto file = [](std::string_view s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // The header begins right after the opening of the raw string, so a position in the string is an
  // offset in the file. The first "nan" is the coordinate, at 73.
  const std::string nan = kNanCoordinate;
  // The rows are built directly because these texts bring their own header; loads() would put a
  // second one before it.
  check({
      {"nested_mesh_digit_name.x", file(kNestedMeshDigitName), kTriLoads},
      {"nested_mesh_letter_name.x", file(kNestedMeshLetterName), kTriLoads},
      {"nan_coordinate.x", file(nan), "at offset " + std::to_string(nan.find("nan")) + ": bad number 'nan'"},
  });
}

}  // namespace
}  // namespace kvx::scene::test
