# Makes the Windows kit, unpacks it into an empty folder and runs it there:
# acqhost.exe --version names the kit's own modules, check passes, and a
# recorded snap writes its frame and a whole recording. Then configures a
# tree against a maker's board library and reads the README it would pack.
# Variables: WINE_RUN, BUILD, SOURCE, VERSION, TOOLCHAIN, MAKER_LIBRARY, WORK.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/cpack ${WORK}/unpacked)

set(kit CAPTFGNT-${VERSION}-win32)
execute_process(COMMAND cpack -G ZIP --config ${BUILD}/CPackConfig.cmake -B ${WORK}/cpack
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${WORK}/cpack/${kit}.zip)
  message(FATAL_ERROR "cpack -G ZIP made no ${kit}.zip (${rc}):\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${WORK}/cpack/${kit}.zip
  WORKING_DIRECTORY ${WORK}/unpacked RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the kit does not unpack (${rc}): ${err}")
endif()
set(root ${WORK}/unpacked/${kit})
foreach(f README-Windows.txt bin/CAPTFGNT.dll bin/acqhost.exe bin/captfg_record.dll
    bin/simboard.dll bin/simhost.dll bin/simtrace.dll
    licenses/gcc-runtime.txt licenses/mingw-w64-runtime.txt licenses/zlib.txt
    licenses/libpng.txt licenses/libtiff.txt licenses/SDL2.txt licenses/CLI11.txt
    licenses/nlohmann-json.txt)
  if(NOT EXISTS ${root}/${f})
    message(FATAL_ERROR "the kit has no ${f}")
  endif()
endforeach()
file(GLOB_RECURSE packed RELATIVE ${root} ${root}/*)
foreach(f ${packed})
  if(f MATCHES "\\.(a|lib|exp|pdb)$" OR f MATCHES "_tests\\.exe$")
    message(FATAL_ERROR "the kit holds a build product it does not ship: ${f}")
  endif()
endforeach()
file(READ ${root}/README-Windows.txt readme)
foreach(part "acqhost.exe check" "--record session.jsonl" "built against the simulated board")
  string(FIND "${readme}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README-Windows.txt lacks \"${part}\":\n${readme}")
  endif()
endforeach()

# From a folder of its own, outside the kit and the build tree.
file(MAKE_DIRECTORY ${WORK}/run)
function(kit_run expected)
  execute_process(COMMAND ${WINE_RUN} ${root}/bin/acqhost.exe ${ARGN}
    WORKING_DIRECTORY ${WORK}/run RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "\\" "/" out "${out}")
  string(REPLACE "\r" "" out "${out}")
  if(NOT rc EQUAL expected)
    message(FATAL_ERROR "acqhost.exe ${ARGN} from the kit: exit ${rc}, not ${expected}\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()
function(expect_text text part)
  string(FIND "${text}" "${part}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${part}\" in:\n${text}")
  endif()
endfunction()

kit_run(0 --version)
expect_text("${out}" "acqhost ${VERSION} (32-bit Windows build)")
expect_text("${out}" "/unpacked/${kit}/bin/CAPTFGNT.dll\n")
expect_text("${out}" "/unpacked/${kit}/bin/simboard.dll (the simulated board)\n")
expect_text("${out}" "/unpacked/${kit}/bin/simhost.dll\n")
kit_run(0 check)
expect_text("${out}" "check: 9 passed, 0 warned, 0 failed")
kit_run(0 --record ${WORK}/run/session.jsonl snap --format raw -o ${WORK}/run/frame.raw)
foreach(f frame.raw session.jsonl)
  if(NOT EXISTS ${WORK}/run/${f})
    message(FATAL_ERROR "the recorded snap from the kit left no ${f}")
  endif()
endforeach()
file(STRINGS ${WORK}/run/session.jsonl lines)
list(GET lines 0 first)
list(GET lines -1 last)
expect_text("${first}" "\"kind\":\"header\"")
expect_text("${last}" "\"kind\":\"end\"")
# The recording replays on the kit's own simulated board: the same pixels.
kit_run(0 --replay ${WORK}/run/session.jsonl snap --format raw -o ${WORK}/run/replayed.raw)
file(SHA256 ${WORK}/run/frame.raw recorded)
file(SHA256 ${WORK}/run/replayed.raw replayed)
if(NOT recorded STREQUAL replayed)
  message(FATAL_ERROR "the replayed snap's pixels differ from the recorded ones")
endif()

# Against a maker's board library the kit's README names the DLL the
# plug-in imports (read from the import library) instead of the stand-in.
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/maker -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_BUILD_TYPE=Release
    -DCAPTFG_BOARD_LIBRARY=${MAKER_LIBRARY} -DCAPTFG_BUILD_TESTS=OFF
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring against ${MAKER_LIBRARY} failed (${rc}):\n${out}\n${err}")
endif()
file(READ ${WORK}/maker/README-Windows.txt readme)
expect_text("${readme}" "built against the board maker's library and imports\nother_board.dll,")
string(FIND "${readme}" "built against the simulated board" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "the maker's kit README speaks of the simulated board:\n${readme}")
endif()
