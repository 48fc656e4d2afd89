# captfg_system_headers(TARGET SCOPE LIBRARY...): header-only libraries of
# the system (CLI11's CLI/, nlohmann/) for the cross build, which must not
# see the rest of /usr/include: a folder of the build that holds nothing but
# links to /usr/include/LIBRARY, added to TARGET's include path (SCOPE:
# PUBLIC, PRIVATE or INTERFACE) as a system folder. The native build finds
# them in /usr/include as it is and gets nothing here.
function(captfg_system_headers target scope)
  if(NOT (WIN32 OR CMAKE_CROSSCOMPILING))
    return()
  endif()
  set(folder ${CMAKE_BINARY_DIR}/${target}-headers)
  file(MAKE_DIRECTORY ${folder})
  foreach(library ${ARGN})
    if(NOT EXISTS ${folder}/${library})
      file(CREATE_LINK /usr/include/${library} ${folder}/${library} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} SYSTEM ${scope} ${folder})
endfunction()
