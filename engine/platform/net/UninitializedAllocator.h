// An allocator whose value-less construction leaves bytes uninitialised, so that growing a
// receive buffer before the system fills it does not first write zeros over it.
#pragma once

#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "core/Types.h"

namespace kvx {

template <class T>
class UninitializedAllocator : public std::allocator<T> {
 public:
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = UninitializedAllocator<U>;
  };

  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;  // default-initialised: no zeroing for bytes
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// Bytes received from the network, on their way to the framer.
using ByteBuffer = std::vector<Byte, UninitializedAllocator<Byte>>;

}  // namespace kvx
