/*
 * Keeps one simulated board open for the benchmarks and hands out the memory they work on.
 * UseBoard comes first: it installs and opens a board of the wanted geometry and snaps one frame,
 * or keeps the open one when the geometry is the same. Scratch buffers and host images are then
 * made on demand and remembered in a single static session. A change of geometry goes through
 * ReleaseBoard, which drops them all, so pointers and image ids must not be carried across it. The
 * session has no locking and expects one thread.
 */
#include "bench/bench_board.h"

#include <stdlib.h>
#if defined(_WIN32)
#include <malloc.h>
#endif
#include <string.h>

#include <chrono>
#include <map>

#include <benchmark/benchmark.h>

#include "platform/host_image_library.h"
#include "plugin/driver_state.h"
#include "plugin/entry_points.h"
#include "simulator/board/simboard_control.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"

namespace bench {
namespace {

struct Session {
    bool open = false;
    Geometry geometry{};
    // Slot number to buffer and its usable size, which Scratch compares with the next request.
    std::map<int, std::pair<uint8_t *, size_t>> scratch;
    std::map<int32_t, int32_t> images;  // type word -> image id
};

Session &TheSession() {
    static Session session;
    return session;
}

// Scratch buffers start on a page, so that an offset into one is its
// offset within a page.
constexpr size_t kScratchAlignment = 4096;

// aligned_alloc wants a size that is a multiple of the alignment, so callers pass whole pages. The
// result has to go back through FreeAligned, because memory from _aligned_malloc cannot be given
// to free.
uint8_t *AllocateAligned(size_t bytes) {
#if defined(_WIN32)
    return static_cast<uint8_t *>(_aligned_malloc(bytes, kScratchAlignment));
#else
    return static_cast<uint8_t *>(aligned_alloc(kScratchAlignment, bytes));
#endif
}

void FreeAligned(uint8_t *buffer) {
#if defined(_WIN32)
    _aligned_free(buffer);
#else
    free(buffer);
#endif
}

void FreeScratch(Session &session) {
    for (auto &entry : session.scratch) FreeAligned(entry.second.first);
    session.scratch.clear();
}

}  // namespace

std::string GeometryName(const Geometry &g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "/" + std::to_string(g.depth);
}

// Depths of 10, 12, 14 and 16 all occupy two bytes, and anything above 16 other than 24 takes
// four.
uint32_t BytesPerPixel(uint32_t depth) {
    if (depth == 8) return 1;
    if (depth <= 16) return 2;
    if (depth == 24) return 3;
    return 4;
}

uint32_t ReportedDepth(uint32_t depth) {
    if (depth == 10) return 12;
    if (depth == 32) return 24;
    return depth;
}

uint32_t OutputBytesPerPixel(uint32_t depth, bool eightBitView) {
    if (eightBitView) return 1;
    const uint32_t b = BytesPerPixel(depth);
    return b == 4 ? 3 : b;
}

int32_t ImageTypeWord(uint32_t depth) {
    switch (ReportedDepth(depth)) {
        case 8: return kHostTypeByte | kHostTypeNewImageFlag;
        case 16: return kHostTypeUnsigned16Alt | kHostTypeNewImageFlag;
        case 24: return kHostTypeRgb | kHostTypeNewImageFlag;
        default: return kHostTypeUnsigned16 | kHostTypeNewImageFlag;  // 12, and 14 (two bytes)
    }
}

// The plug-in closes its board before the simulator under it is reset. The remembered image ids
// are cleared together with the host's reset, so FrameImage cannot return one from before it.
void ReleaseBoard() {
    Session &session = TheSession();
    if (driverState.isOpen != 0) AcqClose();
    FreeScratch(session);
    session.images.clear();
    simhost_reset();
    simboard_reset();
    session.open = false;
}

std::string UseBoard(const Geometry &g) {
    Session &session = TheSession();
    simtrace_set_enabled(0);
    // The plug-in's own state is checked too, since a benchmark may have closed the board itself.
    // Scratch buffers, images and the snapped frame are kept; only the settings an earlier
    // benchmark could have left are put back.
    if (session.open && session.geometry.width == g.width && session.geometry.height == g.height &&
        session.geometry.depth == g.depth && driverState.isOpen != 0) {
        SetEightBitView(false);
        simhost_offer_buffer(1);
        return "";
    }
    ReleaseBoard();
    SimBoardDescription board;
    simboard_default_description(&board);
    board.depth = g.depth;
    board.width = g.width;
    board.height = g.height;
    board.pattern = kSimPatternGradient;
    board.noise = 0;
    board.noStamp = 1;    // every frame alike: the integration's result is known
    board.stampOnly = 1;  // the board writes the frame once, like DMA at no CPU cost
    if (simboard_install(&board) < 0) return "the simulated board could not be installed";
    const int32_t opened = AcqOpen();
    if (opened != kOpenSucceeded) return "AcqOpen returned " + std::to_string(opened);
    // Fills the capture buffer, which the baselines read without snapping again. session.open is
    // set only after this, so a failure above makes the next call start afresh.
    AcqSnap();
    session.open = true;
    session.geometry = g;
    SetEightBitView(false);
    return "";
}

void SetEightBitView(bool on) { AcqControl(kControlEightBitView, on ? 1 : 0, nullptr); }

const uint8_t *CaptureBuffer() { return driverState.captureBuffer; }

size_t FrameBytes() { return driverState.bufferSize; }

// A buffer that is large enough is returned as it is, with its old contents. A larger request
// frees the slot's buffer, so kernels built on the old pointer must not run afterwards.
uint8_t *Scratch(int slot, size_t bytes) {
    Session &session = TheSession();
    auto it = session.scratch.find(slot);
    if (it != session.scratch.end()) {
        if (it->second.second >= bytes) return it->second.first;
        FreeAligned(it->second.first);
        session.scratch.erase(it);
    }
    // Rounds up to whole pages: 5000 bytes become 8192.
    const size_t rounded = (bytes + kScratchAlignment - 1) / kScratchAlignment * kScratchAlignment;
    uint8_t *buffer = AllocateAligned(rounded == 0 ? kScratchAlignment : rounded);
    // Nothing is recorded on failure, so a later request for the slot tries again.
    if (buffer == nullptr) return nullptr;
    memset(buffer, 0x5A, rounded);  // every page present before anything is timed
    session.scratch[slot] = {buffer, rounded};
    return buffer;
}

namespace {

constexpr size_t kPage = 4096;  // the smallest page on both platforms

void TouchEveryPage(int32_t id, uint32_t height) {
    uint8_t *pixels = simhost_image_line(id, 0);
    const size_t bytes = size_t{simhost_image_stride(id)} * height;
    // One write per 4096 bytes is enough to bring a page in; 2073600 bytes take 507 writes. Larger
    // pages are just written more than once.
    for (size_t at = 0; at < bytes; at += kPage) pixels[at] = 1;
    benchmark::ClobberMemory();
}

}  // namespace

// Makes a new image on each call and does not remember it, unlike FrameImage, so that creation
// itself can be measured repeatedly.
int32_t CreateAndTouch(const Geometry &g, int32_t typeWord) {
    const int32_t id = simhost_create_image(static_cast<int32_t>(g.width),
                                            static_cast<int32_t>(g.height), typeWord);
    if (id >= 0) TouchEveryPage(id, g.height);
    return id;
}

int32_t FrameImage(int32_t typeWord) {
    Session &session = TheSession();
    auto it = session.images.find(typeWord);
    if (it != session.images.end()) return it->second;
    const int32_t id =
        simhost_create_image(static_cast<int32_t>(session.geometry.width),
                             static_cast<int32_t>(session.geometry.height), typeWord);
    // A failed creation is not remembered, so the next call tries again.
    if (id >= 0) session.images[typeWord] = id;
    return id;
}

}  // namespace bench
