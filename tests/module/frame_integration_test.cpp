// AcqAdd: the arithmetic over every depth, the progress protocol with
// cancel, and the release of everything made on every failure row.

#include <stdint.h>
#include <string.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/host_image_library.h"
#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::Done;
using journal::Lines;
using journal::operator+;

// The user value of the tests' progress record, handed back at the begin call.
constexpr int32_t kUserValue = 77;
// The progress function's answer that lets the integration go on: any but
// kProgressCancel.
constexpr int32_t kGoOn = 0;

// What the host's progress function was asked, journaled beside the
// stand-ins' calls so that the order of both shows.
std::vector<int32_t> positionAnswers;  // answer to the n-th position call; kGoOn past the end
// Counts position calls alone and doubles as the index into positionAnswers. It keeps rising past
// the end of that list, so a test can also read it as the total. SetUp resets both, because they
// outlive a single test.
size_t positionCalls = 0;

// Answers from the script at position calls; begin, range and end calls get kGoOn and use up no
// scripted answer. With positionAnswers = {0, 0, kProgressCancel} the third position call is
// therefore the one that cancels, however many other calls come between.
int32_t CAPTFG_CALL RecordProgress(int32_t code, int32_t a, int32_t b, int32_t c) {
    int32_t answer = kGoOn;
    if (code == kProgressPosition) {
        if (positionCalls < positionAnswers.size()) answer = positionAnswers[positionCalls];
        positionCalls += 1;
    }
    const std::string line = "Progress(" + std::to_string(code) + "," + std::to_string(a) + "," +
                             std::to_string(b) + "," + std::to_string(c) +
                             ")=" + std::to_string(answer);
    // The record is written before the answer goes back, so in the journal it stands ahead of
    // whatever the integration does in response to that answer.
    simtrace_record("progress", line.c_str());
    return answer;
}

// The progress calls as RecordProgress journals them.
std::string Progress(int32_t code, int32_t a, int32_t b, int32_t c, int32_t answer) {
    // Must give exactly the text RecordProgress puts together, since the expected lines are
    // compared as whole strings.
    return Call("Progress", code, a, b, c).Returns(answer);
}
// The user value is expected as the fourth argument of the begin call; the other progress calls
// carry 0 there. The tables below copy kBegin and kEnd at start-up, and objects of one source file
// are initialised in the order they are defined, so these two have to stay above those tables.
const std::string kBegin = Progress(kProgressBegin, 0, 0, kUserValue, kGoOn);
const std::string kEnd = Progress(kProgressEnd, 0, 0, 0, kGoOn);
// The range is the frame count plus the 3 lines of the board: 2 frames give Range(5).
std::string Range(int32_t range) { return Progress(kProgressRange, 0, range, 0, kGoOn); }
std::string Position(int32_t position, int32_t answer = kGoOn) {
    return Progress(kProgressPosition, position, 0, 0, answer);
}

// The host and Windows calls that make and release what an integration of
// the 5 x 3 board holds.
constexpr int32_t kSums = kHostTypeUnsigned16;  // an accumulator
// Image ids count up from 0 in the order of creation. For a refused creation the id passed here is
// kHostNoImage.
std::string Created(int32_t type, int32_t id) {
    return journal::CreateImage(5, 3, type).Returns(id);
}
// Accesses are numbered from 1 in the order of opening, apart from the image ids: in the colour
// sequence image 1 is opened last and gets access 4. A refused opening is written with
// kHostAccessRefused.
std::string Opened(int32_t image, HostAccess access) {
    return journal::OpenAccess(image).Returns(access);
}
std::string Closed(HostAccess access) { return Done(journal::CloseAccess(access)); }
std::string Deleted(int32_t image) { return Done(journal::DeleteImage(image)); }
constexpr uint32_t kZeroedMemory = 64;  // LPTR: fixed memory, zeroed
// The line buffer of `bytes`, and its refusal (a null answer).
std::string Allocated(uint32_t bytes) {
    // The buffer holds one line of samples: 5 bytes for 8-bit pixels, 15 for 24-bit ones. The "*"
    // stands for the pointer, whose value changes from run to run.
    return Call("LocalAlloc", kZeroedMemory, bytes).Returns("*");
}
std::string NotAllocated(uint32_t bytes) {
    return Call("LocalAlloc", kZeroedMemory, bytes).Returns(0);
}
// LocalFree answers null on success, which the journal shows as 0.
const std::string kFreed = Call("LocalFree", "*").Returns(0);

