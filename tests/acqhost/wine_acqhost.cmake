# What the wine_*_check.cmake scripts share (include()d by them): acqhost.exe
# run under Wine, and a pattern looked for in its output. Variables:
# WINE_RUN, ACQHOST, WORK.

# acqhost.exe with the arguments under Wine in WORK; its exit code, output
# and errors in rc, out and err of the caller.
function(wine_acqhost)
  execute_process(COMMAND ${WINE_RUN} ${ACQHOST} ${ARGN}
    WORKING_DIRECTORY ${WORK} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_match text pattern)
  if(NOT text MATCHES "${pattern}")
    message(FATAL_ERROR "expected /${pattern}/ in:\n${text}")
  endif()
endfunction()
