// Object arguments of the geometry operations arrive as references that may be Nothing.
// Reading such an argument is the classic "object variable not set" error (91), which
// reaches the caller.
#pragma once

#include <string_view>

#include "core/Error.h"
#include "core/Ref.h"

namespace kvx {

class Arguments {
 public:
  template <class T>
  static T& Use(const Ref<T>& arg, std::string_view name) {
    if (!arg) ThrowNothing(name);
    return *arg;
  }
};

}  // namespace kvx