// Each test calls Open to install a board, Add to integrate, and then compares the image and the
// journal. The journal starts empty after Open, so the expected lists begin with the first call
// AcqAdd makes.
class FrameIntegrationTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        positionAnswers.clear();
        positionCalls = 0;
        // Every test starts with a hook that records and lets the integration run; a test that
        // wants a cancel fills positionAnswers after this.
        hook = ProgressHook{&RecordProgress, kUserValue};
    }
    // A 5 x 3 board whose frames hold the given sample values in turn.
    void Open(uint32_t depth, std::vector<uint32_t> values = {0}, int view = 0) {
        // `values` must not be empty, as its first element also becomes the board's constant
        // pattern. The ASSERT below needs a function returning void, so a result cannot be
        // returned from here.
        SimBoardDescription board = stand_ins::DefaultBoard();
        board.depth = depth;
        board.width = 5;
        board.height = 3;
        board.pattern = kSimPatternConstant;
        board.patternValue = values.front();
        board.noStamp = 1;
        InstallBoard(board);
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        // Gives successive frames different samples: {200, 100} makes the first frame 200 and the
        // second 100. A list of one value serves for every frame.
        simboard_set_value_sequence(0, values.data(), uint32_t(values.size()));
        plugin.AcqControl(kControlEightBitView, view, nullptr);
        // Has to come last: the calls made by opening the board and setting the view would
        // otherwise show up in Snaps and Resources.
        simtrace_clear_journal();
    }
    int32_t Add(int32_t frameCount, int32_t divisor, const ProgressHook *progress) {
        const int32_t id = plugin.AcqAdd(frameCount, divisor, progress);
        // A result of 0 or more is an image id, and 0 is a valid one; negative results are
        // refusals or a cancel and name no image to keep track of.
        if (id >= 0) handedOut.push_back(id);
        return id;
    }
    // Every byte of an image, line after line.
    static std::vector<uint8_t> Pixels(int32_t id) {
        int32_t width = 0, height = 0;
        uint32_t bytes = 0;
        // An unknown image gives an empty vector, which differs from the 15 pixels a test expects,
        // so the comparison fails instead of reading through a null line.
        if (simhost_image_info(id, &width, &height, nullptr, &bytes) == 0) return {};
        std::vector<uint8_t> pixels;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *line = simhost_image_line(id, y);
            // Copies width times bytes per pixel from each line's own pointer, so the result does
            // not depend on how far apart the lines lie in memory.
            pixels.insert(pixels.end(), line, line + size_t(width) * bytes);
        }
        return pixels;
    }
    // Builds the expected image from one pixel. The count is in pixels, not bytes: 15 for the 5 x
    // 3 board, which makes 45 bytes for a 3-byte colour pixel.
    static std::vector<uint8_t> Repeated(const std::vector<uint8_t> &pixel, size_t count) {
        std::vector<uint8_t> all;
        for (size_t i = 0; i < count; ++i) all.insert(all.end(), pixel.begin(), pixel.end());
        return all;
    }
    // One wait for the end of an acquisition stands for one frame read, counted since the journal
    // was last cleared.
    static size_t Snaps() { return stand_ins::Calls({"FgWaitAcquisitionDone"}).size(); }
    static std::vector<std::string> ProgressCalls() { return stand_ins::Journal("progress"); }
    // The calls that make and release what AcqAdd holds, with the progress
    // calls among them.
    static std::vector<std::string> Resources() {
        // Keeps the journal's order across the host, Windows and progress calls, so a test can
        // tell whether a release came before or after the end call.
        return stand_ins::Calls({"HostCreateImage", "HostOpenAccess", "HostCloseAccess",
                                 "HostDeleteImage", "LocalAlloc", "LocalFree", "Progress"});
    }

    ProgressHook hook{};
};

// One integration and the pixel it must give. 16-bit pixels are listed low byte first: the mean of
// 40000 and 20000 is 30000, or 0x7530, written {0x30, 0x75}.
struct ArithmeticCase {
    const char *name;
    uint32_t depth;  // the board's
    int view;
    std::vector<uint32_t> values;  // of the frames in turn
    int32_t frameCount;
    int32_t divisor;
    int32_t outputType;
    std::vector<uint8_t> pixel;  // every output pixel
};

// GoogleTest finds this overload by the type's namespace and prints the row's name in a failure
// message instead of the bytes of the struct.
void PrintTo(const ArithmeticCase &c, std::ostream *out) { *out << c.name; }

