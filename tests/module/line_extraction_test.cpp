// AcqGetLine: the conversion table over depths and the 8-bit view, clipping
// at the line end, and the guards that write nothing.

#include <string.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

// Fill byte of the destination buffers: a byte that still holds it after AcqGetLine counts as not
// written. No expected pixel byte in kConversions equals it, so there a stray write cannot pass
// for an untouched byte.
constexpr uint8_t kUntouched = 0xEE;

class LineExtractionTest : public PluginTest {
  protected:
    // Installs and opens a board and snaps one frame into the capture buffer.
    void OpenAndSnap(const SimBoardDescription &board) {
        InstallBoard(board);
        // ASSERT_EQ leaves only this helper when the open fails: the snap is skipped and control
        // returns to the calling test.
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        plugin.AcqSnap();
    }
    // A board of exact pixels: every sample holds value.
    static SimBoardDescription ConstantBoard(uint32_t depth, uint32_t value) {
        SimBoardDescription board = stand_ins::DefaultBoard();
        board.depth = depth;
        board.width = 16;
        board.height = 4;
        board.pattern = kSimPatternConstant;
        board.patternValue = value;
        // Without a stamp no frame number is laid over the samples, so the constant holds in the
        // whole frame.
        board.noStamp = 1;
        return board;
    }
    // What AcqGetLine leaves in a destination of `size` bytes prefilled with
    // kUntouched.
    std::vector<uint8_t> Read(int32_t start, uint32_t line, int32_t count, size_t size) {
        // The returned vector has the full `size`, not the number of bytes written, so callers see
        // both the pixels and what lies behind them. AcqGetLine is not told the size: callers must
        // make it large enough for what remains of `count` after clipping.
        std::vector<uint8_t> destination(size, kUntouched);
        plugin.AcqGetLine(start, line, count, destination.data());
        return destination;
    }
    // Asks simulated board 0 where it acquires to, so the expected bytes come from the frame
    // itself and not from the plug-in's own reading of it. The pointer leads into the live capture
    // buffer, so use it only while the board is open.
    static const uint8_t *CaptureBuffer() {
        return static_cast<const uint8_t *>(simboard_acquisition_buffer(0, nullptr));
    }
};

struct ConversionCase {
    const char *name;
    uint32_t depth;
    uint32_t value;  // the constant sample of the board
    int view;
    // Its length is also the distance between output pixels: one, two or three bytes.
    std::vector<uint8_t> pixel;  // the bytes of one output pixel; empty: nothing written
};

void PrintTo(const ConversionCase &c, std::ostream *out) { *out << c.name; }

// At full depth, samples of up to 16 bits come out low byte first, one byte for depth 8 and two
// for the others. In the 8-bit view, depths 10, 12, 14 and 16 are shifted down by depth minus 8:
// 0x800 at 12 bits gives 0x800 >> 4 = 0x80, and 0x400 at 10 bits gives 0x100, whose low byte is 0.
// Depth 24 keeps its three bytes in order, while 20 and 32 drop the top byte and reverse the other
// three; the view of all three depths is the lowest byte.
const ConversionCase kConversions[] = {
    {"8 bits", 8, 0x5A, 0, {0x5A}},
    {"8 bits in the 8-bit view", 8, 0x5A, 1, {0x5A}},
    {"10 bits all set", 10, 0x3FF, 0, {0xFF, 0x03}},
    {"10 bits all set in the 8-bit view", 10, 0x3FF, 1, {0xFF}},
    {"10 bits, bit 10 set", 10, 0x400, 0, {0x00, 0x04}},
    // Bits above the depth are dropped, not clamped.
    {"10 bits, bit 10 set in the 8-bit view", 10, 0x400, 1, {0x00}},
    {"12 bits", 12, 0x800, 0, {0x00, 0x08}},
    {"12 bits in the 8-bit view", 12, 0x800, 1, {0x80}},
    {"14 bits", 14, 0x2000, 0, {0x00, 0x20}},
    {"14 bits in the 8-bit view", 14, 0x2000, 1, {0x80}},
    {"16 bits", 16, 0xABCD, 0, {0xCD, 0xAB}},
    {"16 bits in the 8-bit view", 16, 0xABCD, 1, {0xAB}},
    {"9 bits", 9, 0x1FF, 0, {0xFF, 0x01}},
    {"9 bits in the 8-bit view: nothing", 9, 0x1FF, 1, {}},
    {"11 bits in the 8-bit view: nothing", 11, 0x7FF, 1, {}},
    {"13 bits in the 8-bit view: nothing", 13, 0x1FFF, 1, {}},
    {"15 bits in the 8-bit view: nothing", 15, 0x7FFF, 1, {}},
    {"4 bits", 4, 0x000F, 0, {0x0F, 0x00}},
    {"4 bits in the 8-bit view: nothing", 4, 0x000F, 1, {}},
    {"24 bits", 24, 0x332211, 0, {0x11, 0x22, 0x33}},
    {"24 bits in the 8-bit view", 24, 0x332211, 1, {0x11}},
    {"32 bits", 32, 0x44332211, 0, {0x33, 0x22, 0x11}},
    {"32 bits in the 8-bit view", 32, 0x44332211, 1, {0x11}},
    {"20 bits", 20, 0x44332211, 0, {0x33, 0x22, 0x11}},
    {"20 bits in the 8-bit view", 20, 0x44332211, 1, {0x11}},
};

