/*
 * Carries values, errors and calls across the border between Python objects and the engine's
 * Variants. Values leave through ToPython and come back through FromPython, and CallPython uses
 * both for one call from the engine into Python. ThrowPythonError parks a Python exception in a
 * shared list and throws an engine Error; RaiseEngineError later takes the matching entry out as
 * the cause of the new kvx.Error. What is still parked when an engine call returns goes to
 * ReportSwallowed, so that must run after RaiseEngineError. The global type and helper pointers
 * have to be filled by the module's setup before values are converted.
 */
#include "Bridge.h"

#include <structmember.h>

#include <cmath>
#include <string>
#include <thread>

#include "PyExtension.h"
#include "core/StringUtil.h"

namespace kvx::python {

PyObject* ErrorType = nullptr;
PyObject* EmptyValue = nullptr;
PyObject* NullValue = nullptr;
PyTypeObject* ByRefType = nullptr;
// Set by the module: Python helpers for currency and dates (decimal and datetime do the
// arithmetic), and the engine's thread.
PyObject* CurrencyToPython = nullptr;
PyObject* CurrencyFromPython = nullptr;
PyObject* DateToPython = nullptr;
PyObject* DateFromPython = nullptr;
PyObject* DecimalType = nullptr;
PyObject* SingleType = nullptr;
PyObject* IntegerType = nullptr;
PyObject* ByteType = nullptr;
PyObject* DateTimeType = nullptr;
// Until the module's setup stores the importing thread here, the default id equals that of no
// running thread, so OnEngineThread refuses.
std::thread::id EngineThread;

// Python's errors are raised to the engine as this automation error ("an object raised an
// error") unless they are kvx.Error, whose own number is kept.
constexpr Long kPythonError = 440;

namespace {

// The module builds kvx.ByRef with a size and a member offset computed from sizeof(PyObject), not
// from this struct, so value must stay the one field directly after the head.
struct ByRefObject {
  PyObject_HEAD PyObject* value;
};

// Exceptions of Python code that were turned into engine errors and have not come back to
// Python yet: either as the cause of the kvx.Error at the boundary, or, if the engine
// swallowed them, to sys.unraisablehook.
struct PendingException {
  PyObject* exception;  // strong
  Long number;
  String description;
};
std::vector<PendingException>& pending() {
  static std::vector<PendingException> list;
  return list;
}

// The pending exception, normalised and with its traceback (3.11 has no single call for it).
PyObject* takeException() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* tb = nullptr;
  PyErr_Fetch(&type, &value, &tb);
  if (type == nullptr) return nullptr;
  PyErr_NormalizeException(&type, &value, &tb);
  if (tb != nullptr && value != nullptr) PyException_SetTraceback(value, tb);
  Py_XDECREF(type);
  Py_XDECREF(tb);
  return value;
}

// PyErr_Restore takes over all three references, which is why the type gets a new one here while
// value is the caller's own, given up by this call.
void restoreException(PyObject* value) {  // steals
  if (value == nullptr) return;
  PyObject* tb = PyException_GetTraceback(value);
  PyErr_Restore(Py_NewRef(reinterpret_cast<PyObject*>(Py_TYPE(value))), value, tb);
}

String textOf(PyObject* str) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
  // A str holding a lone surrogate has no strict UTF-8 form. The error is cleared because callers
  // treat the text as obtained and would otherwise return with an exception still set.
  if (utf8 == nullptr) {
    PyErr_Clear();
    return u"?";
  }
  return FromUtf8(std::string_view(utf8, static_cast<std::size_t>(size)));
}

PyObject* stringToPython(const String& s) {
  const std::string utf8 = ToUtf8(s);
  return PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "surrogatepass");
}

// Takes over arg and passes a null one through as failure, so a caller can nest the creation of
// the argument in the call without a check of its own.
PyObject* callHelper(PyObject* helper, PyObject* arg) {
  if (arg == nullptr) return nullptr;
  PyObject* r = PyObject_CallOneArg(helper, arg);
  Py_DECREF(arg);
  return r;
}

}  // namespace

