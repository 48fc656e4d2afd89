// AcqGetImage: new images by depth, existing images centred or in the
// corner, which of the two copies is taken, the bounds an existing image's
// lines set to both copies, and the refusals.

#include <string.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::Done;
using journal::Lines;

// Two of these bytes side by side read as 0x7777, which is what the placement test expects of
// 16-bit pixels that the copy must leave alone.
constexpr uint8_t kPrefill = 0x77;
// Line pointers an existing image of two lines or more is asked for before
// any copy: lines 0 and 1.
constexpr size_t kSpacingQueries = 2;

// The type words of the images the frame copy creates.
constexpr int32_t kNewByteImage = kHostTypeByte | kHostTypeNewImageFlag;
// Chosen for depths of exactly 10 and 12 bits. Boards of 4, 9, 14 and 16 bits get kNewWordImage,
// though a pixel takes two bytes in both.
constexpr int32_t kNewTwelveBitImage = kHostTypeUnsigned16 | kHostTypeNewImageFlag;
constexpr int32_t kNewWordImage = kHostTypeUnsigned16Alt | kHostTypeNewImageFlag;
// Three bytes per pixel, for 20, 24 and 32 bit boards alike; a four-byte board pixel loses one
// byte on the way.
constexpr int32_t kNewColourImage = kHostTypeRgb | kHostTypeNewImageFlag;

// Images a test obtains are noted in handedOut as soon as their id is known. Tests that look at
// calls clear the journal after their set-up, so that it holds the calls of one AcqGetImage alone.
class FrameCopyTest : public PluginTest {
  protected:
    // A failed ASSERT in here leaves only this helper, not the test that called it; the test then
    // runs on without a snapped frame.
    void OpenAndSnap(const SimBoardDescription &board) {
        InstallBoard(board);
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        plugin.AcqSnap();
    }
    // 16 x 4 pixels keep the numbers small: 64 bytes at one byte per pixel, 128 at two, 192 at
    // three, and four line pointers for a copy that goes line by line.
    static SimBoardDescription SmallBoard(uint32_t depth) {
        SimBoardDescription board = stand_ins::DefaultBoard();
        board.depth = depth;
        board.width = 16;
        board.height = 4;
        return board;
    }
    // An image the host owns, every byte prefilled.
    int32_t ExistingImage(int32_t width, int32_t height, int32_t type) {
        const int32_t id = simhost_create_image(width, height, type);
        handedOut.push_back(id);
        for (int32_t y = 0; y < height; ++y) {
            // The fill runs over the full stride, not just the width, so padding after the pixels
            // is marked too and a line written too long shows there.
            memset(simhost_image_line(id, y), kPrefill, simhost_image_stride(id));
        }
        return id;
    }
    // Line y of the frame as AcqGetLine delivers it, `count` pixels of `bytes`.
    std::vector<uint8_t> FrameLine(uint32_t y, int32_t count, uint32_t bytes) {
        // `bytes` must be the pixel size the plugin delivers at the moment, which the 8-bit view
        // changes: a 16-bit board needs 2 with the view off and 1 with it on. Too small a value
        // gives AcqGetLine a buffer shorter than the line it writes.
        std::vector<uint8_t> line(size_t(count) * bytes, 0);
        plugin.AcqGetLine(0, y, count, line.data());
        return line;
    }
    // `count` pixels of `bytes` from pixel `start` of frame line y.
    std::vector<uint8_t> FrameRun(uint32_t start, uint32_t y, uint32_t count, uint32_t bytes) {
        std::vector<uint8_t> run(size_t(count) * bytes, 0);
        // This is a plugin call of its own, so the tests compare the journal or count line
        // pointers before they read the frame back.
        plugin.AcqGetLine(int32_t(start), y, int32_t(count), run.data());
        return run;
    }
    // The bytes are copied out, so the result outlives the image. `bytes` may reach the stride but
    // not go beyond it.
    static std::vector<uint8_t> ImageLine(int32_t id, int32_t y, size_t bytes) {
        const uint8_t *line = simhost_image_line(id, y);
        return std::vector<uint8_t>(line, line + bytes);
    }
    // Counts since the journal was last cleared. For a new image 0 means the whole buffer was
    // copied and one call per line means line by line; for an existing image of two lines or more
    // the kSpacingQueries come on top.
    static size_t LinePointerCalls() { return stand_ins::Calls({"HostLinePointer"}).size(); }
    // The frame as the board laid it out, so a 32-bit pixel still has four bytes here, where
    // AcqGetLine gives three.
    static uint8_t *CaptureBuffer() {
        return static_cast<uint8_t *>(simboard_acquisition_buffer(0, nullptr));
    }
};