class LineExtractionTestConversion : public LineExtractionTest,
                                     public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(LineExtractionTestConversion, ConvertsAtFullDepthAndInTheEightBitView) {
    const ConversionCase &c = GetParam();
    OpenAndSnap(ConstantBoard(c.depth, c.value));
    // The view is set after the snap, so the frame is already in the buffer at full depth and the
    // conversion has to happen while the line is read.
    plugin.AcqControl(kControlEightBitView, c.view, nullptr);

    constexpr int32_t kCount = 5;
    // 21 bytes leave room for four bytes per pixel and one more, so a run that copied whole
    // four-byte pixels instead of three bytes each would show.
    const std::vector<uint8_t> got = Read(1, 2, kCount, 4 * kCount + 1);
    std::vector<uint8_t> expected(4 * kCount + 1, kUntouched);
    for (int32_t i = 0; i < kCount; ++i) {
        // With two-byte pixels this fills bytes 0 to 9 and leaves 10 to 20 untouched. An empty
        // pixel copies nothing, so the whole destination must stay as it was filled.
        std::copy(c.pixel.begin(), c.pixel.end(), expected.begin() + i * c.pixel.size());
    }
    EXPECT_EQ(expected, got) << "depth " << c.depth << " value 0x" << std::hex << c.value
                             << " view " << c.view;
}

INSTANTIATE_TEST_SUITE_P(, LineExtractionTestConversion, ::testing::ValuesIn(kConversions),
                         journal::NamedRow());

struct ClipCase {
    const char *name;
    int32_t start;
    uint32_t line;
    int32_t count;
    // Equals the number of bytes too, since the board of this test has 8 bits per pixel.
    int32_t written;  // pixels written, from pixel `start` of the line
};

void PrintTo(const ClipCase &c, std::ostream *out) { *out << c.name; }

// A start inside the line is clipped at 640: 600 + 100 leaves 40 pixels. A negative start is not
// clipped but refused, even where the run would reach the line: -600 + 700 would cover pixels 0 to
// 99, yet nothing is written. The large counts check the arithmetic: 1 + 0x7FFFFFFF does not fit a
// signed 32-bit sum, and the answer must still be 640 - 1 = 639.
const ClipCase kClips[] = {
    {"run past the line end", 600, 0, 100, 40},
    {"whole line", 0, 0, 640, 640},
    {"one pixel more than the last line", 0, 479, 641, 640},
    {"last pixel", 639, 479, 1, 1},
    {"start at the line end", 640, 0, 10, 0},
    {"the line after the last", 0, 480, 10, 0},
    {"line minus one", 0, 0xFFFFFFFFu, 10, 0},
    {"no pixels", 10, 0, 0, 0},
    {"negative count", 10, 0, -5, 0},
    {"start before the line", -1, 0, 10, 0},
    {"start far before the line, end inside it", -600, 0, 700, 0},
    {"start plus count passes 2^31", 1, 0, 0x7FFFFFFF, 639},
    {"largest start and count", 0x7FFFFFFF, 0, 0x7FFFFFFF, 0},
};

class LineExtractionTestClip : public LineExtractionTest,
                               public ::testing::WithParamInterface<ClipCase> {};

TEST_P(LineExtractionTestClip, ClipsAtTheLineEndAndWritesNothingOutsideTheFrame) {
    const ClipCase &c = GetParam();
    OpenAndSnap(stand_ins::DefaultBoard());  // 640 x 480, 8 bits, gradient
    const uint8_t *frame = CaptureBuffer();
    ASSERT_NE(nullptr, frame);
    // 700 bytes are 60 more than a line, so a run that spills into the next line is seen.
    const std::vector<uint8_t> got = Read(c.start, c.line, c.count, 700);
    std::vector<uint8_t> expected(700, kUntouched);
    if (c.written > 0) {
        memcpy(expected.data(), frame + c.line * 640 + c.start, size_t(c.written));
    }
    EXPECT_EQ(expected, got) << "start " << c.start << " line " << c.line << " count " << c.count;
}

