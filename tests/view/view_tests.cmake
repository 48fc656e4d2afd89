# acqhost view end to end (tests/view/view_test.py), one ctest entry per case:
# each starts an Xvfb of its own; where Xvfb or xdotool is missing the case
# says so and counts as skipped. Included by tools/acqhost when the viewer is
# built; VIEW_TEST_PREFIX names the entries, VIEW_TEST_WINE_RUN (if set) runs
# acqhost.exe under Wine.
set(VIEW_TEST_CASES
  shot8 shot10 shot12 shot12_full shot16 shot24 shot32 shot12_fit shot8_view shot12_histogram
  key_eight_bit key_freeze key_save key_integrate key_integrate_cancel key_board key_pan
  fault_access fault_inquiry
  replay)
set(view_other "")
if(TARGET CAPTFGNT_other_board)
  list(APPEND VIEW_TEST_CASES other_library)
  set(view_other --other-plugin $<TARGET_FILE:CAPTFGNT_other_board>)
endif()
if(NOT VIEW_TEST_WINE_RUN)
  # Without a display at all: a sentence, exit 1 (Wine needs a display
  # itself); and Ctrl-C, a signal to the process, which Wine's does not pass on.
  list(APPEND VIEW_TEST_CASES no_display interrupt)
endif()
set(view_wine "")
if(VIEW_TEST_WINE_RUN)
  set(view_wine --wine-run ${VIEW_TEST_WINE_RUN})
endif()
find_program(VIEW_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
foreach(case IN LISTS VIEW_TEST_CASES)
  add_test(NAME ${VIEW_TEST_PREFIX}_${case}
    COMMAND ${VIEW_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/view/view_test.py
            --acqhost $<TARGET_FILE:acqhost> ${view_wine} ${view_other}
            --work ${CMAKE_CURRENT_BINARY_DIR}/${VIEW_TEST_PREFIX}-${case} ${case})
  set_tests_properties(${VIEW_TEST_PREFIX}_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/view/lsan.supp:print_suppressions=0")
endforeach()
