// AcqControl: every code with its query flag and low-16-bit rules, the host
// records, the selection dialog's outcomes, and what carries over from one
// connection to the next.

#include <string.h>

#include "plugin/entry_points.h"
#include "tests/module/journal.h"
#include "tests/support/fixtures.h"

namespace {

using journal::Call;
using journal::CallLine;
using journal::kFault;
using journal::Lines;
using journal::operator+;

// Sends command words to AcqControl and checks the answer, the host's memory and the board calls
// in the journal. One table covers codes answered by an inquiry, by a constant or as unknown, and
// another covers the records filled for the host. The switches, the vendor name and the selection
// dialog have tests of their own, because they depend on earlier calls. Tests that need a
// connection open it first and clear the journal, so expected lists hold only the control's calls.
// Dialog tests script the answer before they send the code, since the plug-in asks for it during
// that call.
constexpr uint32_t kQuery = kControlQueryFlag;

class ControlTest : public PluginTest {
  protected:
    // Opens the default board and forgets the open's calls.
    void OpenDefault() {
        InstallBoard(stand_ins::DefaultBoard());
        // ASSERT_EQ can only be used in a function returning void, so this helper cannot hand back
        // a result.
        ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
        simtrace_clear_journal();
    }
    // The snap reaches the journal only while a board is open. Compare the journal before calling
    // this, because the probe adds lines to it.
    bool PluginIsOpen() {
        const size_t before = stand_ins::Journal().size();
        plugin.AcqSnap();
        return stand_ins::Journal().size() != before;
    }
};

// A row gives the command, what the board answers and what must come back. The value matters
// mostly when the inquiry fails, because the plug-in then works on with it in place of the board's
// answer.
struct CodeCase {
    const char *name;
    uint32_t command;
    int32_t value;
    uint32_t inquiryCode;  // 0: the board answers as installed
    uint32_t inquiryAnswer;
    // Makes the control's own inquiry fail; the open before it has already finished.
    bool inquiryFails;
    int32_t result;
    // An empty list means that the code must be answered without any board call.
    Lines calls;
};

void PrintTo(const CodeCase &c, std::ostream *out) { *out << c.name; }

// The handle is a parameter because the inquiry goes out even with no board open: "0" before the
// first open, "256" after one.
CallLine Inquire(uint32_t code, const char *handle = "256") {
    return Call("FgInquire", handle, code, "*");
}
const std::string kShow = Call("FgShowError", 256).Ok();

// Bits 16 to 31 of the command word, which every code ignores.
constexpr uint32_t kHighBit = 0x10000;
// Sets all sixteen ignored bits at once: added to code 1 it gives 0xFFFF0001, whose low half is
// still 1.
constexpr uint32_t kHighHalf = 0xFFFF0000u;

// A failed inquiry puts the passed value through the same mapping as a board answer. Code 2 gives
// 0 for 1 and 1 for the other answers tried, so a failure with value 1 gives 0. Code 14 turns 10
// into 12 and 32 into 24 and leaves the other depths tried alone, so a failure with value 10 gives
// 12.
const CodeCase kCodeCases[] = {
    {"0: width", kControlWidth, 0, 0, 0, false, 640, {Inquire(kFgInquireWidth).Ok()}},
    {"0 ignores the query flag",
     kQuery + kControlWidth,
     0,
     0,
     0,
     false,
     640,
     {Inquire(kFgInquireWidth).Ok()}},
    {"0x10000 is code 0",
     kHighBit + kControlWidth,
     0,
     0,
     0,
     false,
     640,
     {Inquire(kFgInquireWidth).Ok()}},
    {"0: a failed inquiry returns the value passed",
     kControlWidth,
     1234,
     0,
     0,
     true,
     1234,
     {Inquire(kFgInquireWidth).Returns(kFault), kShow}},
    {"1: height", kControlHeight, 0, 0, 0, false, 480, {Inquire(kFgInquireHeight).Ok()}},
    {"1 with high bits set asks afresh",
     kHighHalf + kControlHeight,
     0,
     kFgInquireHeight,
     999,
     false,
     999,
     {Inquire(kFgInquireHeight).Ok()}},
    {"2: answer 1 gives 0",
     kControlYesNo,
     0,
     kFgInquireYesNo,
     1,
     false,
     0,
     {Inquire(kFgInquireYesNo).Ok()}},
    {"2: answer 0 gives 1",
     kControlYesNo,
     0,
     kFgInquireYesNo,
     0,
     false,
     1,
     {Inquire(kFgInquireYesNo).Ok()}},
    {"2: answer 2 gives 1",
     kControlYesNo,
     0,
     kFgInquireYesNo,
     2,
     false,
     1,
     {Inquire(kFgInquireYesNo).Ok()}},
    {"2: answer 3 gives 1",
     kQuery + kControlYesNo,
     0,
     kFgInquireYesNo,
     3,
     false,
     1,
     {Inquire(kFgInquireYesNo).Ok()}},
    {"2: failed inquiry compares the value passed",
     kControlYesNo,
     1,
     0,
     0,
     true,
     0,
     {Inquire(kFgInquireYesNo).Returns(kFault), kShow}},
    {"3: always 0", kControlZero, 77, 0, 0, false, 0, {}},
    {"14: 8 bits",
     kControlDepth,
     0,
     kFgInquirePixelDepth,
     8,
     false,
     8,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: 10 bits reported as 12",
     kControlDepth,
     0,
     kFgInquirePixelDepth,
     10,
     false,
     12,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: 12 bits",
     kControlDepth,
     0,
     kFgInquirePixelDepth,
     12,
     false,
     12,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: 14 bits",
     kControlDepth,
     0,
     kFgInquirePixelDepth,
     14,
     false,
     14,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: 16 bits",
     kQuery + kControlDepth,
     0,
     kFgInquirePixelDepth,
     16,
     false,
     16,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: 24 bits",
     kControlDepth,
     0,
     kFgInquirePixelDepth,
     24,
     false,
     24,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: 32 bits reported as 24",
     kControlDepth,
     0,
     kFgInquirePixelDepth,
     32,
     false,
     24,
     {Inquire(kFgInquirePixelDepth).Ok()}},
    {"14: failed inquiry maps the value passed",
     kControlDepth,
     10,
     0,
     0,
     true,
     12,
     {Inquire(kFgInquirePixelDepth).Returns(kFault), kShow}},
    // Codes without a meaning, written raw on purpose: the gaps between the
    // named codes and the largest code the command word holds.
    {"4: no such code", 4, 5, 0, 0, false, kControlUnknown, {}},
    {"4 with flag and high bits", kHighBit + kQuery + 4, 5, 0, 0, false, kControlUnknown, {}},
    {"6: no such code", 6, 1, 0, 0, false, kControlUnknown, {}},
    {"11: no such code", 11, 1, 0, 0, false, kControlUnknown, {}},
    {"15: no such code", 15, 1, 0, 0, false, kControlUnknown, {}},
    {"19: no such code", 19, 1, 0, 0, false, kControlUnknown, {}},
    {"20: no such code", 20, 1, 0, 0, false, kControlUnknown, {}},
    {"22: no such code", 22, 1, 0, 0, false, kControlUnknown, {}},
    {"24: no such code", 24, 1, 0, 0, false, kControlUnknown, {}},
    {"26: no such code", 26, 1, 0, 0, false, kControlUnknown, {}},
    {"27: no such code", 27, -1, 0, 0, false, kControlUnknown, {}},
    {"67: no such code", 67, 1, 0, 0, false, kControlUnknown, {}},
    {"69: no such code", 69, 1, 0, 0, false, kControlUnknown, {}},
    {"32767: no such code", 32767, 1, 0, 0, false, kControlUnknown, {}},
    {"20 with flag and high bits", kHighBit + kQuery + 20, 0, 0, 0, false, kControlUnknown, {}},
};

class ControlCodeTest : public ControlTest, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(ControlCodeTest, AnswersAsItsRowSays) {
    const CodeCase &c = GetParam();
    OpenDefault();
    // Set after the open, whose own inquiries must still see the default board. The height row
    // relies on this: the board said 480 during the open and says 999 now, so an answer remembered
    // from the open would fail.
    if (c.inquiryCode != 0) simboard_set_inquiry_answer(0, c.inquiryCode, c.inquiryAnswer);
    // Armed after the open for the same reason: call 1 is then the control's inquiry and not the
    // open's depth inquiry.
    if (c.inquiryFails) simtrace_fail("FgInquire", 1, kFault);
    uint8_t record[96];
    // A fill pattern makes any write visible. The codes in this table must leave the host's memory
    // alone even though they are given a pointer.
    memset(record, 0xCC, sizeof record);
    EXPECT_EQ(c.result, plugin.AcqControl(c.command, c.value, record))
        << std::hex << "command 0x" << c.command;
    EXPECT_EQ(c.calls, stand_ins::Journal());
    for (uint8_t byte : record) ASSERT_EQ(0xCC, byte) << "the record is not touched";
    // No row may switch the trigger or the view by accident, which matters most for the unknown
    // codes. Asked after the journal comparison, so these two calls cannot disturb it.
    EXPECT_EQ(0, plugin.AcqControl(kQuery + kControlExternalTrigger, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(kQuery + kControlEightBitView, 0, nullptr));
}

INSTANTIATE_TEST_SUITE_P(EveryCode, ControlCodeTest, ::testing::ValuesIn(kCodeCases),
                         journal::NamedRow());

// The inquiry is sent with handle 0 and refused, and the passed value is mapped as after any
// failure: code 2 turns 1 into 0, and code 14 turns 10 into 12.
TEST_F(ControlTest, InquiringCodesWithNoBoardOpenAskTheCurrentHandle) {
    const std::string invalid = journal::kInvalidHandle;
    EXPECT_EQ(0, plugin.AcqControl(kControlWidth, 0, nullptr));
    EXPECT_EQ(7, plugin.AcqControl(kControlHeight, 7, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(kControlYesNo, 1, nullptr));
    EXPECT_EQ(12, plugin.AcqControl(kControlDepth, 10, nullptr));
    const std::string show = Call("FgShowError", 0).Ok();
    EXPECT_EQ((Lines{Inquire(kFgInquireWidth, "0").Returns(invalid), show,
                     Inquire(kFgInquireHeight, "0").Returns(invalid), show,
                     Inquire(kFgInquireYesNo, "0").Returns(invalid), show,
                     Inquire(kFgInquirePixelDepth, "0").Returns(invalid), show}),
              stand_ins::Journal());

    // After a close the plug-in keeps the old handle, so the inquiry goes out with 256 instead of
    // 0 and is refused just the same.
    OpenDefault();
    plugin.AcqClose();
    simtrace_clear_journal();
    EXPECT_EQ(33, plugin.AcqControl(kControlWidth, 33, nullptr));
    EXPECT_EQ((Lines{Inquire(kFgInquireWidth).Returns(invalid), kShow}), stand_ins::Journal());
}

// Codes 12 and 13, run in order: each step sees what the steps before it
// set, so the steps stay one test.
TEST_F(ControlTest, TriggerAndEightBitSwitchesUseTheLow16Bits) {
    constexpr uint32_t kTrigger = kControlExternalTrigger;
    constexpr uint32_t kView = kControlEightBitView;
    // Setting the trigger returns 0 in each step and stores only on or off: 2 reads back as 1, and
    // -1 counts as on because its low half is 0xFFFF. Setting the view returns the previous value
    // and stores the low half itself: 0x1FFFF returns the 5 stored before it and reads back as
    // 0xFFFF.
    const struct {
        uint32_t command;
        int32_t value;
        int32_t result;
    } steps[] = {
        {kQuery + kTrigger, 1, 0},                      // reports only: still off
        {kTrigger, 0x10000, 0},                         // low 16 bits 0: off
        {kQuery + kTrigger, 0, 0},   {kTrigger, 2, 0},  // any nonzero low half: on
        {kQuery + kTrigger, 0, 1},   {kHighBit + kQuery + kTrigger, 0, 1},
        {kTrigger, 0x20000, 0},      {kQuery + kTrigger, 0, 0},
        {kTrigger, -1, 0},           {kQuery + kTrigger, 0, 1},
        {kQuery + kView, 9, 0},                            // reports only: changes nothing
        {kQuery + kView, 9, 0},      {kView, 0x10005, 0},  // stores 5, returns what was there
        {kQuery + kView, 0, 5},      {kView, 0x1FFFF, 5},  // not reduced to 0 or 1
        {kQuery + kView, 0, 0xFFFF}, {kHighBit + kView, 0, 0xFFFF},
        {kQuery + kView, 0, 0},
    };
    // Steps build on each other, so one wrong answer can make later steps fail too; look at the
    // first one reported.
    for (const auto &step : steps) {
        EXPECT_EQ(step.result, plugin.AcqControl(step.command, step.value, nullptr))
            << std::hex << "command 0x" << step.command << " value 0x" << step.value;
    }
    // Both switches live in the plug-in alone, which is why they work here with no board open.
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

TEST_F(ControlTest, VendorNameIsCopiedOnlyWithoutTheQueryFlag) {
    // Four bytes longer than the name with its terminating zero, so that a write past the end
    // shows.
    char buffer[12];
    memset(buffer, 'x', sizeof buffer);
    // The answer is the name's length, 7, whether or not the text is copied.
    EXPECT_EQ(7, plugin.AcqControl(kQuery + kControlVendor, 0, buffer));
    for (char c : buffer) EXPECT_EQ('x', c);
    EXPECT_EQ(7, plugin.AcqControl(kControlVendor, 0, buffer));
    EXPECT_STREQ("Vantrel", buffer);
    EXPECT_EQ('x', buffer[8]) << "8 bytes and no more";
    EXPECT_EQ(7, plugin.AcqControl(kHighBit + kControlVendor, 0, buffer));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

// Describes which 32-bit words of the host's record the plug-in must fill, all with the same
// value.
struct RecordCase {
    const char *name;
    uint32_t command;
    size_t words[4];
    // Needed because unused entries of the index array are 0, and 0 is itself a valid index: {12,
    // 21} with a count of 2 must not claim word 0.
    size_t count;
    uint32_t value;
};

void PrintTo(const RecordCase &c, std::ostream *out) { *out << c.name; }

// Unlike the vendor name, the setup record is written even when the query flag is set.
const RecordCase kRecordCases[] = {
    {"setup_record", kControlSetupRecord, {12, 21}, 2, 1},
    {"setup_record_with_the_query_flag", kQuery + kControlSetupRecord, {12, 21}, 2, 1},
    {"size_record", kControlSizeRecord, {0, 1, 2, 3}, 4, 256},
    {"size_record_with_high_bits", kHighBit + kControlSizeRecord, {0, 1, 2, 3}, 4, 256},
};

class ControlHostRecordTest : public ControlTest,
                              public ::testing::WithParamInterface<RecordCase> {};

TEST_P(ControlHostRecordTest, GetsExactlyItsWords) {
    const RecordCase &row = GetParam();
    // 24 words are 96 bytes, the same size as the record handed over in the code table's test.
    uint32_t record[24];
    for (uint32_t &word : record) word = 0xCCCCCCCCu;
    EXPECT_EQ(0, plugin.AcqControl(row.command, 0, record)) << row.command;
    // Checks the whole record, not just the filled words: for the setup record, words 12 and 21
    // must be 1 and the other 22 must keep the pattern.
    for (size_t w = 0; w < 24; ++w) {
        bool written = false;
        for (size_t i = 0; i < row.count; ++i) written = written || row.words[i] == w;
        EXPECT_HEX_EQ(written ? row.value : 0xCCCCCCCCu, record[w])
            << " command " << row.command << " word " << w;
    }
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

INSTANTIATE_TEST_SUITE_P(BothRecords, ControlHostRecordTest, ::testing::ValuesIn(kRecordCases),
                         journal::NamedRow());

// The data pointer is optional: the answers match those given with a buffer, and only the copying
// is left out.
TEST_F(ControlTest, NullDataWritesNothingAndAnswersAsUsual) {
    EXPECT_EQ(7, plugin.AcqControl(kControlVendor, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(kControlSetupRecord, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(kControlSizeRecord, 0, nullptr));
    EXPECT_EQ(Lines{}, stand_ins::Journal());
}

// The result is left open because each test adds the answer it has scripted.
CallLine Dialog() {
    return Call("FgBoardOpenDialog", kFgDialogStyle, kFgDialogOptions, "*", "*", "*", "*");
}
// Takes the number as well, since a board chosen in the dialog can have a number that the search
// never asks for.
CallLine FindBoard(uint32_t family, uint32_t number) {
    return Call("FgFindBoard", family, number, "*");
}

// The dialog's answers: kFgDialogCancelled cancels, anything else accepts.
constexpr uint32_t kDialogAccepted = 1;

TEST_F(ControlTest, DialogCancelledChangesNothing) {
    OpenDefault();
    // The script names a board although it cancels, so the plug-in must ignore the family and
    // number that come with this answer.
    simboard_script_dialog(kFgDialogCancelled, kFgFamily32, 0);
    EXPECT_EQ(0, plugin.AcqControl(kControlSelectBoard, 0, nullptr));
    EXPECT_EQ((Lines{Dialog().Returns(kFgDialogCancelled)}), stand_ins::Journal());
    // Probed only after the journal comparison, because the snap adds lines.
    EXPECT_TRUE(PluginIsOpen());
    EXPECT_TRUE(windows_double::MessageBoxes().empty());

    // Not chosen: the next open searches again.
    plugin.AcqClose();
    simtrace_clear_journal();
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    // The search starting at family 16 shows that the scripted family 32 was not kept as a choice.
    EXPECT_EQ((Lines{FindBoard(kFgFamily16, kFgSearchedBoardNumber).Ok()}),
              stand_ins::Calls({"FgFindBoard"}));
}

// Answers that accept, written raw on purpose: any answer but the one that
// cancels, 0 included.
struct AcceptCase {
    const char *name;
    uint32_t answer;
};

void PrintTo(const AcceptCase &c, std::ostream *out) { *out << "answer " << c.answer; }

class ControlDialogAcceptedTest : public ControlTest,
                                  public ::testing::WithParamInterface<AcceptCase> {};

// The default board is installed first and gets handle 256, the other one 257. A search would stop
// at the default board, so only the dialog's choice can lead to 257.
TEST_P(ControlDialogAcceptedTest, ReopensOnTheChosenBoard) {
    const uint32_t answer = GetParam().answer;
    InstallBoard(stand_ins::DefaultBoard());
    SimBoardDescription other = stand_ins::DefaultBoard();
    other.family = kFgFamily32;
    other.number = 3;
    InstallBoard(other);
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    simtrace_clear_journal();

    simboard_script_dialog(answer, kFgFamily32, 3);
    EXPECT_EQ(1, plugin.AcqControl(kControlSelectBoard, 0, nullptr));
    // Used twice: the open right after the dialog and the host's own later open must make the same
    // calls.
    const Lines opened = Lines{FindBoard(kFgFamily32, 3).Ok()} + journal::OpenFoundBoard("257");
    // The old connection is closed completely before the chosen board is looked for, so the two
    // are never open together.
    EXPECT_EQ(Lines{Dialog().Returns(answer)} + journal::CloseBoard() + opened,
              stand_ins::Journal());
    EXPECT_EQ(1u, simboard_open_boards());
    EXPECT_TRUE(windows_double::MessageBoxes().empty());

    // Chosen for good: the host's own open goes to it, without a search.
    plugin.AcqClose();
    simtrace_clear_journal();
    EXPECT_EQ(kOpenSucceeded, plugin.AcqOpen());
    EXPECT_EQ(opened, stand_ins::Journal());
}

INSTANTIATE_TEST_SUITE_P(Answers, ControlDialogAcceptedTest,
                         ::testing::Values(AcceptCase{"answer_1", 1}, AcceptCase{"answer_0", 0},
                                           AcceptCase{"answer_7", 7}),
                         journal::NamedRow());

TEST_F(ControlTest, DialogAcceptedWithNoBoardOpenOnlyOpens) {
    InstallBoard(stand_ins::DefaultBoard());
    simboard_script_dialog(kDialogAccepted, kFgFamily16, 0);
    EXPECT_EQ(1, plugin.AcqControl(kControlSelectBoard, 0, nullptr));
    // With nothing open there are no close calls. The chosen family 16, number 0 is also what a
    // search tries first, so the default open's list fits here.
    EXPECT_EQ((Lines{Dialog().Returns(kDialogAccepted)} + journal::OpenDefaultBoard()),
              stand_ins::Journal());
}

TEST_F(ControlTest, DialogAcceptedButBoardMissingTellsTheUser) {
    OpenDefault();
    // No such board is installed, so the dialog is accepted but the open that follows it fails.
    simboard_script_dialog(kDialogAccepted, kFgFamily64, 7);
    EXPECT_EQ(0, plugin.AcqControl(kControlSelectBoard, 0, nullptr));
    const std::string noBoard = journal::kNoBoard;
    // The close comes before the lookup, so a missing board costs the user the connection that was
    // open. The answer is 0, as after a cancel, but here the plug-in ends up closed.
    EXPECT_EQ((Lines{Dialog().Returns(kDialogAccepted)} + journal::CloseBoard() +
               Lines{FindBoard(kFgFamily64, 7).Returns(noBoard),
                     "MessageBoxA(0,\"Error opening the board\",\"Error\",8192)=1"}),
              stand_ins::Journal());
    const auto boxes = windows_double::MessageBoxes();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(nullptr, boxes[0].owner);
    EXPECT_EQ("Error opening the board", boxes[0].text);
    EXPECT_EQ("Error", boxes[0].caption);
    // The same style appears in the journal line above in decimal, as 8192.
    EXPECT_HEX_EQ(0x2000u, boxes[0].style);
    EXPECT_FALSE(PluginIsOpen());
    EXPECT_EQ(0u, simboard_open_boards());

    // The host's next open tries the chosen board again, without a search.
    simtrace_clear_journal();
    // The failed open does not drop the choice: the only lookup is for family 64, number 7, and
    // the default board, still installed, is not tried.
    EXPECT_EQ(kOpenFailed, plugin.AcqOpen());
    EXPECT_EQ((Lines{FindBoard(kFgFamily64, 7).Returns(noBoard)}), stand_ins::Journal());
    SimBoardDescription chosen = stand_ins::DefaultBoard();
    chosen.family = kFgFamily64;
    chosen.number = 7;
    InstallBoard(chosen);
    simtrace_clear_journal();
    EXPECT_EQ(kOpenSucceeded, plugin.AcqOpen());
    EXPECT_EQ((Lines{FindBoard(kFgFamily64, 7).Ok()}), stand_ins::Calls({"FgFindBoard"}));
    // Still the one box from the dialog. The host's own failed open reports through its result
    // alone.
    EXPECT_EQ(1u, windows_double::MessageBoxes().size());
}

TEST_F(ControlTest, ExternalTriggerAndChoiceCarryOverCloseAndOpen) {
    OpenDefault();
    EXPECT_EQ(0, plugin.AcqControl(kControlExternalTrigger, 1, nullptr));
    // Returns the view's earlier value, 0, not the 3 being stored.
    EXPECT_EQ(0, plugin.AcqControl(kControlEightBitView, 3, nullptr));
    simboard_script_dialog(kDialogAccepted, kFgFamily16, 0);
    // Accepting the dialog already closes and reopens the board, so the trigger setting has to
    // outlast two opens before it is read back.
    ASSERT_EQ(1, plugin.AcqControl(kControlSelectBoard, 0, nullptr));
    plugin.AcqClose();
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    EXPECT_EQ(1, plugin.AcqControl(kQuery + kControlExternalTrigger, 0, nullptr));
    EXPECT_EQ(0, plugin.AcqControl(kQuery + kControlEightBitView, 0, nullptr))
        << "every open resets the view";
    simtrace_clear_journal();
    // Reading the switch back is not enough: the snap must also act on it, connecting the trigger
    // input and disconnecting it again afterwards.
    plugin.AcqSnap();
    EXPECT_EQ(
        (Lines{Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerConnect).Ok(),
               Call("FgConnectExternalTrigger", 256, kFgTriggerInput, kFgTriggerDisconnect).Ok()}),
        stand_ins::Calls({"FgConnectExternalTrigger"}))
        << "the snap still waits for the external trigger";
    plugin.AcqClose();
    simtrace_clear_journal();
    ASSERT_EQ(kOpenSucceeded, plugin.AcqOpen());
    EXPECT_EQ((Lines{FindBoard(kFgFamily16, kFgSearchedBoardNumber).Ok()}),
              stand_ins::Calls({"FgFindBoard"}));
}

}  // namespace
