// The recorder as a library in this process, between calls made here and a
// board made here whose every call that may change the capture buffer
// draws a new frame into it at once: frames large enough to be hashed
// beside the caller keep the hash of the frame as delivered, and every line
// stays in call order, the lines of calls that went on meanwhile included.

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "simulator/recording/frame_hash.h"
#include "simulator/recording/recording_format.h"
#include "tests/record/run_folder.h"
#include "tools/record/captfg_record.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

namespace key = captfg_recording::key;

namespace fs = std::filesystem;

constexpr FgBoard kBoard = 7;
// Eight whole hash blocks and a tail: hashed on the recorder's helpers.
constexpr size_t kFrameBytes = 8 * captfg_recording::kFrameHashBlock + 100;

// The board made here: one capture buffer, the hash of every frame it
// delivered, and a new frame drawn by each call that may change the buffer.
struct TestBoard {
    // Borrowed from the test, whose vector must outlive the calls.
    uint8_t *buffer = nullptr;
    uint32_t drawn = 0;
    // In order of delivery, so a frame's place here is the index its line must carry.
    std::vector<uint64_t> delivered;
};
// Global because the board functions are given no context through which they could reach it.
TestBoard board;

// Overwrites the whole buffer, and with deliver also notes the hash before the board call returns.
// Without deliver the contents change but no frame is expected in the recording.
void Draw(bool deliver) {
    board.drawn += 1;
    memset(board.buffer, static_cast<int>(board.drawn & 0xFF), kFrameBytes);
    // The fill repeats after 256 frames; the full number in the middle keeps the frames different.
    // The place is not a multiple of four, hence memcpy rather than a store through a uint32_t
    // pointer.
    memcpy(board.buffer + kFrameBytes / 2, &board.drawn, sizeof board.drawn);
    if (deliver) board.delivered.push_back(captfg_recording::FrameHash(board.buffer, kFrameBytes));
}

FgStatus CAPTFG_CALL TestSetup(FgBoard, void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, uint32_t, uint32_t) {
    return kFgStatusOk;
}
// Draws before it returns, so the previous frame is gone by the time the caller has its answer. A
// recorder that forwarded this call while still reading that frame would record a wrong hash.
FgStatus CAPTFG_CALL TestWaitSignal(FgBoard, void *, uint32_t, uint32_t *out) {
    Draw(true);
    if (out != nullptr) *out = board.drawn;
    return kFgStatusOk;
}
FgStatus CAPTFG_CALL TestWaitDone(FgBoard, uint32_t) {
    Draw(true);
    return kFgStatusOk;
}
// Leaves the buffer alone, like TestInquire, so the recorder may let these calls go on while a
// frame is still being hashed.
FgStatus CAPTFG_CALL TestNextBank(FgBoard, uint32_t, uint32_t) { return kFgStatusOk; }
FgStatus CAPTFG_CALL TestInquire(FgBoard, uint32_t, uint32_t *value) {
    if (value != nullptr) *value = 1;
    return kFgStatusOk;
}
// Destroys the last delivered frame without delivering another, so a hash taken too late would
// match nothing in delivered.
FgStatus CAPTFG_CALL TestCommand(FgBoard, uint32_t, uint32_t, uint32_t, uint32_t) {
    Draw(false);
    return kFgStatusOk;
}
FgStatus CAPTFG_CALL TestCleanUp(FgBoard, uint32_t) {
    Draw(false);
    return kFgStatusOk;
}

// Gives the recorder the board's functions by exact name, and null for names outside the table.
void *Resolve(const char *name, void *) {
    const struct {
        const char *name;
        void *function;
    } table[] = {
        {"FgSetupAcquisition", reinterpret_cast<void *>(&TestSetup)},
        {"FgWaitSignal", reinterpret_cast<void *>(&TestWaitSignal)},
        {"FgWaitAcquisitionDone", reinterpret_cast<void *>(&TestWaitDone)},
        {"FgSetNextBank", reinterpret_cast<void *>(&TestNextBank)},
        {"FgInquire", reinterpret_cast<void *>(&TestInquire)},
        {"FgAcquisitionCommand", reinterpret_cast<void *>(&TestCommand)},
        {"FgCleanUpAcquisition", reinterpret_cast<void *>(&TestCleanUp)},
    };
    for (const auto &entry : table) {
        if (strcmp(entry.name, name) == 0) return entry.function;
    }
    return nullptr;
}

