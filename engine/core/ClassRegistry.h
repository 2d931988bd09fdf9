// The class registry: "KVX." followed by a class name creates an object of that class. Every
// public class of the engine registers itself (KVX_REGISTER_CLASS in its source); a game
// registers its own classes with Register before it loads records that name them.
#pragma once

#include <functional>
#include <vector>

#include "core/Error.h"
#include "core/Object.h"

namespace kvx {

class ClassRegistry {
 public:
  using Factory = std::function<ObjectRef()>;

  // Registers or replaces a class. The name is the bare class name ("Point3DClass").
  static void Register(StringView className, Factory factory);
  static bool IsRegistered(StringView className);

  // Creates an object from "KVX." + class name; the prefix and the name ignore letter case.
  // An unknown or malformed name raises error 429 with the name in the description.
  static ObjectRef Create(StringView progId);

  // Creates and checks the class; error 13 when the registered class is not a T.
  template <class T>
  static Ref<T> CreateAs(StringView progId);

  static std::vector<String> RegisteredNames();
};

template <class T>
Ref<T> ClassRegistry::CreateAs(StringView progId) {
  ObjectRef obj = Create(progId);
  Ref<T> typed = RefCast<T>(obj);
  if (!typed) {
    throw Error(ErrorNumber::TypeMismatch, "Type mismatch: the registered class is of another kind");
  }
  return typed;
}

namespace detail {
struct ClassRegistration {
  ClassRegistration(StringView name, ClassRegistry::Factory f) { ClassRegistry::Register(name, std::move(f)); }
};
}  // namespace detail

}  // namespace kvx

// In a class's source file: makes "KVX.<ClassIdent>" create a new ClassIdent.
#define KVX_REGISTER_CLASS(ClassIdent)                                                      \
  namespace {                                                                               \
  const ::kvx::detail::ClassRegistration kvxRegistration_##ClassIdent(u"" #ClassIdent, [] { \
    return ::kvx::ObjectRef(::kvx::MakeRef<ClassIdent>());                                  \
  });                                                                                       \
  }
