// The kvx module: one Python class per engine class, made at import from the class registry
// and each class's member table (no code per class). Fields and properties are attributes
// (an indexed property is an object indexed with []), methods are methods, events are
// attributes with subscribe(). The types are written against the C API for speed; pybind11
// makes the module.
#include <pybind11/pybind11.h>

#include <Python.h>
#include <structmember.h>

#include <map>
#include <string>
#include <thread>
#include <unordered_map>

#include "Bridge.h"
#include "PyExtension.h"
#include "core/ClassRegistry.h"
#include "core/Random.h"
#include "core/StringUtil.h"
#include "runtime/GlobalsClass.h"
#include "world/EnvironmentClass.h"
#include "world/WorldDigest.h"

namespace kvx::python {

// Defined in Bridge.cpp and not declared in its header, so a change of type there has to be
// repeated here by hand.
extern PyObject* CurrencyToPython;
extern PyObject* CurrencyFromPython;
extern PyObject* DateToPython;
extern PyObject* DateFromPython;
extern PyObject* DecimalType;
extern PyObject* SingleType;
extern PyObject* IntegerType;
extern PyObject* ByteType;
extern PyObject* DateTimeType;
extern std::thread::id EngineThread;

namespace {

// Instances are made in WrapObject, which takes the counted reference, and end in objectDealloc,
// which gives it back. While obj is set, the object is listed in wrappers(). Python classes
// derived from kvx.Object rely on this layout staying at the front.
struct KvxObject {
  PyObject_HEAD Object* obj;  // counted
  PyObject* weakrefs;
};

// obj and def of an indexed property or an event reached through an instance.
struct BoundMember {
  PyObject_HEAD PyObject* owner;  // the kvx.Object
  const MemberDef* def;
};

// One descriptor serves a member for all instances of its class. It points into the member table,
// so the table's entries must stay in place as long as the class exists. The vectorcall pointer is
// read by the interpreter at the offset given in descrMembers and is null for anything but
// methods.
struct MemberDescr {
  PyObject_HEAD const MemberDef* def;
  PyObject* name;
  PyObject* doc;
  vectorcallfunc vectorcall;
};

// Held by pointer because PyObject_New runs no C++ constructors; null means cancelled.
struct SubscriptionObject {
  PyObject_HEAD Subscription* sub;
};

PyTypeObject* ObjectType = nullptr;
PyTypeObject* FieldDescrType = nullptr;
PyTypeObject* MethodDescrType = nullptr;
PyTypeObject* IndexedType = nullptr;
PyTypeObject* EventType = nullptr;
PyTypeObject* SubscriptionType = nullptr;
// Borrowed: no reference is taken when InitModule stores it.
PyObject* Module = nullptr;

// The Python object of each engine object that Python holds now (borrowed: the wrapper
// removes itself when it ends). The wrapper holds the engine object, so an address here is
// never reused while it is listed.
std::unordered_map<const Object*, PyObject*>& wrappers() {
  static std::unordered_map<const Object*, PyObject*> map;
  return map;
}
// The Python class of each member table, and of each registered class name.
std::unordered_map<const MemberTable*, PyTypeObject*>& typesByTable() {
  static std::unordered_map<const MemberTable*, PyTypeObject*> map;
  return map;
}
std::map<String, PyTypeObject*>& placeholders() {  // registered classes not yet seen made
  static std::map<String, PyTypeObject*> map;
  return map;
}
// The reverse of typesByTable, for members(cls), which starts from the Python class. fillClass
// writes both maps together.
std::unordered_map<PyTypeObject*, const MemberTable*>& tablesByType() {
  static std::unordered_map<PyTypeObject*, const MemberTable*> map;
  return map;
}

PyObject* str(StringView s) {
  const std::string u = ToUtf8(s);
  return PyUnicode_FromStringAndSize(u.data(), static_cast<Py_ssize_t>(u.size()));
}

// An unchecked cast with a borrowed result. Functions that can be given an arbitrary Python object
// test it first, through checkInstance or EngineObjectOf.
Object* self(PyObject* o) { return reinterpret_cast<KvxObject*>(o)->obj; }

// Variants of Python arguments, on the stack for the usual few.
struct Args {
  // Up to 8 arguments use the inline array and 9 or more use the vector. The vector is declared
  // before data, so it is already sized when data takes its address. Because data may point into
  // the object itself, an Args must not be copied or moved.
  explicit Args(std::size_t n) : heap(n > kInline ? n : 0), data(n > kInline ? heap.data() : inline_), size(n) {}
  static constexpr std::size_t kInline = 8;
  Variant inline_[kInline];
  std::vector<Variant> heap;
  Variant* data;
  std::size_t size;
  // Stops at the first value that cannot be converted, with the Python error set; later slots stay
  // empty.
  bool fill(PyObject* const* items) {
    for (std::size_t i = 0; i < size; ++i) {
      if (!FromPython(items[i], data[i])) return false;
    }
    return true;
  }
  std::span<Variant> span() { return {data, size}; }
  // Boxes given for by-reference parameters receive what the member wrote back.
  bool writeBack(PyObject* const* items) {
    for (std::size_t i = 0; i < size; ++i) {
      // Whether to write back is decided by the box, not by the signature. With kvx.ByRef(5), fill
      // unwraps the 5, the member may put 7 into data[i], and the box then holds 7. A plain value
      // passed for the same parameter gets nothing back.
      if (IsByRef(items[i])) {
        PyObject* v = ToPython(data[i]);
        if (v == nullptr) return false;
        SetByRefValue(items[i], v);
      }
    }
    return true;
  }
};

// ---- kvx.Object -------------------------------------------------------------------------

PyObject* objectNew(PyTypeObject* type, PyObject* args, PyObject* kwargs) {
  if (PyTuple_GET_SIZE(args) != 0 || (kwargs != nullptr && PyDict_GET_SIZE(kwargs) != 0)) {
    PyErr_SetString(PyExc_TypeError, "engine classes are made without arguments");
    return nullptr;
  }
  // The class name is looked up as an attribute, so a Python subclass inherits it, while
  // kvx.Object itself has none and cannot be instantiated. The Python type of the result comes
  // from WrapObject, not from the type being called.
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "_kvx_class");
  if (name == nullptr) return nullptr;
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(name, &size);
  const String progId = u"KVX." + FromUtf8(std::string_view(utf8 ? utf8 : "", static_cast<std::size_t>(size)));
  Py_DECREF(name);
  return EngineCall([&]() -> PyObject* { return WrapObject(ClassRegistry::Create(progId)); });
}

void objectDealloc(PyObject* o) {
  auto* k = reinterpret_cast<KvxObject*>(o);
  if (k->weakrefs != nullptr) PyObject_ClearWeakRefs(o);
  if (k->obj != nullptr) {
    // The entry goes and obj is cleared before Release, because Python code run by the release
    // could look up the same engine object and would be handed this dying wrapper.
    wrappers().erase(k->obj);
    Object* obj = std::exchange(k->obj, nullptr);
    obj->Release();  // may run the object's release step, and Python code
  }
  PyTypeObject* type = Py_TYPE(o);
  type->tp_free(o);
  // Each instance of a type made at run time holds a reference to that type. It is given back
  // last, after tp_free has been read from it. The other dealloc functions here do the same.
  Py_DECREF(type);
}

PyObject* objectRepr(PyObject* o) {
  const std::string name = ToUtf8(self(o)->ClassName());
  // Prints the address of the engine object, not of the wrapper, so it stays the same when the
  // object is wrapped again later.
  return PyUnicode_FromFormat("<kvx.%s at %p>", name.c_str(), static_cast<void*>(self(o)));
}

PyObject* objectMembers(PyObject* o, PyObject*);
PyMethodDef objectMethods[] = {
    {"_kvx_members", objectMembers, METH_NOARGS, "the member table as (name, kind, params, result) tuples"},
    {nullptr, nullptr, 0, nullptr}};

// PyType_FromSpec reads this entry to learn where the weak reference list is kept, which makes
// engine objects usable with Python's weakref.
PyMemberDef objectMemberDefs[] = {
    {"__weaklistoffset__", T_PYSSIZET, offsetof(KvxObject, weakrefs), READONLY, nullptr}, {nullptr, 0, 0, 0, nullptr}};
PyType_Slot objectSlots[] = {
    {Py_tp_members, objectMemberDefs},
    {Py_tp_new, reinterpret_cast<void*>(objectNew)},
    {Py_tp_dealloc, reinterpret_cast<void*>(objectDealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(objectRepr)},
    {Py_tp_methods, objectMethods},
    {Py_tp_doc, const_cast<char*>("An engine object. Its class lists the members of the engine class.")},
    {0, nullptr}};

// ---- members ----------------------------------------------------------------------------

const char* kindName(MemberKind k) {
  switch (k) {
    case MemberKind::Field:
      return "field";
    case MemberKind::Property:
      return "property";
    case MemberKind::Method:
      return "method";
    case MemberKind::Event:
      return "event";
  }
  return "?";
}

PyObject* paramTuple(const ParamInfo& p) {
  // The O format takes its own reference to the two shared booleans, while N consumes the new
  // string.
  return Py_BuildValue("(iOON)", static_cast<int>(p.type), p.byRef ? Py_True : Py_False,
                       p.optional ? Py_True : Py_False, str(p.objectClass));
}

// (name, kind, params or None when undeclared, result or None) for each member.
PyObject* membersList(const MemberTable& table) {
  PyObject* list = PyList_New(0);
  for (const MemberDef& m : table.All()) {
    // None means that no signature was declared, which differs from the empty tuple of a member
    // declared without parameters.
    PyObject* params = Py_NewRef(Py_None);
    PyObject* result = Py_NewRef(Py_None);
    if (m.signature != nullptr) {
      Py_SETREF(params, PyTuple_New(static_cast<Py_ssize_t>(m.signature->params.size())));
      for (std::size_t i = 0; i < m.signature->params.size(); ++i) {
        PyTuple_SET_ITEM(params, static_cast<Py_ssize_t>(i), paramTuple(m.signature->params[i]));
      }
      Py_SETREF(result, paramTuple(m.signature->result));
    }
    // The N items hand their references to the tuple. PyList_Append takes a reference of its own,
    // hence the release after it.
    PyObject* item = Py_BuildValue("(NsNN)", str(m.name), kindName(m.Kind()), params, result);
    PyList_Append(list, item);
    Py_DECREF(item);
  }
  return list;
}

PyObject* objectMembers(PyObject* o, PyObject*) { return membersList(self(o)->Members()); }

bool checkInstance(PyObject* o) {
  if (o != nullptr && PyObject_TypeCheck(o, ObjectType) && self(o) != nullptr) return true;
  PyErr_SetString(PyExc_TypeError, "an engine member needs an engine object");
  return false;
}

// A property whose signature lists parameters needs an index. Without a signature the parameters
// are unknown and it is read as a plain value.
bool hasIndex(const MemberDef& def) { return def.signature != nullptr && !def.signature->params.empty(); }

PyObject* bindMember(PyTypeObject* type, PyObject* owner, const MemberDef* def) {
  auto* b = PyObject_New(BoundMember, type);
  if (b == nullptr) return nullptr;
  // The strong reference keeps the engine object alive for as long as Python holds obj.Prop or
  // obj.Event, even after obj itself is dropped.
  b->owner = Py_NewRef(owner);
  b->def = def;
  return reinterpret_cast<PyObject*>(b);
}

void boundDealloc(PyObject* o) {
  Py_DECREF(reinterpret_cast<BoundMember*>(o)->owner);
  PyTypeObject* type = Py_TYPE(o);
  PyObject_Free(o);
  Py_DECREF(type);
}

PyObject* fieldGet(PyObject* d, PyObject* obj, PyObject*) {
  auto* descr = reinterpret_cast<MemberDescr*>(d);
  // Access through the class, as in kvx.BodyClass.Position, gives the descriptor itself, where its
  // documentation can be read.
  if (obj == nullptr) return Py_NewRef(d);
  if (!checkInstance(obj)) return nullptr;
  const MemberDef* def = descr->def;
  // Events and indexed properties are not read here. They become small bound objects, and the
  // engine is reached when those are indexed, called or subscribed to.
  if (def->Kind() == MemberKind::Event) return bindMember(EventType, obj, def);
  if (hasIndex(*def)) return bindMember(IndexedType, obj, def);
  return EngineCall([&]() -> PyObject* {
    if (def->get == nullptr) {
      throw Error(ErrorNumber::PropertyIsWriteOnly, u"Property " + def->name + u" is write-only");
    }
    return ToPython(def->get(*self(obj), {}));
  });
}

int fieldSet(PyObject* d, PyObject* obj, PyObject* value) {
  const MemberDef* def = reinterpret_cast<MemberDescr*>(d)->def;
  if (!checkInstance(obj)) return -1;
  if (value == nullptr) {
    PyErr_SetString(PyExc_AttributeError, "engine members cannot be deleted");
    return -1;
  }
  Variant v;
  // The thread is checked before the conversion, since turning a value into a Variant may take a
  // reference to an engine object. EngineCall repeats the check but runs too late for that.
  if (!OnEngineThread() || !FromPython(value, v)) return -1;
  PyObject* r = EngineCall([&]() -> PyObject* {
    if (def->let == nullptr) {
      const String what = def->Kind() == MemberKind::Event ? u"event " : u"property ";
      throw Error(ErrorNumber::PropertyIsReadOnly,
                  u"Can't assign to read-only " + what + def->name + u" of " + String(self(obj)->ClassName()));
    }
    def->let(*self(obj), {}, v);
    Py_RETURN_NONE;
  });
  // The None from the lambda is just a sign of success, as EngineCall reports failure by a null
  // pointer.
  if (r == nullptr) return -1;
  Py_DECREF(r);
  return 0;
}

// Used when a method is fetched without being called at once. For a direct obj.Method(...) the
// method descriptor flag on the type lets the interpreter skip this object and pass obj as the
// first argument.
PyObject* methodGet(PyObject* d, PyObject* obj, PyObject*) {
  if (obj == nullptr) return Py_NewRef(d);
  return PyMethod_New(d, obj);
}

// The instance comes first in items, so a call with two arguments arrives with n = 3, and the Args
// of size 2 are filled from items + 1. Boxes are updated before the result is converted. If the
// member throws, neither happens and the boxes keep their values.
PyObject* methodCall(PyObject* d, PyObject* const* items, size_t nargsf, PyObject* kwnames) {
  const Py_ssize_t n = PyVectorcall_NARGS(nargsf);
  if (kwnames != nullptr && PyTuple_GET_SIZE(kwnames) != 0) {
    PyErr_SetString(PyExc_TypeError, "engine methods take positional arguments only");
    return nullptr;
  }
  // Before the arguments are turned into Variants: that takes references to engine objects.
  if (n < 1 || !checkInstance(items[0]) || !OnEngineThread()) return nullptr;
  const MemberDef* def = reinterpret_cast<MemberDescr*>(d)->def;
  Object* obj = self(items[0]);
  Args args(static_cast<std::size_t>(n - 1));
  if (!args.fill(items + 1)) return nullptr;
  return EngineCall([&]() -> PyObject* {
    Variant r = def->get(*obj, args.span());
    if (!args.writeBack(items + 1)) return nullptr;
    return ToPython(r);
  });
}

// A type with the vectorcall flag must also offer tp_call, for callers that pass a tuple. This
// forwards to the same methodCall.
PyObject* methodCallTuple(PyObject* d, PyObject* args, PyObject* kwargs) {
  return PyVectorcall_Call(d, args, kwargs);
}

void descrDealloc(PyObject* o) {
  auto* d = reinterpret_cast<MemberDescr*>(o);
  Py_XDECREF(d->name);
  Py_XDECREF(d->doc);
  PyTypeObject* type = Py_TYPE(o);
  PyObject_Free(o);
  Py_DECREF(type);
}

PyObject* descrDoc(PyObject* o, void*) { return Py_NewRef(reinterpret_cast<MemberDescr*>(o)->doc); }
PyObject* descrName(PyObject* o, void*) { return Py_NewRef(reinterpret_cast<MemberDescr*>(o)->name); }
PyGetSetDef descrGetSet[] = {{"__doc__", descrDoc, nullptr, nullptr, nullptr},
                             {"__name__", descrName, nullptr, nullptr, nullptr},
                             {nullptr, nullptr, nullptr, nullptr, nullptr}};
PyMemberDef descrMembers[] = {
    {"__vectorcalloffset__", T_PYSSIZET, offsetof(MemberDescr, vectorcall), READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr}};

// ---- indexed properties: obj.Prop[i], obj.Prop[i, j] = v, obj.Prop(i) ---------------------

bool indexArgs(PyObject* key, Args*& out) {
  if (!OnEngineThread()) return false;
  // Python passes obj.Prop[1, 2] as one tuple key and obj.Prop[1] as the bare value, so a single
  // key is packed to give both the same shape. A tuple is therefore read as several indices.
  PyObject* items = PyTuple_Check(key) ? Py_NewRef(key) : PyTuple_Pack(1, key);
  out = new Args(static_cast<std::size_t>(PyTuple_GET_SIZE(items)));
  const bool ok = out->fill(&PyTuple_GET_ITEM(items, 0));
  // The Variants hold converted values and do not point into the tuple, so it can go before the
  // call.
  Py_DECREF(items);
  return ok;
}

PyObject* indexedGet(PyObject* o, PyObject* key) {
  auto* b = reinterpret_cast<BoundMember*>(o);
  Args* raw = nullptr;
  const bool ok = indexArgs(key, raw);
  // Ownership is taken before ok is tested because indexArgs also leaves an allocated Args behind
  // when a conversion fails. After a refused thread the pointer is null.
  std::unique_ptr<Args> args(raw);
  if (!ok) return nullptr;
  return EngineCall([&]() -> PyObject* {
    if (b->def->get == nullptr) throw Error(ErrorNumber::PropertyIsWriteOnly, u"Property " + b->def->name + u" is write-only");
    return ToPython(b->def->get(*self(b->owner), args->span()));
  });
}

int indexedSet(PyObject* o, PyObject* key, PyObject* value) {
  auto* b = reinterpret_cast<BoundMember*>(o);
  Args* raw = nullptr;
  const bool ok = indexArgs(key, raw);
  std::unique_ptr<Args> args(raw);
  Variant v;
  if (!ok || value == nullptr || !FromPython(value, v)) {
    // Python asks for deletion with a null value. If converting the index already set an error,
    // that one is kept.
    if (value == nullptr && !PyErr_Occurred()) PyErr_SetString(PyExc_TypeError, "engine members cannot be deleted");
    return -1;
  }
  PyObject* r = EngineCall([&]() -> PyObject* {
    if (b->def->let == nullptr) throw Error(ErrorNumber::PropertyIsReadOnly, u"Can't assign to read-only property " + b->def->name);
    b->def->let(*self(b->owner), args->span(), v);
    Py_RETURN_NONE;
  });
  if (r == nullptr) return -1;
  Py_DECREF(r);
  return 0;
}

// The positional arguments are already a tuple, so obj.Prop(1, 2) takes the same path as
// obj.Prop[1, 2].
PyObject* indexedCall(PyObject* o, PyObject* args, PyObject*) { return indexedGet(o, args); }

// ---- events: obj.Event.subscribe(fn) -> kvx.Subscription -----------------------------------

// Holds the handler: given back with the interpreter's lock (the engine runs under it), or
// left if the interpreter has already ended.
struct PyHandle {
  PyObject* p;
  explicit PyHandle(PyObject* o) : p(Py_NewRef(o)) {}
  PyHandle(const PyHandle&) = delete;
  PyHandle& operator=(const PyHandle&) = delete;
  ~PyHandle() {
    // A handler can outlive the interpreter if its subscription is destroyed during process exit;
    // its reference is then left alone, since no Python object may be touched any more.
    if (Py_IsInitialized() != 0) Py_DECREF(p);
  }
};

// The returned object owns the subscription. If the caller drops it, its dealloc unsubscribes, so
// subscribe(fn) with the result ignored ends at once. What the handler returns is converted and
// then discarded, and an exception in it is thrown into the code that raised the event.
PyObject* eventSubscribe(PyObject* o, PyObject* fn) {
  auto* b = reinterpret_cast<BoundMember*>(o);
  if (PyCallable_Check(fn) == 0) {
    PyErr_SetString(PyExc_TypeError, "subscribe() needs a callable");
    return nullptr;
  }
  // Shared ownership lets the lambda be copied while the one Python reference is released once,
  // with the last copy.
  auto handler = std::make_shared<PyHandle>(fn);
  const MemberSignature* signature = b->def->signature;
  return EngineCall([&]() -> PyObject* {
    Subscription sub = b->def->subscribe(
        *self(b->owner), [handler, signature](std::span<Variant> args) { CallPython(handler->p, args, signature); });
    auto* s = PyObject_New(SubscriptionObject, SubscriptionType);
    // On this path the local Subscription still owns the registration and ends it on return.
    if (s == nullptr) return nullptr;
    s->sub = new Subscription(std::move(sub));
    return reinterpret_cast<PyObject*>(s);
  });
}

PyObject* eventRepr(PyObject* o) {
  auto* b = reinterpret_cast<BoundMember*>(o);
  return PyUnicode_FromFormat("<kvx event %U of %R>", str(b->def->name), b->owner);
}

PyMethodDef eventMethods[] = {{"subscribe", eventSubscribe, METH_O,
                               "subscribe(handler) -> Subscription: calls handler(*args) on each raise while the "
                               "subscription lives; by-reference arguments arrive as kvx.ByRef boxes"},
                              {nullptr, nullptr, 0, nullptr}};

void subscriptionEnd(SubscriptionObject* s) {
  // The pointer is cleared before the delete, so a second cancel, a cancel followed by dealloc, or
  // a call made from within the unsubscribing finds null and does nothing.
  if (Subscription* sub = std::exchange(s->sub, nullptr)) delete sub;  // unsubscribes
}

PyObject* subscriptionCancel(PyObject* o, PyObject*) {
  return EngineCall([&]() -> PyObject* {
    subscriptionEnd(reinterpret_cast<SubscriptionObject*>(o));
    Py_RETURN_NONE;
  });
}

PyObject* subscriptionEnter(PyObject* o, PyObject*) { return Py_NewRef(o); }
// Cancelling returns None, which Python reads as false, so an exception raised inside the with
// block continues after the subscription has ended.
PyObject* subscriptionExit(PyObject* o, PyObject*) { return subscriptionCancel(o, nullptr); }

PyObject* subscriptionActive(PyObject* o, void*) {
  auto* s = reinterpret_cast<SubscriptionObject*>(o);
  // Can be false without a cancel, when the engine's own subscription says that it is no longer
  // active.
  return PyBool_FromLong(s->sub != nullptr && s->sub->IsActive());
}

PyObject* subscriptionSource(PyObject* o, void*) {
  auto* s = reinterpret_cast<SubscriptionObject*>(o);
  if (s->sub == nullptr) Py_RETURN_NONE;
  return WrapObject(s->sub->Source());
}

void subscriptionDealloc(PyObject* o) {
  subscriptionEnd(reinterpret_cast<SubscriptionObject*>(o));
  PyTypeObject* type = Py_TYPE(o);
  PyObject_Free(o);
  Py_DECREF(type);
}

PyMethodDef subscriptionMethods[] = {
    {"cancel", subscriptionCancel, METH_NOARGS, "unsubscribes and lets go of the source"},
    {"__enter__", subscriptionEnter, METH_NOARGS, nullptr},
    {"__exit__", subscriptionExit, METH_VARARGS, nullptr},
    {nullptr, nullptr, 0, nullptr}};
PyGetSetDef subscriptionGetSet[] = {{"active", subscriptionActive, nullptr, "whether the handler is still called", nullptr},
                                    {"source", subscriptionSource, nullptr, "the object listened to, held while subscribed", nullptr},
                                    {nullptr, nullptr, nullptr, nullptr, nullptr}};

// ---- making the classes ---------------------------------------------------------------------

const char* typeName(const ParamInfo& p) {
  switch (p.type) {
    case VarType::Boolean:
      return "bool";
    case VarType::Integer:
    case VarType::Long:
    case VarType::Byte:
      return "int";
    case VarType::Single:
    case VarType::Double:
      return "float";
    case VarType::String:
      return "str";
    case VarType::Currency:
      return "Decimal";
    case VarType::Date:
      return "datetime";
    case VarType::Object:
      return "Object";
    default:
      return "Any";
  }
}

std::string typeText(const ParamInfo& p) {
  if (p.type == VarType::Object && !p.objectClass.empty()) return ToUtf8(p.objectClass) + " | None";
  if (p.type == VarType::Object) return "Object | None";
  return typeName(p);
}

// Builds one line of help text. An indexed property Item taking a Long and giving a String,
// without a setter, reads "Item[int] -> str: property (read only)". Methods and events use round
// brackets, events show no result, and a member without a signature reads "Name(...): method".
std::string docOf(const MemberDef& m) {
  std::string doc = ToUtf8(m.name);
  if (m.signature == nullptr) return doc + "(...): " + kindName(m.Kind());
  const auto& params = m.signature->params;
  if (m.Kind() == MemberKind::Method || m.Kind() == MemberKind::Event || !params.empty()) {
    doc += m.Kind() == MemberKind::Method || m.Kind() == MemberKind::Event ? "(" : "[";
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (i != 0) doc += ", ";
      doc += typeText(params[i]);
      if (params[i].byRef) doc += " (by reference)";
      if (params[i].optional) doc += " = ...";
    }
    doc += m.Kind() == MemberKind::Method || m.Kind() == MemberKind::Event ? ")" : "]";
  }
  if (m.Kind() != MemberKind::Event) doc += " -> " + typeText(m.signature->result);
  doc += std::string(": ") + kindName(m.Kind());
  if (m.Kind() == MemberKind::Field || m.Kind() == MemberKind::Property) doc += m.let ? "" : " (read only)";
  return doc;
}

PyObject* makeDescr(const MemberDef& m) {
  const bool method = m.Kind() == MemberKind::Method;
  auto* d = PyObject_New(MemberDescr, method ? MethodDescrType : FieldDescrType);
  if (d == nullptr) return nullptr;
  // Keeps the address of the table's entry, not a copy.
  d->def = &m;
  d->name = str(m.name);
  d->doc = PyUnicode_FromString(docOf(m).c_str());
  d->vectorcall = method ? methodCall : nullptr;
  return reinterpret_cast<PyObject*>(d);
}

// Adds the members to a class that already exists, so one published earlier as a placeholder gains
// them in place and references to it stay valid. Both maps are written here, after which classFor
// finds the class by its table.
bool fillClass(PyTypeObject* type, const MemberTable& table) {
  for (const MemberDef& m : table.All()) {
    PyObject* d = makeDescr(m);
    if (d == nullptr) return false;
    const std::string name = ToUtf8(m.name);
    const int rc = PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), name.c_str(), d);
    Py_DECREF(d);
    if (rc != 0) return false;
  }
  std::string doc = "The engine class " + std::string(type->tp_name) + ". Members:\n";
  for (const MemberDef& m : table.All()) doc += "  " + docOf(m) + "\n";
  PyObject* docObj = PyUnicode_FromString(doc.c_str());
  const int rc = PyObject_SetAttrString(reinterpret_cast<PyObject*>(type), "__doc__", docObj);
  Py_XDECREF(docObj);
  typesByTable()[&table] = type;
  tablesByType()[type] = &table;
  return rc == 0;
}

