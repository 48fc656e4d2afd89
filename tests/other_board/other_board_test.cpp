// The copy of the plug-in linked against the other board library
// (bin/other_board/), loaded by path and driven through its exports: it
// opens on that library's boards, not the simulated one's, and the frames it
// hands the host are the ones that library draws. Also the library's own
// answers on a handle that is not open.

#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"
#include "tests/other_board/other_board.h"
#include "tools/host_side/message_boxes.h"
#include "tools/host_side/module_loading.h"
#include "tools/host_side/plugin_exports.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

std::string OtherBoardModulePath() {
#if defined(_WIN32)
    return host_side::ExecutableFolder() + "other_board\\CAPTFGNT.dll";
#else
    return CAPTFG_OTHER_BOARD_MODULE;
#endif
}

// Whether a library of that name (Windows) or path (elsewhere) is loaded.
bool Loaded(const char *library) {
#if defined(_WIN32)
    return GetModuleHandleA(library) != nullptr;
#else
    void *handle = dlopen(library, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
#endif
}

#if defined(_WIN32)
const char *const kOtherBoardLibrary = "other_board.dll";
const char *const kSimulatedBoardLibrary = "simboard.dll";
#else
const char *const kOtherBoardLibrary = CAPTFG_OTHER_BOARD_LIBRARY;
const char *const kSimulatedBoardLibrary = "simboard.so";
#endif

// An export of the other board library, which the plug-in brought in.
template <typename Function>
Function BoardFunction(const char *name) {
#if defined(_WIN32)
    return reinterpret_cast<Function>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA(kOtherBoardLibrary), name)));
#else
    void *handle = dlopen(kOtherBoardLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    void *address = dlsym(handle, name);
    dlclose(handle);
    return reinterpret_cast<Function>(address);
#endif
}

class OtherBoardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        simhost_reset();
        std::string error;
        module = host_side::LoadModule(OtherBoardModulePath(), &error);
        ASSERT_NE(nullptr, module) << OtherBoardModulePath() << ": " << error;
        host_side::RecordMessageBoxes(module);
        host_side::ForgetMessageBoxes();
        const char *missing = nullptr;
        ASSERT_TRUE(host_side::ResolveExports(module, &plugin, &missing)) << missing;
    }
    void TearDown() override {
        host_side::UnloadModule(module);
        simhost_reset();
    }

    void *module = nullptr;
    host_side::PluginExports plugin;
};

TEST_F(OtherBoardTest, ThePlugInCopyLoadsTheOtherLibraryAndNotTheSimulatedBoard) {
    EXPECT_TRUE(Loaded(kOtherBoardLibrary)) << kOtherBoardLibrary;
    EXPECT_FALSE(Loaded(kSimulatedBoardLibrary)) << kSimulatedBoardLibrary;
}

struct BoardCase {
    const char *name;
    bool selected;  // reopened through the board-selection dialog
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t channels;
};

class OtherBoardFrameTest : public OtherBoardTest,
                            public ::testing::WithParamInterface<BoardCase> {};

// What the library draws for frame `frame` of a board of that geometry.
uint8_t ExpectedSample(const BoardCase &board, uint32_t x, uint32_t y, uint32_t c, uint32_t frame) {
    const uint32_t offset = (y * board.width + x) * board.channels + c;
    if (offset < kOtherBoardStampBytes) return static_cast<uint8_t>(frame >> (8 * offset));
    return static_cast<uint8_t>((x + 2 * y + 3 * frame + kOtherBoardChannelOffset * c) & 0xFF);
}

// The first sample of a new image that differs from frame `frame`, as text;
// "" when they all agree.
std::string FirstDifference(const BoardCase &board, int32_t image, uint32_t frame) {
    for (uint32_t y = 0; y < board.height; ++y) {
        const uint8_t *line = simhost_image_line(image, static_cast<int32_t>(y));
        if (line == nullptr) return "no line " + std::to_string(y);
        for (uint32_t x = 0; x < board.width; ++x) {
            for (uint32_t c = 0; c < board.channels; ++c) {
                const uint8_t expected = ExpectedSample(board, x, y, c, frame);
                const uint8_t got = line[x * board.channels + c];
                if (got != expected) {
                    return "x " + std::to_string(x) + " y " + std::to_string(y) + " channel " +
                           std::to_string(c) + ": " + std::to_string(got) + ", expected " +
                           std::to_string(expected);
                }
            }
        }
    }
    return "";
}

