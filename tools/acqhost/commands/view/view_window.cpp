/// \file
/// \brief acqhost view: live acquisition shown in an SDL2 window. One loop
/// does everything: the window's events, one frame copy through the
/// plug-in's exports (AcqGetImage into one host image), the drawing, then a
/// wait to the display's next turn. The board runs by its own clock; the
/// frames it made between two copies are counted as skipped.

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <stdarg.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/frame_grabber_library.h"
#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "tools/acqhost/cli/limits.h"
#include "tools/acqhost/commands/view/view_command.h"
#include "tools/acqhost/commands/view/view_font.h"
#include "tools/acqhost/commands/view/view_picture.h"
#include "tools/acqhost/console/text_format.h"
#include "tools/acqhost/files/host_image.h"
#include "tools/acqhost/files/image_files.h"
#include "tools/acqhost/files/png_file.h"
#include "tools/acqhost/session/result_messages.h"
#include "tools/acqhost/session/session.h"

namespace acqhost {

bool ViewerBuilt() { return true; }

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kStatusLines = 5;
constexpr int32_t kStatusHeight = kStatusLines * kViewGlyphHeight + 4;
constexpr int32_t kNarrowestWindow = 480;
constexpr uint32_t kBackground = 0xFF181818u;
constexpr uint32_t kStatusBackground = 0xFF000000u;
constexpr uint32_t kStatusText = 0xFFE0E0E0u;
constexpr uint32_t kMessageText = 0xFF80FF80u;
constexpr uint32_t kErrorText = 0xFFFF5050u;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A line on standard output, out at once: scripts and tests follow them.
void Say(const char *format, ...) __attribute__((format(printf, 1, 2)));
void Say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    fputs("view: ", stdout);
    vprintf(format, args);
    fputc('\n', stdout);
    fflush(stdout);
    va_end(args);
}

class Viewer;
Viewer *integrating = nullptr;  // the viewer whose integration reports progress

class Viewer {
  public:
    Viewer(const GlobalOptions &global, const ViewOptions &options)
        : global_(global), options_(options), session_(global) {}
    Viewer(const Viewer &) = delete;
    Viewer &operator=(const Viewer &) = delete;
    ~Viewer() {
        DeleteImage(&liveImage_);
        DeleteImage(&meanImage_);
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        // SDL_Quit is left out on purpose: it unloads the window system's
        // libraries, and what they leave behind then shows up in the leak
        // checker without a name, mixed with ours. The process ends next.
    }

    int Run();
    int32_t OnProgress(int32_t code, int32_t a, int32_t b);

  private:
    bool Setup();
    bool OpenWindow();
    bool MakeLiveImage();
    void DeleteImage(int32_t *image);
    void DropFrame();
    void Copy();
    void TakeFrame(int32_t image);
    void HandleEvents();
    void OnKey(SDL_Keycode key);
    void Freeze(bool freeze);
    void Start();
    void SwitchEightBit();
    void SwitchTrigger();
    void Integrate();
    void SelectBoard();
    void Save();
    void UpdateRates();
    void Draw(bool readBack);
    void DrawStatus(uint32_t *pixels, int32_t pitch, int32_t width);
    bool WriteScreenshot();
    bool WriteFrame(const std::string &path, const FileChoice &choice, const char *what);
    void Error(const std::string &sentence);
    void Message(const std::string &text);
    uint32_t SampleDepth() const { return eightBit_ ? 8 : static_cast<uint32_t>(depth_); }

    const GlobalOptions &global_;
    const ViewOptions &options_;
    Session session_;
    SDL_Window *window_ = nullptr;
    SDL_Renderer *renderer_ = nullptr;
    SDL_Texture *texture_ = nullptr;
    int32_t textureWidth_ = 0, textureHeight_ = 0;
    std::vector<uint32_t> pixels_;
    std::vector<uint8_t> readBack_;
    int32_t readBackWidth_ = 0, readBackHeight_ = 0;

