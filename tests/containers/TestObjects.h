// Small members written the way a game writes stored objects: each offers the by-name
// members it has and no others, and records what the group asked of it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Error.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Variant.h"
#include "core/WeakRef.h"

namespace kvx {
class ListClass;
class PCKFileClass;
}  // namespace kvx

namespace kvx::test {

// The calls made on test objects, in order, as "<tag>.<member>".
std::vector<std::string>& CallLog();

// Runs f and returns the number of the kvx::Error it raised, or 0 when it raised none.
Long ErrorOf(const std::function<void()>& f);

// Values 1..Count of a list, in order.
std::vector<Variant> ListValues(const ListClass& list);

// A member with the whole stored-object protocol.
class TreeClass : public Object {
  KVX_OBJECT(TreeClass)

 public:
  TreeClass() = default;
  explicit TreeClass(String name, std::string tag = "") : Name(std::move(name)), tag_(std::move(tag)) {}

  String Name;
  WeakRef<Object> ParentObject;  // the group names itself here; the group holds the tree
  Long Height = 0;
  bool failRun = false;
  bool failShutdown = false;
  bool failLoad = false;

  void Run();
  void Shutdown();
  Ref<TreeClass> CreateDuplicate();
  // The record: Name, then Height; the file is named after the tree.
  Ref<PCKFileClass> Save();
  void Load(const Ref<PCKFileClass>& File);

 private:
  std::string tag_;
};

// A member offering none of the protocol.
class BareClass : public Object {
  KVX_OBJECT(BareClass)
};

// A member whose Name is a number, to show that names compare as values.
class NumberedClass : public Object {
  KVX_OBJECT(NumberedClass)

 public:
  Long Name = 0;
};

}  // namespace kvx::test
