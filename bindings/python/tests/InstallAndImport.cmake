# Installs the build into an empty prefix and imports kvx from there with nothing of the
# build tree on the path.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX} RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
if(NOT EXISTS ${PREFIX}/${PYDIR}/kvx.pyi)
  message(FATAL_ERROR "kvx.pyi was not installed in ${PREFIX}/${PYDIR}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH PYTHONPATH=${PREFIX}/${PYDIR} KVX_WINDOW=headless
          ${PYTHON} -c "import kvx, os; assert os.path.dirname(kvx.__file__) == os.path.realpath('${PREFIX}/${PYDIR}'), kvx.__file__; p = kvx.Point3DClass(); p.X = 2; assert p.X == 2; print('ok')"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT out MATCHES "ok")
  message(FATAL_ERROR "import from the installed prefix failed: ${out}${err}")
endif()