PyTypeObject* newClass(StringView className) {
  // The empty __slots__ leaves instances without a dictionary, so assigning to a misspelt member
  // raises AttributeError instead of quietly creating an attribute. It also adds no fields, which
  // keeps the memory layout that of KvxObject.
  PyObject* dict = Py_BuildValue("{s:N,s:s,s:()}", "_kvx_class", str(className), "__module__", "kvx", "__slots__");
  PyObject* name = str(className);
  PyObject* type =
      PyObject_CallFunction(reinterpret_cast<PyObject*>(&PyType_Type), "O(O)O", name, ObjectType, dict);
  Py_DECREF(name);
  Py_DECREF(dict);
  return reinterpret_cast<PyTypeObject*>(type);
}

// The Python class of an engine object: by its table, or the registered class of its name
// still waiting for its first object, or a new one (an engine-only class).
PyTypeObject* classFor(const Object& obj) {
  const MemberTable& table = obj.Members();
  if (auto it = typesByTable().find(&table); it != typesByTable().end()) return it->second;
  PyTypeObject* type = nullptr;
  // The waiting class is already visible in the module under its name. It has to be the one that
  // is filled, or kvx.Name and the type of its objects would be different classes.
  if (auto it = placeholders().find(String(obj.ClassName())); it != placeholders().end()) {
    type = it->second;
    placeholders().erase(it);
  } else {
    type = newClass(obj.ClassName());
    if (type == nullptr) return nullptr;
    // An engine-only class is named in the module once it has been seen, as kvx.CameraClass.
    const std::string name = ToUtf8(obj.ClassName());
    // A name already present in the module is left as it is.
    if (PyObject_HasAttrString(Module, name.c_str()) == 0) {
      PyModule_AddObjectRef(Module, name.c_str(), reinterpret_cast<PyObject*>(type));
    }
  }
  if (!fillClass(type, table)) return nullptr;
  return type;
}

}  // namespace

