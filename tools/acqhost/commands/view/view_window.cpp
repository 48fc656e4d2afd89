// acqhost view: live acquisition shown in an SDL2 window. One loop
// does everything: the window's events, one frame copy through the
// plug-in's exports (AcqGetImage into one host image), the drawing, then a
// wait to the display's next turn. The board runs by its own clock; the
// frames it made between two copies are counted as skipped.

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

// The status lines before any wraps; a long line wraps and takes the rows
// it needs from the frame area.
constexpr int32_t kStatusLines = 6;
constexpr int32_t kNarrowestWindow = 480;
// Room kept on the display for a window manager's frame and title bar.
constexpr int32_t kDecorationAllowance = 40;
constexpr uint32_t kCrosshair = 0xFF00E0E0u;
constexpr uint32_t kLabelText = 0xFFA0A0A0u;
constexpr uint32_t kKeysBackground = 0xFF000000u;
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
    void OnKey(SDL_Keycode key, uint16_t mod);
    void OnMouse(const SDL_Event &event);
    void ZoomAt(bool in, int32_t ax, int32_t ay);
    void SetZoom(const Zoom &zoom, const char *said);
    void MoveLevelLimit(bool high, int direction);
    void SayPixel(const char *what);
    std::string PixelText(int32_t fx, int32_t fy) const;
    std::string CursorText() const;
    bool CursorPixel(int32_t *fx, int32_t *fy) const;
    void ChooseLevelsNow();
    uint32_t FullRangeBits() const;
    uint32_t SampleMaximum() const;
    struct StatusLine {
        std::string text;
        uint32_t colour;
    };
    std::vector<StatusLine> StatusLines(int32_t width);
    void DrawOverlays(uint32_t *area, int32_t pitch, int32_t width, int32_t areaHeight);
    Box RowProfileBox() const;
    Box ColumnProfileBox() const;
    Box HistogramBox() const;
    void Freeze(bool freeze);
    void Start();
    void SwitchEightBit();
    void SwitchTrigger();
    void Integrate();
    void SelectBoard();
    void Save();
    void UpdateRates();
    void Draw(bool readBack);
    void DrawStatus(uint32_t *pixels, int32_t pitch, int32_t width,
                    const std::vector<StatusLine> &lines);
    bool WriteScreenshot();
    void SayShown();
    bool WriteFrame(const std::string &path, const FileChoice &choice, const char *what);
    void Error(const std::string &sentence);
    void Message(const std::string &text, const std::string &shown = std::string());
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
    // The board's own depth where it reports one apart from the plug-in
    // (the simulated board), else the plug-in's.
    int32_t boardDepth_ = 0;
    // Bytes at the frame's start that hold the board's stamp: left out of
    // automatic levels and the histogram (0 where the board has none).
    uint32_t stampBytes_ = 4;

    // The host images. frame_ holds row addresses into shownImage_ (the
    // live or the mean image, or -1 with no frame): an image is deleted only
    // through DeleteImage, which lets go of the frame first.
    int32_t liveImage_ = -1;
    int32_t meanImage_ = -1;  // the last integration's result, shown while frozen
    int32_t shownImage_ = -1;
    ViewFrame frame_;
    FrameFigures figures_;
    Levels levels_;
    std::vector<std::vector<uint32_t>> histogram_;
    bool haveFrame_ = false;

    bool quit_ = false, frozen_ = false, showHistogram_ = false;
    LevelMode levelMode_ = LevelMode::kAutomatic;
    Levels manual_;
    bool haveManual_ = false;
    bool logHistogram_ = false, crosshair_ = false, profile_ = false, saturation_ = false,
         showKeys_ = false;
    Zoom zoom_;
    int32_t panX_ = 0, panY_ = 0;
    Shift shift_;  // of a zoomed frame smaller than the area
    Placement placement_;
    int32_t areaWidth_ = 0, areaHeight_ = 0;  // the frame area of the last drawing
    int32_t statusHeight_ = 0;
    int32_t statusRows_ = kStatusLines, statusWidth_ = 0;
    int fontScale_ = 1;

    // The mouse, in window pixels; profiles follow the last frame pixel it
    // was over (the frame's middle until then).
    bool mouseIn_ = false;
    int32_t mouseX_ = 0, mouseY_ = 0;
    bool profileAtCursor_ = false;
    int32_t profileX_ = 0, profileY_ = 0;
    bool dragging_ = false, dragMoved_ = false;
    int32_t dragX_ = 0, dragY_ = 0, dragPanX_ = 0, dragPanY_ = 0;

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