// "F over D": F frames summed, divided by D.
const ArithmeticCase kArithmetic[] = {
    {"8 bits: 256 over 256", 8, 0, {255}, 256, 256, kHostTypeByte, {255}},
    // 65280 saturates.
    {"8 bits: 256 over 1", 8, 0, {255}, 256, 1, kHostTypeByte, {255}},
    {"8 bits: the remainder is dropped", 8, 0, {1, 1, 2}, 3, 3, kHostTypeByte, {1}},
    {"8 bits: no frame, all zeros", 8, 0, {7}, 0, 1, kHostTypeByte, {0}},
    {"8 bits: the mean of 2", 8, 0, {200, 100}, 2, 2, kHostTypeByte, {150}},
    {"12 bits: 2 over 1", 12, 0, {4095}, 2, 1, kHostTypeUnsigned16, {0xFF, 0x0F}},
    {"12 bits: 256 over 1", 12, 0, {4095}, 256, 1, kHostTypeUnsigned16, {0xFF, 0x0F}},
    // Reported as 12: 2046 is below 4095.
    {"10 bits: 2 over 1", 10, 0, {1023}, 2, 1, kHostTypeUnsigned16, {0xFE, 0x07}},
    // 80000 saturates.
    {"16 bits: 2 over 1", 16, 0, {40000}, 2, 1, kHostTypeUnsigned16Alt, {0xFF, 0xFF}},
    {"16 bits: the mean of 2", 16, 0, {40000, 20000}, 2, 2, kHostTypeUnsigned16Alt, {0x30, 0x75}},
    {"16 bits: 256 over 256", 16, 0, {65535}, 256, 256, kHostTypeUnsigned16Alt, {0xFF, 0xFF}},
    // Saturates at 2^14 - 1.
    {"14 bits: 2 over 1", 14, 0, {10000}, 2, 1, kHostTypeUnsigned16Alt, {0xFF, 0x3F}},
    {"14 bits: 2 over 2", 14, 0, {10000}, 2, 2, kHostTypeUnsigned16Alt, {0x10, 0x27}},
    {"9 bits: 3 over 1", 9, 0, {300}, 3, 1, kHostTypeUnsigned16Alt, {0xFF, 0x01}},
    {"24 bits: 4 over 4", 24, 0, {0x1E140A}, 4, 4, kHostTypeRgb, {10, 20, 30}},
    {"24 bits: 4 over 1", 24, 0, {0x1E140A}, 4, 1, kHostTypeRgb, {40, 80, 120}},
    {"24 bits: each byte saturates alone", 24, 0, {0xFF80FF}, 2, 1, kHostTypeRgb, {255, 255, 255}},
    {"32 bits: 2 over 2", 32, 0, {0x44332211}, 2, 2, kHostTypeRgb, {0x33, 0x22, 0x11}},
    // The 8-bit view: one byte per pixel.
    {"16 bits in the 8-bit view", 16, 1, {0xAB00, 0xAD00}, 2, 2, kHostTypeByte, {0xAC}},
    {"24 bits in the 8-bit view", 24, 1, {0x332211}, 2, 1, kHostTypeByte, {0x22}},
    // No 8-bit form: the cleared line buffer sums zeros.
    {"9 bits in the 8-bit view: zeros", 9, 1, {0x1FF}, 2, 1, kHostTypeByte, {0}},
};

class FrameIntegrationTestArithmetic : public FrameIntegrationTest,
                                       public ::testing::WithParamInterface<ArithmeticCase> {};

// Saturation applies to the quotient, not to the sum. At 14 bits two frames of 10000 add up to
// 20000, above the limit of 16383, yet over 2 they give 10000; over 1 the quotient 20000 is cut to
// 16383. Truncation shows with 1 + 1 + 2 over 3, which gives 1.
TEST_P(FrameIntegrationTestArithmetic, DividesTheSumsWithTruncationAndSaturation) {
    const ArithmeticCase &c = GetParam();
    Open(c.depth, c.values, c.view);
    const std::string what = "depth " + std::to_string(c.depth) + " view " +
                             std::to_string(c.view) + " frames " + std::to_string(c.frameCount) +
                             " divisor " + std::to_string(c.divisor);
    const int32_t id = Add(c.frameCount, c.divisor, nullptr);
    ASSERT_GE(id, 0) << what;
    int32_t typeWord = 0;
    ASSERT_EQ(1, simhost_image_info(id, nullptr, nullptr, &typeWord, nullptr)) << what;
    EXPECT_EQ(c.outputType, typeWord) << what;
    // In colour the low byte of the sample comes first: 0x1E140A gives {10, 20, 30}. The 32-bit
    // row comes out the other way round and without its top byte: 0x44332211 gives {0x33, 0x22,
    // 0x11}.
    EXPECT_EQ(Repeated(c.pixel, 15), Pixels(id)) << what;
    EXPECT_EQ(size_t(c.frameCount), Snaps()) << what;
    EXPECT_EQ(0u, simhost_open_accesses_of(id)) << what << ": handed over without access";
}

INSTANTIATE_TEST_SUITE_P(, FrameIntegrationTestArithmetic, ::testing::ValuesIn(kArithmetic),
                         journal::NamedRow());

