/*
 * Holds one process-wide function pointer: Install replaces it and ActiveBodies calls it afresh
 * each time, so no list is kept here.
 */
#include "physics/BodyWorld.h"

#include "physics/BodyClass.h"

namespace kvx {

namespace {
BodyWorld::Lookup& installed() noexcept {
  static BodyWorld::Lookup lookup = nullptr;
  return lookup;
}
}  // namespace

void BodyWorld::Install(Lookup lookup) noexcept { installed() = lookup; }

std::vector<Ref<BodyClass>> BodyWorld::ActiveBodies() {
  Lookup lookup = installed();
  return lookup ? lookup() : std::vector<Ref<BodyClass>>{};
}

}  // namespace kvx