INSTANTIATE_TEST_SUITE_P(, LineExtractionTestClip, ::testing::ValuesIn(kClips),
                         journal::NamedRow());

TEST_F(LineExtractionTest, StartCountsPixelsOnATwoByteBoard) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = 16;
    OpenAndSnap(board);
    const uint8_t *line5 = CaptureBuffer() + 5 * 640 * 2;

    std::vector<uint8_t> got = Read(3, 5, 4, 9);
    // Pixel 3 starts at byte 2 * 3 = 6 and four pixels take 8 bytes, hence the end at 14; the
    // ninth byte of the destination must stay untouched.
    std::vector<uint8_t> expected(line5 + 6, line5 + 14);
    expected.push_back(kUntouched);
    EXPECT_EQ(expected, got) << "full depth reads from byte 6 of the line";

    plugin.AcqControl(kControlEightBitView, 1, nullptr);
    got = Read(3, 5, 4, 5);
    // The odd offsets are the high bytes of pixels 3 to 6, which is what a shift by 8 leaves of a
    // sample stored low byte first.
    EXPECT_EQ((std::vector<uint8_t>{line5[7], line5[9], line5[11], line5[13], kUntouched}), got)
        << "the 8-bit view reads the same pixels";
}

TEST_F(LineExtractionTest, PartialRunOfFourBytePixelsWritesThreeBytesEach) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = 32;
    OpenAndSnap(board);
    const uint8_t *line7 = CaptureBuffer() + 7 * 640 * 4;
    // Five pixels of three bytes fill 15 of the 20 bytes. The last five must stay untouched, which
    // they would not if four bytes were written for each pixel.
    const std::vector<uint8_t> got = Read(10, 7, 5, 20);
    std::vector<uint8_t> expected(20, kUntouched);
    for (int p = 0; p < 5; ++p) {
        // The source advances by four bytes and the destination by three; pixel[3] is never
        // expected in the output.
        const uint8_t *pixel = line7 + 4 * (10 + p);
        expected[3 * p] = pixel[2];
        expected[3 * p + 1] = pixel[1];
        expected[3 * p + 2] = pixel[0];
    }
    EXPECT_EQ(expected, got);
}

TEST_F(LineExtractionTest, WritesNothingWithoutAnOpenBoardOrADestination) {
    EXPECT_EQ(std::vector<uint8_t>(8, kUntouched), Read(0, 0, 8, 8)) << "before any open";
    OpenAndSnap(stand_ins::DefaultBoard());
    // Drops the calls of the open and the snap, so that whatever the journal holds below comes
    // from AcqGetLine.
    simtrace_clear_journal();
    plugin.AcqGetLine(0, 0, 640, nullptr);  // must not crash
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal()) << "line extraction calls nothing";
    plugin.AcqClose();
    EXPECT_EQ(std::vector<uint8_t>(8, kUntouched), Read(0, 0, 8, 8)) << "after the close";
}

TEST_F(LineExtractionTest, NeverReadsPastACaptureBufferSmallerThanTheFrame) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.frameBytes = 640 * 480 - 10;  // the board's frame size disagrees with its geometry
    OpenAndSnap(board);
    const uint8_t *last = CaptureBuffer() + 479 * 640;
    std::vector<uint8_t> expected(last, last + 630);
    expected.resize(640, kUntouched);
    EXPECT_EQ(expected, Read(0, 479, 640, 640)) << "the run stops at the buffer's end";
    // Pixel 632 of the last line would be byte 307192, already past the end, so the run is empty
    // although the geometry allows it.
    EXPECT_EQ(std::vector<uint8_t>(8, kUntouched), Read(632, 479, 8, 8));
}

// A board whose frame is larger than its geometry: the capture buffer holds
// bytes past the last line, which are no line of the frame.
TEST_F(LineExtractionTest, NoLineAfterTheLastInACaptureBufferLargerThanTheFrame) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.frameBytes = 640 * 482;  // two lines' bytes past the geometry
    OpenAndSnap(board);
    const uint8_t *frame = CaptureBuffer();
    ASSERT_NE(nullptr, frame);
    EXPECT_NE(std::vector<uint8_t>(10, kUntouched),
              std::vector<uint8_t>(frame + 480 * 640, frame + 480 * 640 + 10))
        << "the bytes past the last line would show a read of them";
    EXPECT_EQ(std::vector<uint8_t>(10, kUntouched), Read(0, 480, 10, 10)) << "line = height";
    EXPECT_EQ(std::vector<uint8_t>(10, kUntouched), Read(0, 481, 10, 10)) << "line = height + 1";
    const uint8_t *last = frame + 479 * 640;
    EXPECT_EQ(std::vector<uint8_t>(last, last + 10), Read(0, 479, 10, 10)) << "the last line";
}

}  // namespace