// A line on standard output, and in the status (shown, when given, is
// the status's shorter form).
void Viewer::Message(const std::string &text, const std::string &shown) {
    message_ = shown.empty() ? text : shown;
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
    const bool described = boardIndex_ >= 0 && simboard_description(boardIndex_, &d) != 0;
    stamped_ = described && d.noStamp == 0;
    stampBytes_ = described && d.noStamp != 0 ? 0 : 4;
    boardDepth_ = described ? static_cast<int32_t>(d.depth) : depth_;
    if (options_.fullRange) levelMode_ = LevelMode::kFullRange;
    if (ParseLevelLimits(options_.levels, &manual_.low, &manual_.high)) {
        levelMode_ = LevelMode::kManual;
        haveManual_ = true;
    }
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
    // The window fits the display it opens on (the first), its status
    // included; the text's size follows the display's height.
    SDL_Rect display{0, 0, 0, 0}, usable{0, 0, 0, 0};
    const bool known = SDL_GetDisplayBounds(0, &display) == 0 && display.h > 0;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0 || usable.h <= 0) usable = display;
    fontScale_ = options_.fontScale > 0 ? options_.fontScale
                                        : std::clamp(known ? display.h / 1000 : 1, 1, 4);
    statusHeight_ = kStatusLines * kViewGlyphHeight * fontScale_ + 4;
    if (known && usable.w > 0) {
        areaWidth = std::min(areaWidth, usable.w);
        areaHeight = std::min(areaHeight, usable.h - statusHeight_ - kDecorationAllowance);
    }
    areaWidth = std::max(std::min(width_, areaWidth), kNarrowestWindow);
    areaHeight = std::max(std::min(height_, areaHeight), 16);
    window_ =
        SDL_CreateWindow(options_.title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         areaWidth, areaHeight + statusHeight_, SDL_WINDOW_RESIZABLE);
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
    Say("window %d x %d (frame area %d x %d below a status of %d lines), renderer %s; display "
        "%d x %d, text scale %d",
        static_cast<int>(areaWidth), static_cast<int>(areaHeight + statusHeight_),
        static_cast<int>(areaWidth), static_cast<int>(areaHeight), static_cast<int>(kStatusLines),
        info.name != nullptr ? info.name : "unknown", static_cast<int>(display.w),
        static_cast<int>(display.h), fontScale_);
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
    haveFrame_ = true;
    ChooseLevelsNow();
}

// The levels of the frame shown, and its histogram when shown.
void Viewer::ChooseLevelsNow() {
    if (!haveFrame_) return;
    levels_ = Levels{};
    if (frame_.bytesPerPixel == 2) {
        switch (levelMode_) {
            case LevelMode::kAutomatic:
                levels_ = PercentileLevels(frame_, options_.levelsIgnore, stampBytes_);
                break;
            case LevelMode::kFullRange: levels_ = FullRangeLevels(FullRangeBits()); break;
            case LevelMode::kManual: levels_ = manual_; break;
        }
    }
    if (showHistogram_) histogram_ = SampleHistogram(frame_, SampleMaximum(), 256, stampBytes_);
}

// The depth of the board's samples in grey words: the board's own where
// it tells it, else the plug-in's.
uint32_t Viewer::FullRangeBits() const {
    const int32_t bits = boardDepth_ >= 9 && boardDepth_ <= 16 ? boardDepth_ : depth_;
    return static_cast<uint32_t>(std::clamp(bits, 9, 16));
}