// Each frame reports its number once it is added, and each line then reports the frame count plus
// its index. Two frames and three lines give 1, 2 and then 2, 3, 4, so position 2 appears twice
// and the range of 5 is not reached.
TEST_F(FrameIntegrationTest, ReportsProgressAroundEveryFrameAndLine) {
    Open(8, {3});
    const int32_t id = Add(2, 1, &hook);
    // The accumulator is made first and takes id 0, so the output handed back is image 1.
    ASSERT_EQ(1, id);
    // The end call comes after the buffer, the accumulator and both accesses are released. There
    // is no Deleted(1), since the output now belongs to the caller.
    EXPECT_EQ((Lines{Created(kSums, 0), Opened(0, 1), Created(kHostTypeByte, 1), Opened(1, 2),
                     Allocated(5), kBegin, Range(5), Position(1), Position(2), Position(2),
                     Position(3), Position(4), kFreed, Closed(1), Deleted(0), Closed(2), kEnd}),
              Resources());
    EXPECT_EQ(2u, Snaps());
    EXPECT_EQ(Repeated({6}, 15), Pixels(id));
}

TEST_F(FrameIntegrationTest, NoFrameStillDividesEveryLine) {
    Open(8, {3});
    ASSERT_GE(Add(0, 1, &hook), 0);
    EXPECT_EQ(0u, Snaps());
    EXPECT_EQ((Lines{kBegin, Range(3), Position(0), Position(1), Position(2), kEnd}),
              ProgressCalls())
        << "the range is the height alone";
}

// At 24 bits there is one accumulator for each colour byte. The first is made before the output
// and the other two after it, so the sums are images 0, 2 and 3 and the output is image 1.
TEST_F(FrameIntegrationTest, ColourReleasesItsThreeAccumulatorsInOrder) {
    Open(24, {0x030201});
    const int32_t id = Add(1, 1, &hook);
    ASSERT_EQ(1, id);
    // The output and its accumulators are made, the frame is summed and its
    // lines divided, then everything is released in order.
    const Lines made{Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1),
                     Created(kSums, 2), Opened(2, 2), Created(kSums, 3),
                     Opened(3, 3),      Opened(1, 4), Allocated(15)};
    const Lines progress{kBegin, Range(4), Position(1), Position(1), Position(2), Position(3)};
    // The release does not mirror the creation: the first accumulator goes completely, then the
    // output's access is closed, then the other two accumulators are closed and after that
    // deleted.
    const Lines released{kFreed,    Closed(1),  Deleted(0), Closed(4), Closed(2),
                         Closed(3), Deleted(2), Deleted(3), kEnd};
    EXPECT_EQ(made + progress + released, Resources());
    EXPECT_EQ(Repeated({1, 2, 3}, 15), Pixels(id));
}

// The answer counts after the frame has been read and added, so a cancel at position 3 of 5 still
// leaves three snaps and three frames' worth of line pointers.
TEST_F(FrameIntegrationTest, CancelAtTheThirdFrameSkipsTheRestAndDeletesTheOutput) {
    Open(8, {3});
    positionAnswers = {kGoOn, kGoOn, kProgressCancel};
    EXPECT_EQ(kResultCancelled, Add(5, 1, &hook));
    EXPECT_EQ(3u, Snaps()) << "no fourth snap";
    EXPECT_EQ(9u, stand_ins::Calls({"HostLinePointer"}).size())
        << "three frames of three lines, and no line divided";
    EXPECT_EQ(
        (Lines{kBegin, Range(8), Position(1), Position(2), Position(3, kProgressCancel), kEnd}),
        ProgressCalls());
    const Lines resources = Resources();
    // Guards the index below: with fewer than two entries size() - 2 would wrap round to a huge
    // number.
    ASSERT_GE(resources.size(), 2u);
    EXPECT_EQ(kEnd, resources[resources.size() - 2]);
    EXPECT_EQ(Deleted(1), resources.back()) << "the output goes after the end call";
    EXPECT_EQ(0u, simhost_live_images());
}

// Two rules in one run: at a frame any answer but the cancel one goes on, and at a line even the
// cancel answer is ignored. The five scripted answers meet two frames and three lines, hence the
// check for five position calls.
TEST_F(FrameIntegrationTest, OnlyExactlyOneAtAFramePositionCancels) {
    Open(8, {3});
    const int32_t plain = Add(2, 1, nullptr);
    ASSERT_GE(plain, 0);
    // 2 and -1 at the frames (near the cancel answer, written raw on purpose),
    // then the cancel answer at every line: nothing cancels.
    positionAnswers = {2, -1, kProgressCancel, kProgressCancel, kProgressCancel};
    const int32_t id = Add(2, 1, &hook);
    ASSERT_GE(id, 0);
    EXPECT_EQ(5u, positionCalls);
    EXPECT_EQ(Pixels(plain), Pixels(id));
}

