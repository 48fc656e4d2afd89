# Copies of the plug-in module for the tests only, one per instruction-set
# level that the build has kernels for, each held to its level: the same
# objects as CAPTFGNT, linked the same way, but for kernels/instruction_set.cpp,
# compiled again with CAPTFG_KERNEL_LEVEL_CAP and with a streaming threshold
# of CAPTFG_STREAMING_THRESHOLD_CAP bytes, so that the tests' small frames take
# the streaming stores of every level as well. Each lands as
# bin/levels/<level>/CAPTFGNT.{so,dll}, under the module's own name, and the
# module tests load it instead of the plug-in when CAPTFG_TEST_KERNEL_LEVEL
# names the level (tests/support/plugin_module.cpp). The plug-in itself is
# built without the cap and reads nothing of this.
#
# Sets CAPTFG_KERNEL_LEVELS, the levels' names from scalar up.

# The levels of kernels/instruction_set.h (kBuildInstructionSets): 256-bit
# kernels in 64-bit x86 builds only, none but scalar off x86.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i.86|x86)$")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(CAPTFG_KERNEL_LEVELS scalar sse2 ssse3 sse41 avx2)
  else()
    set(CAPTFG_KERNEL_LEVELS scalar sse2 ssse3 sse41)
  endif()
else()
  set(CAPTFG_KERNEL_LEVELS scalar)
endif()
# Frames whose copy writes more bytes than this stream in the copies: the
# wide frames of the pixel tests (a hundred pixels and more a line) do, the
# smallest do not.
set(CAPTFG_TEST_STREAMING_THRESHOLD 256)
set(captfg_level_scalar kInstructionSetScalar)
set(captfg_level_sse2 kInstructionSetSse2)
set(captfg_level_ssse3 kInstructionSetSsse3)
set(captfg_level_sse41 kInstructionSetSse41)
set(captfg_level_avx2 kInstructionSetAvx2)

get_target_property(captfg_module_sources CAPTFGNT SOURCES)
get_target_property(captfg_module_source_dir CAPTFGNT SOURCE_DIR)
get_target_property(captfg_module_links CAPTFGNT LINK_LIBRARIES)
get_target_property(captfg_module_link_options CAPTFGNT LINK_OPTIONS)

foreach(level ${CAPTFG_KERNEL_LEVELS})
  set(capped_choice captfg_instruction_set_${level})
  add_library(${capped_choice} OBJECT ${CMAKE_SOURCE_DIR}/kernels/instruction_set.cpp)
  target_compile_definitions(${capped_choice} PRIVATE
    CAPTFG_KERNEL_LEVEL_CAP=${captfg_level_${level}}
    CAPTFG_STREAMING_THRESHOLD_CAP=${CAPTFG_TEST_STREAMING_THRESHOLD})
  target_link_libraries(${capped_choice} PRIVATE captfg_warnings captfg_product_options)
  set_target_properties(${capped_choice} PROPERTIES CXX_VISIBILITY_PRESET hidden)

  # The module's sources, its product objects without their choice of level.
  set(sources $<TARGET_OBJECTS:${capped_choice}>)
  foreach(source ${captfg_module_sources})
    if(source MATCHES "^\\$<TARGET_OBJECTS:")
      list(APPEND sources "$<FILTER:${source},EXCLUDE,/kernels/instruction_set[.]cpp[.]>")
    elseif(IS_ABSOLUTE "${source}")
      list(APPEND sources ${source})
    else()
      list(APPEND sources ${captfg_module_source_dir}/${source})
    endif()
  endforeach()

  set(module CAPTFGNT_${level})
  set(folder ${CMAKE_BINARY_DIR}/bin/levels/${level})
  add_library(${module} SHARED ${sources})
  target_link_libraries(${module} PRIVATE ${captfg_module_links})
  if(captfg_module_link_options)
    target_link_options(${module} PRIVATE ${captfg_module_link_options})
  endif()
  set_target_properties(${module} PROPERTIES
    OUTPUT_NAME CAPTFGNT PREFIX "" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${folder} RUNTIME_OUTPUT_DIRECTORY ${folder}
    ARCHIVE_OUTPUT_DIRECTORY ${folder}
    # The stand-ins lie two folders up, beside the tests.
    BUILD_RPATH "$ORIGIN/../..")
endforeach()
