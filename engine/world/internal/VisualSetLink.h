// How entities drive their visual sets: the template's set and the instance's running copy
// are reached through here, so the entity classes name no member of the visual-set classes.
#pragma once

#include "core/Object.h"

namespace kvx {

class BodyClass;
class PCKFileClass;

class VisualSetLink {
 public:
  // A new, empty visual set template / instance (Nothing when the visual classes are absent).
  static ObjectRef NewSet();
  static ObjectRef NewInstance();

  static void Init(const ObjectRef& instance, const Ref<BodyClass>& body, const ObjectRef& set);
  static void Run(const ObjectRef& instance);
  // The instance's release step: its visual leaves the body's frame, which is deleted.
  static void Release(const ObjectRef& instance);
  static Ref<PCKFileClass> Save(const ObjectRef& instance);
  static void Load(const ObjectRef& instance, const Ref<PCKFileClass>& file, const ObjectRef& set);
};

}  // namespace kvx