TEST_F(FrameIntegrationTest, WithoutACallbackMakesTheSameImageAndNoProgressCall) {
    Open(8, {3, 5});
    const int32_t withCallback = Add(2, 1, &hook);
    ASSERT_GE(withCallback, 0);
    // Drops the progress calls of the first integration, so that the empty list below speaks for
    // the two runs without a callback.
    simtrace_clear_journal();
    const int32_t withoutHook = Add(2, 1, nullptr);
    // A hook without a function has to behave like no hook at all, even though it carries a user
    // value.
    ProgressHook empty{nullptr, kUserValue};
    const int32_t emptyHook = Add(2, 1, &empty);
    ASSERT_GE(withoutHook, 0);
    ASSERT_GE(emptyHook, 0);
    EXPECT_EQ(std::vector<std::string>{}, ProgressCalls());
    // Each run adds one 3 and one 5, so the sum is 8 whichever of the two comes first.
    EXPECT_EQ(Repeated({8}, 15), Pixels(withCallback));
    EXPECT_EQ(Pixels(withCallback), Pixels(withoutHook));
    EXPECT_EQ(Pixels(withCallback), Pixels(emptyHook));
}

// Every refusal answers the one result AcqAdd has for it, whatever the reason.
struct RefusalCase {
    const char *name;
    uint32_t depth;
    int view;
    int32_t frameCount;
    int32_t divisor;
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

// 257 is the first count refused; 256 frames are accepted in the arithmetic rows. The boards of 20
// and 4 bits do open, so it is AcqAdd that turns them down.
const RefusalCase kRefusals[] = {
    // Above the frame limit.
    {"8 bits, 257 frames", 8, 0, 257, 1},
    {"24 bits, 257 frames", 24, 0, 257, 1},
    {"16 bits in the 8-bit view, 257 frames", 16, 1, 257, 1},
    // No divisor to divide by.
    {"divisor 0", 8, 0, 2, 0},
    {"negative divisor", 8, 0, 2, -3},
    // Depths without a layout.
    {"20 bits", 20, 0, 2, 1},
    {"4 bits", 4, 0, 2, 1},
};

class FrameIntegrationTestRefusal : public FrameIntegrationTest,
                                    public ::testing::WithParamInterface<RefusalCase> {};

// The recording hook is passed so that the empty resource list also shows that no begin call was
// made: a refused integration stays silent towards the host.
TEST_P(FrameIntegrationTestRefusal, RefusesBeforeMakingAnything) {
    const RefusalCase &c = GetParam();
    Open(c.depth, {1}, c.view);
    EXPECT_EQ(kResultTooManyFrames, Add(c.frameCount, c.divisor, &hook))
        << "depth " << c.depth << " frames " << c.frameCount << " divisor " << c.divisor;
    EXPECT_EQ(Lines{}, Resources()) << "depth " << c.depth;
    EXPECT_EQ(0u, Snaps()) << "depth " << c.depth;
}

INSTANTIATE_TEST_SUITE_P(, FrameIntegrationTestRefusal, ::testing::ValuesIn(kRefusals),
                         journal::NamedRow());

TEST_F(FrameIntegrationTest, WithoutABoardReturnsNotOpenAndCallsNothing) {
    EXPECT_EQ(kResultNotOpen, Add(2, 1, &hook)) << "no board open";
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

// `nth` counts the calls of `function` from 1. In the 8-bit rows the first HostCreateImage makes
// the sums and the second the output. `calls` is the complete expected list, from the first
// creation to the last release.
struct FailureRow {
    const char *name;
    uint32_t depth;
    const char *function;
    uint32_t nth;
    int32_t result;
    std::vector<std::string> calls;
};

void PrintTo(const FailureRow &row, std::ostream *out) { *out << row.name; }

// An image whose opening was refused is still deleted, but no access is closed for it. When a
// colour accumulator fails, the output is deleted ahead of the second and third sums; when the
// line buffer fails, the normal release runs first and the output goes last. A failed LocalAlloc
// answers kResultNotCreated, the same as a failed creation.
const FailureRow kFailures[] = {
    {"8 bits: the sums not created",
     8,
     "HostCreateImage",
     1,
     kResultNotCreated,
     {Created(kSums, kHostNoImage)}},
    {"8 bits: the sums not opened",
     8,
     "HostOpenAccess",
     1,
     kResultAccessRefused,
     {Created(kSums, 0), Opened(0, kHostAccessRefused), Deleted(0)}},
    {"8 bits: the output not created",
     8,
     "HostCreateImage",
     2,
     kResultNotCreated,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeByte, kHostNoImage), Closed(1),
      Deleted(0)}},
    {"8 bits: the output not opened",
     8,
     "HostOpenAccess",
     2,
     kResultAccessRefused,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeByte, 1), Opened(1, kHostAccessRefused),
      Closed(1), Deleted(0), Deleted(1)}},
    {"8 bits: no line buffer",
     8,
     "LocalAlloc",
     1,
     kResultNotCreated,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeByte, 1), Opened(1, 2), NotAllocated(5),
      Closed(1), Deleted(0), Closed(2), Deleted(1)}},
    {"24 bits: the output not created",
     24,
     "HostCreateImage",
     2,
     kResultNotCreated,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, kHostNoImage), Closed(1), Deleted(0)}},
    {"24 bits: the second sums not created",
     24,
     "HostCreateImage",
     3,
     kResultNotCreated,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1), Created(kSums, kHostNoImage),
      Closed(1), Deleted(0), Deleted(1)}},
    {"24 bits: the second sums not opened",
     24,
     "HostOpenAccess",
     2,
     kResultAccessRefused,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1), Created(kSums, 2),
      Opened(2, kHostAccessRefused), Closed(1), Deleted(0), Deleted(1), Deleted(2)}},
    {"24 bits: the third sums not created",
     24,
     "HostCreateImage",
     4,
     kResultNotCreated,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1), Created(kSums, 2), Opened(2, 2),
      Created(kSums, kHostNoImage), Closed(1), Deleted(0), Deleted(1), Closed(2), Deleted(2)}},
    {"24 bits: the third sums not opened",
     24,
     "HostOpenAccess",
     3,
     kResultAccessRefused,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1), Created(kSums, 2), Opened(2, 2),
      Created(kSums, 3), Opened(3, kHostAccessRefused), Closed(1), Deleted(0), Deleted(1),
      Closed(2), Deleted(2), Deleted(3)}},
    {"24 bits: the output not opened",
     24,
     "HostOpenAccess",
     4,
     kResultAccessRefused,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1), Created(kSums, 2), Opened(2, 2),
      Created(kSums, 3), Opened(3, 3), Opened(1, kHostAccessRefused), Closed(1), Deleted(0),
      Deleted(1), Closed(2), Deleted(2), Closed(3), Deleted(3)}},
    {"24 bits: no line buffer",
     24,
     "LocalAlloc",
     1,
     kResultNotCreated,
     {Created(kSums, 0), Opened(0, 1), Created(kHostTypeRgb, 1), Created(kSums, 2), Opened(2, 2),
      Created(kSums, 3), Opened(3, 3), Opened(1, 4), NotAllocated(15), Closed(1), Deleted(0),
      Closed(4), Closed(2), Closed(3), Deleted(2), Deleted(3), Deleted(1)}},
};

