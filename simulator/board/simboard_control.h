// Control side of the simulated frame-grabber board: what tests and tools use
// to install boards, script their behaviour and read their accounting. The
// plug-in never calls these; it sees only the Fg* functions.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SIMBOARD_BUILDING)
#define SIMBOARD_API __declspec(dllexport)
#else
#define SIMBOARD_API __declspec(dllimport)
#endif
#else
#define SIMBOARD_API __attribute__((visibility("default")))
#endif

// Statuses the simulated library answers with besides 0.
enum : uint32_t {
    kSimStatusInvalidHandle = 0x10000001u,  // handle 0, unknown, or of a closed board
    kSimStatusNoBoard = 0x10000003u,        // no installed board of that family and number
    kSimStatusTimeout = 0x10000004u,        // the awaited frame or trigger never came
    kSimStatusNotAcquiring = 0x10000005u,   // wait or command without a set-up acquisition
    kSimStatusBadArgument = 0x10000006u,    // an argument the library does not take
    kSimStatusBusy = 0x10000007u,           // the board is already open
    kSimStatusInvalidSignal = 0x10000008u,  // a signal record that is not live
    kSimStatusNoMemory = 0x10000009u,       // the library could not allocate what the call needs
};

// Test patterns. Unless noStamp is set, every frame carries its frame number
// (the stamp) little-endian in its bytes 0 to 3.
enum : uint32_t {
    kSimPatternGradient = 0,  // static: depends on the pixel only
    kSimPatternMoving = 1,    // shifts by one step per frame
    kSimPatternConstant = 2,  // every sample holds patternValue
};

// When external triggers arrive once the input is connected and the board is
// in an externally triggered mode.
enum : uint32_t {
    kSimTriggerAtOnce = 0,
    kSimTriggerAfterDelay = 1,  // after externalTriggerDelayMs (virtual time unless paced)
    kSimTriggerNever = 2,
};

// What the scripted selection dialog answers when the user accepts (any
// answer but kFgDialogCancelled accepts).
enum : uint32_t {
    kSimDialogAccepted = 1,
};

// One installed board. Every field is a 32-bit word.
typedef struct SimBoardDescription {
    uint32_t family;           // kFgFamily16, 32 or 64 for the boards the plug-in searches
    uint32_t number;           // board number within the family
    uint32_t depth;            // answer to kFgInquirePixelDepth
    uint32_t width;            // answer to kFgInquireWidth
    uint32_t height;           // answer to kFgInquireHeight
    uint32_t frameBytes;       // answer to kFgInquireFrameBytes; 0: width x height x pixel bytes
    uint32_t signalsPerFrame;  // answer to kFgInquireSignalsPerFrame
    uint32_t yesNoAnswer;      // answer to kFgInquireYesNo
    uint32_t lutMask;          // what the mask call hands back
    uint32_t lutMaskStatus;    // what the mask call returns
    uint32_t triggerMode;      // the board's trigger mode (kFgTriggerMode*) at install
    uint32_t triggerParam1;
    uint32_t triggerParam2;
    uint32_t triggerParam3;
    uint32_t isV96;            // answer of FgIsV96
    uint32_t pattern;          // kSimPattern*
    uint32_t patternValue;     // the sample of kSimPatternConstant
    uint32_t noise;            // amplitude of deterministic noise added to every sample
    uint32_t externalTrigger;  // kSimTrigger*
    uint32_t externalTriggerDelayMs;
    uint32_t framesPerSecond;   // 0: virtual time, frames happen at once
    uint32_t firstFrameNumber;  // stamp of the first frame (start near 2^32 to shake out wraps)
    uint32_t noStamp;           // nonzero: frames carry no stamp (exact pixel tests)
    uint32_t stampOnly;         // nonzero: a static pattern is written whole by the first frame
                                // after set-up only; later frames rewrite just the stamp, so the
                                // board costs next to nothing per frame (benchmarks)
} SimBoardDescription;

