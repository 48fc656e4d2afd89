// AcqControl with any command, value and data (a record of enough size for
// every code, or null), with the board open or not, under inquiry and
// dialog failures. Codes with fixed answers give them; no byte outside the
// record words a code may write changes.

#include <string.h>

#include "fuzz/fuzz_support.h"
#include "platform/frame_grabber_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/trace/simtrace.h"

namespace {
constexpr int32_t kVendorTextLength = 7;  // code 5's text, without its zero
}  // namespace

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
        // Every code with a meaning, two without (4 and the highest, 32767),
        // or any word.
        uint32_t command = in.Bool()
                               ? in.Pick({kControlWidth, kControlHeight, kControlYesNo,
                                          kControlZero, 4, kControlVendor, kControlExternalTrigger,
                                          kControlEightBitView, kControlDepth, kControlSelectBoard,
                                          kControlSetupRecord, kControlSizeRecord, 32767})
                               : in.U32();
        if (in.Byte() % 4 == 0) command |= kControlQueryFlag;
        if (in.Byte() % 8 == 0) command |= in.U32() & ~kControlWordMask;
        const int32_t value = in.Edgy(-2, 0x10005);
        uint8_t record[128];
        memset(record, 0xA5, sizeof record);
        const bool withData = in.Byte() % 4 != 0;
        const uint32_t code = command & kControlCodeMask;
        if (code == kControlSelectBoard) {
            // Accepted (any result but the cancel) or cancelled; a searched
            // family or none.
            simboard_script_dialog(in.Pick({0, 1, kFgDialogCancelled}),
                                   in.Pick({kFgFamily16, kFgFamily32, kFgFamily64, 0}), 0);
        }
        const int32_t answer = AcqControl(command, value, withData ? record : nullptr);
        const bool query = (command & kControlQueryFlag) != 0;
        switch (code) {
            case kControlWidth:
            case kControlHeight:
            case kControlDepth: break;
            case kControlYesNo: Require(answer == 0 || answer == 1, "code 2 answers 0 or 1"); break;
            case kControlZero: Require(answer == 0, "code 3 answers 0"); break;
            case kControlVendor: Require(answer == kVendorTextLength, "code 5 answers 7"); break;
            case kControlExternalTrigger:
                Require(query ? answer == 0 || answer == 1 : answer == 0, "code 12's answer");
                break;
            case kControlEightBitView:
                Require(answer >= 0 && answer <= 0xFFFF, "code 13 answers a 16-bit value");
                break;
            case kControlSelectBoard:
                Require(answer == 0 || answer == 1, "code 21 answers 0 or 1");
                break;
            case kControlSetupRecord:
            case kControlSizeRecord: Require(answer == 0, "codes 25 and 68 answer 0"); break;
            default: Require(answer == kControlUnknown, "an unknown code answers -1"); break;
        }
        // Bytes a code may write: the vendor text and its zero (code 5),
        // words 0 to 3 (code 68), words 12 and 21 (code 25).
        auto inWord = [](size_t b, size_t word) { return b / 4 == word; };
        for (size_t b = 0; b < sizeof record; ++b) {
            const bool mayWrite = (code == kControlVendor && !query && b < kVendorTextLength + 1) ||
                                  (code == kControlSizeRecord && b < 16) ||
                                  (code == kControlSetupRecord && (inWord(b, 12) || inWord(b, 21)));
            if (!mayWrite)
                Require(record[b] == 0xA5, "a record byte outside the code's words changed");
        }
    }
    simtrace_clear_faults();
    AcqClose();
    Require(HeldBeyondRefusals().empty(), "the close releases everything");
    return 0;
}