class FrameIntegrationTestFailure : public FrameIntegrationTest,
                                    public ::testing::WithParamInterface<FailureRow> {};

TEST_P(FrameIntegrationTestFailure, ReleasesWhatWasMadeAndReportsNoProgress) {
    const FailureRow &row = GetParam();
    Open(row.depth);
    // Set after Open, so the failure strikes the calls of AcqAdd.
    simtrace_fail(row.function, row.nth, journal::kPlainRefusal);
    const std::string what =
        "depth " + std::to_string(row.depth) + " " + row.function + " #" + std::to_string(row.nth);
    EXPECT_EQ(row.result, Add(2, 1, &hook)) << what;
    // The rows contain no progress line, so this also checks that the begin call waits until every
    // image, access and buffer has been obtained.
    EXPECT_EQ(row.calls, Resources()) << what;
    EXPECT_EQ(0u, Snaps()) << what;
    EXPECT_EQ(0u, simhost_live_images()) << what;
    EXPECT_EQ(0u, simhost_open_accesses()) << what;
    EXPECT_EQ(0u, windows_double::LiveLocalAllocations()) << what;
}

INSTANTIATE_TEST_SUITE_P(, FrameIntegrationTestFailure, ::testing::ValuesIn(kFailures),
                         journal::NamedRow());

// A host whose progress function changes the board connection once: it
// closes the board, opens it anew, or picks a board in the selection
// dialog (accepted: the board is reopened; cancelled: nothing changes).
// Frames still to be read would come from no board or another one, so the
// integration then ends as a cancel does; once the last frame is added the
// sums are complete and the mean comes back whatever became of the board.
enum class Change { kClose, kReopen, kDialogAccepted, kDialogCancelled };