TEST_F(FrameCopyTest, WithoutABoardReturnsNotOpenAndCallsNothing) {
    EXPECT_EQ(kResultNotOpen, plugin.AcqGetImage(kNewImage));
    EXPECT_EQ(kResultNotOpen, plugin.AcqGetImage(0));  // an existing image's id
    EXPECT_EQ(std::vector<std::string>{}, stand_ins::Journal());
}

TEST_F(FrameCopyTest, NewImageMakesItsCallsInOrder) {
    OpenAndSnap(SmallBoard(8));
    // Drops the calls that opening and snapping made; the list below must be complete for
    // AcqGetImage alone.
    simtrace_clear_journal();
    const int32_t id = plugin.AcqGetImage(kNewImage);
    ASSERT_EQ(0, id) << "the host's first id, 0, is a success";
    handedOut.push_back(id);
    // No line pointer appears, which shows the copy went through the whole buffer. The access is
    // closed before the image is marked acquired, and the three inquiries come before the creation
    // that needs their answers.
    EXPECT_EQ((Lines{Call("FgInquire", 256, kFgInquireWidth, "*").Ok(),
                     Call("FgInquire", 256, kFgInquireHeight, "*").Ok(),
                     Call("FgInquire", 256, kFgInquirePixelDepth, "*").Ok(),
                     journal::CreateImage(16, 4, kNewByteImage).Returns(0),
                     journal::OpenAccess(0).Returns(1), journal::BufferPointer(1).Returns("*"),
                     Done(journal::CloseAccess(1)), Done(journal::MarkAcquired(0))}),
              stand_ins::Journal());
    EXPECT_EQ(uint32_t{kHostAcquiredValue}, simhost_attribute(id, kHostAttributeAcquired));
    EXPECT_EQ(1u, simhost_attribute_sets(id, kHostAttributeAcquired));
    EXPECT_EQ(0u, simhost_open_accesses_of(id));
    EXPECT_EQ(0, memcmp(CaptureBuffer(), simhost_image_line(id, 0), 16 * 4))
        << "the image bytes are the capture buffer's";
}

// Whether the host offers an image's contiguous buffer; without it every
// copy goes line by line.
struct HostBuffer {
    const char *name;
    int offer;
};

void PrintTo(const HostBuffer &b, std::ostream *out) { *out << b.name; }

// Shared by the new image suite, which combines it with every depth, and by the suite that runs
// each of its tests once with the buffer and once without.
const HostBuffer kHostBuffers[] = {{"buffer offered", 1}, {"no buffer", 0}};

struct NewImageCase {
    const char *name;
    uint32_t depth;  // the board's
    int view;
    int32_t typeWord;
    uint32_t bytesPerPixel;
    // Holds only if the host offers its buffer; with no buffer the test expects line by line
    // whatever this says.
    bool wholeBuffer;
};

void PrintTo(const NewImageCase &c, std::ostream *out) { *out << c.name; }

// The 8-bit view gives a byte image at each depth listed and rules the whole buffer out, even for
// an 8-bit board whose pixels already have that size. A 20-bit board gets a colour image but goes
// line by line even with the buffer offered.
const NewImageCase kNewImages[] = {
    {"8 bits", 8, 0, kNewByteImage, 1, true},
    {"8 bits in the 8-bit view", 8, 1, kNewByteImage, 1, false},
    {"10 bits", 10, 0, kNewTwelveBitImage, 2, true},
    {"10 bits in the 8-bit view", 10, 1, kNewByteImage, 1, false},
    {"12 bits", 12, 0, kNewTwelveBitImage, 2, true},
    {"14 bits", 14, 0, kNewWordImage, 2, true},
    {"16 bits", 16, 0, kNewWordImage, 2, true},
    {"16 bits in the 8-bit view", 16, 1, kNewByteImage, 1, false},
    {"9 bits", 9, 0, kNewWordImage, 2, true},
    {"4 bits", 4, 0, kNewWordImage, 2, true},
    {"24 bits", 24, 0, kNewColourImage, 3, true},
    {"24 bits in the 8-bit view", 24, 1, kNewByteImage, 1, false},
    {"32 bits", 32, 0, kNewColourImage, 3, true},
    {"32 bits in the 8-bit view", 32, 1, kNewByteImage, 1, false},
    {"20 bits", 20, 0, kNewColourImage, 3, false},
};

using NewImageRun = std::tuple<NewImageCase, HostBuffer>;

// Each of the 15 rows runs with and without the host's buffer, 30 runs in all, and the pixels must
// come out the same by either copy.
class FrameCopyTestNewImage : public FrameCopyTest,
                              public ::testing::WithParamInterface<NewImageRun> {};

