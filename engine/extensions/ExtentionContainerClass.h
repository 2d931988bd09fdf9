// ExtentionContainerClass: the holder of one game extension inside an engine object (entity
// instance, environment, player, camera, controller, hard point). It asks the current
// engine's factory for the extension, tells the extension its owner, and later terminates,
// saves and loads it. The extension is reached only by name: SetParent, Terminate, Save,
// Load and CreateNewInstance.
#pragma once

#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/WeakRef.h"

namespace kvx {

class PCKFileClass;

class ExtentionContainerClass : public Object {
  KVX_OBJECT(ExtentionContainerClass)

 public:
  ExtentionContainerClass();
  // Calls no extension code: ending the extension is the owner's release step (Terminate,
  // then clearing ExtentionObject), run while the owner is still whole.
  ~ExtentionContainerClass() override;

  ObjectRef ExtentionObject;  // the extension, or Nothing

  // Asks the current engine's factory for ExtName and attaches the result. An empty name
  // does nothing at all; with another name and no engine or no factory, error 91. A name
  // the factory does not know leaves the container without an extension.
  void GetExtention(const String& ExtName);
  // Holds Obj (an extension held before is released without being terminated) and calls
  // its SetParent with the owner, ignoring every error.
  void AttachExtention(const ObjectRef& Obj);
  // The owner: named without being held, since the owner owns the container. A container
  // that outlives its owner finds Nothing there (and hands Nothing to SetParent).
  void SetParentObject(const ObjectRef& Obj);
  ObjectRef ParentObject() const noexcept { return owner_.Get(); }

  Boolean HasObject() const noexcept;
  // A fresh extension of the same kind, made by the extension's CreateNewInstance; Nothing
  // when the container holds none.
  ObjectRef CreateNewInstance();
  // Calls the extension's Terminate, ignoring every error. ExtentionObject is kept.
  void Terminate();

  // The record: a PCK library of two files, exported as one PCK file: the file the
  // extension's Save returns, then a record of one string, the extension's class name.
  // Error 91 when the container holds no extension.
  Ref<PCKFileClass> Save();
  // Asks the current engine's factory for the saved class name, tells the new extension its
  // owner (SetParent) and hands it the saved file (its Load), all while the container still
  // holds the old extension. When that succeeds the old extension is terminated and the new
  // one held; when it fails the new one is terminated and the old one stays. Error 91 when
  // the factory does not know the name; a record that is not an extension record is refused
  // (error 321) before the factory is asked.
  void Load(const Ref<PCKFileClass>& File);

 private:
  WeakRef<Object> owner_;
};

}  // namespace kvx