// The largest sample of the frame shown: 255 for bytes.
uint32_t Viewer::SampleMaximum() const {
    return haveFrame_ && frame_.bytesPerPixel == 2 ? DepthMaximum(FullRangeBits()) : 255u;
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
        // Another board may be open now; its stamps are not looked for, and
        // its depth is the plug-in's.
        haveNumber_ = false;
        stamped_ = false;
        boardDepth_ = depth_;
        stampBytes_ = 4;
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

void Viewer::OnKey(SDL_Keycode key, uint16_t mod) {
    if (integrating_) {
        // Within an integration only the cancel keys count.
        if (key == SDLK_q || key == SDLK_ESCAPE) cancelIntegration_ = true;
        return;
    }
    const bool shift = (mod & KMOD_SHIFT) != 0;
    // Arrow keys move by an eighth of the frame area, in frame pixels.
    const int32_t step = std::max<int32_t>(
        1, static_cast<int32_t>(std::max(16, placement_.width / 8) / PlacementScale(placement_)));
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
            if (levelMode_ == LevelMode::kAutomatic) {
                levelMode_ = LevelMode::kFullRange;
            } else if (levelMode_ == LevelMode::kFullRange && haveManual_) {
                levelMode_ = LevelMode::kManual;
            } else {
                levelMode_ = LevelMode::kAutomatic;
            }
            ChooseLevelsNow();
            if (levelMode_ == LevelMode::kFullRange) {
                Message(Format("levels: the full range of the depth (0-%u, %u bits)",
                               DepthMaximum(FullRangeBits()), FullRangeBits()));
            } else if (levelMode_ == LevelMode::kManual) {
                Message(Format("levels: manual %u-%u", manual_.low, manual_.high));
            } else {
                Message(Format("levels: automatic (%g %% of the samples left out at each end)",
                               options_.levelsIgnore));
            }
            break;
        case SDLK_LEFTBRACKET: MoveLevelLimit(shift, -1); break;
        case SDLK_RIGHTBRACKET: MoveLevelLimit(shift, 1); break;
        case SDLK_h:
            showHistogram_ = !showHistogram_;
            ChooseLevelsNow();
            Message(showHistogram_ ? "histogram shown" : "histogram hidden");
            break;
        case SDLK_l:
            logHistogram_ = !logHistogram_;
            Message(logHistogram_ ? "histogram on a log scale" : "histogram on a linear scale");
            break;
        case SDLK_z:
            saturation_ = !saturation_;
            if (!saturation_) {
                Message("saturation hidden");
            } else if (haveFrame_ && frame_.bytesPerPixel == 3) {
                Message("saturation is shown on grey frames only");
            } else {
                Message(Format("saturation shown: samples at %u red, at 0 blue", SampleMaximum()));
            }
            break;
        case SDLK_c:
            crosshair_ = !crosshair_;
            Message(crosshair_ ? "crosshair shown" : "crosshair hidden");
            break;
        case SDLK_p:
            profile_ = !profile_;
            Message(profile_ ? "profiles shown" : "profiles hidden");
            break;
        case SDLK_SLASH:
        case SDLK_QUESTION:
        case SDLK_F1:
            showKeys_ = !showKeys_;
            Message(showKeys_ ? "keys shown (? or F1 hides them)" : "keys hidden");
            break;
        case SDLK_PLUS:
        case SDLK_EQUALS:
        case SDLK_KP_PLUS: ZoomAt(true, areaWidth_ / 2, areaHeight_ / 2); break;
        case SDLK_MINUS:
        case SDLK_KP_MINUS: ZoomAt(false, areaWidth_ / 2, areaHeight_ / 2); break;
        case SDLK_f:
            if (zoom_.fit) {
                SetZoom(Zoom{false, 1, 1}, "1:1");
            } else {
                SetZoom(Zoom{}, "fit to the window");
            }
            break;
        case SDLK_1: SetZoom(Zoom{false, 1, 1}, "1:1"); break;
        case SDLK_LEFT: panX_ -= step; break;
        case SDLK_RIGHT: panX_ += step; break;
        case SDLK_UP: panY_ -= step; break;
        case SDLK_DOWN: panY_ += step; break;
        default: break;
    }
}