TEST_P(FrameCopyTestNewImage, TypeAndCopyFollowTheDepth) {
    const NewImageCase &c = std::get<0>(GetParam());
    const int offer = std::get<1>(GetParam()).offer;
    simhost_offer_buffer(offer);
    OpenAndSnap(SmallBoard(c.depth));
    // The view is set after the snap and before the journal is cleared, so it governs the copy
    // without adding to the calls counted.
    plugin.AcqControl(kControlEightBitView, c.view, nullptr);
    simtrace_clear_journal();

    const int32_t id = plugin.AcqGetImage(kNewImage);
    const std::string what = "depth " + std::to_string(c.depth) + " view " +
                             std::to_string(c.view) + " buffer " + std::to_string(offer);
    ASSERT_GE(id, 0) << what;
    handedOut.push_back(id);
    int32_t width = 0, height = 0, typeWord = 0;
    uint32_t bytes = 0;
    ASSERT_EQ(1, simhost_image_info(id, &width, &height, &typeWord, &bytes));
    EXPECT_EQ(16, width) << what;
    EXPECT_EQ(4, height) << what;
    EXPECT_HEX_EQ(c.typeWord, typeWord) << what;
    EXPECT_EQ(c.bytesPerPixel, bytes) << what;
    // A new image is not measured first, so the count is exactly 0 or its four lines; the two
    // spacing queries belong to existing images. Counted here, before the loop below makes further
    // calls.
    EXPECT_EQ(c.wholeBuffer && offer == 1 ? 0u : 4u, LinePointerCalls()) << what;
    for (uint32_t y = 0; y < 4; ++y) {
        // The vectors compare by length as well as content, so an image whose pixel size differs
        // from the row's fails here too.
        EXPECT_EQ(FrameLine(y, 16, c.bytesPerPixel), ImageLine(id, int32_t(y), 16 * bytes))
            << what << " line " << y;
    }
}

struct NewImageRunName {
    std::string operator()(const ::testing::TestParamInfo<NewImageRun> &info) const {
        // The parameter is a tuple with no name of its own, so both names are joined. Each must be
        // unique within the suite, or Google Test refuses the registration; the depth row alone
        // would occur twice.
        return journal::RowName(std::string(std::get<0>(info.param).name) + " " +
                                std::get<1>(info.param).name);
    }
};

INSTANTIATE_TEST_SUITE_P(, FrameCopyTestNewImage,
                         ::testing::Combine(::testing::ValuesIn(kNewImages),
                                            ::testing::ValuesIn(kHostBuffers)),
                         NewImageRunName());

class FrameCopyTestEitherCopy : public FrameCopyTest,
                                public ::testing::WithParamInterface<HostBuffer> {};

TEST_P(FrameCopyTestEitherCopy, FourBytePixelArrivesReversed) {
    const int offer = GetParam().offer;
    simhost_offer_buffer(offer);
    SimBoardDescription board = SmallBoard(32);
    board.pattern = kSimPatternConstant;
    // In memory the pixel is 11 22 33 44, lowest byte first. The image must hold 33 22 11: the
    // fourth byte is dropped and the other three change order.
    board.patternValue = 0x44332211;
    board.noStamp = 1;
    OpenAndSnap(board);
    const int32_t id = plugin.AcqGetImage(kNewImage);
    ASSERT_GE(id, 0) << "buffer offered " << offer;
    handedOut.push_back(id);
    EXPECT_EQ((std::vector<uint8_t>{0x33, 0x22, 0x11, 0x33, 0x22, 0x11}), ImageLine(id, 3, 6))
        << "buffer offered " << offer;
}

struct PlacementCase {
    const char *name;
    int32_t width, height;  // of the existing image
    // Where in the frame the image's first pixel comes from; 0, 0 where the image is at least as
    // large as the frame.
    uint32_t rowOffset, columnOffset;
    bool wholeBuffer;
};

void PrintTo(const PlacementCase &c, std::ostream *out) { *out << c.name; }

// The frame is 640 x 480. A 320 x 240 image starts at row (480 - 240) / 2 = 120 and column (640 -
// 320) / 2 = 160; at 321 x 241 the halves 119.5 and 159.5 round down. The whole buffer needs lines
// of exactly the frame's length and at least its height: 600 lines will do, 479 will not, and
// neither will a width one pixel off.
const PlacementCase kPlacements[] = {
    {"320 x 240: the centre", 320, 240, 120, 160, false},
    {"321 x 241: the centre, rounded down", 321, 241, 119, 159, false},
    {"800 x 600: the frame in the corner", 800, 600, 0, 0, false},
    {"640 x 600: the whole buffer", 640, 600, 0, 0, true},
    {"640 x 480: the whole buffer", 640, 480, 0, 0, true},
    {"641 x 480", 641, 480, 0, 0, false},
    {"639 x 480", 639, 480, 0, 0, false},
    {"640 x 479", 640, 479, 0, 0, false},
};

