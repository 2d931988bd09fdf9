# run_game(<program>): runs the README's example and checks it reached its end: exit 0 and
# the count of cycles it ran before stopping its own loop.
function(run_game program)
  execute_process(COMMAND ${program} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors
    TIMEOUT 60)
  if(NOT result EQUAL 0 OR NOT output STREQUAL "ran 3 cycles\n")
    message(FATAL_ERROR "${program} ended with ${result}\nout: ${output}\nerr: ${errors}")
  endif()
  message(STATUS "${program}: ${output}")
endfunction()
