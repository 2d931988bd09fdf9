// The reference for the by-name call: Point3DClass.AddDirect bound by hand with pybind11,
// the ordinary way to put one C++ method into Python.
#include <pybind11/pybind11.h>

#include "core/Ref.h"
#include "geometry/Point3DClass.h"

namespace {

struct PlainPoint {
  kvx::Ref<kvx::Point3DClass> point = kvx::MakeRef<kvx::Point3DClass>();
  void AddDirect(kvx::Single x, kvx::Single y, kvx::Single z) { point->AddDirect(x, y, z); }
  kvx::Single X() const { return point->X; }
};

}  // namespace

PYBIND11_MODULE(kvx_bench_plain, m) {
  pybind11::class_<PlainPoint>(m, "PlainPoint")
      .def(pybind11::init<>())
      .def("AddDirect", &PlainPoint::AddDirect)
      .def_property_readonly("X", &PlainPoint::X);
}