class FrameCopyTestPlacement : public FrameCopyTest,
                               public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(FrameCopyTestPlacement, ExistingImageTakesTheCentreOrTheFrameInItsCorner) {
    const PlacementCase &c = GetParam();
    SimBoardDescription board = stand_ins::DefaultBoard();  // 640 x 480
    board.depth = 16;
    OpenAndSnap(board);
    // Every pixel of the frame tells where it came from.
    uint8_t *frame = CaptureBuffer();
    // Each pixel holds its own index, low byte first, cut to 16 bits. The index repeats after
    // 65536 pixels, which is 102 lines and 256 pixels further on. The snap is already done, so
    // this is the frame that gets copied.
    for (uint32_t p = 0; p < 640 * 480; ++p) {
        frame[2 * p] = static_cast<uint8_t>(p);
        frame[2 * p + 1] = static_cast<uint8_t>(p >> 8);
    }
    const int32_t id = ExistingImage(c.width, c.height, kHostTypeUnsigned16Alt);
    simtrace_clear_journal();
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
    ASSERT_EQ(id, plugin.AcqGetImage(id)) << what;
    const uint32_t rows = std::min<uint32_t>(480, uint32_t(c.height));
    const uint32_t columns = std::min<uint32_t>(640, uint32_t(c.width));
    // Lines 0 and 1 measure the image's line spacing; the line-by-line
    // copy then asks for every line it writes.
    EXPECT_EQ(kSpacingQueries + (c.wholeBuffer ? 0u : rows), LinePointerCalls()) << what;
    // The buffer is asked for once even where the sizes then rule it out.
    EXPECT_EQ(1u, stand_ins::Calls({"HostBufferPointer"}).size()) << what;
    EXPECT_EQ(1u, simhost_attribute_sets(id, kHostAttributeAcquired)) << what;
    EXPECT_EQ(0u, simhost_open_accesses_of(id)) << what;
    // Mismatches are counted and only the first is described; an 800 x 600 image would otherwise
    // give up to 480000 failures.
    size_t wrong = 0;
    std::string first;
    for (int32_t y = 0; y < c.height; ++y) {
        const uint8_t *line = simhost_image_line(id, y);
        for (int32_t x = 0; x < c.width; ++x) {
            // Pixels outside the copied frame must still be two prefill bytes.
            uint32_t expected = 0x7777;
            if (uint32_t(y) < rows && uint32_t(x) < columns) {
                // For the 320 x 240 image, pixel (0,0) comes from index 120 * 640 + 160 = 76960,
                // which is 11424 once cut to 16 bits.
                expected =
                    ((uint32_t(y) + c.rowOffset) * 640 + uint32_t(x) + c.columnOffset) & 0xFFFF;
            }
            const uint32_t got = uint32_t{line[2 * x]} | uint32_t{line[2 * x + 1]} << 8;
            // The count goes up only on a mismatch, since && stops before it otherwise, and the
            // test for 0 sees the value from before the step, so the text is set once.
            if (got != expected && wrong++ == 0) {
                first = "(" + std::to_string(x) + "," + std::to_string(y) + ") got " +
                        std::to_string(got) + " expected " + std::to_string(expected);
            }
        }
    }
    EXPECT_EQ(0u, wrong) << what << ": first wrong pixel " << first;
}

INSTANTIATE_TEST_SUITE_P(, FrameCopyTestPlacement, ::testing::ValuesIn(kPlacements),
                         journal::NamedRow());

struct ReportedFrameSizeCase {
    const char *name;
    uint32_t depth;
    int32_t extraBytes;  // frame size the board reports beyond its geometry
    // 4 when the copy goes line by line over the four lines, 0 when it takes the whole buffer.
    size_t linePointers;
};

void PrintTo(const ReportedFrameSizeCase &c, std::ostream *out) { *out << c.name; }

// At 8 bits the image holds 64 bytes: a reported 128 does not fit, 56 does. At 24 bits it holds
// 192, and 195 is just one pixel too many. At 32 bits the board counts four bytes per pixel and
// the image three, so the geometry's own 256 bytes fill the image's 192 exactly.
const ReportedFrameSizeCase kReportedFrameSizes[] = {
    {"8 bits, 64 bytes more", 8, 64, 4},   {"32 bits, 64 bytes more", 32, 64, 4},
    {"24 bits, 3 bytes more", 24, 3, 4},   {"8 bits, 8 bytes fewer", 8, -8, 0},
    {"32 bits, 8 bytes fewer", 32, -8, 0},
};

