// probe_board: a board library for the recorder's tests. It forwards every
// call to the library CAPTFG_PROBE_LIBRARY names and appends the name of
// each call it received as a line of CAPTFG_PROBE_FILE, the file opened and
// closed around each line, so that what it received is on disk however the
// process ends. Under the recorder it shows what reached the board.

#include <stdio.h>
#include <stdlib.h>

#include "platform/frame_grabber_library.h"
#include "tools/record/captfg_record.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// The static is initialised once, by the first call that gets here, and C++ makes other threads
// wait for it. The result is then kept for the life of the process, null included:
// CAPTFG_PROBE_LIBRARY must be set before the first board call, and a failed load is not tried
// again.
void *Board() {
    static void *board = [] {
        const char *library = getenv("CAPTFG_PROBE_LIBRARY");
        // The cast is needed because each return of the lambda must deduce the same type; a bare
        // nullptr would deduce std::nullptr_t and not compile beside the void * below.
        if (library == nullptr) return static_cast<void *>(nullptr);
#if defined(_WIN32)
        return static_cast<void *>(LoadLibraryA(library));
#else
        // RTLD_NOW makes a library with unresolved symbols fail here, as null, instead of in the
        // middle of a later call. RTLD_LOCAL keeps its names, which are the same as the ones
        // defined below, out of the global scope.
        return dlopen(library, RTLD_NOW | RTLD_LOCAL);
#endif
    }();
    return board;
}

// Null means either that no library is loaded or that it lacks the name; CAPTFG_PROBE answers both
// with its fallback value.
void *Function(const char *name) {
    void *board = Board();
    // Without this check dlsym could get a null handle, which glibc takes as RTLD_DEFAULT: the
    // global search might then find the probe's own function of that name, which would call itself
    // without end.
    if (board == nullptr) return nullptr;
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(board), name));
#else
    return dlsym(board, name);
#endif
}

// Runs before the call is forwarded, so a call that crashes or hangs in the board has its line
// already, and lines stand in order of arrival. If the path is unset or the file does not open,
// the line is dropped and the call still goes on.
void Note(const char *name) {
    const char *path = getenv("CAPTFG_PROBE_FILE");
    if (path == nullptr) return;
    // Append mode creates the file when needed and keeps the lines already there, also those of an
    // earlier process; binary mode keeps the line end a single \n on Windows.
    FILE *file = fopen(path, "ab");
    if (file == nullptr) return;
    fprintf(file, "%s\n", name);
    fclose(file);
}

}  // namespace

// Each function: noted, then forwarded (kRecordStatusNoFunction, or 0 for
// FgIsV96, where the library has none).
#define CAPTFG_PROBE(result, none, name, parameters, arguments)              \
    result CAPTFG_CALL name parameters {                                     \
        Note(#name);                                                         \
        auto next = reinterpret_cast<decltype(&name)>(Function(#name));      \
        return next != nullptr ? next arguments : static_cast<result>(none); \
    }

extern "C" {
// Here #name becomes "FgFindBoard", both the line noted and the symbol looked up. The parentheses
// carry each list through the macro as one argument. The second list must repeat the first in
// order: swapping family and number, both uint32_t, would still compile. Pointers pass through
// unchanged, so the library writes straight to the caller's memory; on the fallback nothing is
// written there.
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgFindBoard,
             (uint32_t family, uint32_t number, void *identity), (family, number, identity))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgOpenBoard,
             (const void *identity, FgBoard *board, uint32_t mode), (identity, board, mode))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgCloseBoard, (FgBoard board), (board))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgInquire,
             (FgBoard board, uint32_t code, uint32_t *value), (board, code, value))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgSetLutMask,
             (FgBoard board, uint32_t depth, uint32_t *mask), (board, depth, mask))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgSetupAcquisition,
             (FgBoard board, void *buffer, uint32_t bytes, uint32_t a4, uint32_t a5, uint32_t mode,
              uint32_t mask, uint32_t a8, uint32_t a9, uint32_t a10, uint32_t a11),
             (board, buffer, bytes, a4, a5, mode, mask, a8, a9, a10, a11))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgCleanUpAcquisition, (FgBoard board, uint32_t a2),
             (board, a2))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgAcquisitionCommand,
             (FgBoard board, uint32_t command, uint32_t option, uint32_t a4, uint32_t a5),
             (board, command, option, a4, a5))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgWaitAcquisitionDone, (FgBoard board, uint32_t a2),
             (board, a2))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgGetTriggerMode,
             (FgBoard board, uint32_t *mode, uint32_t *p1, uint32_t *p2, uint32_t *p3),
             (board, mode, p1, p2, p3))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgSetTriggerMode,
             (FgBoard board, uint32_t a2, uint32_t mode, uint32_t p1, uint32_t p2),
             (board, a2, mode, p1, p2))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgConnectExternalTrigger,
             (FgBoard board, uint32_t a2, uint32_t how), (board, a2, how))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgSoftwareTrigger,
             (FgBoard board, uint32_t a2, uint32_t a3), (board, a2, a3))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgCreateSignal,
             (FgBoard board, uint32_t kind, void *signal), (board, kind, signal))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgWaitSignal,
             (FgBoard board, void *signal, uint32_t timeoutMs, uint32_t *out),
             (board, signal, timeoutMs, out))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgFreeSignal, (FgBoard board, void *signal),
             (board, signal))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgSetNextBank,
             (FgBoard board, uint32_t bank, uint32_t a3), (board, bank, a3))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgShowError, (FgBoard board), (board))
CAPTFG_PROBE(int32_t, 0, FgIsV96, (FgBoard board), (board))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgRequestTableMode,
             (FgBoard board, uint32_t a2, uint32_t *scratch), (board, a2, scratch))
CAPTFG_PROBE(FgStatus, kRecordStatusNoFunction, FgBoardOpenDialog,
             (uint32_t a1, uint32_t a2, uint32_t *family, uint32_t *number, uint32_t *scratch1,
              uint32_t *scratch2),
             (a1, a2, family, number, scratch1, scratch2))
}  // extern "C"