    // The board as the exports report it.
    int32_t width_ = 0, height_ = 0, depth_ = 0;
    bool eightBit_ = false, trigger_ = false;
    int boardIndex_ = -1;   // the simulated board's index, or -1
    bool stamped_ = false;  // frames carry the board's frame number

    // The host images. frame_ holds row addresses into shownImage_ (the
    // live or the mean image, or -1 with no frame): an image is deleted only
    // through DeleteImage, which lets go of the frame first.
    int32_t liveImage_ = -1;
    int32_t meanImage_ = -1;  // the last integration's result, shown while frozen
    int32_t shownImage_ = -1;
    ViewFrame frame_;
    FrameFigures figures_;
    Levels levels_;
    std::vector<uint32_t> histogram_;
    bool haveFrame_ = false;

    bool quit_ = false, frozen_ = false, fit_ = true, fullRange_ = false, showHistogram_ = false;
    int32_t panX_ = 0, panY_ = 0;
    Placement placement_;

    // Counting.
    uint64_t attempts_ = 0;  // frame copies asked for, shown or failed
    uint64_t shown_ = 0;     // frames copied and shown
    uint64_t skipped_ = 0;
    uint32_t frameNumber_ = 0;
    bool haveNumber_ = false;
    uint32_t failures_ = 0;
    std::string firstFailure_;
    Clock::time_point start_;
    Clock::duration copyTime_{}, displayTime_{};
    Clock::time_point markTime_;
    uint64_t markShown_ = 0, markBoardFrames_ = 0, boardFrames_ = 0;
    double boardFps_ = -1, displayFps_ = 0;

    std::string message_;
    std::string error_;
    std::string title_;
    Clock::time_point titleTime_;

    // An integration under way.
    bool integrating_ = false;
    int32_t progressMaximum_ = 0, progressPosition_ = 0, progressCalls_ = 0;
    bool cancelIntegration_ = false;
};

int32_t CAPTFG_CALL ViewProgress(int32_t code, int32_t a, int32_t b, int32_t) {
    return integrating != nullptr ? integrating->OnProgress(code, a, b) : 0;
}

void Viewer::Error(const std::string &sentence) {
    failures_ += 1;
    if (firstFailure_.empty()) firstFailure_ = sentence;
    // A board that fails every frame says so once, not at the display's
    // rate; the status line counts.
    if (sentence == error_) return;
    error_ = sentence;
    fprintf(stderr, "acqhost: %s\n", sentence.c_str());
    Say("error: %s", sentence.c_str());
}

void Viewer::Message(const std::string &text) {
    message_ = text;
    Say("%s", text.c_str());
}

bool Viewer::Setup() {
    if (!session_.Start() || !session_.Open()) return false;
    width_ = session_.Control(kControlWidth);
    height_ = session_.Control(kControlHeight);
    depth_ = session_.Control(kControlDepth);
    if (options_.eightBit) session_.Control(kControlEightBitView, 1);
    if (options_.externalTrigger) session_.Control(kControlExternalTrigger, 1);
    eightBit_ = session_.Control(kControlQueryFlag | kControlEightBitView) != 0;
    trigger_ = session_.Control(kControlQueryFlag | kControlExternalTrigger) != 0;
    boardIndex_ = session_.OpenBoardIndex();
    SimBoardDescription d{};
    stamped_ = boardIndex_ >= 0 && simboard_description(boardIndex_, &d) != 0 && d.noStamp == 0;
    fullRange_ = options_.fullRange;
    showHistogram_ = options_.histogram;
    return MakeLiveImage();
}

// The host image every copy goes into, of the type the frames come in now.
bool Viewer::MakeLiveImage() {
    if (width_ <= 0 || height_ <= 0) {
        return Session::Fail("the board reports a " + std::to_string(width_) + " x " +
                             std::to_string(height_) + " frame, which cannot be shown");
    }
    std::string tooLarge;
    const std::string size = std::to_string(width_) + "x" + std::to_string(height_);
    const int32_t type = HostTypeForDepth(eightBit_ ? 8 : depth_);
    if (!ImageFitsMemory(size, static_cast<uint64_t>(width_), static_cast<uint64_t>(height_),
                         simhost_bytes_per_pixel(type), &tooLarge)) {
        return Session::Fail(tooLarge);
    }
    const int32_t image = simhost_create_image(width_, height_, type);
    if (image < 0) {
        return Session::Fail("the host image library did not create the " + size +
                             " image the frames are copied into");
    }
    // The image it replaces (after a switch of the view or of the board)
    // goes at once: frames can be large. The caller takes the frame again.
    DeleteImage(&liveImage_);
    liveImage_ = image;
    return true;
}