PyObject* NewByRef(PyObject* value) {
  auto* box = PyObject_New(ByRefObject, ByRefType);
  if (box == nullptr) {
    Py_DECREF(value);
    return nullptr;
  }
  // PyObject_New leaves the field uninitialised, so it is assigned directly; SetByRefValue would
  // try to release whatever the memory happened to hold. The value is consumed on the failure path
  // too.
  box->value = value;
  return reinterpret_cast<PyObject*>(box);
}
PyObject* ByRefValue(PyObject* box) { return reinterpret_cast<ByRefObject*>(box)->value; }
void SetByRefValue(PyObject* box, PyObject* value) {
  auto* b = reinterpret_cast<ByRefObject*>(box);
  // The new value is in place before the old one is released, since that release can run Python
  // code that reads the same box.
  Py_XSETREF(b->value, value);
}
bool IsByRef(PyObject* value) { return PyObject_TypeCheck(value, ByRefType) != 0; }

PyObject* ToPython(const Variant& v) {
  switch (v.Type()) {
    case VarType::Empty:
      return Py_NewRef(EmptyValue);
    case VarType::Null:
      return Py_NewRef(NullValue);
    case VarType::Integer:
      return PyLong_FromLong(v.RawInteger());
    case VarType::Long:
      return PyLong_FromLong(v.RawLong());
    case VarType::Byte:
      return PyLong_FromLong(v.RawByte());
    case VarType::Error:
      return PyLong_FromLong(v.RawLong());
    case VarType::Single:
      return PyFloat_FromDouble(v.RawSingle());
    case VarType::Double:
      return PyFloat_FromDouble(v.RawDouble());
    case VarType::Boolean:
      return PyBool_FromLong(v.RawInteger() != 0);
    // The raw amount is an integer in ten-thousandths, and the helper moves the decimal point four
    // places: raw 12345 becomes Decimal 1.2345, with no float in between.
    case VarType::Currency:
      return callHelper(CurrencyToPython, PyLong_FromLongLong(v.RawCurrency()));
    case VarType::Date:
      return callHelper(DateToPython, PyFloat_FromDouble(v.RawDouble()));
    case VarType::String:
      return stringToPython(v.RawString());
    case VarType::Object: {
      const ObjectRef& obj = v.RawObject();
      if (!obj) Py_RETURN_NONE;
      // An extension already stands for a Python object, so that object is returned; wrapping it
      // would give Python a second identity for the same thing.
      if (auto* ext = dynamic_cast<PyExtension*>(obj.Get())) return Py_NewRef(ext->Python());
      return WrapObject(obj);
    }
  }
  PyErr_SetString(ErrorType, "a value of an unknown kind");
  return nullptr;
}

