# cmake --install into a fresh prefix (cmake -P), then the installed acqhost
# run from elsewhere: it must find its plug-in and the stand-ins in the
# prefix, not in the build tree. Natively acqhost is run from PATH, and with
# README set every line of the README that starts with "acqhost" is run in
# the order written and must end with exit code 0. Variables: BUILD, WORK,
# README (natively), WINE_RUN (the Windows build: acqhost.exe under Wine).
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/run)
set(prefix ${WORK}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

if(WINE_RUN)
  set(files bin/acqhost.exe bin/CAPTFGNT.dll bin/simboard.dll bin/simhost.dll bin/simtrace.dll
      bin/captfg_record.dll)
else()
  set(files bin/acqhost)
  foreach(module CAPTFGNT simboard simhost simwin simtrace captfg_record)
    list(APPEND files lib/captfgnt/${module}.so)
  endforeach()
endif()
foreach(f ${files})
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "the install has no ${f}")
  endif()
endforeach()

function(installed)
  if(WINE_RUN)
    execute_process(COMMAND ${WINE_RUN} ${prefix}/bin/acqhost.exe ${ARGN}
      WORKING_DIRECTORY ${WORK}/run RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    # Wine names files as Windows paths: Z:\work\...\prefix\bin\CAPTFGNT.dll.
    string(REPLACE "\\" "/" out "${out}")
    string(REPLACE "\r" "" out "${out}")
  else()
    execute_process(COMMAND env "PATH=${prefix}/bin:$ENV{PATH}" acqhost ${ARGN}
      WORKING_DIRECTORY ${WORK}/run RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  endif()
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "installed acqhost ${ARGN}: exit ${rc}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

function(expect_text text part)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${part}\" in:\n${text}")
  endif()
endfunction()

if(WINE_RUN)
  installed(info)
  expect_text("${out}" "/prefix/bin/CAPTFGNT.dll\n")
  expect_text("${out}" "/prefix/bin/simboard.dll (the simulated board)\n")
  installed(--version)
  expect_text("${out}" "/prefix/bin/simhost.dll\n")
  installed(--record s.jsonl snap -o f.png)
  installed(--replay s.jsonl snap -o r.png)
  return()
endif()

set(modules ${prefix}/lib/captfgnt)
installed(info)
expect_text("${out}" "plug-in:          ${modules}/CAPTFGNT.so\n")
expect_text("${out}" "board library:    ${modules}/simboard.so (the simulated board)\n")
installed(--version)
expect_text("${out}" "plug-in:            ${modules}/CAPTFGNT.so\n")
expect_text("${out}" "host image library: ${modules}/simhost.so\n")
expect_text("${out}" "Windows services:   ${modules}/simwin.so\n")

if(NOT README)
  return()
endif()
# The README's examples, as written, in a folder of their own; its examples
# that name the build tree run as from the repository's root.
file(MAKE_DIRECTORY ${WORK}/examples/build)
file(CREATE_LINK ${BUILD} ${WORK}/examples/build/native SYMBOLIC)
file(READ ${README} text)
# One list element a line: the README's own semicolons and brackets kept
# out of the list's way.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(inShell FALSE)
set(ran 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^```")
    if(inShell)
      set(inShell FALSE)
    elseif(line STREQUAL "```sh")
      set(inShell TRUE)
    endif()
    continue()
  endif()
  if(NOT inShell OR NOT line MATCHES "^acqhost ")
    continue()
  endif()
  string(REGEX REPLACE "  +#.*$" "" command "${line}")
  string(REPLACE "<semicolon>" ";" command "${command}")
  string(REPLACE "<open>" "[" command "${command}")
  string(REPLACE "<close>" "]" command "${command}")
  # A command that runs until Ctrl-C gets one after a minute.
  execute_process(COMMAND env "PATH=${prefix}/bin:$ENV{PATH}" timeout -s INT 60 sh -c "${command}"
    WORKING_DIRECTORY ${WORK}/examples RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "README example \"${command}\": exit ${rc}\n${out}\n${err}")
  endif()
  math(EXPR ran "${ran} + 1")
endforeach()
if(ran LESS 20)
  message(FATAL_ERROR "only ${ran} README examples found; the README's acqhost lines have moved")
endif()
message(STATUS "${ran} README examples ran")
