// A snapshot of a mesh's faces, 0-based, as the mesh builder hands it out.
#pragma once

#include <vector>

#include "core/Error.h"
#include "platform/scene/Face.h"

namespace kvx::scene {

class FaceArray {
 public:
  FaceArray() = default;
  explicit FaceArray(std::vector<Ref<Face>> faces) : faces_(std::move(faces)) {}
  int GetSize() const { return static_cast<int>(faces_.size()); }
  // Error 9 outside 0..GetSize() - 1.
  const Ref<Face>& GetElement(int index) const {
    if (index < 0 || index >= GetSize()) ThrowOutOfRange("face", index, 0, GetSize() - 1);
    return faces_[index];
  }

 private:
  std::vector<Ref<Face>> faces_;
};

}  // namespace kvx::scene
