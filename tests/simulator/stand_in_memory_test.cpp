// The stand-ins out of memory: every library call and control function that
// allocates answers its failure value when the library's memory cap does
// not take what it needs, and keeps nothing of what it began to make.

#include <string.h>
#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

constexpr FgBoard kFirstHandle = 256;  // the handle of installed board 0
constexpr size_t kSmallCap = 64u << 20;
uint8_t setUpBuffer[640 * 480];

void InstallBoard(uint32_t width, uint32_t height) {
    SimBoardDescription board = stand_ins::DefaultBoard();
    board.width = width;
    board.height = height;
    stand_ins::Install(board);
}

void OpenBoard() {
    alignas(8) uint8_t identity[kFgBoardIdentityBytes];
    FgBoard handle = 0;
    ASSERT_EQ(kFgStatusOk, FgFindBoard(kFgFamily16, 0, identity));
    ASSERT_EQ(kFgStatusOk, FgOpenBoard(identity, &handle, kFgOpenMode));
    ASSERT_EQ(kFirstHandle, handle);
}

FgStatus SetUpAcquisition(uint32_t bytes) {
    return FgSetupAcquisition(kFirstHandle, setUpBuffer, bytes, 0, kFgSetupFormat,
                              kFgAcquisitionMasked, 0xFF, 0, kFgSetupBanks, kFgSetupLoop, 0);
}

// No room for anything more than the library holds now.
void NoRoomOnTheBoard() { simboard_set_memory_cap(simboard_memory_held() + 1); }
void NoRoomOnTheHost() { simhost_set_memory_cap(simhost_memory_held() + 1); }

// What the libraries hold, which a refused call must leave as it was.
std::string Held() {
    uint32_t setUpBytes = 0;
    simboard_acquisition_buffer(0, &setUpBytes);
    return "boards=" + std::to_string(simboard_installed_count()) +
           " setUp=" + std::to_string(simboard_setup_acquisitions()) + "/" +
           std::to_string(setUpBytes) + " images=" + std::to_string(simhost_live_images()) +
           " accesses=" + std::to_string(simhost_open_accesses()) +
           " attributeSets=" + std::to_string(simhost_attribute_sets(0, kHostAttributeAcquired)) +
           " boardBytes=" + std::to_string(simboard_memory_held()) +
           " hostBytes=" + std::to_string(simhost_memory_held());
}

struct RefusalCase {
    const char *name;
    void (*arrange)();  // installs or makes what the call needs, then caps the memory
    int64_t (*call)();
    int64_t failure;      // the library's failure value
    std::string journal;  // the call's journal line; "" for a control function
};

void PrintTo(const RefusalCase &c, std::ostream *out) { *out << c.name; }

class StandInMemory : public ::testing::Test {
  protected:
    void SetUp() override { stand_ins::Reset(); }
    void TearDown() override { stand_ins::Reset(); }
};

class StandInRefusal : public StandInMemory, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StandInRefusal, AnswersItsFailureAndKeepsNothingOfIt) {
    const RefusalCase &c = GetParam();
    c.arrange();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    simtrace_clear_journal();
    const std::string before = Held();
    EXPECT_EQ(c.failure, c.call());
    EXPECT_EQ(before, Held()) << "the refused call kept part of what it made";
    if (!c.journal.empty()) {
        EXPECT_EQ(std::vector<std::string>{c.journal}, stand_ins::Journal());
    }
}

const RefusalCase kRefusals[] = {
    // A 65535 x 65535 board's frame: 4294836225 bytes of set-up pattern.
    {"HugeBoardSetUp",
     [] {
         InstallBoard(65535, 65535);
         OpenBoard();
         simboard_set_memory_cap(kSmallCap);
     },
     [] { return int64_t{SetUpAcquisition(65535u * 65535u)}; }, kSimStatusNoMemory,
     journal::Call("FgSetupAcquisition", 256, "*", 4294836225u, 0, kFgSetupFormat,
                   kFgAcquisitionMasked, 255, 0, kFgSetupBanks, kFgSetupLoop, 0)
         .Returns(kSimStatusNoMemory)},
    // A set-up already made stays as it was when the next one is refused.
    {"SetUpOverASetUp",
     [] {
         InstallBoard(640, 480);
         OpenBoard();
         ASSERT_EQ(kFgStatusOk, SetUpAcquisition(640 * 480));
         NoRoomOnTheBoard();
     },
     [] { return int64_t{SetUpAcquisition(320 * 240)}; }, kSimStatusNoMemory,
     journal::Call("FgSetupAcquisition", 256, "*", 76800, 0, kFgSetupFormat, kFgAcquisitionMasked,
                   255, 0, kFgSetupBanks, kFgSetupLoop, 0)
         .Returns(kSimStatusNoMemory)},
    {"HugeRgbImage", [] { simhost_set_memory_cap(kSmallCap); },
     [] { return int64_t{HostCreateImage(20000, 20000, kHostTypeRgb, 0)}; }, kHostNoImage,
     journal::CreateImage(20000, 20000, kHostTypeRgb).Returns(kHostNoImage)},
    {"AccessWithoutRoom",
     [] {
         ASSERT_EQ(0, simhost_create_image(64, 48, kHostTypeByte));
         NoRoomOnTheHost();
     },
     [] { return int64_t{HostOpenAccess(0, kHostAccessReadWrite, 0)}; }, kHostAccessRefused,
     journal::OpenAccess(0).Returns(kHostAccessRefused)},
    {"AttributeWithoutRoom",
     [] {
         ASSERT_EQ(0, simhost_create_image(64, 48, kHostTypeByte));
         NoRoomOnTheHost();
     },
     [] {
         return int64_t{HostImageInfo(0, kHostAttributeAcquired, kHostAcquiredValue, 0, nullptr)};
     },
     -1, journal::MarkAcquired(0).Returns(-1)},
    {"HostMadeImage", [] { simhost_set_memory_cap(kSmallCap); },
     [] { return int64_t{simhost_create_image(20000, 20000, kHostTypeRgb)}; }, kHostNoImage, ""},
    {"InstallWithoutRoom",
     [] {
         InstallBoard(640, 480);
         NoRoomOnTheBoard();
     },
     [] {
         const SimBoardDescription board = stand_ins::DefaultBoard();
         return int64_t{simboard_install(&board)};
     },
     -1, ""},
    {"InquiryAnswerWithoutRoom",
     [] {
         InstallBoard(640, 480);
         NoRoomOnTheBoard();
     },
     [] { return int64_t{simboard_set_inquiry_answer(0, kFgInquireWidth, 320)}; }, 0, ""},
    {"ValueSequenceWithoutRoom",
     [] {
         InstallBoard(640, 480);
         NoRoomOnTheBoard();
     },
     [] {
         const uint32_t values[] = {1, 2, 3};
         return int64_t{simboard_set_value_sequence(0, values, 3)};
     },
     0, ""},
};

