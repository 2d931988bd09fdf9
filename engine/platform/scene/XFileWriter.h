// Writes faces as one DirectX X file Mesh (text or binary with 32-bit floats), in face order and
// with each face's vertices in order, so reading the file back gives the same faces. Flags
// (XSave in MeshBuilder.h) add MeshNormals, MeshTextureCoords, a MeshMaterialList of the
// distinct face colours, and TextureFilename entries for named textures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scene/MeshBuilder.h"
#include "platform/scene/XFaceRecord.h"

namespace kvx::scene {

class XFileWriter {
 public:
  XFileWriter(XFormat format, unsigned flags) : format_(format), flags_(flags) {}
  std::vector<std::uint8_t> Write(const std::vector<XFaceRecord>& faces, const std::string& meshName) const;

 private:
  XFormat format_;
  unsigned flags_;
};

}  // namespace kvx::scene
