# One row of field_runs.cmake under Wine (cmake -P): acqhost.exe run with
# the row's arguments, its exit code and output compared. Variables:
# WINE_RUN, ACQHOST, ROW (the row, fields split by "|"), WORK, OTHER_PLUGIN
# (put for @OTHER@ in the arguments). The text is
# looked for in the output and the errors together (--trace writes to the
# errors).
include(${CMAKE_CURRENT_LIST_DIR}/wine_acqhost.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "|" ";" fields "${ROW}")
list(GET fields 1 arguments)
string(REPLACE "@OTHER@" "${OTHER_PLUGIN}" arguments "${arguments}")
list(GET fields 2 expectedExit)
list(GET fields 3 expectedText)
separate_arguments(arguments UNIX_COMMAND "${arguments}")
wine_acqhost(${arguments})
if(NOT rc EQUAL expectedExit)
  message(FATAL_ERROR "acqhost ${arguments}: exit ${rc}, expected ${expectedExit}\n${out}\n${err}")
endif()
# --trace's lines are looked at as they are and without their two time
# columns.
string(REPLACE "\r" "" out "${out}")
string(REPLACE "\r" "" err "${err}")
string(REGEX REPLACE "(^|\n)trace +[^ \n]+ +[^ \n]+ " "\\1trace " calls "${err}")
string(FIND "${out}${err}\n${calls}" "${expectedText}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "acqhost ${arguments}: expected \"${expectedText}\" in:\n${out}\n${err}")
endif()
