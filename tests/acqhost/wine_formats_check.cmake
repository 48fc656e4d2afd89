# acqhost.exe's files under Wine (cmake -P), read back by tools written
# elsewhere (pngcheck, tiffinfo, Debian's Python with Pillow and tifffile)
# and compared with the samples acqhost.exe's own `line` prints of the same
# board (or with its raw files).
# Variables: WINE_RUN, ACQHOST, RUN, WORK, PYTHON.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

include(${CMAKE_CURRENT_LIST_DIR}/wine_acqhost.cmake)

# acqhost.exe under Wine, which must succeed; its output in `out`.
function(acqhost)
  wine_acqhost(${ARGN})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "acqhost ${ARGN} failed (${rc}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# A tool on this machine; its output in `out`.
function(tool)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed (${rc}; scripts/install-deps installs it):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# The samples of line LINE as `acqhost line --decimal` prints them, one
# list entry a pixel ("r,g,b" for colour).
function(line_samples result flags line count)
  separate_arguments(flags)
  acqhost(${flags} line --line ${line} --count ${count} --decimal)
  # Past the heading line (CMake's ^ anchors at every match, so no regex).
  string(FIND "${out}" "\n" heading)
  math(EXPR heading "${heading} + 1")
  string(SUBSTRING "${out}" ${heading} -1 values)
  string(STRIP "${values}" values)
  string(REGEX REPLACE "[ \r\n]+" ";" values "${values}")
  set(${result} "${values}" PARENT_SCOPE)
endfunction()

# Row ROW of page PAGE of FILE as Pillow reads it, the same way.
set(pil_row [=[
import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.seek(int(sys.argv[3]))
width = image.size[0]
row = int(sys.argv[2])
pixels = list(image.getdata())[row * width:(row + 1) * width]
print(" ".join(",".join(map(str, p)) if isinstance(p, tuple) else str(p) for p in pixels))
]=])
function(pil_row result file row page)
  tool(${PYTHON} -c "${pil_row}" ${file} ${row} ${page})
  string(STRIP "${out}" values)
  string(REPLACE " " ";" values "${values}")
  set(${result} "${values}" PARENT_SCOPE)
endfunction()

# pngN, pngN_raw: a snap of an N-bit board as PNG, scaled to 16 bits by bit
# replication under sBIT (or kept as stored).
if(RUN MATCHES "^png([0-9]+)(_raw)?$")
  set(depth ${CMAKE_MATCH_1})
  set(flags "--depth ${depth} --width 64 --height 8")
  set(extra "")
  if(CMAKE_MATCH_2)
    set(extra --raw-samples)
  endif()
  separate_arguments(board UNIX_COMMAND "${flags}")
  acqhost(${board} snap -o s.png ${extra})
  tool(pngcheck -vt s.png)
  expect_match("${out}" "gray = ${depth}")
  expect_match("${out}" "keyword: Description")
  line_samples(stored "${flags}" 5 64)
  set(expected "")
  foreach(v IN LISTS stored)
    if(NOT extra)
      math(EXPR v "((${v} << (16 - ${depth})) | (${v} >> (2 * ${depth} - 16))) & 65535")
    endif()
    list(APPEND expected ${v})
  endforeach()
  pil_row(read s.png 5 0)
  if(NOT read STREQUAL expected)
    message(FATAL_ERROR "row 5 of s.png:\n${read}\nexpected:\n${expected}")
  endif()
  return()
endif()

# raw32: a sequence frame of a 32-bit board with its sidecar: the bytes as
# the board stored them (bytes 2, 1, 0 are what `line` prints; byte 3 is the
# fourth byte, which the plug-in never passes on).
if(RUN STREQUAL "raw32")
  acqhost(--depth 32 --width 8 --height 4 sequence --frames 1 --format raw)
  set(read_raw [=[
import json, sys
side = json.load(open("frame-000.raw.json"))
data = open("frame-000.raw", "rb").read()
print(side["width"], side["height"], side["bytesPerPixel"], side["channelOrder"], side["bytes"],
      len(data))
row = data[1 * 8 * 4:2 * 8 * 4]
print(" ".join("%d,%d,%d" % (row[i + 2], row[i + 1], row[i]) for i in range(0, 32, 4)))
print(sorted(set(data[i + 3] for i in range(4 * 8, len(data), 4))))
]=])
  tool(${PYTHON} -c "${read_raw}")
  expect_match("${out}" "^8 4 4 BGRX 128 128\n")
  line_samples(stored "--depth 32 --width 8 --height 4" 1 8)
  string(REPLACE ";" " " stored "${stored}")
  expect_match("${out}" "\n${stored}\n\\[165\\]")
  return()
endif()