INSTANTIATE_TEST_SUITE_P(Calls, StandInRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &p) { return std::string(p.param.name); });

// The refusals come from the cap: lifted, the same calls go through; an
// image's memory is counted while it lives.
TEST_F(StandInMemory, CapLiftedLetsTheCallsThrough) {
    InstallBoard(640, 480);
    OpenBoard();
    ASSERT_EQ(0, simhost_create_image(64, 48, kHostTypeByte));
    NoRoomOnTheBoard();
    NoRoomOnTheHost();
    ASSERT_EQ(kSimStatusNoMemory, SetUpAcquisition(640 * 480));
    ASSERT_EQ(kHostAccessRefused, HostOpenAccess(0, kHostAccessReadWrite, 0));

    simboard_set_memory_cap(0);
    simhost_set_memory_cap(0);
    EXPECT_EQ(kFgStatusOk, SetUpAcquisition(640 * 480));
    EXPECT_EQ(1u, simboard_setup_acquisitions());
    const HostAccess access = HostOpenAccess(0, kHostAccessReadWrite, 0);
    EXPECT_NE(kHostAccessRefused, access);
    EXPECT_EQ(0, HostCloseAccess(access));
    EXPECT_EQ(0, FgCloseBoard(kFirstHandle));
}

TEST_F(StandInMemory, ImagesAreCountedWhileTheyLive) {
    const size_t before = simhost_memory_held();
    const int32_t id = simhost_create_image(640, 480, kHostTypeRgb);
    ASSERT_LE(0, id);
    EXPECT_LE(before + 640 * 480 * 3, simhost_memory_held());
    EXPECT_EQ(0, HostDeleteImage(id));
    EXPECT_EQ(before, simhost_memory_held());
    // A refused creation takes no id: the next image still gets the next one.
    simhost_set_memory_cap(kSmallCap);
    ASSERT_EQ(kHostNoImage, HostCreateImage(20000, 20000, kHostTypeRgb, 0));
    EXPECT_EQ(id + 1, HostCreateImage(64, 48, kHostTypeByte, 0));
}

// Every new image starts zeroed, padding included, even where an image that
// was written all over lay just before it.
TEST_F(StandInMemory, NewImagesAreZeroedWhereOldOnesLay) {
    for (uint32_t padding : {0u, 13u}) {
        simhost_set_line_padding(padding);
        const int32_t old = simhost_create_image(1000, 700, kHostTypeRgb);
        ASSERT_LE(0, old);
        const size_t bytes = size_t{simhost_image_stride(old)} * 700;
        memset(simhost_image_line(old, 0), 0xFF, bytes);
        simhost_delete_image(old);
        const int32_t id = simhost_create_image(1000, 700, kHostTypeRgb);
        ASSERT_LE(0, id);
        const uint8_t *pixels = simhost_image_line(id, 0);
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += pixels[i] != 0 ? 1 : 0;
        EXPECT_EQ(0u, nonZero) << "padding " << padding << ": of " << bytes << " bytes";
        simhost_delete_image(id);
    }
    simhost_set_line_padding(0);
}

// A benchmark's images with their pages touched when they are made, and
// otherwise pages that are fresh until their first use; zeroed both ways.
TEST_F(StandInMemory, PrefaultedImagesHoldTheirPagesFromTheStart) {
    for (int prefault : {0, 1}) {
        simhost_prefault_pages(prefault);
        const int32_t id = simhost_create_image(1000, 700, kHostTypeRgb);
        ASSERT_LE(0, id);
        const uint8_t *pixels = simhost_image_line(id, 0);
        const size_t bytes = size_t{simhost_image_stride(id)} * 700;
#if !defined(_WIN32)
        // Resident pages, asked before anything reads the pixels.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t pages = bytes / page;
        std::vector<unsigned char> resident(pages);
        ASSERT_EQ(0, mincore(const_cast<uint8_t *>(pixels), pages * page, resident.data()));
        size_t held = 0;
        for (unsigned char r : resident) held += r & 1;
        EXPECT_EQ(prefault != 0 ? pages : 0u, held) << "prefault " << prefault;
#endif
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += pixels[i] != 0 ? 1 : 0;
        EXPECT_EQ(0u, nonZero) << "prefault " << prefault;
        simhost_delete_image(id);
    }
    simhost_prefault_pages(0);
}

}  // namespace