// The result is borrowed and stays valid while value is alive. Instances of Python subclasses are
// accepted too.
Object* EngineObjectOf(PyObject* value) {
  if (!PyObject_TypeCheck(value, ObjectType)) return nullptr;
  return self(value);
}

PyObject* WrapObject(const ObjectRef& obj) {
  if (!obj) Py_RETURN_NONE;
  // Returning the existing wrapper makes "is" comparisons work for engine objects and keeps weak
  // references to them meaningful.
  if (auto it = wrappers().find(obj.Get()); it != wrappers().end()) return Py_NewRef(it->second);
  PyTypeObject* type = classFor(*obj);
  if (type == nullptr) return nullptr;
  // Allocates directly instead of calling the class, since objectNew would create another engine
  // object. tp_alloc zeroes the memory, so the weak reference list starts empty.
  PyObject* o = type->tp_alloc(type, 0);
  if (o == nullptr) return nullptr;
  obj->AddRef();
  reinterpret_cast<KvxObject*>(o)->obj = obj.Get();
  // The map takes no reference. If it did, the wrapper's count could not reach zero and the engine
  // object would stay alive with it.
  wrappers()[obj.Get()] = o;
  return o;
}

namespace {

// Having a set slot makes this a data descriptor, which Python consults before an instance's own
// dictionary, so an attribute stored on a Python subclass's instance cannot hide an engine field.
PyType_Slot fieldSlots[] = {{Py_tp_descr_get, reinterpret_cast<void*>(fieldGet)},
                            {Py_tp_descr_set, reinterpret_cast<void*>(fieldSet)},
                            {Py_tp_dealloc, reinterpret_cast<void*>(descrDealloc)},
                            {Py_tp_getset, descrGetSet},
                            {0, nullptr}};
PyType_Slot methodSlots[] = {{Py_tp_descr_get, reinterpret_cast<void*>(methodGet)},
                             {Py_tp_call, reinterpret_cast<void*>(methodCallTuple)},
                             {Py_tp_dealloc, reinterpret_cast<void*>(descrDealloc)},
                             {Py_tp_getset, descrGetSet},
                             {Py_tp_members, descrMembers},
                             {0, nullptr}};
PyType_Slot indexedSlots[] = {{Py_mp_subscript, reinterpret_cast<void*>(indexedGet)},
                              {Py_mp_ass_subscript, reinterpret_cast<void*>(indexedSet)},
                              {Py_tp_call, reinterpret_cast<void*>(indexedCall)},
                              {Py_tp_dealloc, reinterpret_cast<void*>(boundDealloc)},
                              {0, nullptr}};
PyType_Slot eventSlots[] = {{Py_tp_methods, eventMethods},
                            {Py_tp_repr, reinterpret_cast<void*>(eventRepr)},
                            {Py_tp_dealloc, reinterpret_cast<void*>(boundDealloc)},
                            {0, nullptr}};
PyType_Slot subscriptionSlots[] = {{Py_tp_methods, subscriptionMethods},
                                   {Py_tp_getset, subscriptionGetSet},
                                   {Py_tp_dealloc, reinterpret_cast<void*>(subscriptionDealloc)},
                                   {0, nullptr}};

// The offset names the field right after the object head, where ByRefObject in Bridge.cpp keeps
// its value. The two must change together.
PyMemberDef byRefMembers[] = {{"value", T_OBJECT, sizeof(PyObject), 0, "the value passed and written back"},
                              {nullptr, 0, 0, 0, nullptr}};
int byRefInit(PyObject* o, PyObject* args, PyObject*) {
  PyObject* value = Py_None;
  if (!PyArg_ParseTuple(args, "|O", &value)) return -1;
  // Releasing the previous value works on a new box because the generic allocation zeroed it, and
  // it also covers a repeated __init__. ByRef() without an argument holds None.
  SetByRefValue(o, Py_NewRef(value));
  return 0;
}
void byRefDealloc(PyObject* o) {
  SetByRefValue(o, nullptr);
  PyTypeObject* type = Py_TYPE(o);
  type->tp_free(o);
  Py_DECREF(type);
}
PyObject* byRefRepr(PyObject* o) { return PyUnicode_FromFormat("kvx.ByRef(%R)", ByRefValue(o)); }
PyType_Slot byRefSlots[] = {{Py_tp_init, reinterpret_cast<void*>(byRefInit)},
                            {Py_tp_new, reinterpret_cast<void*>(PyType_GenericNew)},
                            {Py_tp_dealloc, reinterpret_cast<void*>(byRefDealloc)},
                            {Py_tp_repr, reinterpret_cast<void*>(byRefRepr)},
                            {Py_tp_members, byRefMembers},
                            {Py_tp_doc, const_cast<char*>("A box for an argument the engine writes back: "
                                                          "pass kvx.ByRef(v) and read .value after the call.")},
                            {0, nullptr}};

PyTypeObject* makeType(const char* name, int basicSize, unsigned flags, PyType_Slot* slots) {
  // The new type refers to the method and getset arrays without copying them, so those must have
  // static storage, as they have here.
  PyType_Spec spec{name, basicSize, 0, flags, slots};
  return reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&spec));
}