class FrameCopyTestReportedFrameSize : public FrameCopyTest,
                                       public ::testing::WithParamInterface<ReportedFrameSizeCase> {
};

TEST_P(FrameCopyTestReportedFrameSize, WholeBufferCopyOnlyWhereTheBoardsFrameFitsTheImage) {
    const ReportedFrameSizeCase &c = GetParam();
    SimBoardDescription board = SmallBoard(c.depth);
    // The sum is made in signed numbers because the extra may be negative: 64 - 8 gives 56, and
    // only the result is turned back to unsigned.
    board.frameBytes = uint32_t(int32_t(16 * 4 * simboard_bytes_per_pixel(c.depth)) + c.extraBytes);
    OpenAndSnap(board);
    simtrace_clear_journal();
    const int32_t id = plugin.AcqGetImage(kNewImage);
    ASSERT_GE(id, 0) << "depth " << c.depth << " extra " << c.extraBytes;
    handedOut.push_back(id);
    EXPECT_EQ(c.linePointers, LinePointerCalls())
        << "depth " << c.depth << " extra " << c.extraBytes;
}

INSTANTIATE_TEST_SUITE_P(, FrameCopyTestReportedFrameSize, ::testing::ValuesIn(kReportedFrameSizes),
                         journal::NamedRow());

TEST_F(FrameCopyTest, RefusedCreationReturnsNotCreated) {
    OpenAndSnap(SmallBoard(8));
    simtrace_clear_journal();
    simtrace_fail("HostCreateImage", 1, journal::kPlainRefusal);
    EXPECT_EQ(kResultNotCreated, plugin.AcqGetImage(kNewImage));
    // The list ends with the refused creation: with no image there is nothing to open, mark or
    // delete.
    EXPECT_EQ(Lines{journal::CreateImage(16, 4, kNewByteImage).Returns(kHostNoImage)},
              stand_ins::Journal("host"));
}

TEST_F(FrameCopyTest, RefusedAccessDeletesOnlyTheImageItMade) {
    OpenAndSnap(SmallBoard(8));
    simtrace_clear_journal();
    simtrace_fail("HostOpenAccess", 1, journal::kPlainRefusal);
    EXPECT_EQ(kResultAccessRefused, plugin.AcqGetImage(kNewImage));
    EXPECT_EQ(
        (Lines{journal::CreateImage(16, 4, kNewByteImage).Returns(0),
               journal::OpenAccess(0).Returns(kHostAccessRefused), Done(journal::DeleteImage(0))}),
        stand_ins::Journal("host"));
    // The plugin has already deleted its image, so the id never goes into handedOut.
    EXPECT_EQ(0u, simhost_live_images());

    // Now the image belongs to the host, and the same refusal must end without a delete. It gets
    // id 1; the deleted image's 0 is not given out again.
    const int32_t id = ExistingImage(16, 4, kHostTypeByte);
    simtrace_clear_journal();
    simtrace_fail("HostOpenAccess", 1, journal::kPlainRefusal);
    EXPECT_EQ(kResultAccessRefused, plugin.AcqGetImage(id));
    EXPECT_EQ(
        (Lines{Done(journal::SizeQuery(1)), journal::OpenAccess(1).Returns(kHostAccessRefused)}),
        stand_ins::Journal("host"));
    // An ASSERT, because the next line reads the image's memory and must not do so if the image is
    // gone.
    ASSERT_EQ(1, simhost_image_exists(id)) << "the host's image is left alone";
    EXPECT_EQ(std::vector<uint8_t>(16, kPrefill), ImageLine(id, 0, 16));
    EXPECT_EQ(0u, simhost_attribute_sets(id, kHostAttributeAcquired));
}

// An existing image is written no further than its library says it
// reaches: each line no more than the distance from line 0 to line 1, the
// whole buffer only where that distance is the frame's line.