void Viewer::SetZoom(const Zoom &zoom, const char *said) {
    zoom_ = zoom;
    shift_ = Shift{};
    if (haveFrame_) {
        placement_ = PlaceZoomed(frame_.width, frame_.height, areaWidth_, areaHeight_, zoom_,
                                 &panX_, &panY_, &shift_);
    }
    Message(said);
}

// Zoom to the next step about a point of the frame area: the frame pixel
// there stays there. Outside the frame, about the area's middle.
void Viewer::ZoomAt(bool in, int32_t ax, int32_t ay) {
    if (!haveFrame_ || areaWidth_ <= 0 || areaHeight_ <= 0) return;
    int32_t fx = 0, fy = 0;
    if (!FrameAt(placement_, ax, ay, &fx, &fy)) {
        ax = placement_.x + placement_.width / 2;
        ay = placement_.y + placement_.height / 2;
        if (!FrameAt(placement_, ax, ay, &fx, &fy)) return;
    }
    zoom_ = NextZoom(PlacementScale(placement_), in);
    placement_ = ZoomAbout(frame_.width, frame_.height, areaWidth_, areaHeight_, zoom_, fx, fy, ax,
                           ay, &panX_, &panY_, &shift_);
    const Placement &p = placement_;
    Message(
        Format("zoom %s about frame pixel %d,%d at window %d,%d (frame at %d,%d, %d x %d, "
               "showing frame pixels %d,%d, %d x %d)",
               ZoomName(zoom_).c_str(), static_cast<int>(fx), static_cast<int>(fy),
               static_cast<int>(ax), static_cast<int>(ay + statusHeight_), static_cast<int>(p.x),
               static_cast<int>(p.y + statusHeight_), static_cast<int>(p.width),
               static_cast<int>(p.height), static_cast<int>(p.sourceX), static_cast<int>(p.sourceY),
               static_cast<int>(p.sourceWidth), static_cast<int>(p.sourceHeight)),
        Format("zoom %s about pixel %d,%d", ZoomName(zoom_).c_str(), static_cast<int>(fx),
               static_cast<int>(fy)));
}

// [ and ] move the low limit, with Shift ({ and }) the high one; the
// levels become manual, from those shown.
void Viewer::MoveLevelLimit(bool high, int direction) {
    if (!haveFrame_ || frame_.bytesPerPixel != 2) {
        Message("levels apply to grey frames above 8 bits");
        return;
    }
    if (levelMode_ != LevelMode::kManual) manual_ = levels_;
    const int64_t step = std::max<int64_t>(1, (int64_t{levels_.high} - levels_.low) / 16);
    manual_ = MoveLevel(manual_, high, direction * step, DepthMaximum(FullRangeBits()));
    levelMode_ = LevelMode::kManual;
    haveManual_ = true;
    ChooseLevelsNow();
    Message(Format("levels: manual %u-%u", manual_.low, manual_.high));
}

// The frame pixel under the mouse; false when it is not over the frame.
bool Viewer::CursorPixel(int32_t *fx, int32_t *fy) const {
    return haveFrame_ && mouseIn_ && FrameAt(placement_, mouseX_, mouseY_ - statusHeight_, fx, fy);
}

// A frame pixel's samples as the plug-in delivered them.
std::string Viewer::PixelText(int32_t fx, int32_t fy) const {
    if (frame_.bytesPerPixel == 3) {
        return Format("pixel %d,%d: R %u G %u B %u", static_cast<int>(fx), static_cast<int>(fy),
                      FrameSample(frame_, fx, fy, 0), FrameSample(frame_, fx, fy, 1),
                      FrameSample(frame_, fx, fy, 2));
    }
    return Format("pixel %d,%d: %u", static_cast<int>(fx), static_cast<int>(fy),
                  FrameSample(frame_, fx, fy, 0));
}

std::string Viewer::CursorText() const {
    int32_t fx = 0, fy = 0;
    return CursorPixel(&fx, &fy) ? PixelText(fx, fy) : std::string("pixel -");
}

