// acqhost check: a conformance run on whatever board the plug-in
// drives. Each step prints one line, PASS, WARN or FAIL with the reason;
// a summary line follows, and the exit code is 0 only when nothing failed.
//
// The plug-in's AcqSnap, AcqGetSequence and AcqAdd have no time-out of
// their own, so each runs on a worker thread that the main thread waits for
// at most --timeout seconds. A board that does not come back in that time
// cannot be freed from outside the call: the check reports the step as
// FAIL, prints its summary and ends the process with exit code 3.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/frame_grabber_library.h"
#include "platform/host_image_library.h"
#include "plugin/entry_points.h"
#include "simulator/host/simhost_control.h"
#include "tools/acqhost/cli/flag_checks.h"
#include "tools/acqhost/commands/check/check.h"
#include "tools/acqhost/commands/check/check_verdicts.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/session/record_replay.h"
#include "tools/acqhost/session/reported_board.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"
#include "transfer/capture_layout.h"

#include <unistd.h>

namespace acqhost {
namespace {

using Clock = std::chrono::steady_clock;

// The sequence the check captures: kept frames, frames skipped first and
// before every kept frame.
constexpr uint32_t kSequenceFrames = 4;
// With these numbers the board acquires 2 + 4 x (1 + 1) = 10 frames, of which the 4th, 6th, 8th
// and 10th are kept.
constexpr uint32_t kSequenceSkipFirst = 2;
constexpr uint32_t kSequenceSkipBetween = 1;
// The integration: frames added, the divisor (their mean).
constexpr int32_t kIntegrationFrames = 4;

// A host image read back as samples (one per grey pixel, three per RGB
// pixel), whatever their width in bytes.
struct Samples {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t perPixel = 0;
    uint32_t sampleBytes = 0;
    // Row after row without padding: sample i of row y is values[y * width * perPixel + i]. Each
    // sample is widened to 32 bits, so images of different sample widths can be compared value by
    // value.
    std::vector<uint32_t> values;
};

// Reads the image into *out, replacing whatever it held. False passes on the reason in *error; an
// image of a type not listed below leaves its size in *out but no values.
bool ReadSamples(int32_t id, Samples *out, std::string *error) {
    HostImage image;
    if (!ReadHostImage(id, &image, error)) return false;
    const int32_t width = image.width, height = image.height, typeWord = image.typeWord;
    Samples &s = *out;
    s = Samples{};
    s.width = width;
    s.height = height;
    // The new-image flag is masked off first, so that an image carrying it is recognised by its
    // plain type.
    switch (typeWord & ~kHostTypeNewImageFlag) {
        case kHostTypeByte: s.perPixel = 1, s.sampleBytes = 1; break;
        case kHostTypeRgb: s.perPixel = 3, s.sampleBytes = 1; break;
        case kHostTypeUnsigned16:
        case kHostTypeUnsigned16Alt: s.perPixel = 1, s.sampleBytes = 2; break;
        case kHostTypeUnsigned32: s.perPixel = 1, s.sampleBytes = 4; break;
        default:
            *error = "image " + std::to_string(id) + " has type " + std::to_string(typeWord) +
                     ", which the check does not read";
            return false;
    }
    const size_t row = size_t{static_cast<uint32_t>(width)} * s.perPixel;
    s.values.resize(row * static_cast<uint32_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *line = image.Row(y);
        for (size_t i = 0; i < row; ++i) {
            uint32_t v = 0;
            for (uint32_t b = 0; b < s.sampleBytes; ++b) {
                // Samples are stored low byte first: the bytes 0x34 0x12 become 0x1234.
                v |= static_cast<uint32_t>(line[i * s.sampleBytes + b]) << (8 * b);
            }
            s.values[static_cast<size_t>(y) * row + i] = v;
        }
    }
    return true;
}

std::string Hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string Seconds(double seconds) {
    char text[32];
    snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// What the board library itself answers, opened apart from the plug-in.
struct DirectAnswers {
    // True once all four library functions were found, even if a call to one of them then fails.
    // False means that nothing could be asked, which is a warning and not a failure.
    bool reached = false;
    std::string failure;  // a call that failed, said as a sentence
    uint32_t width = 0, height = 0, depth = 0, frameBytes = 0;
};

// One run of the check. The steps share the session and what Inquiries learns about the frame
// (size, depth, bytes), so their order matters: the comparisons need those numbers, an open board
// and a captured frame. Verdicts collect in steps_ until Finish sums them up.
class Checker {
  public:
    Checker(const GlobalOptions &global, const CheckOptions &options)
        : s_(global), options_(options) {}

    int Run() {
        if (s_.global().select) {
            // Its runs open and close the board again and again, each open
            // a search of its own.
            Session::Fail(
                "check opens and closes the board itself, each time the board AcqOpen finds; "
                "leave --select out (the board file's first board is the one it checks)");
            return kExitUsage;
        }
        if (!s_.Start()) return kExitFailed;
        library_ =
            s_.library().path.empty() ? std::string("board library unknown") : s_.library().path;
        // The baseline for ErrorDisplay: messages shown while the session started are not counted
        // against the board.
        startShown_ = s_.Shown();
        // The first of these three to fail ends the chain, because the steps inside need the size
        // that Inquiries stores and the open board and frame that Snaps leaves behind. Those
        // inside do not depend on each other's verdicts, so each runs even after another has
        // failed.
        if (OpenCloseTwice() && Inquiries() && Snaps()) {
            Lines();
            FramesChange();
            Sequence();
            Integration();
        }
        // Reported in every run that got this far, also when the steps above stopped early.
        ErrorDisplay();
        s_.Close();
        return Finish();
    }

  private:
    // verdict is the printed word itself, PASS, WARN or FAIL; Finish counts by comparing with
    // these words.
    struct Step {
        std::string name;
        std::string verdict;
        std::string reason;
    };

    void Report(const std::string &name, const char *verdict, const std::string &reason) {
        // Finish takes the same mutex, which is not recursive, so neither function may call the
        // other while holding it.
        std::lock_guard<std::mutex> lock(reportMutex_);
        // Once a replay has diverged, steps are neither kept nor printed. Finish checks the same
        // condition and returns failure without a summary.
        if (ReplayDiverged()) return;
        steps_.push_back({name, verdict, reason});
        if (!options_.json) {
            printf("%-4s %-15s %s\n", verdict, name.c_str(), reason.c_str());
            // Flushed line by line, so that a user watching a slow board sees each verdict as it
            // falls, even through a pipe.
            fflush(stdout);
        }
    }
    bool Pass(const std::string &name, const std::string &reason) {
        Report(name, "PASS", reason);
        return true;
    }
    // A warning returns true like a pass: Inquiries can return it directly and the run goes on.
    bool Warn(const std::string &name, const std::string &reason) {
        Report(name, "WARN", reason);
        return true;
    }
    // Returns false so that a step can report and give up in one statement, return Failed(...).
    bool Failed(const std::string &name, const std::string &reason) {
        Report(name, "FAIL", reason);
        return false;
    }

    // The summary (and the JSON document); the exit code.
    int Finish() {
        std::lock_guard<std::mutex> lock(reportMutex_);
        if (ReplayDiverged()) return kExitFailed;
        size_t passed = 0, warned = 0, failed = 0;
        nlohmann::json steps = nlohmann::json::array();
        for (const Step &step : steps_) {
            // Each comparison adds 0 or 1, so every step lands in exactly one of the three counts.
            passed += step.verdict == "PASS";
            warned += step.verdict == "WARN";
            failed += step.verdict == "FAIL";
            steps.push_back(
                {{"step", step.name}, {"verdict", step.verdict}, {"reason", step.reason}});
        }
        if (options_.json) {
            const nlohmann::json document = {
                {"boardLibrary", library_}, {"simulated", s_.simulated()},
                {"steps", steps},           {"passed", passed},
                {"warned", warned},         {"failed", failed}};
            printf("%s\n", document.dump(2).c_str());
        } else {
            printf("check: %zu passed, %zu warned, %zu failed (%s)\n", passed, warned, failed,
                   library_.c_str());
        }
        // Needed before the stuck path in WithinTime, which leaves through _exit: that call does
        // not flush stdio, and a buffered summary would be lost.
        fflush(stdout);
        // Warnings leave the exit code at 0.
        return failed == 0 ? kExitOk : kExitFailed;
    }

    // Runs a call that may never return on a worker thread; when it does not
    // come back within the time-out, the step fails and the process ends.
    void WithinTime(const std::string &name, const char *what, const std::function<void()> &call,
                    double *seconds) {
        struct Shared {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
        };
        // Held by shared pointer and copied into the worker along with the call, so that the mutex
        // and the flag stay alive as long as either thread uses them.
        auto shared = std::make_shared<Shared>();
        const Clock::time_point start = Clock::now();
        std::thread worker([shared, call] {
            call();
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->finished = true;
            shared->done.notify_all();
        });
        std::unique_lock<std::mutex> lock(shared->mutex);
        // The predicate covers both a worker that finished before this wait began, whose
        // notification nobody heard, and a wake-up without cause. The clock started before the
        // thread did, but the time-out counts from here.
        const bool finished =
            shared->done.wait_for(lock, std::chrono::duration<double>(options_.timeout),
                                  [&] { return shared->finished; });
        lock.unlock();
        if (!finished) {
            // Joining would wait for the very call that hangs, and destroying a thread that is
            // still joinable would terminate the program.
            worker.detach();
            Failed(name,
                   std::string(what) + " did not return within " + Seconds(options_.timeout) +
                       ": the board is stuck (no frame or trigger came); the check ends here");
            // Prints the summary with the failed step in it. Its exit code is dropped in favour of
            // the one that means stuck.
            Finish();
            // Ends the process without running destructors or unwinding the callers. The worker
            // may still be writing into the locals and frame buffers that its call refers to, and
            // they stay in place until the process is gone. So WithinTime returns only when the
            // call has finished, which is what lets callers capture their locals by reference.
            _exit(kExitCheckStuck);
        }
        // After the join, whatever the call wrote is visible here and nothing else writes to it.
        worker.join();
        *seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }

    // The second round shows that closing gave the board back: a board still held would refuse to
    // open again. On success the board is left closed, and the next step opens it itself.
    bool OpenCloseTwice() {
        for (int round = 1; round <= 2; ++round) {
            const int32_t result = s_.TryOpen();
            if (result != kOpenSucceeded) {
                return Failed("open-close",
                              "round " + std::to_string(round) + ": " + OpenResultSentence(result));
            }
            s_.Close();
        }
        return Pass("open-close", "AcqOpen and AcqClose succeeded twice");
    }

    // The board library's own answers, through FgFindBoard (the families the
    // plug-in searches, board number 0), FgOpenBoard and FgInquire, with the
    // plug-in's board closed.
    DirectAnswers AskTheLibrary() {
        DirectAnswers a;
        const BoardLibrary &lib = s_.library();
        auto find =
            reinterpret_cast<decltype(&FgFindBoard)>(BoardLibraryFunction(lib, "FgFindBoard", 12));
        auto open =
            reinterpret_cast<decltype(&FgOpenBoard)>(BoardLibraryFunction(lib, "FgOpenBoard", 12));
        auto close =
            reinterpret_cast<decltype(&FgCloseBoard)>(BoardLibraryFunction(lib, "FgCloseBoard", 4));
        auto inquire =
            reinterpret_cast<decltype(&FgInquire)>(BoardLibraryFunction(lib, "FgInquire", 12));
        // One missing function is enough to give up, as the answers need all four. reached stays
        // false and Inquiries turns that into a warning.
        if (find == nullptr || open == nullptr || close == nullptr || inquire == nullptr) return a;
        a.reached = true;
        // FgFindBoard fills this block and FgOpenBoard takes it to know which board to open.
        std::vector<uint8_t> identity(kFgBoardIdentityBytes, 0);
        bool found = false;
        for (uint32_t family : kFgSearchedFamilies) {
            // The first family with a board wins, so the order of kFgSearchedFamilies decides
            // which board is asked.
            if (find(family, kFgSearchedBoardNumber, identity.data()) == kFgStatusOk) {
                found = true;
                break;
            }
        }
        if (!found) {
            a.failure = "FgFindBoard found no board of the families the plug-in searches";
            return a;
        }
        FgBoard board = 0;
        const FgStatus opened = open(identity.data(), &board, kFgOpenMode);
        if (opened != kFgStatusOk) {
            a.failure = "FgOpenBoard answered status " + Hex(opened);
            return a;
        }
        const struct {
            uint32_t code;
            uint32_t *value;
        } asks[] = {{kFgInquireWidth, &a.width},
                    {kFgInquireHeight, &a.height},
                    {kFgInquirePixelDepth, &a.depth},
                    {kFgInquireFrameBytes, &a.frameBytes}};
        // All four questions are put even after one fails, but the sentence names the first
        // failure.
        for (const auto &ask : asks) {
            const FgStatus status = inquire(board, ask.code, ask.value);
            if (status != kFgStatusOk && a.failure.empty()) {
                a.failure =
                    "FgInquire(" + std::to_string(ask.code) + ") answered status " + Hex(status);
            }
        }
        // The board has to be free again, since Snaps opens it through the plug-in next.
        close(board);
        return a;
    }

    // Asks the plug-in first and the board library second, and compares the two. The sizes and
    // depths stored here are what the later steps allocate and index by.
    bool Inquiries() {
        const int32_t opened = s_.TryOpen();
        if (opened != kOpenSucceeded) {
            return Failed("inquiries", "opened once more: " + OpenResultSentence(opened));
        }
        // A failed inquiry is noticed by the errors it shows, not by its value, so the count is
        // taken before the three calls and compared after them.
        const size_t shown = s_.Shown();
        width_ = s_.Control(kControlWidth);
        height_ = s_.Control(kControlHeight);
        reportedDepth_ = s_.Control(kControlDepth);
        // Closed before AskTheLibrary, which opens the same board for itself.
        s_.Close();
        if (s_.Shown() != shown) {
            return Failed("inquiries",
                          "the width, height or depth inquiry (AcqControl 0, 1, 14) "
                          "showed an error (above)");
        }
        // Later steps cast these to unsigned and size their buffers with them, so zero and
        // negative values must stop here.
        if (width_ <= 0 || height_ <= 0) {
            return Failed("inquiries", "the plug-in reports a " + std::to_string(width_) + " x " +
                                           std::to_string(height_) + " frame");
        }
        if (reportedDepth_ <= 0 || reportedDepth_ > 32) {
            return Failed("inquiries", "the plug-in reports a depth of " +
                                           std::to_string(reportedDepth_) + " bits");
        }
        const std::string told = std::to_string(width_) + " x " + std::to_string(height_) + ", " +
                                 std::to_string(reportedDepth_) + " bits as reported";
        const DirectAnswers a = AskTheLibrary();
        if (!a.reached) {
            // depth_ and frameBytes_ stay 0 on this path, and the later steps then fall back on
            // the depth the plug-in reported.
            return Warn("inquiries", told +
                                         "; the board library's own inquiries cannot be "
                                         "reached, so the frame size is not checked");
        }
        if (!a.failure.empty()) return Failed("inquiries", "asked directly, " + a.failure);
        depth_ = a.depth;
        frameBytes_ = a.frameBytes;
        // The first factor is widened to 64 bits, so the whole product is computed there and a
        // large frame does not wrap at 4 GiB before it is compared.
        const uint64_t expected = uint64_t{a.width} * a.height * CaptureBytesPerPixel(a.depth);
        if (a.width != static_cast<uint32_t>(width_) ||
            a.height != static_cast<uint32_t>(height_)) {
            return Failed("inquiries", "the board answers " + std::to_string(a.width) + " x " +
                                           std::to_string(a.height) + ", the plug-in reports " +
                                           told);
        }
        // The plug-in reports two depths differently from the board: 10 bits as 12 and 32 bits as
        // 24. A 10-bit board with a reported depth of 12 therefore agrees, while a reported 10
        // would fail; other depths must be equal.
        const uint32_t toldDepth = a.depth == 10 ? 12 : a.depth == 32 ? 24 : a.depth;
        if (toldDepth != static_cast<uint32_t>(reportedDepth_)) {
            return Failed("inquiries", "the board answers " + std::to_string(a.depth) +
                                           " bits, the plug-in reports " +
                                           std::to_string(reportedDepth_));
        }
        if (a.frameBytes != expected) {
            return Failed("inquiries",
                          "the board reports " + std::to_string(a.frameBytes) +
                              " bytes a frame, but width x height x bytes per pixel is " +
                              std::to_string(a.width) + " x " + std::to_string(a.height) + " x " +
                              std::to_string(CaptureBytesPerPixel(a.depth)) + " = " +
                              std::to_string(expected));
        }
        return Pass("inquiries", told + " (the board: " + std::to_string(a.depth) + " bits, " +
                                     std::to_string(a.frameBytes) +
                                     " bytes a frame = width x height x bytes per pixel)");
    }

    // One snap under the watchdog; false (said so) when it showed an error.
    bool SnapOnce(const std::string &name, const char *how) {
        // Success is judged by whether the snap showed an error, so the count is taken just before
        // the call.
        const size_t shown = s_.Shown();
        double seconds = 0;
        Plugin &p = s_.plugin();
        WithinTime(
            name, "AcqSnap", [&p] { p.AcqSnap(); }, &seconds);
        if (s_.Shown() != shown) {
            return Failed(name, std::string("the snap ") + how +
                                    " showed an error (above): the frame did not come");
        }
        // Set after a good snap only, so the time in a PASS line belongs to the snap it describes.
        lastSnapSeconds_ = seconds;
        return true;
    }

    // Leaves the board open with a frame captured, which Lines and FramesChange copy without
    // snapping first.
    bool Snaps() {
        const int32_t opened = s_.TryOpen();
        if (opened != kOpenSucceeded) {
            return Failed("snap", "opened once more: " + OpenResultSentence(opened));
        }
        bool ok = SnapOnce("snap", "under the board's trigger mode");
        if (ok)
            Pass("snap", "a frame under the board's trigger mode in " + Seconds(lastSnapSeconds_));
        // Tried even when the plain snap failed, so one run tells about both trigger modes.
        if (options_.external) {
            s_.Control(kControlExternalTrigger, 1);
            const bool external = SnapOnce("snap-external", "under the external trigger");
            // Switched back before the result is looked at, so that a failed snap does not leave
            // the later steps waiting for external triggers.
            s_.Control(kControlExternalTrigger, 0);
            if (external) {
                Pass("snap-external",
                     "a frame under the external trigger in " + Seconds(lastSnapSeconds_));
            }
            // Either failure makes the step false and keeps the frame comparisons from running.
            ok = ok && external;
        }
        return ok;
    }

    // The last frame copied whole (AcqGetImage into a new image), read back.
    bool CopyFrame(const std::string &name, Samples *frame) {
        // Image ids are not negative; a negative answer is an error code, which the sentence
        // explains.
        const int32_t id = s_.plugin().AcqGetImage(kNewImage);
        if (id < 0) return Failed(name, ImageResultSentence(id));
        // Handed to the session before the read, so that the early return below does not skip it.
        s_.Own(id);
        std::string error;
        if (!ReadSamples(id, frame, &error)) return Failed(name, error);
        return true;
    }

    // Every line of the last frame (AcqGetLine) against its whole-frame copy.
    bool LinesAgree(bool eightBit, std::string *difference) {
        // False comes in two kinds. With text in *difference the caller has yet to report it; with
        // *difference empty, CopyFrame has already reported its own failure, and a second FAIL
        // line would count it twice.
        Samples frame;
        if (!CopyFrame(eightBit ? "lines-8-bit" : "lines", &frame)) {
            *difference = "";
            return false;
        }
        // Uses the board's own depth when it is known and the reported one otherwise.
        const uint32_t lineBytes =
            LineOutputBytesPerPixel(depth_ != 0 ? depth_ : reportedDepth_, eightBit);
        // The samples can be matched by index only if both sides give a pixel the same number of
        // bytes, so this comes before any line is read.
        if (frame.perPixel * frame.sampleBytes != lineBytes) {
            *difference = "the frame copy holds " +
                          std::to_string(frame.perPixel * frame.sampleBytes) +
                          " bytes a pixel, a line " + std::to_string(lineBytes);
            return false;
        }
        const size_t width = static_cast<size_t>(width_);
        std::vector<uint8_t> line(width * lineBytes);
        for (int32_t y = 0; y < height_; ++y) {
            // Refilled for each line. Otherwise bytes that AcqGetLine left alone would still hold
            // the previous line, and could pass as correct where neighbouring lines are alike.
            std::fill(line.begin(), line.end(), kUnwrittenByte);
            s_.plugin().AcqGetLine(0, static_cast<uint32_t>(y), width_, line.data());
            for (size_t i = 0; i < width * frame.perPixel; ++i) {
                uint32_t v = 0;
                for (uint32_t b = 0; b < frame.sampleBytes; ++b) {
                    // Low byte first, as in ReadSamples, so equal bytes give equal values.
                    v |= static_cast<uint32_t>(line[i * frame.sampleBytes + b]) << (8 * b);
                }
                const uint32_t copied =
                    frame.values[static_cast<size_t>(y) * width * frame.perPixel + i];
                if (v != copied) {
                    *difference = "line " + std::to_string(y) + ", sample " + std::to_string(i) +
                                  ": AcqGetLine gave " + Hex(v) + ", the frame copy " + Hex(copied);
                    return false;
                }
            }
        }
        return true;
    }

    void Lines() {
        std::string difference;
        if (LinesAgree(false, &difference)) {
            Pass("lines", "every line at full depth equals the whole-frame copy");
        } else if (!difference.empty()) {
            // An empty difference means the failure has already been reported.
            Failed("lines", difference);
        }
        // LinesAgree takes a fresh copy under this setting, so both sides of the second comparison
        // are in the 8-bit view.
        s_.Control(kControlEightBitView, 1);
        if (LinesAgree(true, &difference)) {
            Pass("lines-8-bit", "every line in the 8-bit view equals the whole-frame copy");
        } else if (!difference.empty()) {
            Failed("lines-8-bit", difference);
        }
        // Back to full depth whatever the outcome, because the following steps copy frames at full
        // depth.
        s_.Control(kControlEightBitView, 0);
    }

    void FramesChange() {
        const char *name = "frames-change";
        Samples first;
        if (!CopyFrame(name, &first)) return;
        // Up to two more frames are compared with the first, and one differing sample is enough.
        // Falling out of the loop means both equalled the first, hence three identical frames.
        for (int more = 1; more <= 2; ++more) {
            if (!SnapOnce(name, "for the next frame")) return;
            Samples next;
            if (!CopyFrame(name, &next)) return;
            size_t changed = 0;
            // Bounded by both sizes, so copies of unequal length are compared over their common
            // part.
            for (size_t i = 0; i < next.values.size() && i < first.values.size(); ++i) {
                changed += next.values[i] != first.values[i];
            }
            if (changed > 0) {
                Pass(name, std::to_string(changed) + " samples of the next frame differ");
                return;
            }
        }
        Failed(name,
               "three consecutive frames are the same byte for byte: the board neither "
               "numbers nor changes its frames");
    }

    // Captures into buffers of its own and judges by the frame numbers in them. Where the frames
    // carry none, it can at most say whether neighbouring frames differ, which is a warning.
    void Sequence() {
        const char *name = "sequence";
        // Widened before multiplying, so that on a 64-bit system the product does not wrap at 32
        // bits.
        const size_t pixels =
            size_t{static_cast<uint32_t>(width_)} * static_cast<uint32_t>(height_);
        // Each buffer must hold a whole frame as the board delivers it: the larger of the frame
        // size the board reported and the computed one, or an estimate from the reported depth
        // when the board could not be asked.
        const size_t bytes =
            depth_ != 0
                ? std::max<size_t>(frameBytes_, pixels * CaptureBytesPerPixel(depth_))
                : FrameBufferBytes(static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                                   static_cast<uint32_t>(reportedDepth_));
        // Each frame gets its own buffer, filled with the same marker byte, so that buffers
        // nothing was written to are equal to one another.
        std::vector<std::vector<uint8_t>> frames(kSequenceFrames,
                                                 std::vector<uint8_t>(bytes, kUnwrittenByte));
        std::vector<void *> buffers;
        for (auto &f : frames) buffers.push_back(f.data());
        const size_t shown = s_.Shown();
        // Starts as a failure, so that only an answer from the call can count as captured.
        int32_t result = kSequenceFailed;
        double seconds = 0;
        Plugin &p = s_.plugin();
        WithinTime(
            name, "AcqGetSequence",
            [&] {
                result = p.AcqGetSequence(buffers.data(), kSequenceFrames, kSequenceSkipFirst,
                                          kSequenceSkipBetween, 0);
            },
            &seconds);
        if (result != kSequenceCaptured) {
            Failed(name, SequenceResultSentence(result));
            return;
        }
        if (s_.Shown() != shown) {
            Failed(name, "the sequence showed an error (above)");
            return;
        }
        // The rate counts the skipped frames too, since the board acquires them as well: 2 + 4 x 2
        // = 10 frames in 0.500 s are 20.0 frames per second.
        const double acquired = kSequenceSkipFirst + kSequenceFrames * (kSequenceSkipBetween + 1.0);
        char rate[96];
        snprintf(rate, sizeof rate, "; %.0f frames acquired in %.3f s: %.1f frames per second",
                 acquired, seconds, seconds > 0 ? acquired / seconds : 0.0);
        std::vector<uint32_t> stamps;
        for (auto &f : frames) stamps.push_back(FrameStamp(f.data()));
        const Judged judged = SequenceStampsVerdict(stamps, kSequenceSkipBetween);
        if (judged.verdict == Verdict::kPass) {
            Pass(name, judged.reason + rate);
            return;
        }
        if (judged.verdict == Verdict::kFail) {
            Failed(name, judged.reason);
            return;
        }
        // The remaining verdict means the stamps settle nothing. Whole buffers are then compared,
        // each with the one before it; both outcomes are warnings, since differing frames do not
        // show how many were skipped in between.
        bool distinct = true;
        for (size_t k = 1; k < frames.size(); ++k)
            distinct = distinct && frames[k] != frames[k - 1];
        if (distinct) {
            Warn(name,
                 "the kept frames differ but carry no frame number in bytes 0 to 3, so "
                 "which frames were kept cannot be told" +
                     std::string(rate));
        } else {
            Warn(name,
                 "kept frames repeat one another and carry no frame number; the skips "
                 "cannot be told" +
                     std::string(rate));
        }
    }

    // AcqAdd(4, 4) against frames captured around it. The frames AcqAdd
    // adds are not handed out, so two comparisons stand in: every sample
    // that held the same value in the four frames before and the four after
    // (and is not 0 or the largest sample, where noise is clipped) must come
    // out of the mean unchanged; and the mean over all samples must equal the
    // captured frames' within one step plus half a per cent of their average
    // (noise and motion average out; the division's rounding stays under one).
    void Integration() {
        const char *name = "integration";
        // Entries 0 to 3 are captured before the integration and 4 to 7 after it.
        std::vector<Samples> frames(2 * kIntegrationFrames);
        for (int32_t k = 0; k < kIntegrationFrames; ++k) {
            if (!SnapOnce(name, "before the integration") || !CopyFrame(name, &frames[k])) return;
        }
        const size_t shown = s_.Shown();
        // Negative, and so a failure, until AcqAdd has answered.
        int32_t id = -1;
        double seconds = 0;
        Plugin &p = s_.plugin();
        const ProgressHook hook{nullptr, 0};
        WithinTime(
            name, "AcqAdd", [&] { id = p.AcqAdd(kIntegrationFrames, kIntegrationFrames, &hook); },
            &seconds);
        if (id < 0) {
            Failed(name, IntegrationResultSentence(id));
            return;
        }
        s_.Own(id);
        if (s_.Shown() != shown) {
            Failed(name, "the integration showed an error (above)");
            return;
        }
        Samples mean;
        std::string error;
        if (!ReadSamples(id, &mean, &error)) {
            Failed(name, error);
            return;
        }
        for (int32_t k = kIntegrationFrames; k < 2 * kIntegrationFrames; ++k) {
            if (!SnapOnce(name, "after the integration") || !CopyFrame(name, &frames[k])) return;
        }
        // Everything below matches samples by index, so the shapes must agree first. The width of
        // a sample is left out on purpose of the comparison: the values are already widened, and a
        // mean stored in wider samples compares just as well.
        if (mean.width != frames[0].width || mean.height != frames[0].height ||
            mean.perPixel != frames[0].perPixel) {
            Failed(name, "the integration is " + std::to_string(mean.width) + " x " +
                             std::to_string(mean.height) + " with " +
                             std::to_string(mean.perPixel) + " samples a pixel, the frames " +
                             std::to_string(frames[0].width) + " x " +
                             std::to_string(frames[0].height) + " with " +
                             std::to_string(frames[0].perPixel));
            return;
        }
        const uint32_t depth = depth_ != 0 ? depth_ : static_cast<uint32_t>(reportedDepth_);
        // The value at which a sample clips: 255 for one-byte samples, otherwise all bits of the
        // depth, so 12 bits give 4095. The cap at 16 also keeps the shift within its 32-bit type.
        const uint32_t largest =
            frames[0].sampleBytes == 1 ? 0xFFu : (1u << std::min(depth, 16u)) - 1;
        size_t compared = 0, moving = 0;
        double meanSum = 0, frameSum = 0;
        // One pass does both comparisons. The two sums take in every sample, including those that
        // the exact comparison then leaves out.
        for (size_t i = 0; i < mean.values.size(); ++i) {
            const uint32_t v = frames[0].values[i];
            bool still = true;
            for (const Samples &f : frames) {
                still = still && f.values[i] == v;
                frameSum += f.values[i];
            }
            meanSum += mean.values[i];
            // A sample that is 7 in seven frames and 8 in one counts as moving, because the frames
            // that were added may have held either value.
            if (!still || v == 0 || v >= largest) {
                moving += 1;
                continue;
            }
            compared += 1;
            // Four times the same value divided by four is that value again, so no tolerance is
            // given here: a steady 100 must come out as 100.
            if (mean.values[i] != v) {
                Failed(name, "sample " + std::to_string(i) + " is " + Hex(v) +
                                 " in the eight frames around the integration, but the mean of "
                                 "four is " +
                                 Hex(mean.values[i]));
                return;
            }
        }
        const double count = static_cast<double>(mean.values.size());
        const double integrated = meanSum / count;
        // frameSum runs over all eight frames, so it is divided by eight times the samples of one
        // frame to compare with the average of the mean.
        const double captured = frameSum / (count * static_cast<double>(frames.size()));
        const Judged judged = IntegrationAverageVerdict(integrated, captured, kIntegrationFrames);
        if (judged.verdict == Verdict::kFail) {
            Failed(name, judged.reason);
            return;
        }
        const std::string &averages = judged.reason;
        // On a noisy or moving picture no sample may qualify for the exact comparison. The step
        // still passes, on the averages alone, and says so.
        if (compared == 0) {
            Pass(name, std::string("no sample held still over the frames, so the averages "
                                   "compare: ") +
                           averages + "; " + Seconds(seconds));
            return;
        }
        Pass(name, "the mean of 4 frames keeps all " + std::to_string(compared) +
                       " samples that held still (" + std::to_string(moving) +
                       " that change or clip left out) and " + averages + "; " + Seconds(seconds));
    }

    void ErrorDisplay() {
        // Counts from the start of the run, so an error that already failed a step shows up here
        // as well, and one bad snap can give two FAIL lines.
        const size_t shown = s_.Shown() - startShown_;
        if (shown > 0) {
            Failed("error-display",
                   std::to_string(shown) + " error displays or message boxes appeared (above)");
        } else if (s_.simulated()) {
            Pass("error-display", "no error display of the board and no message box appeared");
        } else {
            Warn("error-display",
                 "no message box appeared; the board library's own error "
                 "display cannot be seen from acqhost (look at the screen or "
                 "standard error)");
        }
    }

    Session s_;
    // A reference: the caller's options must outlive the checker.
    const CheckOptions &options_;
    // Guards steps_ and keeps printed lines whole.
    std::mutex reportMutex_;
    std::vector<Step> steps_;
    std::string library_;
    size_t startShown_ = 0;
    int32_t width_ = 0, height_ = 0, reportedDepth_ = 0;
    uint32_t depth_ = 0, frameBytes_ = 0;  // the board's own answers (0: not reached)
    double lastSnapSeconds_ = 0;
};

}  // namespace

// CLI11 keeps the pointers into *o and writes through them when it parses, so *o must live until
// the parse is over.
void AddCheckFlags(CLI::App *c, CheckOptions *o) {
    c->description(
        "conformance run on the attached board: a PASS, WARN "
        "or FAIL line per step, exit 0 when none failed");
    c->add_flag("--json", o->json, "one JSON document instead of lines");
    c->add_flag("--external", o->external,
                "also snap under the external trigger (control code 12)");
    // The lower bound rules out a zero time-out, under which a healthy board would be called
    // stuck. The default shown in the help is the value o->timeout holds at this moment, so
    // defaults must be set before this call.
    c->add_option("--timeout", o->timeout,
                  "seconds a snap, sequence or integration may take before the check "
                  "reports the board stuck and ends with exit code 3")
        ->check(Number(0.1, 3600))
        ->capture_default_str();
}

int RunCheck(const GlobalOptions &global, const CheckOptions &options) {
    Checker checker(global, options);
    return checker.Run();
}

}  // namespace acqhost