// Deletes a host image of the viewer's; the frame shown from it goes first.
void Viewer::DeleteImage(int32_t *image) {
    if (*image < 0) return;
    if (*image == shownImage_) DropFrame();
    simhost_delete_image(*image);
    *image = -1;
}

// No frame shown: nothing is left pointing into a host image.
void Viewer::DropFrame() {
    haveFrame_ = false;
    shownImage_ = -1;
    frame_ = ViewFrame{};
    histogram_.clear();
}

bool Viewer::OpenWindow() {
    SDL_SetMainReady();
    // The software renderer draws into the window's own surface (shared
    // memory on X11) rather than through an OpenGL texture, unless
    // SDL_FRAMEBUFFER_ACCELERATION says otherwise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return Session::Fail(std::string("the viewer has no display: ") + SDL_GetError());
    }
    // Without a display SDL falls back to drawing off screen, where no one
    // would see the frames; that is taken only when asked for by name.
    const char *driver = SDL_GetCurrentVideoDriver();
    const char *asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver != nullptr &&
        (SDL_strcmp(driver, "offscreen") == 0 || SDL_strcmp(driver, "dummy") == 0) &&
        (asked == nullptr || SDL_strcmp(asked, driver) != 0)) {
        return Session::Fail(
            "the viewer has no display: SDL found no window system to show it on (set DISPLAY, "
            "or SDL_VIDEODRIVER=offscreen to draw off screen)");
    }
    int32_t areaWidth = 1280, areaHeight = 960;
    if (!options_.window.empty()) ParseViewArea(options_.window, &areaWidth, &areaHeight);
    areaWidth = std::max(std::min(width_, areaWidth), kNarrowestWindow);
    areaHeight = std::max(std::min(height_, areaHeight), 16);
    window_ =
        SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         areaWidth, areaHeight + kStatusHeight, SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        return Session::Fail(std::string("cannot open the viewer's window: ") + SDL_GetError());
    }
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (renderer_ == nullptr) {
        return Session::Fail(std::string("cannot draw into the viewer's window: ") +
                             SDL_GetError());
    }
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    Say("window %d x %d (frame area %d x %d below a status of %d lines), renderer %s",
        static_cast<int>(areaWidth), static_cast<int>(areaHeight + kStatusHeight),
        static_cast<int>(areaWidth), static_cast<int>(areaHeight), static_cast<int>(kStatusLines),
        info.name != nullptr ? info.name : "unknown");
    return true;
}

void Viewer::TakeFrame(int32_t image) {
    std::string error;
    if (!ViewFrameFromHostImage(image, &frame_, &error)) {
        DropFrame();
        Error(error);
        return;
    }
    shownImage_ = image;
    figures_ = MeasureFrame(frame_);
    levels_ = ChooseLevels(frame_, figures_, SampleDepth(), fullRange_);
    if (showHistogram_) histogram_ = DisplayHistogram(frame_, levels_);
    haveFrame_ = true;
}

