// AcqControl with any command, value and data (a record of enough size for
// every code, or null), with the board open or not, under inquiry and
// dialog failures. Codes with fixed answers give them; no byte outside the
// record words a code may write changes.

#include <string.h>

#include "fuzz/fuzz_support.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/trace/simtrace.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    ResetEverything();
    SimBoardDescription board =
        SmallBoard(in.Pick({8, 10, 12, 14, 16, 24, 32, 0}), static_cast<uint32_t>(in.Range(1, 64)),
                   static_cast<uint32_t>(in.Range(1, 32)));
    board.yesNoAnswer = in.Pick({0, 1, 2, 3});
    simboard_install(&board);
    if (in.Byte() % 4 != 0) Require(AcqOpen() == 0, "the board opens");
    ScheduleFaults(in,
                   {"FgInquire", "FgShowError", "FgBoardOpenDialog", "FgFindBoard", "FgOpenBoard",
                    "_aligned_malloc"},
                   2);
    const int calls = static_cast<int>(in.Range(1, 12));
    for (int i = 0; i < calls && !in.Exhausted(); ++i) {
        uint32_t command =
            in.Bool() ? in.Pick({0, 1, 2, 3, 4, 5, 12, 13, 14, 21, 25, 68, 32767}) : in.U32();
        if (in.Byte() % 4 == 0) command |= 0x8000;
        if (in.Byte() % 8 == 0) command |= in.U32() & 0xFFFF0000u;
        const int32_t value = in.Edgy(-2, 0x10005);
        uint8_t record[128];
        memset(record, 0xA5, sizeof record);
        const bool withData = in.Byte() % 4 != 0;
        if ((command & 0x7FFF) == 21) {
            simboard_script_dialog(in.Pick({0, 1, 2}), in.Pick({16, 32, 64, 0}), 0);
        }
        const int32_t answer = AcqControl(command, value, withData ? record : nullptr);
        const uint32_t code = command & 0x7FFF;
        const bool query = (command & 0x8000) != 0;
        switch (code) {
            case 0:
            case 1:
            case 14: break;
            case 2: Require(answer == 0 || answer == 1, "code 2 answers 0 or 1"); break;
            case 3: Require(answer == 0, "code 3 answers 0"); break;
            case 5: Require(answer == 7, "code 5 answers 7"); break;
            case 12:
                Require(query ? answer == 0 || answer == 1 : answer == 0, "code 12's answer");
                break;
            case 13:
                Require(answer >= 0 && answer <= 0xFFFF, "code 13 answers a 16-bit value");
                break;
            case 21: Require(answer == 0 || answer == 1, "code 21 answers 0 or 1"); break;
            case 25:
            case 68: Require(answer == 0, "codes 25 and 68 answer 0"); break;
            default: Require(answer == -1, "an unknown code answers -1"); break;
        }
        // Bytes a code may write: 0-7 (code 5), 0-15 (code 68), 48-51 and 84-87 (code 25).
        for (size_t b = 0; b < sizeof record; ++b) {
            const bool mayWrite = (code == 5 && !query && b < 8) || (code == 68 && b < 16) ||
                                  (code == 25 && ((b >= 48 && b < 52) || (b >= 84 && b < 88)));
            if (!mayWrite)
                Require(record[b] == 0xA5, "a record byte outside the code's words changed");
        }
    }
    simtrace_clear_faults();
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
