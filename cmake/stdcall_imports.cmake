# captfg_stdcall_imports(TARGET DEF): a Windows DLL with undecorated
# exports, as a maker's DLL has them (the host image library's by ordinal
# only), and TARGET_imports, the import library its callers link. The
# linker's own import library would lose the __stdcall decoration the
# callers use, so dlltool makes one from the same definition file: the
# decorated symbol names mapped onto the undecorated (or ordinal-only)
# exports. DEF is relative to the calling folder.
function(captfg_stdcall_imports target def)
  set(implib ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/lib${target}_stdcall.a)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${CMAKE_DLLTOOL} -k -d ${CMAKE_CURRENT_SOURCE_DIR}/${def} -l ${implib}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${def} VERBATIM)
  add_custom_target(${target}_stdcall_implib DEPENDS ${implib})
  add_library(${target}_imports INTERFACE)
  add_dependencies(${target}_imports ${target}_stdcall_implib ${target})
  target_link_libraries(${target}_imports INTERFACE ${implib})
  target_sources(${target} PRIVATE ${def})
  target_link_options(${target} PRIVATE -Wl,--kill-at)
endfunction()