// Python-side pieces the C++ side calls: the error class, Empty and Null, currency and dates.
constexpr const char* kPrelude = R"PY(
import decimal as _decimal, datetime as _datetime

class Error(Exception):
    """An engine error: number (the classic automation error number) and description."""
    def __init__(self, number, description=""):
        super().__init__(number, description)
        self.number = number
        self.description = description
    def __str__(self):
        return f"Error {self.number}: {self.description}"

class _Singleton:
    __slots__ = ("_name",)
    def __init__(self, name): self._name = name
    def __repr__(self): return "kvx." + self._name
    def __bool__(self): return False

Empty = _Singleton("Empty")
Null = _Singleton("Null")
_EPOCH = _datetime.datetime(1899, 12, 30)
def _currency_to_python(scaled): return _decimal.Decimal(scaled).scaleb(-4)
def _currency_from_python(d): return int((d * 10000).to_integral_value(rounding=_decimal.ROUND_HALF_EVEN))
def _date_to_python(days): return _EPOCH + _datetime.timedelta(days=days)
def _date_from_python(d): return (d.replace(tzinfo=None) - _EPOCH) / _datetime.timedelta(days=1)

class Single(float):
    """A float passed to the engine as a single (a Variant slot keeps its type)."""
    __slots__ = ()

