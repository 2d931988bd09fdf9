# Warnings for our own targets; third-party headers come in as SYSTEM includes.
option(KVX_WERROR "Treat warnings of our own targets as errors (the test command's plain build)" OFF)
add_library(kvx_warnings INTERFACE)
target_compile_options(kvx_warnings INTERFACE -Wall -Wextra -Wpedantic
  $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
  $<$<CXX_COMPILER_ID:Clang>:-Wno-gnu-zero-variadic-macro-arguments>
  $<$<BOOL:${KVX_WERROR}>:-Werror>)
# g++ 12 at -O3 reports overlapping copies (-Wrestrict) inside libstdc++'s string replace
# for ordinary concatenations and literal assignments where there is no overlap (GCC bug
# 105329, a regression of 12 fixed in 13), so any new string code can bring it back. Only
# that compiler loses the warning; clang keeps it, and AddressSanitizer checks real
# overlapping copies at run time.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kvx_warnings INTERFACE -Wno-restrict)
endif()