// The order of the tests matters. The three singletons are compared by identity, bool comes before
// int because it is a subclass of it, and the width markers come before the general int and float
// tests that would also accept them. On failure a Python error is set and out should not be used.
bool FromPython(PyObject* value, Variant& out) {
  if (value == Py_None) {
    out = Variant(nullptr);
  } else if (value == EmptyValue) {
    out = Variant();
  } else if (value == NullValue) {
    out = Variant::Null();
  } else if (PyBool_Check(value)) {
    out = Variant(value == Py_True);
  } else if (!PyLong_CheckExact(value) && !PyFloat_CheckExact(value) &&
             (Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(SingleType) ||
              Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(IntegerType) ||
              Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(ByteType))) {
    // The width a game asked for: the engine's own conversion checks the range.
    Variant wide;
    if (Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(SingleType)) {
      out = Variant(static_cast<float>(PyFloat_AsDouble(value)));
      return true;
    }
    const long long n = PyLong_AsLongLong(value);
    if (n == -1 && PyErr_Occurred()) {
      PyErr_Clear();
      wide = Variant(PyLong_AsDouble(value));
    } else {
      // A value outside 32 bits travels as a double so that the narrowing conversion below sees
      // its real size and refuses it, instead of a wrapped number that might fit.
      wide = n >= INT32_MIN && n <= INT32_MAX ? Variant(static_cast<Long>(n)) : Variant(static_cast<double>(n));
    }
    try {
      if (Py_TYPE(value) == reinterpret_cast<PyTypeObject*>(IntegerType)) {
        out = Variant(wide.ToInteger());
      } else {
        out = Variant(wide.ToByte());
      }
    } catch (const Error& e) {
      RaiseEngineError(e);
      return false;
    }
  } else if (PyLong_Check(value)) {
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(value, &overflow);
    if (overflow == 0 && n >= INT32_MIN && n <= INT32_MAX) {
      // For example 70000 stays a Long, while 3000000000 exceeds INT32_MAX and becomes the double
      // 3e9.
      out = Variant(static_cast<Long>(n));
    } else {
      // Too wide for 32 bits: a double, which an integer parameter refuses with error 6.
      const double d = PyLong_AsDouble(value);
      if (d == -1.0 && PyErr_Occurred()) {
        PyErr_Clear();
        // An int too large even for a double, such as 10 to the power 400, becomes an infinity
        // with the sign that the overflow flag reports.
        out = Variant(std::copysign(HUGE_VAL, overflow < 0 ? -1.0 : 1.0));
      } else {
        out = Variant(d);
      }
    }
  } else if (PyFloat_Check(value)) {
    out = Variant(PyFloat_AS_DOUBLE(value));
  } else if (PyUnicode_Check(value)) {
    out = Variant(textOf(value));
  } else if (Object* obj = EngineObjectOf(value)) {
    out = Variant(ObjectRef(obj));
  } else if (IsByRef(value)) {
    // Unwraps by recursion, so a box inside a box yields the innermost value.
    return FromPython(ByRefValue(value), out);
  } else if (PyObject_IsInstance(value, DecimalType) == 1) {
    // The helper multiplies by 10000 and rounds half to even: 1.23455 gives 12345.5, which is
    // stored as 12346, that is 1.2346. A result beyond 64 bits is reported as an overflow.
    PyObject* scaled = PyObject_CallOneArg(CurrencyFromPython, value);
    if (scaled == nullptr) return false;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(scaled, &overflow);
    Py_DECREF(scaled);
    if (overflow != 0) {
      RaiseEngineError(Error(ErrorNumber::Overflow, "Overflow: the amount does not fit a currency"));
      return false;
    }
    out = Variant::FromCurrency(n);
  } else if (PyObject_IsInstance(value, DateTimeType) == 1) {
    // Dates are days since 30 December 1899 with the time as a fraction, so 1 January 1900 at
    // 06:00 becomes 2.25. The helper drops a time zone without shifting the clock time.
    PyObject* days = PyObject_CallOneArg(DateFromPython, value);
    if (days == nullptr) return false;
    out = Variant::FromDate(PyFloat_AsDouble(days));
    Py_DECREF(days);
  } else {
    // Any other Python object is an extension the engine calls by name.
    try {
      out = Variant(ObjectRef(PyExtension::Of(value)));
    } catch (const Error& e) {
      RaiseEngineError(e);
      return false;
    }
  }
  return true;
}

void RaiseEngineError(const Error& e) {
  PyObject* desc = stringToPython(e.Description());
  PyObject* exc = desc != nullptr ? PyObject_CallFunction(ErrorType, "lO", static_cast<long>(e.Number()), desc) : nullptr;
  Py_XDECREF(desc);
  if (exc == nullptr) return;
  auto& list = pending();
  // Entries are matched by number and description, the two things an Error carries through the
  // engine. With equal entries the oldest is taken. Its reference moves into the cause, so erasing
  // the entry must not release it.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->number == e.Number() && it->description == e.Description()) {
      PyException_SetCause(exc, it->exception);  // steals the reference
      list.erase(it);
      break;
    }
  }
  PyErr_SetObject(ErrorType, exc);
  Py_DECREF(exc);
}

