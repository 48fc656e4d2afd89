// AcqControl, one switch over the control code, and QueryReportedFrame,
// which asks the same inquiries for the plug-in's own frame copy and
// integration. The board is asked afresh on every call; nothing here reads
// the geometry that the open inquired.

#include <string.h>

#include "plugin/control_dispatcher.h"

#include "plugin/board_connection.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"

namespace {

// Depths the host is told otherwise: 10 bits as 12, 32 (packed) as 24.
constexpr int32_t kTenBitDepth = 10;
constexpr int32_t kTenBitReportedAs = 12;
constexpr int32_t kPackedDepth = 32;
constexpr int32_t kPackedReportedAs = 24;
const char kVendorText[] = "Vantrel";
constexpr int32_t kVendorTextLength = sizeof kVendorText - 1;
static_assert(sizeof kVendorText == 8, "the vendor text is 7 characters and a zero");

constexpr uint32_t kWordsOfSetupRecord[] = {12, 21};
constexpr uint32_t kWordsOfSizeRecord[] = {0, 1, 2, 3};

// Asks the board afresh and shows a failure; the answer lands in `value`
// itself, which keeps the caller's value when the inquiry writes nothing.
int32_t Inquire(uint32_t code, int32_t value) {
    uint32_t answer = static_cast<uint32_t>(value);
    if (FgInquire(driverState.boardHandle, code, &answer) != kFgStatusOk) {
        FgShowError(driverState.boardHandle);
    }
    return static_cast<int32_t>(answer);
}

// Code 14: the depth as the host sees it (10 as 12, 32 as 24); sets
// packed32 on every call, also after a failed inquiry.
int32_t ReportedDepth(int32_t value) {
    const int32_t depth = Inquire(kFgInquirePixelDepth, value);
    driverState.packed32 = depth == kPackedDepth ? 1 : 0;
    if (depth == kTenBitDepth) return kTenBitReportedAs;
    if (depth == kPackedDepth) return kPackedReportedAs;
    return depth;
}

// Writes value into the given 32-bit words of the host's record.
void WriteWords(void *record, const uint32_t *words, size_t count, uint32_t value) {
    // A null record would crash the host; write nothing then.
    if (record == nullptr) return;
    for (size_t i = 0; i < count; ++i) {
        memcpy(static_cast<uint8_t *>(record) + 4 * words[i], &value, sizeof value);
    }
}

}  // namespace

ReportedFrame QueryReportedFrame(void) {
    ReportedFrame frame{};
    frame.width = Inquire(kFgInquireWidth, 0);
    frame.height = Inquire(kFgInquireHeight, 0);
    frame.depth = ReportedDepth(0);
    frame.packed32 = driverState.packed32 != 0;
    return frame;
}

int32_t CAPTFG_CALL AcqControl(uint32_t command, int32_t value, void *data) {
    const uint32_t word = command & kControlWordMask;
    const bool query = (word & kControlQueryFlag) != 0;
    const uint32_t low16 = static_cast<uint32_t>(value) & 0xFFFF;
    switch (word & kControlCodeMask) {
        case kControlWidth: return Inquire(kFgInquireWidth, value);
        case kControlHeight: return Inquire(kFgInquireHeight, value);
        case kControlYesNo: return Inquire(kFgInquireYesNo, value) == 1 ? 0 : 1;
        case kControlZero: return 0;
        case kControlVendor:
            // A null buffer would crash the host; the length is still answered.
            if (!query && data != nullptr) memcpy(data, kVendorText, sizeof kVendorText);
            return kVendorTextLength;
        case kControlExternalTrigger:
            if (query) return static_cast<int32_t>(driverState.externalTrigger);
            driverState.externalTrigger = low16 != 0 ? 1 : 0;
            return 0;
        case kControlEightBitView: {
            if (query) return static_cast<int32_t>(driverState.eightBitView);
            const uint32_t before = driverState.eightBitView;
            driverState.eightBitView = low16;
            return static_cast<int32_t>(before);
        }
        case kControlDepth: return ReportedDepth(value);
        case kControlSelectBoard: return SelectBoardAndReopen();
        case kControlSetupRecord: WriteWords(data, kWordsOfSetupRecord, 2, 1); return 0;
        case kControlSizeRecord: WriteWords(data, kWordsOfSizeRecord, 4, 256); return 0;
        default: return kControlUnknown;
    }
}
