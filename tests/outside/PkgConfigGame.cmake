# cmake -DCXX=<compiler> -DFLAGS=<flags> -DPKG_CONFIG_DIR=<install's pkgconfig> -DEXAMPLE=<source>
#       -DMAKEFILE=<Makefile> -DWORK=<folder> -P PkgConfigGame.cmake
# Builds the pkg-config game with make, seeing only the install's kvx1.pc, then runs it.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_LIBDIR=${PKG_CONFIG_DIR} PKG_CONFIG_PATH=
    make -f ${MAKEFILE} CXX=${CXX} CXXFLAGS=${FLAGS} EXAMPLE=${EXAMPLE} OUT=${WORK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the game failed:\n${output}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/RunGame.cmake)
run_game(${WORK}/readme_example)