// The pixel under the mouse on standard output (a click, and the end).
void Viewer::SayPixel(const char *what) {
    int32_t fx = 0, fy = 0;
    if (!CursorPixel(&fx, &fy)) {
        Say("%s: not over the frame", what);
        return;
    }
    std::string text = PixelText(fx, fy);
    // "pixel X,Y at window WX,WY: values"
    const size_t colon = text.find(':');
    text = text.substr(0, colon) +
           Format(" at window %d,%d", static_cast<int>(mouseX_), static_cast<int>(mouseY_)) +
           text.substr(colon);
    if (std::string(what) == "cursor") {
        Say("cursor: %s", text.c_str());
    } else {
        Message(text);
    }
}

void Viewer::OnMouse(const SDL_Event &event) {
    if (integrating_) return;
    if (event.type == SDL_MOUSEMOTION) {
        mouseIn_ = true;
        mouseX_ = event.motion.x;
        mouseY_ = event.motion.y;
        if (dragging_) {
            const int32_t dx = mouseX_ - dragX_, dy = mouseY_ - dragY_;
            if (std::abs(dx) > 2 || std::abs(dy) > 2) dragMoved_ = true;
            if (dragMoved_ && !zoom_.fit) {
                const double scale = PlacementScale(placement_);
                panX_ = dragPanX_ - static_cast<int32_t>(dx / scale);
                panY_ = dragPanY_ - static_cast<int32_t>(dy / scale);
            }
        }
    } else if (event.type == SDL_MOUSEBUTTONDOWN && event.button.button == SDL_BUTTON_LEFT) {
        mouseIn_ = true;
        mouseX_ = event.button.x;
        mouseY_ = event.button.y;
        dragging_ = true;
        dragMoved_ = false;
        dragX_ = mouseX_;
        dragY_ = mouseY_;
        dragPanX_ = panX_;
        dragPanY_ = panY_;
    } else if (event.type == SDL_MOUSEBUTTONUP && event.button.button == SDL_BUTTON_LEFT) {
        if (dragging_ && !dragMoved_) SayPixel("pixel");
        dragging_ = false;
    } else if (event.type == SDL_MOUSEWHEEL && event.wheel.y != 0) {
        int32_t fx = 0, fy = 0;
        if (CursorPixel(&fx, &fy)) {
            ZoomAt(event.wheel.y > 0, mouseX_, mouseY_ - statusHeight_);
        } else {
            ZoomAt(event.wheel.y > 0, areaWidth_ / 2, areaHeight_ / 2);
        }
    }
}