// The image made in the 8-bit view has one-byte pixels; with the view off a
// 16-bit frame has lines twice as long as the image's.
TEST_F(FrameCopyTest, ImageMadeInTheEightBitViewTakesOnlyWhatItsLinesHold) {
    // The frame's line is 640 * 2 = 1280 bytes and the image's is 640, so a whole buffer copy
    // would put 614400 bytes into 307200.
    SimBoardDescription board = stand_ins::DefaultBoard();  // 640 x 480
    board.depth = 16;
    OpenAndSnap(board);
    plugin.AcqControl(kControlEightBitView, 1, nullptr);
    const int32_t id = plugin.AcqGetImage(kNewImage);
    ASSERT_GE(id, 0);
    handedOut.push_back(id);
    int32_t typeWord = 0;
    ASSERT_EQ(1, simhost_image_info(id, nullptr, nullptr, &typeWord, nullptr));
    ASSERT_EQ(kHostTypeByte | kHostTypeNewImageFlag, typeWord);
    // Wipes what the first copy wrote, so the check at the end sees only the second copy's bytes.
    for (int32_t y = 0; y < 480; ++y) memset(simhost_image_line(id, y), kPrefill, 640);

    plugin.AcqControl(kControlEightBitView, 0, nullptr);
    simtrace_clear_journal();
    ASSERT_EQ(id, plugin.AcqGetImage(id));

    Lines expected{Done(journal::SizeQuery(0)), journal::OpenAccess(0).Returns(2),
                   journal::BufferPointer(2).Returns("*"), journal::LinePointer(2, 0).Returns("*"),
                   journal::LinePointer(2, 1).Returns("*")};
    for (int32_t y = 0; y < 480; ++y) expected.push_back(journal::LinePointer(2, y).Returns("*"));
    expected.insert(expected.end(),
                    {Done(journal::CloseAccess(2)), Done(journal::MarkAcquired(0))});
    EXPECT_EQ(expected, stand_ins::Journal("host")) << "line by line, not the whole buffer";
    size_t wrongLines = 0;
    // The run starts at pixel 0, not in the centre: image and frame are equally wide in pixels,
    // and it is the bytes per line that cut the copy short.
    for (uint32_t y = 0; y < 480; ++y) {
        // 640 bytes: the first 320 pixels of the frame's line at two bytes.
        if (FrameRun(0, y, 320, 2) != ImageLine(id, int32_t(y), 640) && wrongLines++ == 0) {
            ADD_FAILURE() << "line " << y << " is not the first 320 pixels of frame line " << y;
        }
    }
    EXPECT_EQ(0u, wrongLines);
}

TEST_P(FrameCopyTestEitherCopy, ExistingImageIsMeasuredAfterItsBufferIsAsked) {
    const int offer = GetParam().offer;
    simhost_offer_buffer(offer);
    OpenAndSnap(SmallBoard(8));
    const int32_t id = ExistingImage(16, 4, kHostTypeByte);
    simtrace_clear_journal();
    ASSERT_EQ(id, plugin.AcqGetImage(id)) << "buffer offered " << offer;
    const journal::CallLine buffer = journal::BufferPointer(1);
    // The spacing is measured whether or not the buffer was given. With the buffer the two
    // measuring calls are the only line pointers; without it the four lines of the copy follow,
    // six calls in all.
    Lines expected{
        Done(journal::SizeQuery(0)),
        journal::OpenAccess(0).Returns(1),
        offer != 0 ? buffer.Returns("*") : buffer.Returns(0),  // 0: no buffer, null
        journal::LinePointer(1, 0).Returns("*"),
        journal::LinePointer(1, 1).Returns("*"),
    };
    if (offer == 0) {
        for (int32_t y = 0; y < 4; ++y) expected.push_back(journal::LinePointer(1, y).Returns("*"));
    }
    expected.insert(expected.end(),
                    {Done(journal::CloseAccess(1)), Done(journal::MarkAcquired(0))});
    EXPECT_EQ(expected, stand_ins::Journal("host")) << "buffer offered " << offer;
}

// Covers both tests of this suite, the reversed four-byte pixel and the order of the calls, each
// with and without the host's buffer.
INSTANTIATE_TEST_SUITE_P(, FrameCopyTestEitherCopy, ::testing::ValuesIn(kHostBuffers),
                         journal::NamedRow());

struct BoundsCase {
    const char *name;
    uint32_t depth;  // the board's
    uint32_t frameWidth, frameHeight;
    int32_t frameBytesBeyond;  // frame size the board reports beyond its geometry
    int view;
    int32_t imageWidth, imageHeight, imageType;
    uint32_t linePadding;  // host bytes after every image line
    // What the copy must do.
    bool wholeBuffer;
    // The smaller of the two widths, cut further to the whole pixels the line's bytes can hold:
    // 641 bytes take 320 pixels of two bytes, 32 bytes take 10 of three, and 16 bytes take 5 of
    // three.
    uint32_t columns;  // pixels each copied line receives
    // Half the difference in pixels, rounded down, where the frame is larger. A 100 x 1 image of a
    // 640 x 4 frame starts at column 270 and row 1.
    uint32_t columnOffset, rowOffset;
};

