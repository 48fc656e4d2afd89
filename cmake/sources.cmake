# The source lists that more than one build of the same code needs: the
# plug-in's product sources (module, white-box library, fuzzers) and the
# stand-ins' sources (their shared libraries, the fuzzers, the other-library
# test). One list each, so a new file is picked up everywhere.

file(GLOB CAPTFG_PRODUCT_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/plugin/*.cpp
  ${CMAKE_SOURCE_DIR}/acquisition/*.cpp
  ${CMAKE_SOURCE_DIR}/transfer/*.cpp
  ${CMAKE_SOURCE_DIR}/integration/*.cpp
  ${CMAKE_SOURCE_DIR}/platform/*.cpp
  ${CMAKE_SOURCE_DIR}/kernels/*.cpp)
# The system's load notification belongs to the module alone.
set(CAPTFG_LOAD_NOTIFICATION_SOURCE ${CMAKE_SOURCE_DIR}/plugin/load_notification.cpp)
list(REMOVE_ITEM CAPTFG_PRODUCT_SOURCES ${CAPTFG_LOAD_NOTIFICATION_SOURCE})

set(SIMTRACE_SOURCES ${CMAKE_SOURCE_DIR}/simulator/trace/simtrace.cpp)
set(SIMBOARD_SOURCES
  ${CMAKE_SOURCE_DIR}/simulator/board/board_registry.cpp
  ${CMAKE_SOURCE_DIR}/simulator/board/board_open_close.cpp
  ${CMAKE_SOURCE_DIR}/simulator/board/board_acquisition.cpp
  ${CMAKE_SOURCE_DIR}/simulator/board/frame_pattern.cpp
  ${CMAKE_SOURCE_DIR}/simulator/board/board_search.cpp
  ${CMAKE_SOURCE_DIR}/simulator/board/board_replay.cpp
  ${CMAKE_SOURCE_DIR}/simulator/board/replay_recording.cpp)
set(SIMHOST_SOURCES ${CMAKE_SOURCE_DIR}/simulator/host/host_images.cpp)
set(SIMWIN_SOURCES ${CMAKE_SOURCE_DIR}/simulator/windows/windows_services.cpp)
