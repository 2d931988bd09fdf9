// BoundedArray<T>: the caller's array of the object interface, with explicit lower and upper
// bounds. The containers copy into and out of such arrays (Export, Import, ExportArray,
// ImportArray, ImportProperties), and their results depend on the bounds: an export of n
// values may be indexed 1..n or 0..n, and an import takes elements 1..UBound.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/Error.h"
#include "core/Types.h"

namespace kvx {

template <class T>
class BoundedArray {
 public:
  // An empty array: bounds 0..-1.
  BoundedArray() = default;
  BoundedArray(Long lower, Long upper) { ReDim(lower, upper); }
  // Elements given in order from the lower bound.
  BoundedArray(Long lower, std::initializer_list<T> items) : lower_(lower), items_(items) {}

  // Re-creates the array with the given bounds; old elements are dropped and the new ones
  // are default values. An upper bound one below the lower makes an empty array.
  void ReDim(Long lower, Long upper) {
    const long long length = static_cast<long long>(upper) - lower + 1;
    if (length < 0) {
      ThrowError(ErrorNumber::SubscriptOutOfRange,
                 "Array bounds " + std::to_string(lower) + ".." + std::to_string(upper) + " are reversed");
    }
    std::vector<T> fresh(static_cast<std::size_t>(length));
    items_.swap(fresh);
    lower_ = lower;
  }

  Long LBound() const noexcept { return lower_; }
  Long UBound() const noexcept { return static_cast<Long>(lower_ + static_cast<long long>(items_.size()) - 1); }
  Long Length() const noexcept { return static_cast<Long>(items_.size()); }

  // Elements by index within LBound..UBound; any other index raises error 9.
  T& operator[](Long index) { return items_[offset(index)]; }
  const T& operator[](Long index) const { return items_[offset(index)]; }

  // For the imports: the number of elements 1..UBound that an import takes (0 when the upper
  // bound is below 1). Raises error 9, before anything is changed, when the array does not
  // hold all of 1..UBound because its lower bound is above 1.
  Long CountFromOne(std::string_view what) const {
    const Long upper = UBound();
    if (upper < 1) return 0;
    if (lower_ > 1) {
      ThrowError(ErrorNumber::SubscriptOutOfRange, std::string(what) + " starts at index " + std::to_string(lower_) +
                                                       " but elements 1.." + std::to_string(upper) + " are needed");
    }
    return upper;
  }

 private:
  std::size_t offset(Long index) const {
    if (index < lower_ || index > UBound()) ThrowOutOfRange("Array index", index, lower_, UBound());
    return static_cast<std::size_t>(static_cast<long long>(index) - lower_);
  }

  Long lower_ = 0;
  std::vector<T> items_;
};

}  // namespace kvx
