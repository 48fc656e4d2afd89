# acqhost's field commands under Wine, one row a test:
# NAME|ARGUMENTS|EXIT CODE|TEXT that the output or the errors must hold.
set(ACQHOST_FIELD_RUNS
  "check_bits8|--width 64 --height 48 --depth 8 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_bits10|--width 64 --height 48 --depth 10 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_bits12|--width 64 --height 48 --depth 12 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_bits14|--width 64 --height 48 --depth 14 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_bits16|--width 64 --height 48 --depth 16 --noise 300 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_bits24|--width 64 --height 48 --depth 24 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_bits32|--width 64 --height 48 --depth 32 --noise 40 check|0|check: 9 passed, 0 warned, 0 failed"
  "check_external|--width 64 --height 48 --trigger-mode 11 check --external|0|check: 10 passed, 0 warned, 0 failed"
  "check_open_failure|--width 64 --height 48 --fail FgOpenBoard check|1|FAIL open-close      round 1: AcqOpen failed (1)"
  "check_failed_inquiry|--width 64 --height 48 --fail FgInquire:1 check|1|FAIL open-close      round 1: AcqOpen failed (6)"
  "check_direct_inquiry|--width 64 --height 48 --fail FgInquire:16 check|1|FAIL inquiries       asked directly, FgInquire(65537)"
  "check_trigger_never|--width 64 --height 48 --trigger-mode 11 --trigger-input never check --external|1|FAIL snap-external   the snap under the external trigger showed an error"
  "check_stuck|--width 64 --height 48 --fps 5 --trigger-mode 11 --trigger-input after-delay --trigger-delay 600000 check --external --timeout 1|3|FAIL snap-external   AcqSnap did not return within 1.000 s"
  "check_frame_bytes|--width 64 --height 48 --frame-bytes 1000 check|1|FAIL inquiries       the board reports 1000 bytes a frame, but width x height x bytes per pixel is 64 x 48 x 1 = 3072"
  "check_static|--width 64 --height 48 --no-stamp --pattern constant check|1|FAIL frames-change   three consecutive frames are the same byte for byte"
  "check_json|--width 64 --height 48 check --json|0|\"failed\": 0"
  "list|--family 32 --depth 12 list|0|family 32, number 0: 12 bits, 640 x 480 (the one AcqOpen opens)"
  "control|--width 320 control width|0|control 0 (width): 320 (pixels per line)"
  "control_bad|control plaid|2|control plaid: give a code from 0 to 32767"
  "trace|--trace control width|0|trace plugin  AcqControl = 640"
  "info_library|info|0|simboard.dll (the simulated board)"
)

# The same against the copy of the plug-in linked against tests/other_board
# (@OTHER@ stands for its path): every command through the exports alone,
# the simulated board's flags refused.
set(ACQHOST_OTHER_FIELD_RUNS
  "other_info|--plugin @OTHER@ info|0|(not the simulated board)"
  "other_list|--plugin @OTHER@ list|0|the board the plug-in opens: 8 bits (as reported), 320 x 240"
  "other_snap|--plugin @OTHER@ snap -o s.png|0|snap: s.png (320 x 240, 8-bit grey)"
  "other_line|--plugin @OTHER@ line --line 1 --count 4 --decimal|0|5 6 7 8"
  "other_integrate|--plugin @OTHER@ integrate --frames 4 -o i.png|0|integrate: 4 frames divided by 4"
  "other_sequence|--plugin @OTHER@ sequence --frames 3 --skip-between 1|0|sequence: 3 frames kept of 6 acquired"
  "other_live|--plugin @OTHER@ live --seconds 0.3 --fps 10 -o l.png|0|live: l.png rewritten"
  "other_select|--plugin @OTHER@ select|0|select: the board picked in the library's dialog is open: 160 x 120, 24 bits"
  "other_control|--plugin @OTHER@ control width|0|control 0 (width): 320 (pixels per line)"
  "other_check|--plugin @OTHER@ check|0| 0 failed ("
  "other_trace|--plugin @OTHER@ --trace snap -o t.png|0|trace plugin  AcqGetImage(-1)"
  "other_trace_host|--plugin @OTHER@ --trace snap -o t.png|0|trace host    HostCreateImage(320,240,"
  "other_board_flag|--plugin @OTHER@ --depth 12 info|2|--depth scripts only the simulated board"
  "other_fault|--plugin @OTHER@ --fail FgOpenBoard check|2|--fail scripts only the simulated board"
)
