// Shared steps of the visual-set templates: typed members of their groups, and replacing a
// group's members by those of a group that was loaded aside (so that a refused record
// changes nothing, while everyone holding the group keeps seeing the same group).
#pragma once

#include <string>

#include "containers/ObjectGroupClass.h"
#include "core/Error.h"

namespace kvx::visualsets {

// The member at index without taking a reference (valid until the group changes); null for an
// empty position, error 13 for an object of another class.
template <class T>
T* MemberPointer(const ObjectGroupClass& group, Long index, const char* what) {
  Object* o = group.Peek(index);
  if (!o) return nullptr;
  T* typed = MemberCast<T>(o);
  if (!typed) {
    ThrowError(ErrorNumber::TypeMismatch,
               std::string("Type mismatch: ") + what + " " + std::to_string(index) + " is an object of another class");
  }
  return typed;
}

template <class T>
Ref<T> Member(const ObjectGroupClass& group, Long index, const char* what) {
  return Ref<T>(MemberPointer<T>(group, index, what));
}

inline void TakeMembers(ObjectGroupClass& into, const ObjectGroupClass& from) {
  into.Clear();
  for (Long i = 1; i <= from.Count; ++i) into.Add(from.StoredObjects(i));
}

}  // namespace kvx::visualsets
