# cmake -DBUILD_DIR=<build> -DPREFIX=<prefix> -P Install.cmake: a fresh install of the build.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()
file(GLOB_RECURSE libraries ${PREFIX}/*/libKVX1.so.1)
if(NOT libraries)
  message(FATAL_ERROR "the install holds no libKVX1.so.1:\n${output}")
endif()
