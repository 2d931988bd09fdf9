// Watches the largest single allocation made through operator new while a watch is alive,
// so a test can show that a damaged declared size allocated nothing big, and the bytes of
// all of them together, so a test can show how the work of an operation grows.
#pragma once

#include <cstddef>

namespace kvx::test {

class AllocationWatch {
 public:
  AllocationWatch();
  ~AllocationWatch();
  AllocationWatch(const AllocationWatch&) = delete;
  AllocationWatch& operator=(const AllocationWatch&) = delete;
  std::size_t Largest() const;
  std::size_t Total() const;
};

}  // namespace kvx::test
