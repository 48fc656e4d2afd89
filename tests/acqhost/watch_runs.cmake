# acqhost.exe's long commands under Wine, one row a test:
# NAME|FILES MADE BEFORE|ARGUMENTS|EXIT CODE|TEXT the output or errors hold
#   ("<none>": both empty)|FILES THAT MUST EXIST|FILES THAT MUST NOT
# File lists are space-separated, "-" for none. No field holds a semicolon
# (CMake's list separator).
set(ACQHOST_WATCH_RUNS
  "seq_names_999|-|--width 4 --height 1 -q sequence --frames 999 --output-dir s|0|<none>|s/frame-000.png s/frame-998.png|s/frame-0000.png s/frame-999.png"
  "seq_names_1000|-|--width 4 --height 1 -q sequence --frames 1000 --output-dir s|0|<none>|s/frame-0000.png s/frame-0999.png|s/frame-000.png"
  "seq_kept_lines|-|--width 8 --height 4 sequence --frames 3 --skip-first 2 --skip-between 1 --output-dir seq|0|sequence: kept 1 of 3: frame 3 at|seq/frame-002.png|-"
  "seq_refused|seq/frame-000.png seq/notes.txt|--width 8 --height 4 sequence --frames 2 --output-dir seq|1|the folder seq holds 1 file(s) of an earlier sequence (frame-000.png)|seq/frame-000.png seq/notes.txt|seq/frame-001.png"
  "seq_overwrite|seq/frame-000.png seq/frame-0005.png seq/frame-003.png.part77 seq/notes.txt seq/frame-12.png|--width 8 --height 4 sequence --frames 2 --output-dir seq --overwrite|0|removed 3 file(s) of an earlier sequence from seq|seq/frame-000.png seq/frame-001.png seq/notes.txt seq/frame-12.png|seq/frame-0005.png seq/frame-003.png.part77"
  "seq_names_1000_tiff|-|--width 4 --height 1 -q sequence --frames 1000 --output-dir s --format tiff|0|<none>|s/frame-0000.tif s/frame-0999.tif|s/frame-000.tif"
  "seq_refused_other_formats|seq/frame-000.tif seq/frame-001.raw seq/frame-001.raw.json|--width 8 --height 4 sequence --frames 2 --output-dir seq --format raw|1|holds 3 file(s) of an earlier sequence (frame-000.tif ... frame-001.raw.json)|seq/frame-000.tif seq/frame-001.raw.json|seq/frame-000.raw"
  "seq_overwrite_raw|seq/frame-000.tif seq/frame-0001.raw seq/frame-0001.raw.json|--width 8 --height 4 sequence --frames 2 --output-dir seq --format raw --overwrite|0|removed 3 file(s) of an earlier sequence from seq|seq/frame-000.raw seq/frame-001.raw.json|seq/frame-000.tif seq/frame-0001.raw"
  "stack_refused|s.tif|--width 8 --height 4 sequence --frames 2 --stack s.tif|1|s.tif exists already|s.tif|-"
  "integrate_tenths|-|--width 16 --height 8 integrate --frames 40 -o i.png|0|integrate:  90% frame 37 of 40|i.png|-"
  "integrate_saturated|-|--width 16 --height 8 --no-stamp --pattern constant --pattern-value 200 -q integrate --frames 4 --divisor 2 -o i.png|0|acqhost: warning: 128 of 128 pixels (100.0 %) are saturated at 255|i.png|-"
  "quiet_snap|-|-q --width 16 --height 8 snap -o s.png|0|<none>|s.png|-"
  "quiet_integrate|-|--width 16 --height 8 integrate --frames 8 -o i.png --quiet|0|<none>|i.png|-"
  "quiet_live|-|--width 16 --height 8 -q live --seconds 0.3|0|<none>|live.png|-"
  "range_frames|-|integrate --frames -3|2|--frames: must be a whole number from 1 to 2147483647 (it is -3)|-|-"
  "range_seconds|-|live --seconds -1|2|--seconds: must be a number 0 or more (it is -1)|-|live.png"
  "range_depth|-|--depth 40 info|2|--depth: must be a whole number from 1 to 32 (it is 40)|-|-"
  "range_integrate_none|-|integrate --frames 0|2|--frames: must be a whole number from 1 to 2147483647 (it is 0)|-|integrated.png"
  "range_live_rate|-|live --fps 1e-308|2|--fps: must be a number from 0.01 to 1000 per second (it is 1e-308)|-|live.png"
  "range_line|-|line --line 480|2|lies outside the 640 x 480 frame (lines 0 to 479, pixels 0 to 639)|-|-"
  "prefix_outside|keep/frame-000.png|--width 8 --height 4 sequence --frames 2 --output-dir out --prefix ../keep/frame|2|and without .. (it is ../keep/frame)|keep/frame-000.png|keep/frame-001.png out/frame-000.png"
  "prefix_drive|-|--width 8 --height 4 sequence --frames 2 --prefix c:frame|2|--prefix: must be the start of a file name, without /, \\ or : and without .. (it is c:frame)|-|frame-000.png"
  "stack_outside|-|--width 8 --height 4 sequence --frames 2 --output-dir out --stack ../s.tif|2|--stack: must name a file inside --output-dir|-|s.tif out"
  "stack_missing_folder|-|--width 8 --height 4 sequence --frames 3 --stack sub/rel.tif|1|the folder .\\sub does not exist|-|sub"
  "stack_leftover|s.tif.part77|--width 8 --height 4 sequence --frames 2 --stack s.tif|1|holds 1 unfinished file(s) of a stopped run (s.tif.part77)|s.tif.part77|s.tif"
  "stack_leftover_overwrite|s.tif.part77|--width 8 --height 4 sequence --frames 2 --stack s.tif --overwrite|0|removed 1 file(s) of an earlier stopped run|s.tif|s.tif.part77"
  "seq_empty_overwrite|seq/frame-000.png seq/frame-001.png|--width 8 --height 4 sequence --frames 0 --output-dir seq --overwrite|0|the 2 file(s) of the earlier sequence in seq are as they were|seq/frame-000.png seq/frame-001.png|-"
  "seq_into_a_folder_named_as_a_frame|seq/frame-001.png/inside|--width 8 --height 4 --trace=plugin sequence --frames 3 --output-dir seq|1|frame-001.png: it is a folder|seq/frame-001.png/inside|seq/frame-000.png"
  "utf8_snap_cjk|-|--width 16 --height 8 snap -o 画.png|0|snap: 画.png (16 x 8, 8-bit grey)|画.png|-"
  "utf8_snap_accented_tiff|-|--width 16 --height 8 snap -o café.tif|0|snap: café.tif|café.tif|-"
  "utf8_snap_raw|-|--width 16 --height 8 snap -o 画.raw|0|snap: 画.raw|画.raw 画.raw.json|-"
  "utf8_integrate|-|--width 16 --height 8 integrate --frames 2 -o moyenné.png|0|moyenné.png|moyenné.png|-"
  "utf8_live|-|--width 16 --height 8 -q live --seconds 0.2 -o 生.png|0|<none>|生.png|-"
  "utf8_output_dir|-|--width 8 --height 4 sequence --frames 2 --output-dir 画像 --prefix é|0|é-001.png (frame 1)|画像/é-000.png 画像/é-001.png|-"
  "utf8_output_dir_earlier|画像/frame-000.png|--width 8 --height 4 sequence --frames 2 --output-dir 画像|1|the folder 画像 holds 1 file(s) of an earlier sequence (frame-000.png)|画像/frame-000.png|画像/frame-001.png"
  "utf8_stack|-|--width 8 --height 4 sequence --frames 2 --output-dir séq --stack 画.tif|0|画.tif page 1 (frame 1)|séq/画.tif|-"
  "utf8_record|-|--record 記録.jsonl --width 16 --height 8 snap -o s.png|0|record: 記録.jsonl|記録.jsonl s.png|-"
  "utf8_board_file|板.json|--board 板.json info|2|board file 板.json: parse error at line 1|板.json|-"
)

