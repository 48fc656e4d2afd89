# The libraries of the 32-bit Windows build beyond the toolchain's own zlib:
# libpng, libtiff, SDL2 and (where built, scripts/install-deps --bench)
# Google Benchmark, all static, from the prefix that scripts/build-mingw-libs
# fills from Debian's source packages (CAPTFG_MINGW_PREFIX, set in
# cmake/toolchain-i686-mingw.cmake). Included once at the top, so that every
# folder finds them under the names the native build has from Debian's -dev
# packages:
#   PNG::PNG, TIFF::TIFF, SDL2::SDL2 (and SDL2::SDL2main, for WinMain),
#   benchmark::benchmark and benchmark::benchmark_main (if found).
# A find_package() of the same name in any folder finds the same targets.
# A program with its own main() that includes SDL.h defines SDL_MAIN_HANDLED
# first; one that links SDL2::SDL2main gets SDL's WinMain and main instead.

find_package(ZLIB REQUIRED)
foreach(package PNG TIFF SDL2)
  find_package(${package} QUIET)
  if(NOT ${package}_FOUND)
    message(FATAL_ERROR "The Windows build needs ${package} built for mingw-w64 i686 in "
      "${CAPTFG_MINGW_PREFIX}: run scripts/install-deps as root, or scripts/build-mingw-libs "
      "with CAPTFG_MINGW_PREFIX set to a folder of your own and the same value given to cmake.")
  endif()
endforeach()
find_package(benchmark QUIET)

# CMake's FindTIFF knows nothing of the static library's own dependency.
set_property(TARGET TIFF::TIFF APPEND PROPERTY INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

# Nothing of the build machine's own may come in: every header folder and
# library file lies in the toolchain's folder or in the prefix.
string(REGEX REPLACE "/+$" "" prefix "${CAPTFG_MINGW_PREFIX}")
foreach(target ZLIB::ZLIB PNG::PNG TIFF::TIFF SDL2::SDL2-static SDL2::SDL2main benchmark::benchmark)
  if(NOT TARGET ${target})
    continue()
  endif()
  get_target_property(includes ${target} INTERFACE_INCLUDE_DIRECTORIES)
  set(files "")
  foreach(property IMPORTED_LOCATION IMPORTED_LOCATION_RELEASE)
    get_target_property(file ${target} ${property})
    if(file)
      list(APPEND files ${file})
    endif()
  endforeach()
  foreach(path IN LISTS includes files)
    if(path AND NOT path MATCHES "^(/usr/i686-w64-mingw32|${prefix})/")
      message(FATAL_ERROR "${target} uses ${path}, outside the mingw folders")
    endif()
  endforeach()
endforeach()