// One frame copy into the live image; shown when it succeeds. A failed copy
// leaves the frame shown before (its image is still there).
void Viewer::Copy() {
    attempts_ += 1;
    const size_t before = session_.Shown();
    const Clock::time_point started = Clock::now();
    const int32_t id = session_.plugin().AcqGetImage(liveImage_);
    copyTime_ += Clock::now() - started;
    if (id < 0) {
        Error(ImageResultSentence(id));
        return;
    }
    if (session_.Shown() != before) {
        Error(
            "the frame copy failed: the board reported an error (shown on standard error), so "
            "the frame cannot be trusted");
        return;
    }
    shown_ += 1;
    if (stamped_) {
        const uint32_t stamp = simboard_last_stamp(boardIndex_);
        if (haveNumber_ && stamp - frameNumber_ > 1) skipped_ += stamp - frameNumber_ - 1;
        boardFrames_ += haveNumber_ ? stamp - frameNumber_ : 1;
        frameNumber_ = stamp;
    } else {
        frameNumber_ = static_cast<uint32_t>(shown_);
    }
    haveNumber_ = true;
    // The frame's figures and levels count as displaying.
    const Clock::time_point measured = Clock::now();
    TakeFrame(liveImage_);
    displayTime_ += Clock::now() - measured;
}

// AcqStart; the board shows a refused command, which is said here too.
void Viewer::Start() {
    const size_t before = session_.Shown();
    session_.plugin().AcqStart();
    if (session_.Shown() != before) {
        Error(
            "live acquisition did not start: the board reported an error (shown on standard "
            "error)");
    }
}

void Viewer::Freeze(bool freeze) {
    if (freeze == frozen_) return;
    frozen_ = freeze;
    if (freeze) {
        session_.plugin().AcqFreeze();
        Message(Format("frozen at frame %u (AcqFreeze)", frameNumber_));
    } else {
        Message("live again (AcqStart)");
        Start();
    }
}

void Viewer::SwitchEightBit() {
    const bool wasEightBit = eightBit_;
    const int32_t before = session_.Control(kControlEightBitView, eightBit_ ? 0 : 1);
    eightBit_ = session_.Control(kControlQueryFlag | kControlEightBitView) != 0;
    // The frames now come in another pixel type: a new image for them.
    if (eightBit_ != wasEightBit && !MakeLiveImage()) {
        // The frames keep the pixel type of the image they go into.
        session_.Control(kControlEightBitView, wasEightBit ? 1 : 0);
        eightBit_ = session_.Control(kControlQueryFlag | kControlEightBitView) != 0;
        Error(Format("the 8-bit view stays %s: no image for the frames of the other view was made",
                     eightBit_ ? "on" : "off"));
        return;
    }
    Message(Format("8-bit view %s (control code 13 answered %d)", eightBit_ ? "on" : "off",
                   static_cast<int>(before)));
    // The frame in its new form at once, live or frozen (a frozen board's
    // capture buffer still holds its last frame).
    Copy();
}

void Viewer::SwitchTrigger() {
    const int32_t before = session_.Control(kControlExternalTrigger, trigger_ ? 0 : 1);
    trigger_ = session_.Control(kControlQueryFlag | kControlExternalTrigger) != 0;
    Message(Format("external trigger %s (control code 12 answered %d)", trigger_ ? "on" : "off",
                   static_cast<int>(before)));
}

// AcqAdd's progress: the range (to frames + lines) in b, then a position
// after every frame and every output line. Between them the window is kept
// alive; q or Esc answers a cancel.
int32_t Viewer::OnProgress(int32_t code, int32_t a, int32_t b) {
    if (code == kProgressRange) progressMaximum_ = b;
    if (code != kProgressPosition) return 0;
    progressPosition_ = a;
    progressCalls_ += 1;
    HandleEvents();
    Draw(false);
    return cancelIntegration_ ? kProgressCancel : 0;
}