TEST_P(OtherBoardFrameTest, OpensOnTheBoardAndHandsOnTheFramesItDraws) {
    const BoardCase &board = GetParam();
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    if (board.selected) {
        ASSERT_EQ(1, plugin.AcqControl(kControlSelectBoard, 0, nullptr));
    }
    EXPECT_EQ(static_cast<int32_t>(board.width), plugin.AcqControl(kControlWidth, 0, nullptr));
    EXPECT_EQ(static_cast<int32_t>(board.height), plugin.AcqControl(kControlHeight, 0, nullptr));
    EXPECT_EQ(static_cast<int32_t>(board.depth), plugin.AcqControl(kControlDepth, 0, nullptr));

    // Two snaps: the second frame is stamped and drawn as the second.
    for (uint32_t frame = kOtherBoardFirstFrame; frame < kOtherBoardFirstFrame + 2; ++frame) {
        plugin.AcqSnap();
        const int32_t image = plugin.AcqGetImage(kNewImage);
        ASSERT_GE(image, 0) << "frame " << frame;
        int32_t width = 0;
        int32_t height = 0;
        uint32_t bytesPerPixel = 0;
        ASSERT_TRUE(simhost_image_info(image, &width, &height, nullptr, &bytesPerPixel));
        EXPECT_EQ(static_cast<int32_t>(board.width), width);
        EXPECT_EQ(static_cast<int32_t>(board.height), height);
        ASSERT_EQ(board.channels, bytesPerPixel);
        EXPECT_EQ("", FirstDifference(board, image, frame)) << "frame " << frame;
    }
    plugin.AcqClose();
    EXPECT_EQ(0u, host_side::MessageBoxCount());
}

INSTANTIATE_TEST_SUITE_P(
    Boards, OtherBoardFrameTest,
    ::testing::Values(BoardCase{"Found", false, kOtherBoardMonoWidth, kOtherBoardMonoHeight,
                                kOtherBoardMonoDepth, 1},
                      BoardCase{"Selected", true, kOtherBoardColourWidth, kOtherBoardColourHeight,
                                kOtherBoardColourDepth, kOtherBoardColourChannels}),
    [](const ::testing::TestParamInfo<BoardCase> &row) { return std::string(row.param.name); });

// The library itself: calls on handle 0 or on a closed board fail with its
// bad-handle status and leave the board free to open again.
TEST_F(OtherBoardTest, CallsOnANullOrClosedHandleFailWithoutHarm) {
    auto find = BoardFunction<decltype(&FgFindBoard)>("FgFindBoard");
    auto open = BoardFunction<decltype(&FgOpenBoard)>("FgOpenBoard");
    auto close = BoardFunction<decltype(&FgCloseBoard)>("FgCloseBoard");
    auto inquire = BoardFunction<decltype(&FgInquire)>("FgInquire");
    auto cleanUp = BoardFunction<decltype(&FgCleanUpAcquisition)>("FgCleanUpAcquisition");
    ASSERT_TRUE(find && open && close && inquire && cleanUp);

    alignas(8) uint8_t identity[kFgBoardIdentityBytes] = {};
    ASSERT_EQ(kFgStatusOk, find(kOtherBoardMonoFamily, kOtherBoardNumber, identity));
    EXPECT_EQ(kOtherBoardStatusNoBoard, find(kFgFamily64, kOtherBoardNumber, identity));
    FgBoard board = 0;
    ASSERT_EQ(kFgStatusOk, open(identity, &board, kFgOpenMode));
    ASSERT_NE(0u, board);
    ASSERT_EQ(kFgStatusOk, close(board));

    for (FgBoard handle : {FgBoard{0}, board}) {
        uint32_t value = 0xCAFEu;
        EXPECT_EQ(kOtherBoardStatusBadHandle, inquire(handle, kFgInquireWidth, &value)) << handle;
        EXPECT_EQ(0xCAFEu, value) << handle;
        EXPECT_EQ(kOtherBoardStatusBadHandle, cleanUp(handle, 0)) << handle;
        EXPECT_EQ(kOtherBoardStatusBadHandle, close(handle)) << handle;
    }
    FgBoard again = 0;
    ASSERT_EQ(kFgStatusOk, open(identity, &again, kFgOpenMode));
    EXPECT_NE(board, again);
    EXPECT_EQ(kFgStatusOk, close(again));
}

}  // namespace