void Viewer::HandleEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        if (event.type == SDL_QUIT) {
            if (integrating_) cancelIntegration_ = true;
            quit_ = true;
        } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
            OnKey(event.key.keysym.sym, event.key.keysym.mod);
        } else if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
                   event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL) {
            OnMouse(event);
        } else if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_LEAVE) {
            mouseIn_ = false;
            dragging_ = false;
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

// The status as drawn: each line wrapped to the window's width.
std::vector<Viewer::StatusLine> Viewer::StatusLines(int32_t width) {
    const std::string number = haveNumber_ ? std::to_string(frameNumber_) : "-";
    const std::string board =
        boardFps_ < 0 ? std::string("board ? fps") : Format("board %.1f fps", boardFps_);
    std::string line1 = Format("frame %s%s | %s | display %.1f fps | skipped %s", number.c_str(),
                               stamped_ ? "" : " (copies)", board.c_str(), displayFps_,
                               stamped_ ? std::to_string(skipped_).c_str() : "?");
    if (frozen_) line1 += " | frozen";
    const bool grey16 = haveFrame_ && frame_.bytesPerPixel == 2;
    std::string line2 = Format("%d x %d | %d bits", static_cast<int>(width_),
                               static_cast<int>(height_), static_cast<int>(depth_));
    // Where the board's samples have fewer bits than the plug-in reports.
    if (boardDepth_ >= 9 && boardDepth_ < depth_) {
        line2 += Format(" (board %d)", static_cast<int>(boardDepth_));
    }
    line2 += Format(" | 8-bit view %s | ext trigger %s", eightBit_ ? "on" : "off",
                    trigger_ ? "on" : "off");
    std::string line3 = haveFrame_ ? Format("min %u | max %u | mean %.1f", figures_.low,
                                            figures_.high, figures_.mean)
                                   : std::string("no frame yet");
    if (grey16) {
        const char *mode = levelMode_ == LevelMode::kAutomatic   ? "auto"
                           : levelMode_ == LevelMode::kFullRange ? "full"
                                                                 : "manual";
        line3 += Format(" | levels %s %u-%u", mode, levels_.low, levels_.high);
    }
    std::string line4 = CursorText() + " | zoom " + ZoomName(zoom_);
    if (zoom_.fit && haveFrame_) line4 += Format(" (%.3g:1)", PlacementScale(placement_));
    for (const auto &shown : {std::pair<bool, const char *>{crosshair_, "crosshair"},
                              {profile_, "profiles"},
                              {saturation_, "saturation"},
                              {showHistogram_ && logHistogram_, "log histogram"}}) {
        if (shown.first) line4 += std::string(" | ") + shown.second;
    }
    line4 += " | ? keys";
    std::string line5 = message_;
    if (integrating_) {
        const int32_t frames = options_.integrateFrames;
        const int32_t maximum = std::max(progressMaximum_, 1);
        const int32_t done = std::clamp(progressPosition_, 0, maximum);
        const int bar = 20;
        const int filled = static_cast<int>(int64_t{done} * bar / maximum);
        line5 = "integrating [" + std::string(static_cast<size_t>(filled), '#') +
                std::string(static_cast<size_t>(bar - filled), '.') + "] " +
                (progressCalls_ <= frames
                     ? Format("frame %d of %d (q cancels)", static_cast<int>(progressCalls_),
                              static_cast<int>(frames))
                     : std::string("dividing the sums"));
    }
    // A failure stays in sight for the rest of the run.
    const std::string line6 =
        error_.empty() ? std::string() : Format("error (%u so far): %s", failures_, error_.c_str());
    const StatusLine logical[kStatusLines] = {{line1, kStatusText},  {line2, kStatusText},
                                              {line3, kStatusText},  {line4, kStatusText},
                                              {line5, kMessageText}, {line6, kErrorText}};
    std::vector<StatusLine> lines;
    const size_t columns = std::max<size_t>(1, ViewTextFits(width - 4, fontScale_));
    for (const StatusLine &line : logical) {
        for (const std::string &part : WrapViewText(line.text, columns)) {
            lines.push_back({part, line.colour});
        }
    }
    // The title repeats the first line, a few times a second at most (it
    // is a round trip to the display).
    const Clock::time_point now = Clock::now();
    if (title_.empty() || now - titleTime_ > std::chrono::milliseconds(250)) {
        title_ = options_.title + ": " + line1;
        titleTime_ = now;
        SDL_SetWindowTitle(window_, title_.c_str());
    }
    return lines;
}

void Viewer::DrawStatus(uint32_t *pixels, int32_t pitch, int32_t width,
                        const std::vector<StatusLine> &lines) {
    for (int32_t y = 0; y < statusHeight_; ++y) {
        std::fill(pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch),
                  pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                      static_cast<size_t>(width),
                  kStatusBackground);
    }
    const int32_t lineHeight = kViewGlyphHeight * fontScale_;
    for (size_t i = 0; i < lines.size(); ++i) {
        DrawViewText(pixels, pitch, width, statusHeight_, 2,
                     2 + static_cast<int32_t>(i) * lineHeight, lines[i].text, lines[i].colour,
                     fontScale_);
    }
}

// Profiles at the top of the frame area, the row's above the column's.
Box Viewer::RowProfileBox() const {
    const int32_t h = std::clamp(areaHeight_ / 5, 24, 160);
    return Box{4, 4, std::max(0, areaWidth_ - 8), h};
}

Box Viewer::ColumnProfileBox() const {
    const Box row = RowProfileBox();
    return Box{row.x, row.y + row.height + 4, row.width, row.height};
}

