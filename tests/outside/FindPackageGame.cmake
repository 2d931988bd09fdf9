# cmake -DCMAKE=<cmake> -DGENERATOR=<generator> -DCXX=<compiler> -DFLAGS=<flags> -DPREFIX=<prefix>
#       -DEXAMPLE=<source> -DSOURCE=<project> -DWORK=<folder> -P FindPackageGame.cmake
# Configures and builds the find_package game against the install only, then runs it.
file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE} -S ${SOURCE} -B ${WORK} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
    -DCMAKE_CXX_FLAGS=${FLAGS} -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DKVX_EXAMPLE=${EXAMPLE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the game failed:\n${output}")
endif()
# The package found must be the install's, not the build tree's.
file(STRINGS ${WORK}/CMakeCache.txt package_dir REGEX "^KVX1_DIR:")
if(NOT package_dir MATCHES "=${PREFIX}/")
  message(FATAL_ERROR "find_package(KVX1) found ${package_dir}, not the install in ${PREFIX}")
endif()
execute_process(COMMAND ${CMAKE} --build ${WORK} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the game failed:\n${output}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/RunGame.cmake)
run_game(${WORK}/readme_example)
