// PendingMembers: the maker of a group's members that are made on first access. A reader
// of thousands of records hands the group one of these instead of the objects, so members
// nobody asks for are never made (see ObjectGroupClass::FillPending).
#pragma once

#include <cstddef>

#include "core/Object.h"

namespace kvx {

class PendingMembers {
 public:
  virtual ~PendingMembers() = default;
  // The member at index 0..count - 1 of the batch, asked once per index; never Nothing.
  virtual ObjectRef Make(std::size_t index) = 0;
};

}  // namespace kvx