void Viewer::Integrate() {
    const bool wasLive = !frozen_;
    if (wasLive) session_.plugin().AcqFreeze();
    const int32_t frames = options_.integrateFrames;
    ProgressHook hook{&ViewProgress, 0};
    progressMaximum_ = 0;
    progressPosition_ = 0;
    progressCalls_ = 0;
    cancelIntegration_ = false;
    integrating = this;
    integrating_ = true;
    Message(Format("integrating %d frames (q or Esc cancels)", static_cast<int>(frames)));
    const size_t before = session_.Shown();
    const int32_t id = session_.plugin().AcqAdd(frames, frames, &hook);
    integrating = nullptr;
    integrating_ = false;
    const bool quiet = session_.Shown() == before;
    if (id >= 0 && !cancelIntegration_ && quiet) {
        DeleteImage(&meanImage_);
        meanImage_ = id;
        frozen_ = true;
        TakeFrame(meanImage_);
        Message(
            Format("the mean of %d frames (AcqAdd), shown until space", static_cast<int>(frames)));
        return;
    }
    // A result not shown is not kept.
    if (id >= 0) simhost_delete_image(id);
    if (cancelIntegration_) {
        Message("integration cancelled");
    } else if (id < 0) {
        Error(id == kResultTooManyFrames ? CannotIntegrateSentence(frames, SampleDepth())
                                         : IntegrationResultSentence(id));
    } else {
        Error("the integration failed: the board reported an error (shown on standard error)");
    }
    if (wasLive) Start();
}

void Viewer::SelectBoard() {
    session_.plugin().AcqFreeze();
    uint32_t family = 0, number = 0;
    if (session_.simulated() && ParseDialogPick(options_.dialogPicks, &family, &number)) {
        simboard_script_dialog(kSimDialogAccepted, family, number);
    }
    const int32_t result = session_.Control(kControlSelectBoard);
    if (result == 1) {
        width_ = session_.Control(kControlWidth);
        height_ = session_.Control(kControlHeight);
        depth_ = session_.Control(kControlDepth);
        eightBit_ = session_.Control(kControlQueryFlag | kControlEightBitView) != 0;
        // Another board may be open now; its stamps are not looked for.
        haveNumber_ = false;
        stamped_ = false;
        boardFps_ = -1;
        if (!MakeLiveImage()) {
            Error("the board picked in the dialog is open, but no image for its frames was made");
        } else {
            Message(Format("the board picked in the dialog is open: %d x %d, %d bits",
                           static_cast<int>(width_), static_cast<int>(height_),
                           static_cast<int>(depth_)));
        }
        if (!frozen_) Start();
        // The new board's frame at once (frozen: what its capture buffer
        // holds).
        Copy();
        return;
    }
    Message(Format("code 21 answered %d: the dialog was cancelled or its board did not open",
                   static_cast<int>(result)));
    if (!frozen_) Start();
}

// The frame on screen as snap writes frames: the format by --format, else
// by the name (PNG where the viewer names the file), with the metadata of
// the other commands' files.
bool Viewer::WriteFrame(const std::string &path, const FileChoice &choice, const char *what) {
    if (!haveFrame_) {
        Error(std::string("no frame shown yet, so no ") + what + " was written");
        return false;
    }
    std::string error;
    ImageBytes image;
    FileMetadata metadata;
    metadata.command = "view";
    metadata.hasFrameNumber = stamped_ && haveNumber_ && shownImage_ == liveImage_;
    metadata.frameNumber = frameNumber_;
    metadata.time = std::chrono::system_clock::now();
    metadata.secondsFromStart = Seconds(Clock::now() - start_);
    metadata.boardWidth = static_cast<uint32_t>(width_);
    metadata.boardHeight = static_cast<uint32_t>(height_);
    metadata.boardDepth = static_cast<uint32_t>(depth_);
    metadata.externalTrigger = trigger_;
    metadata.eightBitView = eightBit_;
    if (shownImage_ == meanImage_) {
        metadata.integratedFrames = static_cast<uint32_t>(options_.integrateFrames);
        metadata.divisor = static_cast<uint32_t>(options_.integrateFrames);
    }
    if (!ImageFromHostImage(shownImage_, SampleDepth(), &image, &error) ||
        !WriteImageFile(path, choice, image, metadata, &error)) {
        Error(error);
        return false;
    }
    Message(Format("%s: %s (%u x %u, frame %u, %s)", what, path.c_str(), image.width, image.height,
                   frameNumber_, FormatName(choice.format)));
    return true;
}

