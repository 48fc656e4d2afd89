// The recorder's control side. captfg_record is a board library: it exports
// every Fg* function and forwards each call to another board library, and
// writes one JSON line per call into a recording. A host that loads it puts
// its Fg* functions in place of the ones a module imports and starts it with
// the functions the module had resolved; loaded as the board library itself,
// it starts on its first call from CAPTFG_RECORD_LIBRARY (the library to
// forward to) and CAPTFG_RECORD_FILE (where to write; CAPTFG_RECORD_FRAMES=1
// keeps the frames too). The recording's lines are those of
// simulator/recording/recording_format.h (docs/recording-format.md).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(CAPTFG_RECORD_BUILDING)
#define CAPTFG_RECORD_API __declspec(dllexport)
#else
#define CAPTFG_RECORD_API __declspec(dllimport)
#endif
#else
#define CAPTFG_RECORD_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Where each forwarded call goes: the address of the Fg* function of that
// name, or null when there is none (the call then fails as the recorder's
// own status kRecordStatusNoFunction says).
typedef void *(*CaptfgRecordResolve)(const char *name, void *context);

// Starts a recording into `file` (overwritten): the header line names
// `library` as the library forwarded to. keepFrames nonzero stores every
// completed frame (zlib, base64) besides its hash, where the build has zlib.
// 1, or 0 with the reason in error when the file cannot be written or a
// recording is already running.
CAPTFG_RECORD_API int captfg_record_start(const char *file, const char *library, int keepFrames,
                                          CaptfgRecordResolve resolve, void *context, char *error,
                                          size_t errorBytes);
// Writes the end line (the board's answers the session saw, and whether the
// recording is complete) and closes the recording; nothing when none runs.
// 1 when the recording is whole: every call and kept frame in it and every
// line written. Calls made after it are still forwarded, unrecorded. A
// recording started from the environment is finished as the recorder is
// unloaded.
CAPTFG_RECORD_API int captfg_record_finish(void);
// Whether this build can keep frames (it has zlib).
CAPTFG_RECORD_API int captfg_record_can_keep_frames(void);

#ifdef __cplusplus
}
#endif

// The status a forwarded call answers when the library forwarded to has no
// such function (or the recorder could not start from its environment).
enum : uint32_t { kRecordStatusNoFunction = 0x1000000Bu };
