# Run as a test of the Windows build (cmake -P): the 32-bit module's line
# path, from AcqGetLine and the line-by-line copy down to the run's
# clipping, calls none of the compiler's 64-bit division helpers
# (__udivdi3 and its kin), which cost tens of nanoseconds per line on i686.
# OBJDUMP and MODULE name the disassembler and the module; WORK a folder of
# the build tree for the listing.
if(NOT OBJDUMP OR NOT MODULE OR NOT WORK)
  message(FATAL_ERROR "OBJDUMP, MODULE and WORK must be set")
endif()
set(listing ${WORK}/line_path_disassembly.txt)
execute_process(COMMAND ${OBJDUMP} -d ${MODULE} OUTPUT_FILE ${listing} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -d ${MODULE} failed: ${status}")
endif()
# Function headers and calls of a helper, nothing else.
file(STRINGS ${listing} lines REGEX "(^[0-9a-f]+ <[^>]+>:$)|(call.*__u?(div|mod)di3)")
file(REMOVE ${listing})
set(function "")
set(functions 0)
set(offenders "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <([^>]+)>:$")
    set(function "${CMAKE_MATCH_1}")
    if(function MATCHES "(ReadRun|PrepareLineReads|AcqGetLine|AcqGetImage|CopyLineByLine|AccumulateFrame)")
      math(EXPR functions "${functions} + 1")
    endif()
  elseif(function MATCHES "(ReadRun|PrepareLineReads|AcqGetLine|AcqGetImage|CopyLineByLine|AccumulateFrame)")
    list(APPEND offenders "${function}: ${line}")
  endif()
endforeach()
if(functions EQUAL 0)
  message(FATAL_ERROR "none of the line path's functions found in ${MODULE}")
endif()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "64-bit divisions on the line path:\n  ${text}")
endif()
message(STATUS "${functions} functions of the line path, no 64-bit division")
