#include "PyExtension.h"

#include <array>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

#include "Bridge.h"
#include "core/StringUtil.h"

namespace kvx::python {

// A member table's thunks are plain functions that are not told the member's name, so each
// distinct name a Python class offers gets a thunk of its own from a fixed pool, made by
// instantiating the thunk templates once per slot.
constexpr std::size_t kNameSlots = 1024;

struct PythonClass {
  String name;
  std::unique_ptr<MemberTable> table;
};

namespace {

std::vector<String>& slotNames() {
  static std::vector<String> names;
  return names;
}

std::unordered_map<PyObject*, PyExtension*>& liveExtensions() {
  static std::unordered_map<PyObject*, PyExtension*> live;
  return live;
}

// The class records outlive every extension: the engine's tables point into them.
std::map<PyTypeObject*, PythonClass>& classes() {
  static auto* all = new std::map<PyTypeObject*, PythonClass>();  // never destroyed
  return *all;
}

PyObject* attributeOf(Object& self, std::size_t slot) {
  PyObject* object = static_cast<PyExtension&>(self).Python();
  const std::string name = ToUtf8(slotNames()[slot]);
  PyObject* attr = PyObject_GetAttrString(object, name.c_str());
  if (attr == nullptr) ThrowPythonError();
  return attr;
}

template <std::size_t Slot>
Variant callMember(Object& self, std::span<Variant> args) {
  PyObject* fn = attributeOf(self, Slot);
  struct Drop {
    PyObject* p;
    ~Drop() { Py_DECREF(p); }
  } drop{fn};
  return CallPython(fn, args, nullptr);
}

template <std::size_t Slot>
Variant getMember(Object& self, std::span<Variant> index) {
  PyObject* value = attributeOf(self, Slot);
  for (Variant& i : index) {
    PyObject* key = ToPython(i);
    PyObject* item = key != nullptr ? PyObject_GetItem(value, key) : nullptr;
    Py_XDECREF(key);
    Py_DECREF(value);
    if (item == nullptr) ThrowPythonError();
    value = item;
  }
  Variant out;
  const bool ok = FromPython(value, out);
  Py_DECREF(value);
  if (!ok) ThrowPythonError();
  return out;
}

template <std::size_t Slot>
void letMember(Object& self, std::span<Variant> index, const Variant& v) {
  if (!index.empty()) ThrowError(ErrorNumber::WrongNumberOfArguments, "Wrong number of arguments");
  PyObject* value = ToPython(v);
  if (value == nullptr) ThrowPythonError();
  PyObject* object = static_cast<PyExtension&>(self).Python();
  const int rc = PyObject_SetAttrString(object, ToUtf8(slotNames()[Slot]).c_str(), value);
  Py_DECREF(value);
  if (rc != 0) ThrowPythonError();
}

template <std::size_t... I>
constexpr auto makeThunks(std::index_sequence<I...>) {
  struct Thunks {
    std::array<GetThunk, sizeof...(I)> call, get;
    std::array<LetThunk, sizeof...(I)> let;
  };
  return Thunks{{&callMember<I>...}, {&getMember<I>...}, {&letMember<I>...}};
}
constexpr auto kThunks = makeThunks(std::make_index_sequence<kNameSlots>{});

std::size_t slotFor(const String& name) {
  auto& names = slotNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  if (names.size() == kNameSlots) {
    throw Error(ErrorNumber::OutOfMemory, "Python extensions use more distinct member names than the binding holds");
  }
  names.push_back(name);
  return names.size() - 1;
}

String textOf(PyObject* str) {
  Py_ssize_t size = 0;
  const char* utf8 = PyUnicode_AsUTF8AndSize(str, &size);
  if (utf8 == nullptr) ThrowPythonError();
  return FromUtf8(std::string_view(utf8, static_cast<std::size_t>(size)));
}

// Callables are methods; data attributes and annotated names are properties.
std::vector<MemberDef> membersOf(PyTypeObject* type) {
  std::vector<MemberDef> defs;
  PyObject* names = PyObject_Dir(reinterpret_cast<PyObject*>(type));
  if (names == nullptr) ThrowPythonError();
  PyObject* annotations = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__annotations__");
  if (annotations == nullptr) PyErr_Clear();
  auto add = [&](PyObject* key, bool method) {
    const String name = textOf(key);
    if (name.empty() || name[0] == u'_') return;
    for (const MemberDef& d : defs) {
      if (EqualsIgnoreCase(d.name, name)) return;
    }
    const std::size_t slot = slotFor(name);
    if (method) {
      defs.push_back(MemberDef{name, kThunks.call[slot], nullptr, true});
    } else {
      defs.push_back(MemberDef{name, kThunks.get[slot], kThunks.let[slot], false});
    }
  };
  const Py_ssize_t n = PyList_GET_SIZE(names);
  for (Py_ssize_t i = 0; i < n; ++i) {
    PyObject* key = PyList_GET_ITEM(names, i);
    PyObject* attr = PyObject_GetAttr(reinterpret_cast<PyObject*>(type), key);
    if (attr == nullptr) {
      PyErr_Clear();
      continue;
    }
    // A Python property is a data member of the instance, not a method.
    const bool method = PyCallable_Check(attr) != 0 && !PyObject_TypeCheck(attr, &PyProperty_Type);
    Py_DECREF(attr);
    add(key, method);
  }
  if (annotations != nullptr && PyDict_Check(annotations)) {
    PyObject* key = nullptr;
    PyObject* value = nullptr;
    Py_ssize_t pos = 0;
    while (PyDict_Next(annotations, &pos, &key, &value)) add(key, false);
  }
  Py_XDECREF(annotations);
  Py_DECREF(names);
  return defs;
}

const PythonClass& classOf(PyTypeObject* type) {
  auto& all = classes();
  if (auto it = all.find(type); it != all.end()) return it->second;
  PythonClass c;
  PyObject* name = PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__");
  if (name == nullptr) ThrowPythonError();
  c.name = textOf(name);
  Py_DECREF(name);
  c.table = std::make_unique<MemberTable>(nullptr, membersOf(type));
  Py_INCREF(type);  // the record names the type for as long as the process runs
  return all.emplace(type, std::move(c)).first->second;
}

}  // namespace

PyExtension::PyExtension(PyObject* object) : object_(object), class_(&classOf(Py_TYPE(object))) {
  Py_INCREF(object_);
  liveExtensions()[object_] = this;
}

PyExtension::~PyExtension() {
  liveExtensions().erase(object_);
  // After the interpreter has ended (an engine object released at exit) the reference is
  // left: there is nothing to give it back to.
  if (Py_IsInitialized() != 0) Py_DECREF(object_);
}

Ref<PyExtension> PyExtension::Of(PyObject* object) {
  if (auto it = liveExtensions().find(object); it != liveExtensions().end()) return Ref<PyExtension>(it->second);
  return AdoptRef(new PyExtension(object));
}

StringView PyExtension::ClassName() const { return class_->name; }

const MemberTable& PyExtension::Members() const { return *class_->table; }

ObjectRef PyExtension::CreateExtentionInstance(const String& Name) {
  if (!HasMember(u"CreateExtentionInstance")) return nullptr;
  std::vector<Variant> args{Variant(Name)};
  return Invoke(u"CreateExtentionInstance", args).ToObject();
}

}  // namespace kvx::python
