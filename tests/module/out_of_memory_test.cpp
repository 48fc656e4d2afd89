// The plug-in over libraries that run out of memory: each library answers
// its failure value rather than throwing, and the plug-in takes that path to
// its own result code with nothing left held. The memory caps of the
// stand-ins (and of the Windows doubles) make every path reachable.

#include <string>
#include <vector>

#include "platform/host_image_library.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::CloseBoard;
using journal::Lines;
using journal::operator+;

constexpr size_t kSmallCap = 64u << 20;

// The journal of an open of an 8-bit board, up to its four inquiries.
Lines UpToTheInquiries() {
    using journal::Call;
    return {Call("FgFindBoard", kFgFamily16, kFgSearchedBoardNumber, "*").Ok(),
            Call("FgOpenBoard", "*", "*", kFgOpenMode).Ok(),
            Call("FgRequestTableMode", 256, kFgTableModeRequest, "*").Ok(),
            Call("FgInquire", 256, kFgInquirePixelDepth, "*").Ok(),
            Call("FgInquire", 256, kFgInquireFrameBytes, "*").Ok(),
            Call("FgInquire", 256, kFgInquireWidth, "*").Ok(),
            Call("FgInquire", 256, kFgInquireHeight, "*").Ok()};
}

struct OpenCase {
    const char *name;
    uint32_t width;
    uint32_t height;
    size_t allocationCap;  // the largest block the Windows services grant; 0: no cap
    size_t boardCap;       // the board library's memory; 0: no cap
    int32_t result;
    Lines calls;
};

void PrintTo(const OpenCase &c, std::ostream *out) { *out << c.name; }

class OpenOutOfMemory : public PluginTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenOutOfMemory, AnswersItsResultWithNothingHeld) {
    const OpenCase &c = GetParam();
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = c.width;
    board.height = c.height;
    InstallBoard(board);
    windows_double::SetAllocationCap(c.allocationCap);
    simboard_set_memory_cap(c.boardCap);

    EXPECT_EQ(c.result, plugin.AcqOpen());
    const Lines got = stand_ins::Journal();
    EXPECT_EQ(c.calls, got) << journal::Text(got);
    EXPECT_EQ(0u, simboard_open_boards());
    EXPECT_EQ(0u, simboard_setup_acquisitions());
    EXPECT_EQ(0u, windows_double::LiveAlignedAllocations());
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OpenOutOfMemory,
    ::testing::Values(
        // The capture buffer is the plug-in's own allocation: refused, AcqOpen
        // answers kOpenAllocationFailed and closes the board.
        OpenCase{
            "CaptureBufferRefused", 640, 480, 4096, 0, kOpenAllocationFailed,
            UpToTheInquiries() + Lines{"_aligned_malloc(307200,1024)=0",
                                       "FgCleanUpAcquisition(256,0)=0", "FgCloseBoard(256)=0"}},
        // A 65535 x 65535 board's frame, 4294836225 bytes: more than the
        // capped services (or, under Wine, a 32-bit process) can grant.
        OpenCase{
            "HugeBoardsCaptureBuffer", 65535, 65535, kSmallCap, kSmallCap, kOpenAllocationFailed,
            UpToTheInquiries() + Lines{"_aligned_malloc(4294836225,1024)=0",
                                       "FgCleanUpAcquisition(256,0)=0", "FgCloseBoard(256)=0"}},
        // The board library has no memory for the set-up: FgSetupAcquisition
        // answers kSimStatusNoMemory, which AcqOpen shows and answers with
        // kOpenFailed, releasing the buffer.
        OpenCase{
            "BoardSetUpRefused", 640, 480, 0, 4096, kOpenFailed,
            UpToTheInquiries() +
                Lines{"_aligned_malloc(307200,1024)=*", "FgSetLutMask(256,8,*)=0",
                      journal::Call("FgSetupAcquisition", 256, "*", 307200, 0, kFgSetupFormat,
                                    kFgAcquisitionMasked, 255, 0, kFgSetupBanks, kFgSetupLoop, 0)
                          .Returns(kSimStatusNoMemory),
                      "FgShowError(256)=0"} +
                CloseBoard()}),
    [](const auto &p) { return std::string(p.param.name); });

