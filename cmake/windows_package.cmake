# The Windows kit: `cpack -G ZIP` in the Windows build folder makes
# CAPTFGNT-<version>-win32.zip from the install rules: the plug-in, acqhost.exe
# and the recorder in bin/, the licences of what they link in licenses/, and
# README-Windows.txt on top. Built against the stand-ins, the simulated board
# and host image DLLs go along, so the kit runs anywhere; built against a
# maker's board library, the plug-in imports that library instead, which the
# kit does not hold and its README names.

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME CAPTFGNT)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME CAPTFGNT-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "CAPTFGNT frame-grabber plug-in, acqhost and the recorder")

# What the plug-in imports in place of each stand-in, as the kit's README says.
if(CAPTFG_BOARD_LIBRARY)
  set(captfg_kit_board "")
  foreach(library ${CAPTFG_BOARD_LIBRARY})
    # An import library names its DLL; a DLL given as such is its own name.
    get_filename_component(name ${library} NAME)
    if(NOT name MATCHES "\\.[dD][lL][lL]$" AND CMAKE_DLLTOOL AND EXISTS ${library})
      execute_process(COMMAND ${CMAKE_DLLTOOL} --identify ${library}
        OUTPUT_VARIABLE identified OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE rc ERROR_QUIET)
      if(rc EQUAL 0 AND identified)
        set(name ${identified})
      endif()
    endif()
    list(APPEND captfg_kit_board ${name})
  endforeach()
  list(JOIN captfg_kit_board ", " captfg_kit_board)
  set(CAPTFG_KIT_BOARD_TEXT
    "This kit's CAPTFGNT.dll was built against the board maker's library and imports\n${captfg_kit_board}, which the kit does not hold: it comes with the board's\ndriver. Put it where the host application finds its DLLs (the host's folder\nor a folder on PATH). simboard.dll, simhost.dll and simtrace.dll in bin\\ are\nacqhost.exe's own simulated board and images (for --replay); the plug-in\ndoes not load them.")
else()
  set(CAPTFG_KIT_BOARD_TEXT
    "This kit's CAPTFGNT.dll was built against the simulated board: simboard.dll,\nsimhost.dll and simtrace.dll beside it stand in for the board maker's library\nand the host's image library, so everything below runs on any Windows machine.\nA lab's own kit is built against the maker's library instead\n(-DCAPTFG_BOARD_LIBRARY).")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/README-Windows.txt.in
  ${CMAKE_BINARY_DIR}/README-Windows.txt @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/README-Windows.txt DESTINATION .)

# The licences of what the kit's modules link, from the Debian packages the
# Windows build's libraries come from (the same upstream sources):
# libstdc++ and libgcc, the mingw-w64 runtime and winpthreads (every module);
# zlib (the recorder, the simulated board); libpng, libtiff, SDL2, CLI11 and
# nlohmann-json (acqhost).
set(captfg_kit_licences
  "gcc-runtime|gcc-mingw-w64-base"
  "mingw-w64-runtime|mingw-w64-common"
  "zlib|libz-mingw-w64"
  "libpng|libpng16-16"
  "libtiff|libtiff6"
  "SDL2|libsdl2-2.0-0"
  "CLI11|libcli11-dev"
  "nlohmann-json|nlohmann-json3-dev")
foreach(entry ${captfg_kit_licences})
  string(REPLACE "|" ";" fields ${entry})
  list(GET fields 0 library)
  list(GET fields 1 package)
  set(copyright /usr/share/doc/${package}/copyright)
  if(EXISTS ${copyright})
    install(FILES ${copyright} DESTINATION licenses RENAME ${library}.txt)
  else()
    message(WARNING "the Windows kit will lack the licence of ${library}: "
      "${copyright} is missing (Debian package ${package})")
  endif()
endforeach()

include(CPack)