void PrintTo(const BoundsCase &c, std::ostream *out) { *out << c.name; }

// Width 70000 is 4464 in its low 16 bits, so an image 4464 wide would pass for the frame's width
// if sides were cut to 16 bits; whole numbers give the offset (70000 - 4464) / 2 = 32768. A
// reported frame of 64 + 16 = 80 bytes is too much for four lines of 16 but exactly fills five.
const BoundsCase kBounds[] = {
    // Pixels narrower than the frame's: the line holds what fits its bytes.
    {"ByteImageOneWiderThanAWordFrame", 16, 640, 480, 0, 0, 641, 480, kHostTypeByte, 0, false, 320,
     0, 0},
    {"ByteImageOfAWordFramesSize", 16, 640, 480, 0, 0, 640, 480, kHostTypeByte, 0, false, 320, 0,
     0},
    {"WordImageOfAColourFrame", 32, 16, 4, 0, 0, 16, 4, kHostTypeUnsigned16Alt, 0, false, 10, 0, 0},
    {"ByteImageTwiceAWordFramesHeight", 16, 16, 4, 0, 0, 16, 8, kHostTypeByte, 0, false, 8, 0, 0},
    {"ByteImageOfAThreeByteFrame", 24, 16, 4, 0, 0, 16, 4, kHostTypeByte, 0, false, 5, 0, 0},
    // Pixels of the frame's size: as before.
    {"WordImageOfTheFramesSize", 16, 16, 4, 0, 0, 16, 4, kHostTypeUnsigned16Alt, 0, true, 16, 0, 0},
    {"TallerWordImage", 16, 16, 4, 0, 0, 16, 6, kHostTypeUnsigned16Alt, 0, true, 16, 0, 0},
    {"PaddedWordImage", 16, 16, 4, 0, 0, 16, 4, kHostTypeUnsigned16Alt, 6, false, 16, 0, 0},
    {"ColourImageOfAColourFrame", 32, 16, 4, 0, 0, 16, 4, kHostTypeRgb, 0, true, 16, 0, 0},
    // The 8-bit view rules the whole buffer out, even where the image's line
    // is as long as the frame's.
    {"TallWordImageInTheEightBitView", 16, 16, 4, 0, 1, 16, 8, kHostTypeUnsigned16Alt, 0, false, 16,
     0, 0},
    {"ByteImageInTheEightBitView", 8, 16, 4, 0, 1, 16, 4, kHostTypeByte, 0, false, 16, 0, 0},
    // A board whose frame size disagrees with its geometry: the whole buffer
    // only where the image holds all that it reports.
    {"FrameLargerThanItsGeometry", 8, 16, 4, 16, 0, 16, 4, kHostTypeByte, 0, false, 16, 0, 0},
    {"FrameLargerThanItsGeometryInATallerImage", 8, 16, 4, 16, 0, 16, 5, kHostTypeByte, 0, true, 16,
     0, 0},
    {"FrameSmallerThanItsGeometry", 8, 16, 4, -8, 0, 16, 4, kHostTypeByte, 0, true, 16, 0, 0},
    // One line has no spacing to measure: bounded by its size attribute, its
    // width in pixels of the depth's type (that the image is of that type is
    // the host's part).
    {"OneLineImage", 8, 16, 4, 0, 0, 16, 1, kHostTypeByte, 0, false, 16, 0, 1},
    {"OneLineWordImageOfAWordFrame", 16, 4096, 4, 0, 0, 4096, 1, kHostTypeUnsigned16Alt, 0, false,
     4096, 0, 1},
    {"NarrowOneLineWordImage", 16, 640, 4, 0, 0, 100, 1, kHostTypeUnsigned16Alt, 0, false, 100, 270,
     1},
    {"WideOneLineWordImage", 16, 100, 4, 0, 0, 640, 1, kHostTypeUnsigned16Alt, 0, false, 100, 0, 1},
    {"OneLineColourImageOfAColourFrame", 32, 16, 4, 0, 0, 16, 1, kHostTypeRgb, 0, false, 16, 0, 1},
    {"OneLineByteImageOfAWordFrameInTheEightBitView", 16, 4096, 4, 0, 1, 4096, 1, kHostTypeByte, 0,
     false, 4096, 0, 1},
    {"OneLineFrameIntoAOneLineImage", 16, 4096, 1, 0, 0, 4096, 1, kHostTypeUnsigned16Alt, 0, true,
     4096, 0, 0},
    {"OneLineFrameLargerThanItsGeometry", 8, 16, 1, 16, 0, 16, 1, kHostTypeByte, 0, false, 16, 0,
     0},
    // Sides of 65536 or more compare and centre whole.
    {"FrameWiderThan16Bits", 16, 70000, 2, 0, 0, 100, 2, kHostTypeUnsigned16Alt, 0, false, 100,
     34950, 0},
    {"FrameWiderThan16BitsIntoItsLow16Bits", 16, 70000, 2, 0, 0, 4464, 2, kHostTypeUnsigned16Alt, 0,
     false, 4464, 32768, 0},
    {"FrameTallerThan16Bits", 16, 2, 70000, 0, 0, 2, 100, kHostTypeUnsigned16Alt, 0, false, 2, 0,
     34950},
};