void Viewer::Save() {
    std::error_code made;
    std::filesystem::create_directories(options_.saveDir, made);
    FileChoice choice;
    choice.rawSamples = options_.file.rawSamples;
    std::string error;
    if (!options_.file.format.empty() &&
        !ChooseFileFormat(options_.file.format, "", &choice.format, &error)) {
        Error(error);
        return;
    }
    char name[40];
    snprintf(name, sizeof name, "view-%010u%s", frameNumber_, FormatExtension(choice.format));
    WriteFrame((std::filesystem::path(options_.saveDir) / name).string(), choice, "saved");
}

void Viewer::OnKey(SDL_Keycode key) {
    if (integrating_) {
        // Within an integration only the cancel keys count.
        if (key == SDLK_q || key == SDLK_ESCAPE) cancelIntegration_ = true;
        return;
    }
    const int32_t step = std::max(16, placement_.width / 8);
    switch (key) {
        case SDLK_q:
        case SDLK_ESCAPE: quit_ = true; break;
        case SDLK_SPACE: Freeze(!frozen_); break;
        case SDLK_s: Save(); break;
        case SDLK_v: SwitchEightBit(); break;
        case SDLK_t: SwitchTrigger(); break;
        case SDLK_i: Integrate(); break;
        case SDLK_b: SelectBoard(); break;
        case SDLK_r:
            fullRange_ = !fullRange_;
            if (haveFrame_) TakeFrame(shownImage_);
            Message(fullRange_ ? "levels: the full range of the depth" : "levels: automatic");
            break;
        case SDLK_h:
            showHistogram_ = !showHistogram_;
            if (haveFrame_ && showHistogram_) histogram_ = DisplayHistogram(frame_, levels_);
            Message(showHistogram_ ? "histogram shown" : "histogram hidden");
            break;
        case SDLK_f:
            fit_ = !fit_;
            Message(fit_ ? "fit to the window" : "1:1");
            break;
        case SDLK_LEFT: panX_ -= step; break;
        case SDLK_RIGHT: panX_ += step; break;
        case SDLK_UP: panY_ -= step; break;
        case SDLK_DOWN: panY_ += step; break;
        default: break;
    }
}

void Viewer::HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            if (integrating_) cancelIntegration_ = true;
            quit_ = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            OnKey(event.key.keysym.sym);
        }
    }
}

void Viewer::UpdateRates() {
    const Clock::time_point now = Clock::now();
    const double elapsed = Seconds(now - markTime_);
    if (elapsed < 0.5) {
        // Until the first half second has passed: the rates so far.
        if (markShown_ == 0 && shown_ > 1 && elapsed > 0) {
            displayFps_ = static_cast<double>(shown_ - 1) / elapsed;
            if (stamped_) boardFps_ = static_cast<double>(boardFrames_ - 1) / elapsed;
        }
        return;
    }
    displayFps_ = static_cast<double>(shown_ - markShown_) / elapsed;
    boardFps_ = stamped_ ? static_cast<double>(boardFrames_ - markBoardFrames_) / elapsed : -1;
    if (frozen_) boardFps_ = stamped_ ? 0 : -1;
    markTime_ = now;
    markShown_ = shown_;
    markBoardFrames_ = boardFrames_;
}

