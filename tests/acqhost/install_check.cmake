# cmake --install into a fresh prefix (cmake -P), then the installed acqhost
# run from elsewhere: it must find its plug-in and the stand-ins in the
# prefix, not in the build tree. Natively acqhost is run from PATH, and with
# SOURCE set every line of a shell block that starts with "acqhost" in
# SOURCE's README.md and docs/*.md is run, the README first, then the pages
# in the order of their names, each page's lines in the order written, and
# must end with exit code 0. Variables: BUILD, WORK, SOURCE (natively),
# WINE_RUN (the Windows build: acqhost.exe under Wine).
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

if(NOT SOURCE)
  return()
endif()
# The pages' examples, as written, in one folder of their own (a page may
# use what an earlier one wrote); those that name the build tree run as
# from the repository's root.
file(MAKE_DIRECTORY ${WORK}/examples/build)
file(CREATE_LINK ${BUILD} ${WORK}/examples/build/native SYMBOLIC)
file(GLOB pages ${SOURCE}/docs/*.md)
list(SORT pages)
set(text "")
foreach(page IN ITEMS ${SOURCE}/README.md ${pages})
  file(RELATIVE_PATH name ${SOURCE} ${page})
  file(READ ${page} pageText)
  # A line of its own marks where each page begins.
  string(APPEND text "<page ${name}>\n${pageText}\n")
endforeach()
# One list element a line: the pages' own semicolons and brackets kept
# out of the list's way.
string(REPLACE ";" "<semicolon>" text "${text}")
string(REPLACE "[" "<open>" text "${text}")
string(REPLACE "]" "<close>" text "${text}")
string(REPLACE "\n" ";" lines "${text}")
set(inShell FALSE)
set(ran 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^<page (.*)>$")
    set(page ${CMAKE_MATCH_1})
    set(inShell FALSE)
    continue()
  endif()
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
    message(FATAL_ERROR "${page}'s example \"${command}\": exit ${rc}\n${out}\n${err}")
  endif()
  math(EXPR ran "${ran} + 1")
endforeach()
if(ran LESS 20)
  message(FATAL_ERROR "only ${ran} examples found in README.md and docs/; their acqhost lines have moved")
endif()
message(STATUS "${ran} examples of README.md and docs/ ran")
