# cmake -DCXX=<compiler> -DSTAGE_ROOT=<staged views> -DLAYERS=<a,b,...> -DLAYER=<layer>
#       -DHEADER=<layer/...h> -DWORK=<folder> -P UpwardInclude.cmake
# HEADER must compile in LAYER's own view, and must fail as a missing file in the view of
# every layer before LAYER in LAYERS (bottom to top).
string(REPLACE "," ";" LAYERS "${LAYERS}")
file(MAKE_DIRECTORY ${WORK})
set(source ${WORK}/include_${LAYER}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")

function(compile view out_result out_log)
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only -I${STAGE_ROOT}/${view} ${source}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_log} "${output}" PARENT_SCOPE)
endfunction()

compile(${LAYER} result log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${HEADER} does not compile in its own layer's view:\n${log}")
endif()

set(failures "")
set(checked 0)
foreach(below ${LAYERS})
  if(below STREQUAL LAYER)
    break()
  endif()
  compile(${below} result log)
  math(EXPR checked "${checked} + 1")
  if(result EQUAL 0)
    string(APPEND failures "  ${below}: the upward include compiled\n")
  elseif(NOT log MATCHES "${HEADER}" OR NOT log MATCHES "No such file|not found")
    string(APPEND failures "  ${below}: failed for another reason than the missing header:\n${log}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "Including ${HEADER} from a lower layer:\n${failures}")
endif()
message(STATUS "${HEADER}: compiles in ${LAYER}, refused in the ${checked} layers below")