class ExistingImageBounds : public FrameCopyTest,
                            public ::testing::WithParamInterface<BoundsCase> {};

TEST_P(ExistingImageBounds, WritesOnlyWithinTheImage) {
    const BoundsCase &c = GetParam();
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.depth = c.depth;
    board.width = c.frameWidth;
    board.height = c.frameHeight;
    const uint32_t geometryBytes = c.frameWidth * c.frameHeight * simboard_bytes_per_pixel(c.depth);
    board.frameBytes = uint32_t(int32_t(geometryBytes) + c.frameBytesBeyond);
    OpenAndSnap(board);
    plugin.AcqControl(kControlEightBitView, c.view, nullptr);
    // Set before the image is created, as its stride must include the padding. With 6 bytes a
    // 16-pixel word line becomes 38 bytes long, no longer the frame's 32, and the whole buffer is
    // out.
    simhost_set_line_padding(c.linePadding);
    const int32_t id = ExistingImage(c.imageWidth, c.imageHeight, c.imageType);
    simtrace_clear_journal();
    ASSERT_EQ(id, plugin.AcqGetImage(id));

    const uint32_t rows = std::min(c.frameHeight, uint32_t(c.imageHeight));
    const size_t spacing = c.imageHeight >= 2 ? kSpacingQueries : 0;
    EXPECT_EQ(spacing + (c.wholeBuffer ? 0 : rows), LinePointerCalls());

    const size_t stride = simhost_image_stride(id);
    // Starts as an untouched image, padding included; only what the copy should write is laid over
    // it. The comparison thus catches stray writes as well as wrong pixels.
    std::vector<uint8_t> expected(stride * size_t(c.imageHeight), kPrefill);
    // The view delivers one byte per pixel at any depth, so a word image then gets just the first
    // half of each 32-byte line filled. Without the view the limit of 3 stands for four-byte
    // pixels, which arrive as three.
    const uint32_t pixelBytes =
        c.view != 0 ? 1 : std::min<uint32_t>(simboard_bytes_per_pixel(c.depth), 3);
    if (c.wholeBuffer && simboard_bytes_per_pixel(c.depth) != 4) {
        // The reported size counts, not the geometry: with 56 bytes reported for a 64-byte image
        // the last 8 keep the prefill. A taller image keeps it in the lines below the frame.
        const size_t bytes = std::min(expected.size(), size_t{board.frameBytes});
        memcpy(expected.data(), CaptureBuffer(), bytes);
    } else {
        // Line by line, or four-byte pixels as three: what each line read gives.
        for (uint32_t y = 0; y < rows; ++y) {
            const std::vector<uint8_t> run =
                FrameRun(c.columnOffset, c.rowOffset + y, c.columns, pixelBytes);
            // Must stop the test before the copy: on the last line a run longer than the stride
            // would go past the end of `expected`.
            ASSERT_LE(run.size(), stride);
            std::copy(run.begin(), run.end(), expected.begin() + ptrdiff_t(y * stride));
        }
    }
    std::vector<uint8_t> got;
    for (int32_t y = 0; y < c.imageHeight; ++y) {
        const std::vector<uint8_t> line = ImageLine(id, y, stride);
        got.insert(got.end(), line.begin(), line.end());
    }
    // This form of std::mismatch does not check the length of `got`; both hold stride times height
    // bytes, so it stays in range.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), got.begin());
    // Google Test evaluates the streamed text only on failure, so the iterators are not read when
    // they stand at the end.
    EXPECT_TRUE(mismatch.first == expected.end())
        << "first wrong byte at line " << (mismatch.first - expected.begin()) / ptrdiff_t(stride)
        << " byte " << (mismatch.first - expected.begin()) % ptrdiff_t(stride) << ": got "
        << int(*mismatch.second) << " expected " << int(*mismatch.first);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExistingImageBounds, ::testing::ValuesIn(kBounds),
                         journal::NamedRow());

}  // namespace
