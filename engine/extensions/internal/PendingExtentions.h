// Extensions loaded from container records but not yet put in their containers. An owner
// whose record holds several extensions (an entity and its hard points) loads them all here
// after the rest of its record is known good, and then places all of them or none: a refused
// record leaves every container with the extension it held, and every extension made for
// the refused record is terminated, since its Load may already have subscribed somewhere.
//
// Terminate is the only game code Keep and Drop run, with its errors ignored; neither fails.
// The destructor calls no extension code: an owner ends the set with Keep or Drop.
#pragma once

#include <vector>

#include "core/Object.h"
#include "core/Ref.h"
#include "extensions/ExtentionContainerClass.h"

namespace kvx {

class PCKFileClass;

class PendingExtentions {
 public:
  PendingExtentions() = default;
  PendingExtentions(const PendingExtentions&) = delete;
  PendingExtentions& operator=(const PendingExtentions&) = delete;

  // Reads a container record (error 321 for a damaged one), asks the current engine's
  // factory for its class (error 91 when it knows none), tells the new extension the owner of
  // `into` (SetParent, errors ignored) and hands it the saved state (its Load). On any error
  // every extension of the set, this one included, is dropped before the error passes on.
  void Load(ExtentionContainerClass& into, const Ref<PCKFileClass>& File);
  // Each container terminates the extension it held and holds its new one instead.
  void Keep();
  // Terminates every new extension; the containers keep what they held.
  void Drop();

 private:
  struct Entry {
    Ref<ExtentionContainerClass> into;
    ObjectRef extension;
  };
  std::vector<Entry> entries_;
};

}  // namespace kvx
