# Warnings for our own targets; third-party headers come in as SYSTEM includes.
option(KVX_WERROR "Treat warnings of our own targets as errors (the test command's plain build)" OFF)
add_library(kvx_warnings INTERFACE)
target_compile_options(kvx_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-gnu-zero-variadic-macro-arguments>
  $<$<BOOL:${KVX_WERROR}>:-Werror>)
