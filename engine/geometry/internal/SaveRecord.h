// The simple save records of the geometry classes: a run of values of one kind, written
// after LockFile(LM_WRITE) and read back after LockFile(LM_READ) in the same order.
#pragma once

#include <array>
#include <cstddef>

#include "core/Ref.h"
#include "core/Watched.h"
#include "core/Variant.h"
#include "geometry/internal/Arguments.h"
#include "storage/PCKFileClass.h"

namespace kvx {

class SaveRecord {
  // The value a field holds, as the file stores it.
  template <class T>
  struct Stored {
    using type = T;
  };
  template <class T>
  struct Stored<Watched<T>> {
    using type = T;
  };

 public:
  template <class T, std::size_t N>
  static Ref<PCKFileClass> Write(const std::array<T, N>& values) {
    auto file = MakeRef<PCKFileClass>();
    file->LockFile(LM_WRITE);
    for (const T& v : values) file->PutVariable(Variant(static_cast<const typename Stored<T>::type&>(v)));
    file->UnlockFile();
    return file;
  }

  // Every value is read before any field changes, so a record that is too short (a read
  // error) leaves the object as it was; the file is unlocked either way.
  template <class T, std::size_t N>
  static void Read(const Ref<PCKFileClass>& file, const std::array<T*, N>& fields) {
    PCKFileClass& f = Arguments::Use(file, "File");
    using V = typename Stored<T>::type;
    std::array<V, N> values{};
    f.LockFile(LM_READ);
    try {
      for (V& v : values) f.GetVariable(v);
    } catch (...) {
      f.UnlockFile();
      throw;
    }
    f.UnlockFile();
    for (std::size_t i = 0; i < N; ++i) *fields[i] = values[i];
  }
};

}  // namespace kvx
