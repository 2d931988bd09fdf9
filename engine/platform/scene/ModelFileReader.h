// Reads the model files of today's tools (glTF text and binary, OBJ, FBX, Collada, and X)
// through assimp from memory into the faces the X file reader yields, in the
// same axes: the left-handed, Y-up axes of an X file, faces wound as an X file winds them,
// texture rows counted from the top. Node transforms are baked into the positions; polygons are
// split into triangles; points and lines are left out.
//
// Files the model refers to (an OBJ's material file, a glTF's buffers) are asked of the
// companion reader by their path relative to the model. Damaged or hostile input, a file with
// no face, or a position, normal or texture coordinate that is not finite raises error 321
// naming the file and the reason. The reading runs in a process of its own with bounded memory
// and time (ModelReaderProcess), so a reader that crashes or runs away on a damaged file is
// that error too.
// assimp's readers of other formats are left out. The library stays behind this header.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/scene/FlatFaces.h"

namespace kvx::scene {

// A picture held inside the model file: an encoded picture file (PNG, JPEG, BMP...).
struct EmbeddedPicture {
  std::string name;  // what the faces' texture names call it
  std::vector<std::uint8_t> file;
};

struct ModelFileContents {
  FlatFaces faces;  // texture names: the name part of the file's texture path
  std::vector<EmbeddedPicture> pictures;
  bool normals = false;  // every face has the file's normals
};

// The bytes of a companion file, or nothing when there is none of that path.
using CompanionReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& path)>;

// name: the model file's name; its extension helps tell the format, its content decides.
ModelFileContents ReadModelFile(std::span<const std::uint8_t> file, const std::string& name,
                                const CompanionReader& companions);

// Whether the name's extension is one of a model format the library reads.
bool IsModelFileName(const std::string& name);

// The processing steps asked of the library (its aiPostProcessSteps), so a benchmark can ask
// the library alone for the same work.
unsigned ModelFileSteps();

}  // namespace kvx::scene