class Integer(int):
    """An int passed to the engine as a 16-bit integer (error 6 beyond its range)."""
    __slots__ = ()

class Byte(int):
    """An int passed to the engine as a byte (error 6 beyond 0..255)."""
    __slots__ = ()

class Random:
    """The engine's random generator (EngineDeviceClass.SetRandomizeSeed seeds it)."""
    @staticmethod
    def Next():
        """A uniform single-precision value in [0, 1)."""
        return _random_next()

class WorldDigest:
    """A 64-bit digest of the world's simulation state, equal for equal states."""
    @staticmethod
    def Of(environment):
        return _world_digest(environment)
)PY";

PyObject* createByName(PyObject*, PyObject* name) {
  if (!PyUnicode_Check(name)) {
    PyErr_SetString(PyExc_TypeError, "create() needs a class name");
    return nullptr;
  }
  const char* utf8 = PyUnicode_AsUTF8(name);
  if (utf8 == nullptr) return nullptr;
  String progId = FromUtf8(utf8);
  // A name without a dot gets the engine's prefix, so "BodyClass" becomes "KVX.BodyClass"; one
  // with a dot is used as given.
  if (progId.find(u'.') == String::npos) progId = u"KVX." + progId;
  return EngineCall([&]() -> PyObject* { return WrapObject(ClassRegistry::Create(progId)); });
}

