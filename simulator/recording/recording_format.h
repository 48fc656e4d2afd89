// The recording format, named once for its writer (captfg_record) and its
// reader (the simulated board's replay): the format's name and versions,
// the kinds of line, every key a line holds and the names of the arguments
// and out-values of each board call. docs/recording-format.md describes
// the lines these make; frame_hash.h beside this file gives the hash a
// frame object carries.
//
// A recording is JSON lines: a header, one line per board call in the
// order the calls finished, and an end line.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace captfg_recording {

// The header's format name.
inline constexpr char kFormatName[] = "captfg-recording";
// The version written; a reader takes kOldestReadVersion to kVersion.
// 2: frame objects only where a wait completed a frame. 3: also where a
// call during continuous acquisition returned with the capture buffer
// changed.
inline constexpr uint32_t kVersion = 3;
inline constexpr uint32_t kOldestReadVersion = 2;
// The first version whose frame objects include those of calls during
// continuous acquisition: an older recording cannot say what such a call
// found in the capture buffer.
inline constexpr uint32_t kLiveFramesVersion = 3;

// A frame object's hash: the 64-bit frame hash as this many lowercase hex
// digits, most significant first.
inline constexpr size_t kHashDigits = 16;

// The value of every line's key::kKind.
namespace line_kind {
inline constexpr char kHeader[] = "header";
inline constexpr char kCall[] = "call";
inline constexpr char kEnd[] = "end";
}  // namespace line_kind

// The header's key::kFrames: what a frame object holds besides its hash.
namespace frames_kept {
inline constexpr char kHashOnly[] = "hash";
inline constexpr char kZlib[] = "zlib";  // its bytes too, under key::kZlib
}  // namespace frames_kept

// The keys of the lines and of the frame object.
namespace key {
inline constexpr char kKind[] = "kind";  // every line
// The header.
inline constexpr char kFormat[] = "format";
inline constexpr char kVersion[] = "version";
inline constexpr char kTool[] = "tool";
inline constexpr char kLibrary[] = "library";
inline constexpr char kStartMs[] = "startMs";
// The header's frames_kept value, and the end line's count of frame objects.
inline constexpr char kFrames[] = "frames";
// A call.
inline constexpr char kCallNumber[] = "n";
inline constexpr char kFunction[] = "fn";
inline constexpr char kArgs[] = "args";
inline constexpr char kStatus[] = "status";
inline constexpr char kOut[] = "out";
inline constexpr char kFrame[] = "frame";
inline constexpr char kThread[] = "thread";
inline constexpr char kMicroseconds[] = "us";
// The frame object.
inline constexpr char kIndex[] = "index";
inline constexpr char kBytes[] = "bytes";
inline constexpr char kHash[] = "hash";
inline constexpr char kStamp[] = "stamp";
inline constexpr char kZlib[] = "zlib";
// The end line.
inline constexpr char kCalls[] = "calls";
inline constexpr char kInquiries[] = "inquiries";
inline constexpr char kComplete[] = "complete";
inline constexpr char kReason[] = "reason";
}  // namespace key

// The end line's inquiries are keyed "BOARD:CODE", this between the two.
inline constexpr char kInquirySeparator = ':';

// The names of a call's arguments (the words it was given, in its "args").
namespace arg {
inline constexpr char kBoard[] = "board";
inline constexpr char kFamily[] = "family";
inline constexpr char kNumber[] = "number";
inline constexpr char kMode[] = "mode";
inline constexpr char kCode[] = "code";
inline constexpr char kDepth[] = "depth";
inline constexpr char kBytes[] = "bytes";
inline constexpr char kMask[] = "mask";
inline constexpr char kCommand[] = "command";
inline constexpr char kOption[] = "option";
inline constexpr char kHow[] = "how";
inline constexpr char kKind[] = "kind";
inline constexpr char kTimeoutMs[] = "timeoutMs";
inline constexpr char kBank[] = "bank";
inline constexpr char kP1[] = "p1";
inline constexpr char kP2[] = "p2";
// The words whose meaning the board library keeps to itself, by position.
inline constexpr char kA1[] = "a1";
inline constexpr char kA2[] = "a2";
inline constexpr char kA3[] = "a3";
inline constexpr char kA4[] = "a4";
inline constexpr char kA5[] = "a5";
inline constexpr char kA8[] = "a8";
inline constexpr char kA9[] = "a9";
inline constexpr char kA10[] = "a10";
inline constexpr char kA11[] = "a11";
}  // namespace arg

// The names of a call's out-values (what it wrote to the caller's storage,
// in its "out"): words, except kIdentity and kSignal, which hold the
// storage's bytes as lowercase hex.
namespace out {
inline constexpr char kIdentity[] = "identity";
inline constexpr char kSignal[] = "signal";
inline constexpr char kBoard[] = "board";
inline constexpr char kValue[] = "value";
inline constexpr char kMask[] = "mask";
inline constexpr char kMode[] = "mode";
inline constexpr char kP1[] = "p1";
inline constexpr char kP2[] = "p2";
inline constexpr char kP3[] = "p3";
inline constexpr char kWord[] = "out";  // FgWaitSignal's out-word
inline constexpr char kScratch[] = "scratch";
inline constexpr char kFamily[] = "family";
inline constexpr char kNumber[] = "number";
inline constexpr char kScratch1[] = "scratch1";
inline constexpr char kScratch2[] = "scratch2";
}  // namespace out

}  // namespace captfg_recording
