/*
 * Replaces the global operator new and delete so that allocations can be measured while a watch is
 * alive. The counters are plain globals shared by all watches: a new one resets them, and any
 * one's end stops the counting.
 */
#include "AllocationWatch.h"

#include <cstdlib>
#include <new>

namespace {
bool watching = false;
std::size_t largest = 0;
std::size_t total = 0;

void* allocate(std::size_t n) {
  if (watching) {
    if (n > largest) largest = n;
    total += n;
  }
  // malloc(0) may return null, which would pass for a failure, so one byte is asked for.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace kvx::test {
AllocationWatch::AllocationWatch() {
  largest = 0;
  total = 0;
  watching = true;
}
AllocationWatch::~AllocationWatch() { watching = false; }
std::size_t AllocationWatch::Largest() const { return largest; }
std::size_t AllocationWatch::Total() const { return total; }
}  // namespace kvx::test