PyObject* classMembers(PyObject*, PyObject* cls) {
  // The argument serves just as an address to look up and is not read, so any object may be
  // passed. Unknown ones give an empty list, and so does a registered class that is still waiting
  // for its first object.
  auto it = tablesByType().find(reinterpret_cast<PyTypeObject*>(cls));
  if (it == tablesByType().end()) return PyList_New(0);
  return membersList(*it->second);
}

// The engine's random generator and the world digest: C++ utilities of the public interface
// outside the object model, which a game replaying a run needs.
PyObject* randomNext(PyObject*, PyObject*) {
  return EngineCall([]() -> PyObject* { return PyFloat_FromDouble(Random::Next()); });
}

PyObject* worldDigest(PyObject*, PyObject* world) {
  // The cast of a null pointer is null again, so a value that is no engine object and an engine
  // object of another class end in the same TypeError.
  auto* env = dynamic_cast<EnvironmentClass*>(EngineObjectOf(world));
  if (env == nullptr) {
    PyErr_SetString(PyExc_TypeError, "WorldDigest.Of needs an EnvironmentClass");
    return nullptr;
  }
  return EngineCall([&]() -> PyObject* { return PyLong_FromUnsignedLongLong(WorldDigest::Of(*env)); });
}

PyMethodDef moduleFunctions[] = {
    {"_random_next", randomNext, METH_NOARGS, nullptr},
    {"_world_digest", worldDigest, METH_O, nullptr},
    {"create", createByName, METH_O, "create(name): a new object of a registered class, by name (\"KVX.BodyClass\" or \"BodyClass\")"},
    {"members", classMembers, METH_O, "members(cls): (name, kind, params, result) of each member of an engine class"},
    {nullptr, nullptr, 0, nullptr}};

}  // namespace