# Ctrl-C under Wine (tests/acqhost/wine_ctrl_c.sh), one row a test:
# NAME|TEXT WAITED FOR ON THE ERRORS|EXIT CODE|SENTENCE|FILES LEFT ("-": none,
# a pattern: whole PNG files that match it)|ARGUMENTS[|ARGUMENTS OF A RUN MADE
# FIRST, whose files must stay as they were]
set(ACQHOST_WINE_CTRL_C_RUNS
  "ctrl_c_live|live: copying into live.png until Ctrl-C|0|live: live.png rewritten|live.png|--width 16 --height 8 live"
  "ctrl_c_integrate|integrate:  10%|130|integration cancelled after|-|--fps 50 --width 32 --height 16 integrate --frames 200 -o mean.png"
  "ctrl_c_sequence_capture|sequence: kept 1 of 100|130|sequence cancelled during the capture|-|--fps 50 --width 32 --height 16 sequence --frames 100 --output-dir seq"
  "ctrl_c_sequence_writing|sequence:  10% written (100 of 1000 files)|130|sequence cancelled while writing: frames 0 to |seq/frame-*.png|--width 128 --height 128 --depth 16 --noise 4000 sequence --frames 1000 --output-dir seq"
  "ctrl_c_sequence_replacing|sequence:  10% written (100 of 1000 files)|130|sequence cancelled while writing: no frame was kept and the earlier files are as they were|seq/frame-000.png seq/frame-001.png seq/frame-002.png|--width 128 --height 128 --depth 16 --noise 4000 sequence --frames 1000 --output-dir seq --overwrite|--width 32 --height 16 -q sequence --frames 3 --output-dir seq"
)