// The histogram at the lower left of the frame area.
Box Viewer::HistogramBox() const {
    const int32_t w = std::min(256, areaWidth_ - 8);
    const int32_t h = std::min(64, areaHeight_ - 8);
    return Box{4, areaHeight_ - h - 4, w, h};
}

void Viewer::DrawOverlays(uint32_t *area, int32_t pitch, int32_t width, int32_t areaHeight) {
    const bool grey16 = frame_.bytesPerPixel == 2;
    const int32_t lineHeight = kViewGlyphHeight * fontScale_;
    int32_t fx = 0, fy = 0;
    if (CursorPixel(&fx, &fy)) {
        profileAtCursor_ = true;
        profileX_ = fx;
        profileY_ = fy;
    } else if (!profileAtCursor_) {
        profileX_ = frame_.width / 2;
        profileY_ = frame_.height / 2;
    }
    profileX_ = std::clamp(profileX_, 0, frame_.width - 1);
    profileY_ = std::clamp(profileY_, 0, frame_.height - 1);
    if (crosshair_ && mouseIn_) {
        const int32_t cx = mouseX_, cy = mouseY_ - statusHeight_;
        for (int32_t x = 0; x < width; ++x) {
            if (cy >= 0 && cy < areaHeight && std::abs(x - cx) > 3) {
                area[static_cast<size_t>(cy) * static_cast<size_t>(pitch) +
                     static_cast<size_t>(x)] = kCrosshair;
            }
        }
        for (int32_t y = 0; y < areaHeight; ++y) {
            if (cx >= 0 && cx < width && std::abs(y - cy) > 3) {
                area[static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                     static_cast<size_t>(cx)] = kCrosshair;
            }
        }
    }
    if (profile_) {
        const uint32_t channels = FrameChannels(frame_);
        const uint32_t maximum = SampleMaximum();
        std::vector<std::vector<uint32_t>> row, column;
        for (uint32_t c = 0; c < channels; ++c) {
            row.push_back(FrameRow(frame_, profileY_, c));
            column.push_back(FrameColumn(frame_, profileX_, c));
        }
        const Box rowBox = RowProfileBox(), columnBox = ColumnProfileBox();
        DrawProfile(row, maximum, grey16 ? &levels_ : nullptr, area, pitch, width, areaHeight,
                    rowBox);
        DrawProfile(column, maximum, grey16 ? &levels_ : nullptr, area, pitch, width, areaHeight,
                    columnBox);
        // Labels at each box's top left.
        DrawViewText(area, pitch, width, areaHeight, rowBox.x + 2, rowBox.y + 1,
                     Format("row %d", static_cast<int>(profileY_)), kLabelText, fontScale_);
        DrawViewText(area, pitch, width, areaHeight, columnBox.x + 2, columnBox.y + 1,
                     Format("column %d", static_cast<int>(profileX_)), kLabelText, fontScale_);
    }
    if (showHistogram_ && !histogram_.empty()) {
        DrawHistogram(histogram_, SampleMaximum(), grey16 ? &levels_ : nullptr, logHistogram_, area,
                      pitch, width, areaHeight, HistogramBox());
    }
    if (showKeys_) {
        std::vector<std::string> lines{"keys (? or F1 hides them):"};
        const size_t columns = std::max<size_t>(1, ViewTextFits(width - 16, fontScale_));
        const std::string keys = kViewKeys;
        size_t at = 0;
        while (at < keys.size()) {
            const size_t end = keys.find('\n', at);
            const std::string line = keys.substr(at, end == std::string::npos ? end : end - at);
            for (const std::string &part : WrapViewText(line, columns)) lines.push_back(part);
            if (end == std::string::npos) break;
            at = end + 1;
        }
        const int32_t boxHeight = static_cast<int32_t>(lines.size()) * lineHeight + 8;
        for (int32_t y = 4; y < std::min(areaHeight, 4 + boxHeight); ++y) {
            std::fill(area + static_cast<size_t>(y) * static_cast<size_t>(pitch) + 4,
                      area + static_cast<size_t>(y) * static_cast<size_t>(pitch) +
                          static_cast<size_t>(std::max(4, width - 4)),
                      kKeysBackground);
        }
        for (size_t i = 0; i < lines.size(); ++i) {
            DrawViewText(area, pitch, width - 4, areaHeight, 8,
                         8 + static_cast<int32_t>(i) * lineHeight, lines[i],
                         i == 0 ? kMessageText : kStatusText, fontScale_);
        }
    }
}

