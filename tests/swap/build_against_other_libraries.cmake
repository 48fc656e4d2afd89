# Configures and builds the plug-in alone against the libraries given, then
# has the loader load and drive it. Run by ctest with cmake -P.

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
  message(STATUS "${what}: ok")
endfunction()

run("configure the plug-in alone"
  ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
  -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM}
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  -DCMAKE_BUILD_TYPE=Release
  -DCAPTFG_PLUGIN_ONLY=ON
  -DCAPTFG_BOARD_LIBRARY=${BOARD_LIBRARY}
  -DCAPTFG_HOST_LIBRARY=${HOST_LIBRARY}
  -DCAPTFG_WINDOWS_LIBRARY=${WINDOWS_LIBRARY})
run("build it" ${CMAKE_COMMAND} --build ${WORK_DIR} --target CAPTFGNT -j 4)
get_filename_component(board_name ${BOARD_LIBRARY} NAME)
get_filename_component(host_name ${HOST_LIBRARY} NAME)
get_filename_component(windows_name ${WINDOWS_LIBRARY} NAME)
run("load and drive it"
  ${LOADER} ${WORK_DIR}/bin/CAPTFGNT.so ${board_name} ${host_name} ${windows_name})
