// The edge between Python and the engine: values both ways, errors both ways, and the one
// thread the engine runs on. Everything here runs with the interpreter's lock held; the
// module never releases it while engine code runs, so engine code that reaches Python
// (handlers, extension members, `IsOn` of a camera written in Python) needs no lock of its own.
#pragma once

#include <Python.h>

#include <span>
#include <vector>

#include "core/Error.h"
#include "core/MemberTable.h"
#include "core/Object.h"
#include "core/Variant.h"

namespace kvx::python {

// A new reference to the Python value of v: the same Python object for the same engine object
// while a Python reference to it lives; a Python extension comes back as itself.
PyObject* ToPython(const Variant& v);
// The Variant for a Python value; `info` (may be null) is the parameter it is passed for:
// an int for a Boolean parameter keeps the engine's by-name rule, a plain Python object for an
// object parameter becomes an extension the engine calls by name. Raises a Python error
// (returns false) for a value no Variant holds.
bool FromPython(PyObject* value, Variant& out);

// The engine object of a kvx.Object (null for any other value).
Object* EngineObjectOf(PyObject* value);
PyObject* WrapObject(const ObjectRef& obj);

// Sets kvx.Error for an engine error; a Python exception that an engine error carried
// from Python code below becomes its cause, so the caller sees the original traceback.
void RaiseEngineError(const Error& e);
// Turns the pending Python exception into an engine error to throw through engine code. The
// exception is kept: if the engine swallows the error (SetParent, Terminate), it is reported
// through sys.unraisablehook when control returns to Python.
[[noreturn]] void ThrowPythonError();
// Called when an engine call returns to Python: reports exceptions the engine swallowed.
void ReportSwallowed();

// False (with kvx.Error set) on a thread other than the engine's.
bool OnEngineThread();

// Runs an engine call from Python: thread check, engine errors to kvx.Error, swallowed
// Python exceptions reported. Returns null with a Python error set on failure.
template <class F>
PyObject* EngineCall(F&& f) {
  if (!OnEngineThread()) return nullptr;
  PyObject* result = nullptr;
  try {
    result = f();
  } catch (const Error& e) {
    RaiseEngineError(e);
    result = nullptr;
  } catch (const std::exception& e) {
    PyErr_SetString(PyExc_RuntimeError, e.what());
    result = nullptr;
  }
  ReportSwallowed();
  return result;
}

// The kvx.Error type, kvx.ByRef type, and the Empty and Null singletons.
extern PyObject* ErrorType;
extern PyObject* EmptyValue;
extern PyObject* NullValue;
extern PyTypeObject* ByRefType;
PyObject* NewByRef(PyObject* value);          // steals value
PyObject* ByRefValue(PyObject* box);          // borrowed
void SetByRefValue(PyObject* box, PyObject* value);  // steals value
bool IsByRef(PyObject* value);

// Calls fn with the arguments as Python values; arguments the signature marks by reference
// are passed as kvx.ByRef boxes and what the callee leaves in them is written back.
Variant CallPython(PyObject* fn, std::span<Variant> args, const MemberSignature* signature);

}  // namespace kvx::python
