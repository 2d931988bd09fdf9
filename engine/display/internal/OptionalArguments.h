// By-name members whose last arguments may be left out (an optional colour, a boolean that
// defaults to false): a call with fewer arguments gets empty values in their place, which
// the C++ member reads as "absent" (an empty reference, false, 0). A missing argument passed
// as an error value (the scripting convention for an omitted argument) counts as absent too.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/MemberTable.h"
#include "core/Variant.h"

namespace kvx::detail {

template <auto M, std::size_t Total, std::size_t Optional>
Variant CallWithOptionalTail(Object& self, std::span<Variant> args) {
  static_assert(Optional <= Total);
  if (args.size() < Total - Optional || args.size() > Total) return MethodTraits<M>::call(self, args);
  std::vector<Variant> all(Total);
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!(i >= Total - Optional && args[i].Type() == VarType::Error)) all[i] = args[i];
  }
  Variant result = MethodTraits<M>::call(self, all);
  // By-reference arguments write back into the caller's slots.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i].Type() != VarType::Error || i < Total - Optional) args[i] = all[i];
  }
  return result;
}

}  // namespace kvx::detail

namespace kvx {

// Method<M> whose last Optional of Total parameters may be omitted by name.
template <auto M, std::size_t Total, std::size_t Optional = 1>
MemberDef MethodOptional(StringView name) {
  return MemberDef{String(name), &detail::CallWithOptionalTail<M, Total, Optional>, nullptr, true,
                   SignatureFor<typename detail::FunctionTypeOf<M>::Type, Optional>()};
}

}  // namespace kvx