void Viewer::DrawStatus(uint32_t *pixels, int32_t pitch, int32_t width) {
    for (int32_t y = 0; y < kStatusHeight; ++y) {
        std::fill(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                      static_cast<size_t>(width),
                  kStatusBackground);
    }
    const std::string number = haveNumber_ ? std::to_string(frameNumber_) : "-";
    const std::string board =
        boardFps_ < 0 ? std::string("board ? fps") : Format("board %.1f fps", boardFps_);
    std::string line1 = Format("frame %s%s | %s | display %.1f fps | skipped %s", number.c_str(),
                               stamped_ ? "" : " (copies)", board.c_str(), displayFps_,
                               stamped_ ? std::to_string(skipped_).c_str() : "?");
    if (frozen_) line1 += " | frozen";
    const bool grey16 = haveFrame_ && frame_.bytesPerPixel == 2;
    const std::string line2 =
        Format("%d x %d | %d bits | 8-bit view %s | ext trigger %s | %s", static_cast<int>(width_),
               static_cast<int>(height_), static_cast<int>(depth_), eightBit_ ? "on" : "off",
               trigger_ ? "on" : "off", fit_ ? "fit" : "1:1");
    std::string line3 = haveFrame_ ? Format("min %u | max %u | mean %.1f", figures_.low,
                                            figures_.high, figures_.mean)
                                   : std::string("no frame yet");
    if (grey16) {
        line3 +=
            Format(" | levels %s %u-%u", fullRange_ ? "full" : "auto", levels_.low, levels_.high);
    }
    std::string line4 = message_;
    if (integrating_) {
        const int32_t frames = options_.integrateFrames;
        const int32_t maximum = std::max(progressMaximum_, 1);
        const int32_t done = std::clamp(progressPosition_, 0, maximum);
        const int bar = 20;
        const int filled = static_cast<int>(int64_t{done} * bar / maximum);
        line4 = "integrating [" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(bar - filled), '.') + "] " +
                (progressCalls_ <= frames
                     ? Format("frame %d of %d (q cancels)", static_cast<int>(progressCalls_),
                              static_cast<int>(frames))
                     : std::string("dividing the sums"));
    }
    // A failure stays in sight for the rest of the run.
    const std::string line5 =
        error_.empty() ? std::string() : Format("error (%u so far): %s", failures_, error_.c_str());
    const std::string lines[kStatusLines] = {line1, line2, line3, line4, line5};
    for (int i = 0; i < kStatusLines; ++i) {
        std::string text = lines[i];
        if (text.size() > ViewTextFits(width - 4)) text.resize(ViewTextFits(width - 4));
        const uint32_t colour = i < 3 ? kStatusText : i == 3 ? kMessageText : kErrorText;
        DrawViewText(pixels, pitch, width, kStatusHeight, 2, 2 + i * kViewGlyphHeight, text,
                     colour);
    }
    // The title repeats the first line, a few times a second at most (it
    // is a round trip to the display).
    const Clock::time_point now = Clock::now();
    if (title_.empty() || now - titleTime_ > std::chrono::milliseconds(250)) {
        title_ = options_.title + ": " + line1;
        titleTime_ = now;
        SDL_SetWindowTitle(window_, title_.c_str());
    }
}

void Viewer::Draw(bool readBack) {
    const Clock::time_point started = Clock::now();
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    if (width <= 0 || height <= kStatusHeight) return;
    if (texture_ == nullptr || width != textureWidth_ || height != textureHeight_) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth_ = width;
        textureHeight_ = height;
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kBackground);
    }
    uint32_t *area =
        pixels_.data() + static_cast<size_t>(kStatusHeight) * static_cast<size_t>(width);
    const int32_t areaHeight = height - kStatusHeight;
    if (haveFrame_) {
        placement_ =
            PlaceFrame(frame_.width, frame_.height, width, areaHeight, fit_, &panX_, &panY_);
        RenderFrame(frame_, levels_, placement_, area, width, width, areaHeight, kBackground);
        if (showHistogram_ && !histogram_.empty()) {
            const int32_t w = std::min(256, width - 8);
            const int32_t h = std::min(64, areaHeight - 8);
            DrawHistogram(histogram_, area, width, width, areaHeight, 4, areaHeight - h - 4, w, h);
        }
    } else {
        std::fill(area, area + static_cast<size_t>(width) * static_cast<size_t>(areaHeight),
                  kBackground);
    }
    DrawStatus(pixels_.data(), width, width);
    SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width * 4);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    if (readBack) {
        readBack_.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
        readBackWidth_ = 0;
        if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, readBack_.data(),
                                 width * 4) == 0) {
            readBackWidth_ = width;
            readBackHeight_ = height;
        }
    }
    SDL_RenderPresent(renderer_);
    displayTime_ += Clock::now() - started;
}