void Viewer::Draw(bool readBack) {
    const Clock::time_point started = Clock::now();
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    const std::vector<StatusLine> lines = StatusLines(width);
    // The status grows with its wraps and keeps the rows it took (for this
    // width), so that the frame does not move as lines come and go.
    if (width != statusWidth_) {
        statusWidth_ = width;
        statusRows_ = kStatusLines;
    }
    statusRows_ = std::max(statusRows_, static_cast<int32_t>(lines.size()));
    statusHeight_ = statusRows_ * kViewGlyphHeight * fontScale_ + 4;
    if (width <= 0 || height <= statusHeight_) return;
    if (texture_ == nullptr || width != textureWidth_ || height != textureHeight_) {
        if (texture_ != nullptr) SDL_DestroyTexture(texture_);
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, width, height);
        textureWidth_ = width;
        textureHeight_ = height;
        pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), kBackground);
    }
    uint32_t *area =
        pixels_.data() + static_cast<size_t>(statusHeight_) * static_cast<size_t>(width);
    const int32_t areaHeight = height - statusHeight_;
    areaWidth_ = width;
    areaHeight_ = areaHeight;
    if (haveFrame_) {
        placement_ = PlaceZoomed(frame_.width, frame_.height, width, areaHeight, zoom_, &panX_,
                                 &panY_, &shift_);
        Saturation saturation;
        saturation.shown = saturation_;
        saturation.maximum = SampleMaximum();
        RenderFrame(frame_, levels_, placement_, area, width, width, areaHeight, kBackground,
                    &saturation);
        DrawOverlays(area, width, width, areaHeight);
    } else {
        std::fill(area, area + static_cast<size_t>(width) * static_cast<size_t>(areaHeight),
                  kBackground);
    }
    DrawStatus(pixels_.data(), width, width, lines);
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
    Say("screenshot: %s (%u x %u; frame at %d,%d, %d x %d, showing frame pixels %d,%d, %d x "
        "%d); status %d px high",
        options_.screenshot.c_str(), picture.width, picture.height, static_cast<int>(p.x),
        static_cast<int>(p.y + statusHeight_), static_cast<int>(p.width),
        static_cast<int>(p.height), static_cast<int>(p.sourceX), static_cast<int>(p.sourceY),
        static_cast<int>(p.sourceWidth), static_cast<int>(p.sourceHeight),
        static_cast<int>(statusHeight_));
    return true;
}

// What the last drawing showed, for scripts: the levels, the pixel under
// the cursor, and where the overlays were drawn (window pixels).
void Viewer::SayShown() {
    if (!haveFrame_) return;
    if (frame_.bytesPerPixel == 2) {
        Say("levels: %s %u-%u",
            levelMode_ == LevelMode::kAutomatic   ? "auto"
            : levelMode_ == LevelMode::kFullRange ? "full"
                                                  : "manual",
            levels_.low, levels_.high);
    }
    SayPixel("cursor");
    const auto boxText = [this](const Box &b) {
        return Format("%d,%d, %d x %d", static_cast<int>(b.x),
                      static_cast<int>(b.y + statusHeight_), static_cast<int>(b.width),
                      static_cast<int>(b.height));
    };
    if (profile_) {
        Say("profiles: row %d at %s; column %d at %s; values 0 to %u", static_cast<int>(profileY_),
            boxText(RowProfileBox()).c_str(), static_cast<int>(profileX_),
            boxText(ColumnProfileBox()).c_str(), SampleMaximum());
    }
    if (showHistogram_) Say("histogram at %s", boxText(HistogramBox()).c_str());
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
    SayShown();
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