# tiff: a stack of ten 12-bit frames, every page tagged, samples as stored.
if(RUN STREQUAL "tiff")
  set(flags "--depth 12 --width 64 --height 8")
  separate_arguments(board UNIX_COMMAND "${flags}")
  acqhost(${board} sequence --frames 10 --stack s.tif)
  tool(tiffinfo s.tif)
  string(REGEX MATCHALL "TIFF Directory at offset" pages "${out}")
  list(LENGTH pages count)
  if(NOT count EQUAL 10)
    message(FATAL_ERROR "s.tif has ${count} pages, not 10:\n${out}")
  endif()
  foreach(page RANGE 9)
    expect_match("${out}" "Page Number: ${page}-10")
    expect_match("${out}" "PageName: frame ${page}\n")
    expect_match("${out}" "\"frameNumber\":${page},")
  endforeach()
  expect_match("${out}" "Max Sample Value: 4095")
  expect_match("${out}" "Software: acqhost ")
  line_samples(stored "${flags}" 5 64)
  pil_row(read s.tif 5 9)
  if(NOT read STREQUAL stored)
    message(FATAL_ERROR "row 5 of page 9 of s.tif:\n${read}\nexpected:\n${stored}")
  endif()
  return()
endif()

# tiff32: a stack of a 32-bit board: RGB and the fourth byte (165 on the
# simulated board) as an extra sample.
if(RUN STREQUAL "tiff32")
  set(flags "--depth 32 --width 8 --height 4")
  separate_arguments(board UNIX_COMMAND "${flags}")
  acqhost(${board} sequence --frames 2 --stack s.tif)
  tool(tiffinfo s.tif)
  expect_match("${out}" "Extra Samples: 1<unspecified>")
  line_samples(stored "${flags}" 1 8)
  set(expected "")
  foreach(pixel IN LISTS stored)
    list(APPEND expected "${pixel},165")
  endforeach()
  pil_row(read s.tif 1 1)
  if(NOT read STREQUAL expected)
    message(FATAL_ERROR "row 1 of page 1 of s.tif:\n${read}\nexpected:\n${expected}")
  endif()
  return()
endif()

# omeN: an OME-TIFF stack of an N-bit board as tifffile reads it: one time
# series of the frames, each plane the frame a raw sequence of the same
# board holds (RGB from bytes 2, 1, 0 of a 32-bit board's pixel), with its
# time and stamp; the OME-XML well-formed (ome_dump.py parses it first).
if(RUN MATCHES "^ome([0-9]+)$")
  set(depth ${CMAKE_MATCH_1})
  set(board --depth ${depth} --width 16 --height 4 --noise 30)
  acqhost(${board} sequence --frames 3 --skip-first 1 --stack s.ome.tif)
  acqhost(${board} sequence --frames 3 --skip-first 1 --format raw --output-dir raw)
  tool(${PYTHON} ${CMAKE_CURRENT_LIST_DIR}/ome_dump.py s.ome.tif)
  file(WRITE ${WORK}/dump.json "${out}")
  set(compare_ome [=[
import json
d = json.load(open("dump.json"))
print("ome", d["is_ome"], d["kind"], d["shape"], d["dtype"], d["pixels"]["SignificantBits"],
      d["otherDescriptions"])
previous = 0
for t, plane in enumerate(d["samples"]):
    side = json.load(open("raw/frame-%03d.raw.json" % t))
    data = open("raw/frame-%03d.raw" % t, "rb").read()
    if side["bytesPerPixel"] == 2:
        expected = [data[i] | data[i + 1] << 8 for i in range(0, len(data), 2)]
    elif side["bytesPerPixel"] == 4:
        expected = [v for i in range(0, len(data), 4) for v in (data[i + 2], data[i + 1], data[i])]
    else:
        expected = list(data)
    when = d["times"][t]
    stamp = d["planes"][t]["annotation"]["values"]["frameNumber"]
    print("plane", when[0], "frame", side["frameNumber"], stamp,
          "equal" if plane == expected else "differs", when[2],
          "later" if when[1] > previous else "earlier")
    previous = when[1]
]=])
  tool(${PYTHON} -c "${compare_ome}")
  if(depth GREATER_EQUAL 24)
    expect_match("${out}" "^ome True ome \\[3, 4, 16, 3\\] uint8 8 \\[\\]\n")
  elseif(depth GREATER 8)
    expect_match("${out}" "^ome True ome \\[3, 4, 16\\] uint16 ${depth} \\[\\]\n")
  else()
    expect_match("${out}" "^ome True ome \\[3, 4, 16\\] uint8 8 \\[\\]\n")
  endif()
  foreach(t RANGE 2)
    math(EXPR stamp "${t} + 1")
    expect_match("${out}" "\nplane ${t} frame ${stamp} ${stamp} equal s later\n")
  endforeach()
  return()
endif()

message(FATAL_ERROR "unknown run ${RUN}")
