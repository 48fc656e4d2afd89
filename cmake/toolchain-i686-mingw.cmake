# Cross-build of the 32-bit Windows product with Debian's mingw-w64 i686
# toolchain. Tests run through Wine as the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# Libraries are searched for in the toolchain's own folder (zlib) and in the
# prefix where scripts/build-mingw-libs put libpng, libtiff, SDL2 and Google
# Benchmark built for this toolchain; never among the build machine's own.
if(NOT CAPTFG_MINGW_PREFIX)
  if(DEFINED ENV{CAPTFG_MINGW_PREFIX})
    set(CAPTFG_MINGW_PREFIX $ENV{CAPTFG_MINGW_PREFIX})
  else()
    set(CAPTFG_MINGW_PREFIX /opt/captfgnt-mingw-i686)
  endif()
endif()
set(CAPTFG_MINGW_PREFIX ${CAPTFG_MINGW_PREFIX} CACHE PATH
  "Prefix of the libraries built for the i686 mingw toolchain (scripts/build-mingw-libs)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CAPTFG_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${CAPTFG_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run)
set(CMAKE_DLLTOOL i686-w64-mingw32-dlltool)