#ifdef __cplusplus
extern "C" {
#endif

// A 640 x 480 8-bit board of family 16, number 0, one signal per frame,
// free-running trigger mode, mask 0xFF accepted, gradient pattern, virtual
// time.
SIMBOARD_API void simboard_default_description(SimBoardDescription *description);
// The size of the installed-board table.
enum : uint32_t { kSimMaxBoards = 64 };

// Installs a board; returns its index (from 0), or -1 when the table
// (kSimMaxBoards) is full or the library has no memory for it.
SIMBOARD_API int simboard_install(const SimBoardDescription *description);
// Uninstalls every board and forgets all state (accounting, dialog script,
// memory cap); only the error echo stays.
SIMBOARD_API void simboard_reset(void);
// The most bytes the library may hold at once (installed boards, inquiry
// overrides, value sequences, the pattern of every set-up); 0, the default,
// for no cap. Whatever a call would need past it fails as memory running
// out does: FgSetupAcquisition answers kSimStatusNoMemory and sets nothing
// up, a control function answers its failure and changes nothing.
SIMBOARD_API void simboard_set_memory_cap(size_t bytes);
// The bytes the library holds now, as the cap counts them.
SIMBOARD_API size_t simboard_memory_held(void);
// The number of installed boards.
SIMBOARD_API int simboard_installed_count(void);
// The description of an installed board, as it is now (trigger mode
// included); 1, or 0 for an index that names no board.
SIMBOARD_API int simboard_description(int index, SimBoardDescription *description);
// Overrides the answer to any inquiry code of one installed board; 1, or 0
// (nothing changed) for an index that names no board or without memory.
SIMBOARD_API int simboard_set_inquiry_answer(int index, uint32_t code, uint32_t value);
// Changes the trigger mode of an installed board directly.
SIMBOARD_API void simboard_set_trigger_mode(int index, uint32_t mode);

// The selection dialog's next answer: kFgDialogCancelled writes nothing; any
// other result writes family and number. Unscripted, it cancels.
SIMBOARD_API void simboard_script_dialog(uint32_t result, uint32_t family, uint32_t number);

// Accounting over all boards: boards open; boards with a set-up acquisition;
// signals created and not freed; open boards with the external trigger input
// connected; FgShowError calls; boards in continuous acquisition (not
// frozen).
SIMBOARD_API uint32_t simboard_open_boards(void);
SIMBOARD_API uint32_t simboard_setup_acquisitions(void);
SIMBOARD_API uint32_t simboard_live_signals(void);
SIMBOARD_API uint32_t simboard_connected_triggers(void);
SIMBOARD_API uint32_t simboard_errors_shown(void);
SIMBOARD_API uint32_t simboard_running_acquisitions(void);
// Prints every error display to standard error when set (tools).
SIMBOARD_API void simboard_set_error_echo(int echo);

// Frames of one installed board (0 for an index that names none): frames
// made since install (those live acquisition skipped included), the stamp
// of the last one, the bank set last.
SIMBOARD_API uint32_t simboard_frames_completed(int index);
SIMBOARD_API uint32_t simboard_last_stamp(int index);
SIMBOARD_API uint32_t simboard_current_bank(int index);
// The board's virtual clock in milliseconds: the time its frames, trigger
// delays and time-outs have taken since install (0 for an index that names
// no board).
SIMBOARD_API uint64_t simboard_virtual_time_ms(int index);
// The buffer and byte count of the board's set-up acquisition (null if none).
SIMBOARD_API void *simboard_acquisition_buffer(int index, uint32_t *bytes);
// Delivers one frame into the set-up buffer now, as if the board acquired it.
SIMBOARD_API void simboard_deliver_frame(int index);
// Frames from the next one on take patternValue from values in turn, one
// value per frame, repeating (integration tests vary frames this way); count
// 0 ends the sequence. 1, or 0 (nothing changed) for an index that names no
// board or without memory.
SIMBOARD_API int simboard_set_value_sequence(int index, const uint32_t *values, uint32_t count);

// The bytes of frame `stamp` of a board so described: what the board writes.
SIMBOARD_API void simboard_render_frame(const SimBoardDescription *description, uint32_t stamp,
                                        void *out, size_t bytes);
// Bytes per pixel of a depth (1, 2, 3 or 4).
SIMBOARD_API uint32_t simboard_bytes_per_pixel(uint32_t depth);
// The frame number stamped into a frame (its bytes 0 to 3).
SIMBOARD_API uint32_t simboard_read_stamp(const void *frame);

// The index of the installed board FgFindBoard(family, number) finds: the
// first one of that family and number; -1 when none is installed.
SIMBOARD_API int simboard_find_board(uint32_t family, uint32_t number);
// The index of the installed board a search over kFgSearchedFamilies, in
// order, with board number kFgSearchedBoardNumber finds (the board AcqOpen
// opens); -1 when none is installed.
SIMBOARD_API int simboard_searched_board(void);

#ifdef __cplusplus
}
#endif

// Replay of a recording made by captfg_record. The replay answers every
// Fg* call with the recorded status and out-values and delivers each
// recorded frame at the call it was recorded with (its kept data, or where
// only its hash was kept, the pattern of the installed board the plug-in
// searches for at the recorded stamp, when that has the recorded hash). At
// the first call that differs from the recording (another function, or
// another argument that is not an address), or whose frame it cannot
// deliver, it stops: that call and every later one answer
// kSimStatusReplayDiverged, and the report says where.
enum : uint32_t {
    kSimStatusReplayDiverged = 0x1000000Au,
};

#ifdef __cplusplus
extern "C" {
#endif

// Loads a recording and starts its replay from the first call; 1, or 0
// with "line N: reason" in error for a recording that is truncated,
// corrupt or of another format (and nothing replays).
SIMBOARD_API int simboard_replay_load(const char *path, char *error, size_t errorBytes);
// The replay's Fg* function of that name, for a host to route a module's
// imports to; null for a name the board library does not have.
SIMBOARD_API void *simboard_replay_function(const char *name);
// 1 while the calls made follow the recording and all of it has been
// played; 0 otherwise, with the report in text: the call number, the
// recorded call and the call made (or the calls the session never made).
SIMBOARD_API int simboard_replay_verdict(char *text, size_t bytes);
// Calls played so far.
SIMBOARD_API uint32_t simboard_replay_calls(void);
// 1 once the replay has diverged, with the report in text (as the verdict
// gives it); 0 while the calls made follow the recording.
SIMBOARD_API int simboard_replay_divergence(char *text, size_t bytes);
// Ends the replay and forgets the recording.
SIMBOARD_API void simboard_replay_stop(void);

#ifdef __cplusplus
}
#endif
