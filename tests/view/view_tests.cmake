# acqhost view end to end (tests/view/view_test.py), one ctest entry per case:
# each starts an Xvfb of its own; where Xvfb or xdotool is missing the case
# says so and counts as skipped. Included by tools/acqhost when the viewer is
# built; VIEW_TEST_PREFIX names the entries, VIEW_TEST_WINE_RUN (if set) runs
# acqhost.exe under Wine.
set(VIEW_TEST_CASES
  shot8 shot10 shot12 shot12_full shot16 shot24 shot32 shot12_fit shot8_view shot12_histogram
  key_eight_bit key_freeze key_save key_save_tiff key_integrate key_integrate_cancel key_board key_pan
  key_view_histogram key_view_levels key_view_save key_board_pick random_keys
  fault_access fault_inquiry fault_every_frame board_rate
  replay cursor_grey cursor_colour zoom_cursor instrument levels window_fits key_help)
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
find_program(VIEW_TEST_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
set(view_wine "")
if(VIEW_TEST_WINE_RUN)
  # Under Wine every run shares one Xvfb and a Wine prefix of this build's
  # own (a prefix's desktop stays on the display it started on), set up
  # once as a fixture; the windows have titles of their own.
  set(view_wine_dir ${CMAKE_CURRENT_BINARY_DIR}/view-wine)
  set(view_wine --wine-run ${VIEW_TEST_WINE_RUN} --wine-dir ${view_wine_dir})
  add_test(NAME ${VIEW_TEST_PREFIX}_setup
    COMMAND ${VIEW_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/view/view_test.py --setup-wine
            --wine-dir ${view_wine_dir})
  add_test(NAME ${VIEW_TEST_PREFIX}_cleanup
    COMMAND ${VIEW_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/view/view_test.py --cleanup-wine
            --wine-dir ${view_wine_dir})
  set_tests_properties(${VIEW_TEST_PREFIX}_setup PROPERTIES FIXTURES_SETUP view_wine TIMEOUT 300)
  set_tests_properties(${VIEW_TEST_PREFIX}_cleanup PROPERTIES FIXTURES_CLEANUP view_wine)
endif()
foreach(case IN LISTS VIEW_TEST_CASES)
  add_test(NAME ${VIEW_TEST_PREFIX}_${case}
    COMMAND ${VIEW_TEST_PYTHON} ${CMAKE_SOURCE_DIR}/tests/view/view_test.py
            --acqhost $<TARGET_FILE:acqhost> ${view_wine} ${view_other}
            --work ${CMAKE_CURRENT_BINARY_DIR}/${VIEW_TEST_PREFIX}-${case} ${case})
  set_tests_properties(${VIEW_TEST_PREFIX}_${case} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/view/lsan.supp:print_suppressions=0")
  if(VIEW_TEST_WINE_RUN)
    set_tests_properties(${VIEW_TEST_PREFIX}_${case} PROPERTIES FIXTURES_REQUIRED view_wine)
    # One at a time: Wine hands the focus to every new window, and keys go
    # to the window with the focus on the one shared display.
    set_tests_properties(${VIEW_TEST_PREFIX}_${case} PROPERTIES RESOURCE_LOCK view_wine_display)
  endif()
endforeach()