// Set while a change is still to be made and null once it has been. Integrate fills this and the
// three values below before each integration.
PluginModule *changingPlugin = nullptr;
Change changeToMake = Change::kClose;
int32_t changeAtCode = 0;
int32_t changeAtValue = 0;  // the position, for a position call

// The dialog's answer that accepts (anything but kFgDialogCancelled).
constexpr uint32_t kDialogAccepted = 1;

// Records the call first and returns the recorded answer, which is kGoOn here as nothing is
// scripted. An integration that ends as cancelled therefore does so because of the changed
// connection, not because of the answer.
int32_t CAPTFG_CALL ChangeTheConnectionOnce(int32_t code, int32_t a, int32_t b, int32_t c) {
    const int32_t answer = RecordProgress(code, a, b, c);
    // The position is compared for position calls alone; begin and range calls match by their
    // code.
    if (changingPlugin == nullptr || code != changeAtCode ||
        (code == kProgressPosition && a != changeAtValue)) {
        return answer;
    }
    PluginModule &module = *changingPlugin;
    changingPlugin = nullptr;
    switch (changeToMake) {
        case Change::kClose: module.AcqClose(); break;
        // Opens again without closing first; the count of open boards checked afterwards must
        // still be one.
        case Change::kReopen: module.AcqOpen(); break;
        case Change::kDialogAccepted:
            // The answer has to be scripted before the control call that brings up the dialog.
            simboard_script_dialog(kDialogAccepted, kFgFamily16, 0);
            module.AcqControl(kControlSelectBoard, 0, nullptr);
            break;
        case Change::kDialogCancelled:
            simboard_script_dialog(kFgDialogCancelled, kFgFamily16, 0);
            module.AcqControl(kControlSelectBoard, 0, nullptr);
            break;
    }
    return answer;
}

struct ConnectionCase {
    const char *name;
    Change change;
    int32_t code;        // of the progress call during which the connection changes
    int32_t position;    // for a position call
    int32_t frameCount;  // integrated with divisor 4
    size_t snaps;
};

void PrintTo(const ConnectionCase &c, std::ostream *out) { *out << c.name; }

// Carries no parameter of its own, so the two parameterised suites below, with opposite outcomes,
// can share Integrate.
class ConnectionChangedInProgress : public FrameIntegrationTest {
  protected:
    // Integrates frames of 3 with the row's change made in its progress
    // call; the result, with what every ending leaves checked.
    int32_t Integrate(const ConnectionCase &c) {
        Open(8, {3});
        changingPlugin = &plugin;
        changeToMake = c.change;
        changeAtCode = c.code;
        changeAtValue = c.position;
        const ProgressHook changing{&ChangeTheConnectionOnce, kUserValue};
        // With the divisor fixed at 4, four frames of 3 sum to 12 and give 3.
        const int32_t result = Add(c.frameCount, 4, &changing);
        // Fails if the row's progress call did not come up, in which case the other checks would
        // say nothing about a changed connection.
        EXPECT_EQ(nullptr, changingPlugin) << "the connection was changed";
        EXPECT_EQ(c.snaps, Snaps());
        const std::vector<std::string> progress = ProgressCalls();
        EXPECT_FALSE(progress.empty());
        // back() on an empty vector is undefined, and an ASSERT cannot stop the function here
        // because it returns a value.
        if (!progress.empty()) {
            EXPECT_EQ(kEnd, progress.back()) << "the end call is made";
        }
        EXPECT_EQ(0u, simhost_open_accesses());
        EXPECT_EQ(0u, windows_double::LiveLocalAllocations()) << "the line buffer is freed";
        const bool openAfter = c.change != Change::kClose;
        EXPECT_EQ(openAfter ? 1u : 0u, simboard_open_boards())
            << "the integration leaves the board as its progress function left it";
        return result;
    }
};

class ConnectionChangedWhileFramesAreToBeRead
    : public ConnectionChangedInProgress,
      public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(ConnectionChangedWhileFramesAreToBeRead, EndsAsACancel) {
    EXPECT_EQ(kResultCancelled, Integrate(GetParam()));
    EXPECT_EQ(0u, simhost_live_images()) << "no image with the pixels of no frame";
}