bool Viewer::WriteScreenshot() {
    Draw(true);
    if (readBackWidth_ <= 0) {
        Error(std::string("the window's pixels could not be read back: ") + SDL_GetError());
        return false;
    }
    Picture picture;
    picture.width = static_cast<uint32_t>(readBackWidth_);
    picture.height = static_cast<uint32_t>(readBackHeight_);
    picture.channels = 3;
    picture.bitDepth = 8;
    const size_t pixels = size_t{picture.width} * picture.height;
    picture.bytes8.resize(pixels * 3);
    for (size_t i = 0; i < pixels; ++i) {
        const uint8_t *px = readBack_.data() + i * 4;  // B, G, R, A in memory
        picture.bytes8[3 * i] = px[2];
        picture.bytes8[3 * i + 1] = px[1];
        picture.bytes8[3 * i + 2] = px[0];
    }
    std::string error;
    if (!WritePng(options_.screenshot, picture, &error)) {
        Error(error);
        return false;
    }
    const Placement &p = placement_;
    Say("screenshot: %s (%u x %u; frame at %d,%d, %d x %d, showing frame pixels %d,%d, %d x %d)",
        options_.screenshot.c_str(), picture.width, picture.height, static_cast<int>(p.x),
        static_cast<int>(p.y + kStatusHeight), static_cast<int>(p.width),
        static_cast<int>(p.height), static_cast<int>(p.sourceX), static_cast<int>(p.sourceY),
        static_cast<int>(p.sourceWidth), static_cast<int>(p.sourceHeight));
    return true;
}

int Viewer::Run() {
    if (!Setup() || !OpenWindow()) return kExitFailed;
    start_ = Clock::now();
    markTime_ = start_;
    Say("live: %d x %d, %d bits%s; frame numbers %s", static_cast<int>(width_),
        static_cast<int>(height_), static_cast<int>(depth_), eightBit_ ? " (8-bit view)" : "",
        stamped_ ? "from the board's stamps" : "counted by the viewer (no stamps read)");
    Start();
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options_.rate > 0 ? 1.0 / options_.rate : 0.0));
    Clock::time_point next = Clock::now();
    while (!quit_) {
        HandleEvents();
        if (quit_) break;
        if (!frozen_) Copy();
        UpdateRates();
        // --frames counts copies, shown or failed: a board that fails every
        // copy still ends the run.
        const bool last = options_.frames > 0 && attempts_ >= options_.frames;
        if (!last) Draw(false);
        if (last) break;
        if (options_.rate > 0) {
            next += period;
            const Clock::time_point now = Clock::now();
            if (next < now) next = now;
            std::this_thread::sleep_until(next);
        }
    }
    if (!options_.screenshot.empty()) WriteScreenshot();
    if (!options_.frameFile.empty()) {
        FileChoice choice;
        choice.rawSamples = options_.file.rawSamples;
        std::string error;
        if (ChooseFileFormat(options_.file.format, options_.frameFile, &choice.format, &error)) {
            WriteFrame(options_.frameFile, choice, "frame file");
        } else {
            Error(error);
        }
    }
    if (!frozen_) session_.plugin().AcqFreeze();
    const double seconds = Seconds(Clock::now() - start_);
    const double frames = static_cast<double>(std::max<uint64_t>(shown_, 1));
    Say("%llu frame%s shown in %.2f s: %.1f frames per second; last frame %u, %s skipped; per "
        "frame %.3f ms copying (AcqGetImage), %.3f ms displaying",
        static_cast<unsigned long long>(shown_), shown_ == 1 ? "" : "s", seconds,
        seconds > 0 ? static_cast<double>(shown_) / seconds : 0.0, frameNumber_,
        stamped_ ? std::to_string(skipped_).c_str() : "unknown", Seconds(copyTime_) * 1000 / frames,
        Seconds(displayTime_) * 1000 / frames);
    session_.Close();
    if (failures_ > 0) {
        fprintf(stderr, "acqhost: view: %u step%s failed; the first: %s\n", failures_,
                failures_ == 1 ? "" : "s", firstFailure_.c_str());
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

int RunView(const GlobalOptions &global, const ViewOptions &options) {
    Viewer viewer(global, options);
    return viewer.Run();
}

}  // namespace acqhost