typedef int (*StartFn)(const char *, const char *, int, CaptfgRecordResolve, void *, char *,
                       size_t);
typedef int (*FinishFn)(void);
typedef FgStatus(CAPTFG_CALL *SetupFn)(FgBoard, void *, uint32_t, uint32_t, uint32_t, uint32_t,
                                       uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *WaitSignalFn)(FgBoard, void *, uint32_t, uint32_t *);
typedef FgStatus(CAPTFG_CALL *WaitDoneFn)(FgBoard, uint32_t);
typedef FgStatus(CAPTFG_CALL *NextBankFn)(FgBoard, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *InquireFn)(FgBoard, uint32_t, uint32_t *);
typedef FgStatus(CAPTFG_CALL *CommandFn)(FgBoard, uint32_t, uint32_t, uint32_t, uint32_t);
typedef FgStatus(CAPTFG_CALL *CleanUpFn)(FgBoard, uint32_t);

using record_test::Field;
using record_test::ProgramFolder;
using record_test::RunNumber;

// The recorder module's functions, loaded once for the process.
struct RecorderModule {
    // Stays null when loading failed. There is no destructor, so copies of the struct can share
    // the handle and none of them unloads the module.
    void *module = nullptr;
    void *Function(const char *name) const {
#if defined(_WIN32)
        return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
        return dlsym(module, name);
#endif
    }
};

// Fills error only on failure, and the caller tells failure by the null module.
RecorderModule LoadRecorder(std::string *error) {
    RecorderModule m;
#if defined(_WIN32)
    const fs::path path = ProgramFolder() / "captfg_record.dll";
    m.module = LoadLibraryA(path.string().c_str());
    if (m.module == nullptr) *error = "cannot load " + path.string();
#else
    const fs::path path = ProgramFolder() / "captfg_record.so";
    m.module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // dlerror describes the latest failure only, so it is read before another call of its family.
    if (m.module == nullptr) *error = dlerror();
#endif
    return m;
}

// Sixteen lower-case digits with leading zeros, as the recording writes a hash: 255 becomes
// 00000000000000ff.
std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