// The snaps equal the frames read before the change: at frame two of four that is 2, at the begin
// or range call 0. One missing frame is enough to cancel, as the row for frame three shows.
const ConnectionCase kBeforeTheLastFrame[] = {
    {"ClosedAtTheBeginCall", Change::kClose, kProgressBegin, 0, 4, 0},
    {"ClosedAtTheRangeCall", Change::kClose, kProgressRange, 0, 4, 0},
    {"ClosedAtFrameTwoOfFour", Change::kClose, kProgressPosition, 2, 4, 2},
    {"ReopenedAtTheRangeCall", Change::kReopen, kProgressRange, 0, 4, 0},
    {"ReopenedAtFrameTwoOfFour", Change::kReopen, kProgressPosition, 2, 4, 2},
    {"ReopenedAtFrameThreeOfFour", Change::kReopen, kProgressPosition, 3, 4, 3},
    {"PickedInTheDialogAtFrameTwoOfFour", Change::kDialogAccepted, kProgressPosition, 2, 4, 2},
    {"PickedInTheDialogAtTheBeginCall", Change::kDialogAccepted, kProgressBegin, 0, 4, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionChangedWhileFramesAreToBeRead,
                         ::testing::ValuesIn(kBeforeTheLastFrame), journal::NamedRow());

class ConnectionKeptWhileFramesAreRead : public ConnectionChangedInProgress,
                                         public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(ConnectionKeptWhileFramesAreRead, LeavesTheMean) {
    const ConnectionCase &c = GetParam();
    const int32_t result = Integrate(c);
    ASSERT_GE(result, 0) << "the sums were complete";
    // The output alone is left; the accumulator has been deleted.
    EXPECT_EQ(1u, simhost_live_images());
    const uint8_t mean = c.frameCount > 0 ? 3 : 0;
    EXPECT_EQ(Repeated({mean}, 15), Pixels(result))
        << "the mean of " << c.frameCount << " frames of 3";
}

// With four frames the positions run 1 to 4 for the frames and 4 to 6 for the lines, so 5 is the
// second line. With no frame asked for nothing is left to read even at the range call, and closing
// the board there still leaves an image.
const ConnectionCase kAfterTheLastFrame[] = {
    {"ClosedAtTheLastFrame", Change::kClose, kProgressPosition, 4, 4, 4},
    {"ReopenedAtTheLastFrame", Change::kReopen, kProgressPosition, 4, 4, 4},
    {"PickedInTheDialogAtTheLastFrame", Change::kDialogAccepted, kProgressPosition, 4, 4, 4},
    {"ClosedAtTheSecondLineOfTheNormalisation", Change::kClose, kProgressPosition, 5, 4, 4},
    {"ReopenedAtTheSecondLineOfTheNormalisation", Change::kReopen, kProgressPosition, 5, 4, 4},
    {"ClosedAtTheRangeCallOfNoFrames", Change::kClose, kProgressRange, 0, 0, 0},
    // A cancelled dialog changes nothing: the same board, every frame read.
    {"DialogCancelledAtFrameTwoOfFour", Change::kDialogCancelled, kProgressPosition, 2, 4, 4},
};

INSTANTIATE_TEST_SUITE_P(Cases, ConnectionKeptWhileFramesAreRead,
                         ::testing::ValuesIn(kAfterTheLastFrame), journal::NamedRow());

// A negative frame count passes the signed limit check and integrates no
// frame: an image of zeros, with the range (the count plus the 3 lines) and
// the positions counted from it.
struct NegativeCountCase {
    const char *name;
    int32_t frameCount;
    std::vector<std::string> progress;
};

void PrintTo(const NegativeCountCase &c, std::ostream *out) { *out << c.name; }

// Count -3 gives the range -3 + 3 = 0 and the positions -3, -2 and -1. INT32_MIN is the extreme
// case: adding the 3 lines moves it towards zero, so the range does not overflow.
const NegativeCountCase kNegativeCounts[] = {
    {"MinusThree", -3, {kBegin, Range(0), Position(-3), Position(-2), Position(-1), kEnd}},
    {"Lowest",
     INT32_MIN,
     {kBegin, Range(INT32_MIN + 3), Position(INT32_MIN), Position(INT32_MIN + 1),
      Position(INT32_MIN + 2), kEnd}},
};

class NegativeFrameCount : public FrameIntegrationTest,
                           public ::testing::WithParamInterface<NegativeCountCase> {};

// A negative count must leave the sums untouched: no frame is read, yet all three lines are
// divided and reported, and the caller gets an ordinary image.
TEST_P(NegativeFrameCount, IntegratesNothingIntoAnImageOfZeros) {
    const NegativeCountCase &c = GetParam();
    Open(8, {3});
    const int32_t id = Add(c.frameCount, 1, &hook);
    ASSERT_GE(id, 0) << "the limit check is signed";
    EXPECT_EQ(0u, Snaps());
    EXPECT_EQ(Repeated({0}, 15), Pixels(id));
    EXPECT_EQ(c.progress, ProgressCalls());
}

INSTANTIATE_TEST_SUITE_P(Cases, NegativeFrameCount, ::testing::ValuesIn(kNegativeCounts),
                         journal::NamedRow());

}  // namespace
