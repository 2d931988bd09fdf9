// The simple save records of the geometry classes: a run of values of one kind, written
// after LockFile(LM_WRITE) and read back after LockFile(LM_READ) in the same order.
#pragma once

#include <array>
#include <cstddef>

#include "core/Ref.h"
#include "core/Variant.h"
#include "geometry/internal/Arguments.h"
#include "storage/PCKFileClass.h"

namespace kvx {

class SaveRecord {
 public:
  template <class T, std::size_t N>
  static Ref<PCKFileClass> Write(const std::array<T, N>& values) {
    auto file = MakeRef<PCKFileClass>();
    file->LockFile(LM_WRITE);
    for (const T& v : values) file->PutVariable(Variant(v));
    file->UnlockFile();
    return file;
  }

  // Every value is read before any field changes, so a record that is too short (a read
  // error) leaves the object as it was; the file is unlocked either way.
  template <class T, std::size_t N>
  static void Read(const Ref<PCKFileClass>& file, const std::array<T*, N>& fields) {
    PCKFileClass& f = Arguments::Use(file, "File");
    std::array<T, N> values{};
    f.LockFile(LM_READ);
    try {
      for (T& v : values) f.GetVariable(v);
    } catch (...) {
      f.UnlockFile();
      throw;
    }
    f.UnlockFile();
    for (std::size_t i = 0; i < N; ++i) *fields[i] = values[i];
  }
};

}  // namespace kvx
