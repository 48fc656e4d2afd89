// AcqControl: every code with its query flag and low-16-bit rules, the host
// records, the selection dialog's outcomes, and what carries over from one
// connection to the next.

#include <string.h>

#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::kFault;
using journal::Lines;
using journal::operator+;

constexpr uint32_t kQuery = 0x8000;

class ControlTest : public PluginTest {
  protected:
    // Opens the default board and forgets the open's calls.
    void OpenDefault() {
        InstallBoard(stand_ins::DefaultBoard());
        ASSERT_EQ(0, plugin.AcqOpen());
        simtrace_clear_journal();
    }
    bool PluginIsOpen() {
        const size_t before = stand_ins::Journal().size();
        plugin.AcqSnap();
        return stand_ins::Journal().size() != before;
    }
};

struct CodeCase {
    const char *name;
    uint32_t command;
    int32_t value;
    uint32_t inquiryCode;  // 0: the board answers as installed
    uint32_t inquiryAnswer;
    bool inquiryFails;
    int32_t result;
    Lines calls;
};

const CodeCase kCodeCases[] = {
    {"0: width", 0, 0, 0, 0, false, 640, {"FgInquire(256,65537,*)=0"}},
    {"0 ignores the query flag", kQuery + 0, 0, 0, 0, false, 640, {"FgInquire(256,65537,*)=0"}},
    {"0x10000 is code 0", 0x10000, 0, 0, 0, false, 640, {"FgInquire(256,65537,*)=0"}},
    {"0: a failed inquiry returns the value passed",
     0,
     1234,
     0,
     0,
     true,
     1234,
     {"FgInquire(256,65537,*)=99", "FgShowError(256)=0"}},
    {"1: height", 1, 0, 0, 0, false, 480, {"FgInquire(256,65538,*)=0"}},
    {"1 with high bits set asks afresh",
     0xFFFF0001u,
     0,
     65538,
     999,
     false,
     999,
     {"FgInquire(256,65538,*)=0"}},
    {"2: answer 1 gives 0", 2, 0, 65541, 1, false, 0, {"FgInquire(256,65541,*)=0"}},
    {"2: answer 0 gives 1", 2, 0, 65541, 0, false, 1, {"FgInquire(256,65541,*)=0"}},
    {"2: answer 2 gives 1", 2, 0, 65541, 2, false, 1, {"FgInquire(256,65541,*)=0"}},
    {"2: answer 3 gives 1", kQuery + 2, 0, 65541, 3, false, 1, {"FgInquire(256,65541,*)=0"}},
    {"2: failed inquiry compares the value passed",
     2,
     1,
     0,
     0,
     true,
     0,
     {"FgInquire(256,65541,*)=99", "FgShowError(256)=0"}},
    {"3: always 0", 3, 77, 0, 0, false, 0, {}},
    {"14: 8 bits", 14, 0, 65540, 8, false, 8, {"FgInquire(256,65540,*)=0"}},
    {"14: 10 bits reported as 12", 14, 0, 65540, 10, false, 12, {"FgInquire(256,65540,*)=0"}},
    {"14: 12 bits", 14, 0, 65540, 12, false, 12, {"FgInquire(256,65540,*)=0"}},
    {"14: 14 bits", 14, 0, 65540, 14, false, 14, {"FgInquire(256,65540,*)=0"}},
    {"14: 16 bits", kQuery + 14, 0, 65540, 16, false, 16, {"FgInquire(256,65540,*)=0"}},
    {"14: 24 bits", 14, 0, 65540, 24, false, 24, {"FgInquire(256,65540,*)=0"}},
    {"14: 32 bits reported as 24", 14, 0, 65540, 32, false, 24, {"FgInquire(256,65540,*)=0"}},
    {"14: failed inquiry maps the value passed",
     14,
     10,
     0,
     0,
     true,
     12,
     {"FgInquire(256,65540,*)=99", "FgShowError(256)=0"}},
    {"4: no such code", 4, 5, 0, 0, false, -1, {}},
    {"4 with flag and high bits", 0x10000 + kQuery + 4, 5, 0, 0, false, -1, {}},
    {"6: no such code", 6, 1, 0, 0, false, -1, {}},
    {"11: no such code", 11, 1, 0, 0, false, -1, {}},
    {"15: no such code", 15, 1, 0, 0, false, -1, {}},
    {"19: no such code", 19, 1, 0, 0, false, -1, {}},
    {"20: no such code", 20, 1, 0, 0, false, -1, {}},
    {"22: no such code", 22, 1, 0, 0, false, -1, {}},
    {"24: no such code", 24, 1, 0, 0, false, -1, {}},
    {"26: no such code", 26, 1, 0, 0, false, -1, {}},
    {"27: no such code", 27, -1, 0, 0, false, -1, {}},
    {"67: no such code", 67, 1, 0, 0, false, -1, {}},
    {"69: no such code", 69, 1, 0, 0, false, -1, {}},
    {"32767: no such code", 32767, 1, 0, 0, false, -1, {}},
    {"20 with flag and high bits", 0x10000 + kQuery + 20, 0, 0, 0, false, -1, {}},
};

