// PyExtension: a Python object the engine holds and calls by name (a game's factory, a car's
// extension, a camera written in Python). Its member table is made once per Python class
// from the class's attributes: callables are methods, other attributes (and annotated names)
// are properties read and assigned on the instance. Names starting with "_" are left out.
//
// It derives from ExternalFunctionsTemplateClass so that any Python object can be given to
// CreateEngine as the game's factory: the engine asks it for CreateExtentionInstance by name.
//
// The extension holds its Python object; one Python object has one PyExtension while the
// engine holds it, so an extension handed back to Python is the object the game made.
#pragma once

#include <Python.h>

#include "core/MemberTable.h"
#include "extensions/ExternalFunctionsTemplateClass.h"

namespace kvx::python {

class PyExtension : public ExternalFunctionsTemplateClass {
 public:
  // The extension of a Python object: the one that exists, or a new one.
  static Ref<PyExtension> Of(PyObject* object);
  ~PyExtension() override;

  StringView ClassName() const override;
  const MemberTable& Members() const override;
  ObjectRef CreateExtentionInstance(const String& Name) override;

  PyObject* Python() const noexcept { return object_; }  // borrowed

 private:
  explicit PyExtension(PyObject* object);
  PyObject* object_;  // strong
  const struct PythonClass* class_;
};

}  // namespace kvx::python