// The order carries dependencies. The thread is recorded before engine calls are made, the prelude
// supplies the error class and helpers that the bridge uses, and the types must exist before
// classes are derived from kvx.Object. On failure a false result stops the import.
bool InitModule(PyObject* m) {
  Module = m;
  EngineThread = std::this_thread::get_id();
  PyObject* dict = PyModule_GetDict(m);
  if (PyModule_AddFunctions(m, moduleFunctions) != 0) return false;
  PyObject* r = PyRun_String(kPrelude, Py_file_input, dict, dict);
  if (r == nullptr) return false;
  Py_DECREF(r);
  // PyDict_GetItemString lends its result, so a reference is taken and kept. The bridge goes on
  // using these objects even if a script rebinds the names in the module.
  auto get = [&](const char* name) { return Py_NewRef(PyDict_GetItemString(dict, name)); };
  ErrorType = get("Error");
  EmptyValue = get("Empty");
  NullValue = get("Null");
  CurrencyToPython = get("_currency_to_python");
  CurrencyFromPython = get("_currency_from_python");
  DateToPython = get("_date_to_python");
  DateFromPython = get("_date_from_python");
  SingleType = get("Single");
  IntegerType = get("Integer");
  ByteType = get("Byte");
  DecimalType = PyObject_GetAttrString(PyDict_GetItemString(dict, "_decimal"), "Decimal");
  DateTimeType = PyObject_GetAttrString(PyDict_GetItemString(dict, "_datetime"), "datetime");

  // The base type flag is needed because newClass derives the engine classes from this type.
  ObjectType = makeType("kvx.Object", sizeof(KvxObject), Py_TPFLAGS_DEFAULT | Py_TPFLAGS_BASETYPE, objectSlots);
  if (ObjectType == nullptr) return false;
  FieldDescrType = makeType("kvx.MemberDescriptor", sizeof(MemberDescr), Py_TPFLAGS_DEFAULT, fieldSlots);
  MethodDescrType = makeType("kvx.MethodDescriptor", sizeof(MemberDescr),
                             Py_TPFLAGS_DEFAULT | Py_TPFLAGS_METHOD_DESCRIPTOR | Py_TPFLAGS_HAVE_VECTORCALL, methodSlots);
  IndexedType = makeType("kvx.IndexedProperty", sizeof(BoundMember), Py_TPFLAGS_DEFAULT, indexedSlots);
  EventType = makeType("kvx.Event", sizeof(BoundMember), Py_TPFLAGS_DEFAULT, eventSlots);
  SubscriptionType = makeType("kvx.Subscription", sizeof(SubscriptionObject), Py_TPFLAGS_DEFAULT, subscriptionSlots);
  ByRefType = makeType("kvx.ByRef", sizeof(PyObject) + sizeof(PyObject*), Py_TPFLAGS_DEFAULT, byRefSlots);
  if (!FieldDescrType || !MethodDescrType || !IndexedType || !EventType || !SubscriptionType || !ByRefType) return false;
  PyModule_AddObjectRef(m, "Object", reinterpret_cast<PyObject*>(ObjectType));
  PyModule_AddObjectRef(m, "Event", reinterpret_cast<PyObject*>(EventType));
  PyModule_AddObjectRef(m, "Subscription", reinterpret_cast<PyObject*>(SubscriptionType));
  PyModule_AddObjectRef(m, "IndexedProperty", reinterpret_cast<PyObject*>(IndexedType));
  PyModule_AddObjectRef(m, "ByRef", reinterpret_cast<PyObject*>(ByRefType));

  // Every registered class: its table comes from an object made now; a class that cannot be
  // made yet (one that needs open devices) gets its members from its first object.
  for (const String& name : ClassRegistry::RegisteredNames()) {
    PyTypeObject* type = nullptr;
    try {
      // The probe is there to reach the member table and is released at the end of the block. No
      // wrapper is made for it, and the class outlives it, since the maps refer to the table and
      // the type.
      ObjectRef probe = ClassRegistry::Create(u"KVX." + name);
      type = classFor(*probe);
    } catch (const Error&) {
      type = newClass(name);
      // The class is published without members for now; classFor picks it up by this name when the
      // first object of it reaches Python.
      if (type != nullptr) placeholders()[name] = type;
    }
    if (type == nullptr) return false;
    // The module takes a reference of its own, and the one from creating the class stays with the
    // maps.
    if (PyModule_AddObjectRef(m, ToUtf8(name).c_str(), reinterpret_cast<PyObject*>(type)) != 0) return false;
  }
  PyObject* globals = WrapObject(ObjectRef(&Globals()));
  if (globals == nullptr) return false;
  const int rc = PyModule_AddObjectRef(m, "Globals", globals);
  Py_DECREF(globals);
  return rc == 0;
}

}  // namespace kvx::python

PYBIND11_MODULE(kvx, m) {
  m.doc() =
      "KVX, the engine's classes by name: kvx.BodyClass(), kvx.create('KVX.BodyClass'), kvx.Globals; "
      "fields and properties are attributes, events have subscribe(), errors are kvx.Error.";
  // Turns the Python error set during the setup into a C++ exception that pybind11 hands back to
  // the import statement.
  if (!kvx::python::InitModule(m.ptr())) throw pybind11::error_already_set();
}