TEST_F(ControlTest, EveryCodeAnswersAsItsRowSays) {
    for (const CodeCase &c : kCodeCases) {
        SCOPED_TRACE(c.name);
        Reload();
        OpenDefault();
        if (c.inquiryCode != 0) simboard_set_inquiry_answer(0, c.inquiryCode, c.inquiryAnswer);
        if (c.inquiryFails) simtrace_fail("FgInquire", 1, kFault);
        uint8_t record[96];
        memset(record, 0xCC, sizeof record);
        EXPECT_EQ(c.result, plugin.AcqControl(c.command, c.value, record));
        EXPECT_EQ(c.calls, stand_ins::Journal());
        for (uint8_t byte : record) ASSERT_EQ(0xCC, byte) << "the record is not touched";
        EXPECT_EQ(0, plugin.AcqControl(kQuery + 12, 0, nullptr));
        EXPECT_EQ(0, plugin.AcqControl(kQuery + 13, 0, nullptr));
    }
}

TEST_F(ControlTest, InquiringCodesWithNoBoardOpenAskTheCurrentHandle) {
    const std::string invalid = journal::kInvalidHandle;
    EXPECT_EQ(0, plugin.AcqControl(0, 0, nullptr));
    EXPECT_EQ(7, plugin.AcqControl(1, 7, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(2, 1, nullptr));
    EXPECT_EQ(12, plugin.AcqControl(14, 10, nullptr));
    EXPECT_EQ((Lines{"FgInquire(0,65537,*)=" + invalid, "FgShowError(0)=0",
                     "FgInquire(0,65538,*)=" + invalid, "FgShowError(0)=0",
                     "FgInquire(0,65541,*)=" + invalid, "FgShowError(0)=0",
                     "FgInquire(0,65540,*)=" + invalid, "FgShowError(0)=0"}),
              stand_ins::Journal());

    OpenDefault();
    plugin.AcqClose();
    simtrace_clear_journal();
    EXPECT_EQ(33, plugin.AcqControl(0, 33, nullptr));
    EXPECT_EQ((Lines{"FgInquire(256,65537,*)=" + invalid, "FgShowError(256)=0"}),
              stand_ins::Journal());
}

// Codes 12 and 13, run in order: each row sees what the rows before it set.
TEST_F(ControlTest, TriggerAndEightBitSwitchesUseTheLow16Bits) {
    const struct {
        uint32_t command;
        int32_t value;
        int32_t result;
    } steps[] = {
        {kQuery + 12, 1, 0},  // reports only: still off
        {12, 0x10000, 0},     // low 16 bits 0: off
        {kQuery + 12, 0, 0},
        {12, 2, 0},  // any nonzero low half: on
        {kQuery + 12, 0, 1},
        {0x10000 + kQuery + 12, 0, 1},
        {12, 0x20000, 0},
        {kQuery + 12, 0, 0},
        {12, -1, 0},
        {kQuery + 12, 0, 1},
        {kQuery + 13, 9, 0},  // reports only: changes nothing
        {kQuery + 13, 9, 0},
        {13, 0x10005, 0},  // stores 5, returns what was there
        {kQuery + 13, 0, 5},
        {13, 0x1FFFF, 5},  // not reduced to 0 or 1
        {kQuery + 13, 0, 0xFFFF},
        {0x10000 + 13, 0, 0xFFFF},
        {kQuery + 13, 0, 0},
    };
    for (const auto &step : steps) {
        EXPECT_EQ(step.result, plugin.AcqControl(step.command, step.value, nullptr))
            << std::hex << "command 0x" << step.command << " value 0x" << step.value;
    }
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

TEST_F(ControlTest, VendorNameIsCopiedOnlyWithoutTheQueryFlag) {
    char buffer[12];
    memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(7, plugin.AcqControl(kQuery + 5, 0, buffer));
    for (char c : buffer) EXPECT_EQ('x', c);
    EXPECT_EQ(7, plugin.AcqControl(5, 0, buffer));
    EXPECT_STREQ("Vantrel", buffer);
    EXPECT_EQ('x', buffer[8]) << "8 bytes and no more";
    EXPECT_EQ(7, plugin.AcqControl(0x10000 + 5, 0, buffer));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

TEST_F(ControlTest, HostRecordsGetExactlyTheirWords) {
    const struct {
        uint32_t command;
        size_t words[4];
        size_t count;
        uint32_t value;
    } rows[] = {
        {25, {12, 21}, 2, 1},
        {kQuery + 25, {12, 21}, 2, 1},
        {68, {0, 1, 2, 3}, 4, 256},
        {0x10000 + 68, {0, 1, 2, 3}, 4, 256},
    };
    for (const auto &row : rows) {
        uint32_t record[24];
        for (uint32_t &word : record) word = 0xCCCCCCCCu;
        EXPECT_EQ(0, plugin.AcqControl(row.command, 0, record)) << row.command;
        for (size_t w = 0; w < 24; ++w) {
            bool written = false;
            for (size_t i = 0; i < row.count; ++i) written = written || row.words[i] == w;
            EXPECT_HEX_EQ(written ? row.value : 0xCCCCCCCCu, record[w])
                << " command " << row.command << " word " << w;
        }
    }
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

TEST_F(ControlTest, NullDataWritesNothingAndAnswersAsUsual) {
    EXPECT_EQ(7, plugin.AcqControl(5, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(25, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(68, 0, nullptr));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

// The dialog's answers: 2 cancels, anything else accepts.
TEST_F(ControlTest, DialogCancelledChangesNothing) {
    OpenDefault();
    simboard_script_dialog(2, 32, 0);
    EXPECT_EQ(0, plugin.AcqControl(21, 0, nullptr));
    EXPECT_EQ((Lines{"FgBoardOpenDialog(1,112,*,*,*,*)=2"}), stand_ins::Journal());
    EXPECT_TRUE(PluginIsOpen());
    EXPECT_TRUE(windows_double::MessageBoxes().empty());

    // Not chosen: the next open searches again.
    plugin.AcqClose();
    simtrace_clear_journal();
    ASSERT_EQ(0, plugin.AcqOpen());
    EXPECT_EQ((Lines{"FgFindBoard(16,0,*)=0"}), stand_ins::Calls({"FgFindBoard"}));
}

TEST_F(ControlTest, DialogAcceptedReopensOnTheChosenBoard) {
    for (uint32_t answer : {1u, 0u, 7u}) {
        SCOPED_TRACE(answer);
        Reload();
        InstallBoard(stand_ins::DefaultBoard());
        SimBoardDescription other = stand_ins::DefaultBoard();
        other.family = 32;
        other.number = 3;
        InstallBoard(other);
        ASSERT_EQ(0, plugin.AcqOpen());
        simtrace_clear_journal();

        simboard_script_dialog(answer, 32, 3);
        EXPECT_EQ(1, plugin.AcqControl(21, 0, nullptr));
        const Lines opened = {"FgFindBoard(32,3,*)=0",
                              "FgOpenBoard(*,*,1)=0",
                              "FgRequestTableMode(257,1,*)=0",
                              "FgInquire(257,65540,*)=0",
                              "FgInquire(257,65543,*)=0",
                              "FgInquire(257,65537,*)=0",
                              "FgInquire(257,65538,*)=0",
                              "_aligned_malloc(307200,1024)=*",
                              "FgSetLutMask(257,8,*)=0",
                              "FgSetupAcquisition(257,*,307200,0,3,4,255,0,1,1,0)=0"};
        EXPECT_EQ(Lines{"FgBoardOpenDialog(1,112,*,*,*,*)=" + std::to_string(answer)} +
                      journal::CloseBoard() + opened,
                  stand_ins::Journal());
        EXPECT_EQ(1u, simboard_open_boards());
        EXPECT_TRUE(windows_double::MessageBoxes().empty());

        // Chosen for good: the host's own open goes to it, without a search.
        plugin.AcqClose();
        simtrace_clear_journal();
        EXPECT_EQ(0, plugin.AcqOpen());
        EXPECT_EQ(opened, stand_ins::Journal());
    }
}

TEST_F(ControlTest, DialogAcceptedWithNoBoardOpenOnlyOpens) {
    InstallBoard(stand_ins::DefaultBoard());
    simboard_script_dialog(1, 16, 0);
    EXPECT_EQ(1, plugin.AcqControl(21, 0, nullptr));
    EXPECT_EQ((Lines{"FgBoardOpenDialog(1,112,*,*,*,*)=1"} + journal::OpenDefaultBoard()),
              stand_ins::Journal());
}

TEST_F(ControlTest, DialogAcceptedButBoardMissingTellsTheUser) {
    OpenDefault();
    simboard_script_dialog(1, 64, 7);
    EXPECT_EQ(0, plugin.AcqControl(21, 0, nullptr));
    const std::string noBoard = journal::kNoBoard;
    EXPECT_EQ((Lines{"FgBoardOpenDialog(1,112,*,*,*,*)=1"} + journal::CloseBoard() +
               Lines{"FgFindBoard(64,7,*)=" + noBoard,
                     "MessageBoxA(0,\"Error opening the board\",\"Error\",8192)=1"}),
              stand_ins::Journal());
    const auto boxes = windows_double::MessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(nullptr, boxes[0].owner);
    EXPECT_EQ("Error opening the board", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);
    EXPECT_HEX_EQ(0x2000u, boxes[0].style);
    EXPECT_FALSE(PluginIsOpen());
    EXPECT_EQ(0u, simboard_open_boards());

    // The host's next open tries the chosen board again, without a search.
    simtrace_clear_journal();
    EXPECT_EQ(1, plugin.AcqOpen());
    EXPECT_EQ((Lines{"FgFindBoard(64,7,*)=" + noBoard}), stand_ins::Journal());
    SimBoardDescription chosen = stand_ins::DefaultBoard();
    chosen.family = 64;
    chosen.number = 7;
    InstallBoard(chosen);
    simtrace_clear_journal();
    EXPECT_EQ(0, plugin.AcqOpen());
    EXPECT_EQ((Lines{"FgFindBoard(64,7,*)=0"}), stand_ins::Calls({"FgFindBoard"}));
    EXPECT_EQ(1u, windows_double::MessageBoxes().size());
}

TEST_F(ControlTest, ExternalTriggerAndChoiceCarryOverCloseAndOpen) {
    OpenDefault();
    EXPECT_EQ(0, plugin.AcqControl(12, 1, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(13, 3, nullptr));
    simboard_script_dialog(1, 16, 0);
    ASSERT_EQ(1, plugin.AcqControl(21, 0, nullptr));
    plugin.AcqClose();
    ASSERT_EQ(0, plugin.AcqOpen());
    EXPECT_EQ(1, plugin.AcqControl(kQuery + 12, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(kQuery + 13, 0, nullptr)) << "every open resets the view";
    simtrace_clear_journal();
    plugin.AcqSnap();
    EXPECT_EQ(
        (Lines{"FgConnectExternalTrigger(256,1,19)=0", "FgConnectExternalTrigger(256,1,20)=0"}),
        stand_ins::Calls({"FgConnectExternalTrigger"}))
        << "the snap still waits for the external trigger";
    plugin.AcqClose();
    simtrace_clear_journal();
    ASSERT_EQ(0, plugin.AcqOpen());
    EXPECT_EQ((Lines{"FgFindBoard(16,0,*)=0"}), stand_ins::Calls({"FgFindBoard"}));
}

}  // namespace
