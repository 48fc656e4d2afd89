# Fails where one of PROGRAMS imports a DLL of zlib, libpng, libtiff, SDL2,
# Google Benchmark or the compiler's runtime (cmake -P): all of them are
# linked in statically. Variables: OBJDUMP, PROGRAMS.
foreach(program IN LISTS PROGRAMS)
  execute_process(COMMAND ${OBJDUMP} -p ${program} RESULT_VARIABLE rc OUTPUT_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${program} failed (${rc})")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${out}")
  if(NOT imports)
    message(FATAL_ERROR "no imports found in ${program}")
  endif()
  foreach(import IN LISTS imports)
    string(TOLOWER "${import}" name)
    if(name MATCHES "zlib|libz|png|tiff|sdl|benchmark|libgcc|libstdc|winpthread")
      message(FATAL_ERROR "${program} imports ${import}")
    endif()
  endforeach()
endforeach()