struct HostCase {
    const char *name;
    uint32_t depth;
    bool integrate;   // AcqAdd(1, 1) rather than AcqGetImage(-1)
    size_t hostCap;   // the host library's memory
    Lines creations;  // HostCreateImage, in order: the last one refused
};

void PrintTo(const HostCase &c, std::ostream *out) { *out << c.name; }

class HostOutOfMemory : public PluginTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(HostOutOfMemory, AnswersNotCreatedWithNothingHeld) {
    const HostCase &c = GetParam();
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = c.depth;
    InstallBoard(board);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    simhost_set_memory_cap(c.hostCap);
    simtrace_clear_journal();

    const int32_t result =
        c.integrate ? plugin.AcqAdd(1, 1, nullptr) : plugin.AcqGetImage(kNewImage);
    EXPECT_EQ(kResultNotCreated, result);
    const Lines got = stand_ins::Calls({"HostCreateImage"});
    EXPECT_EQ(c.creations, got) << journal::Text(got);
    EXPECT_EQ(0u, simhost_live_images());
    EXPECT_EQ(0u, simhost_open_accesses());
    EXPECT_EQ(0u, windows_double::LiveLocalAllocations());
    plugin.AcqClose();
}

// A 640 x 480 frame: 307200 pixels. Accumulators of 8-bit and colour frames
// hold 16-bit sums (614400 bytes); the output holds 1 or 3 bytes per pixel.
// 64 KiB over what the images before the refused one need is room for the
// library's records of them, and too little for the next.
INSTANTIATE_TEST_SUITE_P(
    Images, HostOutOfMemory,
    ::testing::Values(
        HostCase{"NewImage",
                 8,
                 false,
                 4096,
                 {journal::CreateImage(640, 480, kHostTypeByte | kHostTypeNewImageFlag)
                      .Returns(kHostNoImage)}},
        HostCase{"FirstAccumulator",
                 8,
                 true,
                 4096,
                 {journal::CreateImage(640, 480, kHostTypeUnsigned16).Returns(kHostNoImage)}},
        HostCase{"IntegrationOutput",
                 8,
                 true,
                 614400 + 65536,
                 {journal::CreateImage(640, 480, kHostTypeUnsigned16).Returns(0),
                  journal::CreateImage(640, 480, kHostTypeByte).Returns(kHostNoImage)}},
        // After the first accumulator and its access and the output image.
        HostCase{"SecondColourAccumulator",
                 24,
                 true,
                 614400 + 921600 + 65536,
                 {journal::CreateImage(640, 480, kHostTypeUnsigned16).Returns(0),
                  journal::CreateImage(640, 480, kHostTypeRgb).Returns(1),
                  journal::CreateImage(640, 480, kHostTypeUnsigned16).Returns(kHostNoImage)}}),
    [](const auto &p) { return std::string(p.param.name); });

using HostAccessOutOfMemory = PluginTest;

// An image of the host's own, and no memory left for an access to it: the
// copy answers kResultAccessRefused and the image stays the host's.
TEST_F(HostAccessOutOfMemory, ExistingImageAnswersAccessRefused) {
    InstallBoard(stand_ins::DefaultBoard());
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    const int32_t id = simhost_create_image(640, 480, kHostTypeByte);
    ASSERT_LE(0, id);
    handedOut.push_back(id);
    simhost_set_memory_cap(simhost_memory_held() + 1);
    simtrace_clear_journal();

    EXPECT_EQ(kResultAccessRefused, plugin.AcqGetImage(id));
    const Lines got = stand_ins::Calls({"HostOpenAccess"});
    EXPECT_EQ(Lines{journal::OpenAccess(0).Returns(kHostAccessRefused)}, got) << journal::Text(got);
    EXPECT_EQ(0u, simhost_open_accesses());
    EXPECT_EQ(1u, simhost_live_images());
    plugin.AcqClose();
}

}  // namespace