TEST(Recorder, LargeFramesKeepTheirHashAsDeliveredAndEveryLineItsPlace) {
    std::string error;
    const RecorderModule recorder = LoadRecorder(&error);
    ASSERT_NE(nullptr, recorder.module) << error;
    auto start = reinterpret_cast<StartFn>(recorder.Function("captfg_record_start"));
    auto finish = reinterpret_cast<FinishFn>(recorder.Function("captfg_record_finish"));
    auto setup = reinterpret_cast<SetupFn>(recorder.Function("FgSetupAcquisition"));
    auto waitSignal = reinterpret_cast<WaitSignalFn>(recorder.Function("FgWaitSignal"));
    auto waitDone = reinterpret_cast<WaitDoneFn>(recorder.Function("FgWaitAcquisitionDone"));
    auto nextBank = reinterpret_cast<NextBankFn>(recorder.Function("FgSetNextBank"));
    auto inquire = reinterpret_cast<InquireFn>(recorder.Function("FgInquire"));
    auto command = reinterpret_cast<CommandFn>(recorder.Function("FgAcquisitionCommand"));
    auto cleanUp = reinterpret_cast<CleanUpFn>(recorder.Function("FgCleanUpAcquisition"));
    ASSERT_TRUE(start && finish && setup && waitSignal && waitDone && nextBank && inquire &&
                command && cleanUp);

    // The board and the recorder both work on this memory, so it has to live until finish has
    // returned.
    std::vector<uint8_t> buffer(kFrameBytes);
    // Clears counts and hashes left by an earlier pass, should the test be repeated in one
    // process. The buffer has to be set before the first wait, as Draw writes through it.
    board = TestBoard{};
    board.buffer = buffer.data();
    const fs::path file = fs::temp_directory_path() / ("captfg-recorder-" + RunNumber() + ".jsonl");
    char why[256] = {};
    ASSERT_EQ(1, start(file.string().c_str(), "test board", 0, &Resolve, nullptr, why, sizeof why))
        << why;

    // The calls, as a sequence makes them: each wait followed at once by
    // calls that leave the buffer alone, then by the next wait, which
    // draws the next frame straight away.
    std::vector<std::string> calls;
    // Tells the recorder the address and size of the buffer; the waits that follow do not pass
    // them.
    setup(kBoard, buffer.data(), static_cast<uint32_t>(kFrameBytes), 0, kFgSetupFormat, 0, 0xFF, 0,
          kFgSetupBanks, kFgSetupLoop, 0);
    calls.push_back("FgSetupAcquisition");
    uint8_t signal[kFgSignalBytes] = {};
    uint32_t out = 0;
    // Each round makes three calls and delivers one frame, so after the loop there are ten calls
    // and three frames. The bank goes 0, 1, 0.
    for (uint32_t k = 0; k < 3; ++k) {
        waitSignal(kBoard, signal, 1000, &out);
        calls.push_back("FgWaitSignal");
        nextBank(kBoard, k % 2 == 0 ? kFgBank0 : kFgBank1, 0);
        calls.push_back("FgSetNextBank");
        uint32_t value = 0;
        inquire(kBoard, kFgInquireSignalsPerFrame, &value);
        calls.push_back("FgInquire");
    }
    waitDone(kBoard, 0);
    calls.push_back("FgWaitAcquisitionDone");
    // Comes straight after the fourth frame and draws over it, so that frame's hash must be
    // finished before the board gets this call.
    command(kBoard, kFgCommandFreeze, kFgOptionFreezeStop, 0, 0);
    calls.push_back("FgAcquisitionCommand");
    waitSignal(kBoard, signal, 1000, &out);
    calls.push_back("FgWaitSignal");
    // Draws once more. In all the board has drawn seven times and delivered five frames over 14
    // calls.
    cleanUp(kBoard, 0);
    calls.push_back("FgCleanUpAcquisition");
    // Has to come before the file is read, as it completes the recording and writes the end line.
    ASSERT_EQ(1, finish());

    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Closed before the removal, since Windows does not remove a file that is still open here.
    in.close();
    fs::remove(file);
    // The 14 calls make 16 lines.
    ASSERT_EQ(calls.size() + 2, lines.size()) << "a header, a line per call and an end line";
    // Counts the lines that carry a frame, apart from k, which counts calls. Frames 0 to 4 belong
    // to calls 2, 5, 8, 11 and 13.
    size_t frame = 0;
    for (size_t k = 0; k < calls.size(); ++k) {
        const std::string &line = lines[k + 1];
        EXPECT_EQ(std::to_string(k + 1), Field(line, key::kCallNumber)) << line;
        EXPECT_EQ(calls[k], Field(line, key::kFunction)) << line;
        if (line.find("\"frame\":") == std::string::npos) continue;
        // Stops the test before delivered is read past its end, should the recording hold more
        // frames than the board delivered.
        ASSERT_LT(frame, board.delivered.size()) << line;
        EXPECT_EQ(std::to_string(frame), Field(line, key::kIndex)) << line;
        EXPECT_EQ(Hex(board.delivered[frame]), Field(line, key::kHash))
            << "frame " << frame << " was not hashed as delivered: " << line;
        frame += 1;
    }
    // Needed because the loop skips lines without a frame: a recording that left out its last
    // frame, or all of them, would pass the checks above.
    EXPECT_EQ(board.delivered.size(), frame) << "every delivered frame has its hash";
}

}  // namespace