void ThrowPythonError() {
  PyObject* exc = takeException();
  if (exc == nullptr) throw Error(kPythonError, "Python: an error without an exception");
  Long number = kPythonError;
  String description;
  PyObject* numberAttr = nullptr;
  PyObject* descAttr = nullptr;
  // A kvx.Error keeps its own number and description, so an engine error that crosses Python code
  // arrives unchanged. Anything else gets the general number and a text: ValueError("bad") becomes
  // "Python ValueError: bad". If either attribute cannot be read, the second form is used.
  if (PyObject_IsInstance(exc, ErrorType) == 1 && (numberAttr = PyObject_GetAttrString(exc, "number")) != nullptr &&
      (descAttr = PyObject_GetAttrString(exc, "description")) != nullptr) {
    number = static_cast<Long>(PyLong_AsLong(numberAttr));
    description = textOf(descAttr);
  } else {
    PyErr_Clear();
    PyObject* text = PyObject_Str(exc);
    description = u"Python " + FromUtf8(Py_TYPE(exc)->tp_name) + u": " + (text ? textOf(text) : String(u"?"));
    Py_XDECREF(text);
  }
  Py_XDECREF(numberAttr);
  Py_XDECREF(descAttr);
  PyErr_Clear();
  // The list now owns the exception, until RaiseEngineError or ReportSwallowed takes it.
  pending().push_back(PendingException{exc, number, description});
  throw Error(number, description);
}

void ReportSwallowed() {
  auto& list = pending();
  if (list.empty()) return;
  // An error already set for the caller is put aside and restored at the end, because reporting
  // uses the same error indicator and would consume it.
  PyObject* current = takeException();
  // The list is emptied before the loop because the unraisable hook can run Python code that
  // enters the engine again and adds to or reports from the same list.
  std::vector<PendingException> swallowed = std::move(list);
  list.clear();
  for (PendingException& p : swallowed) {
    restoreException(p.exception);
    PyObject* context = PyUnicode_FromString("an error the engine ignores, raised in Python code it called");
    PyErr_WriteUnraisable(context);
    Py_XDECREF(context);
  }
  restoreException(current);
}

bool OnEngineThread() {
  if (std::this_thread::get_id() == EngineThread) return true;
  RaiseEngineError(Error(ErrorNumber::EngineError,
                         "The engine runs on the thread that imported kvx; it was called from another thread"));
  return false;
}

// Without a signature nothing is boxed, and args stay as they were. The tuple owns the boxes, so
// it is released after they have been read back. Write-back goes from left to right and stops at
// the first value that cannot be converted, leaving earlier arguments already changed.
Variant CallPython(PyObject* fn, std::span<Variant> args, const MemberSignature* signature) {
  PyObject* tuple = PyTuple_New(static_cast<Py_ssize_t>(args.size()));
  if (tuple == nullptr) ThrowPythonError();
  std::vector<bool> boxed(args.size(), false);
  for (std::size_t i = 0; i < args.size(); ++i) {
    PyObject* value = ToPython(args[i]);
    if (value != nullptr && signature != nullptr && i < signature->params.size() && signature->params[i].byRef) {
      value = NewByRef(value);
      boxed[i] = true;
    }
    // Covers a failed conversion and a failed box alike. Releasing the partly filled tuple is fine
    // because its unset slots are null.
    if (value == nullptr) {
      Py_DECREF(tuple);
      ThrowPythonError();
    }
    PyTuple_SET_ITEM(tuple, static_cast<Py_ssize_t>(i), value);
  }
  PyObject* result = PyObject_Call(fn, tuple, nullptr);
  if (result == nullptr) {
    Py_DECREF(tuple);
    ThrowPythonError();
  }
  Variant out;
  bool ok = FromPython(result, out);
  Py_DECREF(result);
  for (std::size_t i = 0; ok && i < args.size(); ++i) {
    if (boxed[i]) ok = FromPython(ByRefValue(PyTuple_GET_ITEM(tuple, static_cast<Py_ssize_t>(i))), args[i]);
  }
  Py_DECREF(tuple);
  if (!ok) ThrowPythonError();
  return out;
}

}  // namespace kvx::python
