// Host images in memory behind the Host* functions: zeroed at creation, ids
// from 0 up, access handles from 1 up. An image's pixels are pages of their
// own straight from the system, which come zeroed (as a real host's
// allocator hands out large blocks): creating an image fills nothing, and
// the pages cost their zeroing when first touched. One page after the
// pixels is kept inaccessible, so a write past an image's end faults. Every call runs through one
// seam that journals it, asks the fault seam under its name where the call can be refused, and
// answers the call's failure value for whatever it could not allocate; a call that fails makes
// nothing.

#include <stddef.h>
#include <stdint.h>

#include <new>
#include <utility>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "platform/host_image_library.h"
#include "simulator/host/simhost_control.h"
#include "simulator/memory_cap.h"
#include "simulator/trace/simtrace.h"

namespace {

// Everything the host library holds is counted against its memory cap.
struct Memory;
using Budget = simmemory::Budget<Memory>;
template <typename Key, typename Value>
using Map = simmemory::Map<Key, Value, Memory>;

constexpr int32_t kLargestSide = 0xFFFF;  // sides are 16-bit in the size attribute

size_t PageSize() {
#if defined(_WIN32)
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
#else
    return static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
}

// Whether new pixels' pages are touched as they are made
// (simhost_prefault_pages).
bool prefaultPages = false;

// Zeroed pages for `bytes` of pixels and the inaccessible page after them;
// null when the system has none. With prefaultPages every page is touched
// here, so that the system zeroes it now rather than at its first use.
uint8_t *MapZeroedPages(size_t bytes, size_t *mapped) {
    const size_t page = PageSize();
    if (bytes > SIZE_MAX - 2 * page) return nullptr;
    const size_t usable = (bytes + page - 1) / page * page;
    *mapped = usable + page;
#if defined(_WIN32)
    // Reserved with its guard page, committed without it.
    void *reserved = VirtualAlloc(nullptr, *mapped, MEM_RESERVE, PAGE_NOACCESS);
    if (reserved == nullptr) return nullptr;
    if (VirtualAlloc(reserved, usable, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
        VirtualFree(reserved, 0, MEM_RELEASE);
        return nullptr;
    }
    uint8_t *pages = static_cast<uint8_t *>(reserved);
#else
    void *mapping =
        mmap(nullptr, *mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) return nullptr;
    uint8_t *pages = static_cast<uint8_t *>(mapping);
    if (mprotect(pages + usable, page, PROT_NONE) != 0) {
        munmap(mapping, *mapped);
        return nullptr;
    }
#endif
    if (prefaultPages) {
        for (size_t at = 0; at < usable; at += page) pages[at] = 0;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The rest of the last page is out of bounds too.
    ASAN_POISON_MEMORY_REGION(pages + bytes, usable - bytes);
#endif
    return pages;
}

void UnmapPages(uint8_t *pages, size_t mapped) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(pages, mapped - PageSize());
#endif
#if defined(_WIN32)
    (void)mapped;
    VirtualFree(pages, 0, MEM_RELEASE);
#else
    munmap(pages, mapped);
#endif
}

// An image's pixels: zeroed pages, counted against the library's memory cap
// by the bytes asked for. Throws std::bad_alloc past the cap or when the
// system has no pages, as the library's containers do.
class Pixels {
  public:
    Pixels() = default;
    explicit Pixels(size_t bytes) {
        const size_t cap = Budget::cap;
        if (cap != 0 && (bytes > cap || Budget::held > cap - bytes)) throw std::bad_alloc();
        pages_ = MapZeroedPages(bytes, &mapped_);
        if (pages_ == nullptr) throw std::bad_alloc();
        bytes_ = bytes;
        Budget::held += bytes;
    }
    Pixels(Pixels &&other) noexcept { Swap(other); }
    Pixels &operator=(Pixels &&other) noexcept {
        Pixels gone(std::move(*this));
        Swap(other);
        return *this;
    }
    Pixels(const Pixels &) = delete;
    Pixels &operator=(const Pixels &) = delete;
    ~Pixels() {
        if (pages_ == nullptr) return;
        UnmapPages(pages_, mapped_);
        Budget::held -= bytes_;
    }
    uint8_t *data() const { return pages_; }

  private:
    void Swap(Pixels &other) noexcept {
        std::swap(pages_, other.pages_);
        std::swap(mapped_, other.mapped_);
        std::swap(bytes_, other.bytes_);
    }
    uint8_t *pages_ = nullptr;
    size_t mapped_ = 0;  // the pages and the guard page
    size_t bytes_ = 0;   // what the cap counts
};

struct Attribute {
    uint32_t value = 0;
    uint32_t sets = 0;  // how often it was set
};

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t typeWord = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t stride = 0;
    bool contiguous = true;
    Pixels pixels;
    Map<int32_t, Attribute> attributes;
};

struct HostState {
    Map<int32_t, Image> images;
    Map<HostAccess, int32_t> accesses;  // handle -> image id
    int32_t nextId = 0;
    HostAccess nextAccess = 1;
    bool offerBuffer = true;
    uint32_t linePadding = 0;
};

HostState &State() {
    static HostState *state = new HostState;
    return *state;
}

Image *Find(int32_t id) {
    auto it = State().images.find(id);
    return it == State().images.end() ? nullptr : &it->second;
}

Image *ImageOf(HostAccess access) {
    auto it = State().accesses.find(access);
    return it == State().accesses.end() ? nullptr : Find(it->second);
}

// The pixels first, then the record: an image the library has no memory for
// takes no id and leaves nothing behind.
int32_t Create(int32_t width, int32_t height, int32_t typeWord) {
    const uint32_t bpp = simhost_bytes_per_pixel(typeWord);
    if (width <= 0 || height <= 0 || bpp == 0 || width > kLargestSide || height > kLargestSide) {
        return kHostNoImage;
    }
    HostState &state = State();
    Image image;
    image.width = width;
    image.height = height;
    image.typeWord = typeWord;
    image.bytesPerPixel = bpp;
    image.stride = static_cast<uint32_t>(width) * bpp + state.linePadding;
    image.contiguous = state.linePadding == 0;
    image.pixels = Pixels(size_t{image.stride} * static_cast<uint32_t>(height));
    const int32_t id = state.nextId;
    state.images.emplace(id, std::move(image));
    state.nextId += 1;
    return id;
}

void Delete(int32_t id) {
    HostState &state = State();
    for (auto it = state.accesses.begin(); it != state.accesses.end();) {
        it = it->second == id ? state.accesses.erase(it) : std::next(it);
    }
    state.images.erase(id);
}

void Journal(simtrace::Call &call, int32_t answer) { call.SignedResult("host", answer); }
void Journal(simtrace::Call &call, HostAccess answer) { call.Result("host", answer); }
void Journal(simtrace::Call &call, void *answer) { call.PtrResult("host", answer); }

// One call of the host library: work() answers, or failure should it throw
// (memory exhausted or past the cap); the answer is journaled.
template <typename Answer, typename Work>
Answer HostCall(simtrace::Call &call, Answer failure, Work work) {
    const Answer answer = simtrace::NoThrow(failure, work);
    Journal(call, answer);
    return answer;
}

// A call the host can refuse, as HostCall: the fault seam is asked under the
// call's name first, and a refusal answers refused(status).
template <typename Answer, typename Refused, typename Work>
Answer RefusableHostCall(simtrace::Call &call, Answer failure, Refused refused, Work work) {
    uint32_t status = 0;
    if (simtrace_should_fail(call.Name(), &status) != 0) {
        const Answer answer = refused(status);
        Journal(call, answer);
        return answer;
    }
    return HostCall(call, failure, work);
}

template <typename Answer, typename Work>
Answer RefusableHostCall(simtrace::Call &call, Answer failure, Work work) {
    return RefusableHostCall(
        call, failure, [failure](uint32_t) { return failure; }, work);
}

}  // namespace

extern "C" {

int32_t CAPTFG_CALL HostCreateImage(int32_t width, int32_t height, int32_t type, int32_t a4) {
    simtrace::Call call("HostCreateImage");
    call.Signed(width).Signed(height).Signed(type).Signed(a4);
    // A refusal answers its status as the id where that is negative.
    const auto refused = [](uint32_t status) {
        return static_cast<int32_t>(status) < 0 ? static_cast<int32_t>(status) : kHostNoImage;
    };
    return RefusableHostCall(call, kHostNoImage, refused,
                             [&] { return Create(width, height, type); });
}

int32_t CAPTFG_CALL HostDeleteImage(int32_t id) {
    simtrace::Call call("HostDeleteImage");
    call.Signed(id);
    return HostCall(call, int32_t{-1}, [&]() -> int32_t {
        if (Find(id) == nullptr) return -1;
        Delete(id);
        return 0;
    });
}

HostAccess CAPTFG_CALL HostOpenAccess(int32_t id, int32_t mode, int32_t a3) {
    simtrace::Call call("HostOpenAccess");
    call.Signed(id).Signed(mode).Signed(a3);
    return RefusableHostCall(call, kHostAccessRefused, [&]() -> HostAccess {
        if (Find(id) == nullptr) return kHostAccessRefused;
        HostState &state = State();
        const HostAccess access = state.nextAccess;
        state.accesses.emplace(access, id);
        state.nextAccess = access + 1 == 0 ? 1 : access + 1;
        return access;
    });
}

int32_t CAPTFG_CALL HostCloseAccess(HostAccess access) {
    simtrace::Call call("HostCloseAccess");
    call.Arg(access);
    return HostCall(call, int32_t{-1},
                    [&]() -> int32_t { return State().accesses.erase(access) != 0 ? 0 : -1; });
}

int32_t CAPTFG_CALL HostImageInfo(int32_t id, int32_t attribute, int32_t value, int32_t a4,
                                  uint32_t *result) {
    simtrace::Call call("HostImageInfo");
    call.Signed(id).Signed(attribute).Signed(value).Signed(a4).Ptr(result);
    return RefusableHostCall(call, int32_t{-1}, [&]() -> int32_t {
        Image *image = Find(id);
        if (image == nullptr) return -1;
        if (attribute == kHostAttributeSize && result != nullptr) {
            *result = static_cast<uint32_t>(image->width & kLargestSide) |
                      static_cast<uint32_t>(image->height & kLargestSide) << 16;
            return 0;
        }
        if (result != nullptr) return -1;
        Attribute &set = image->attributes[attribute];
        set.value = static_cast<uint32_t>(value);
        set.sets += 1;
        return 0;
    });
}

void *CAPTFG_CALL HostLinePointer(HostAccess access, int32_t line) {
    simtrace::Call call("HostLinePointer");
    call.Arg(access).Signed(line);
    return HostCall(call, static_cast<void *>(nullptr), [&]() -> void * {
        Image *image = ImageOf(access);
        if (image == nullptr || line < 0 || line >= image->height) return nullptr;
        return image->pixels.data() + size_t{image->stride} * static_cast<uint32_t>(line);
    });
}

void *CAPTFG_CALL HostBufferPointer(HostAccess access) {
    simtrace::Call call("HostBufferPointer");
    call.Arg(access);
    return HostCall(call, static_cast<void *>(nullptr), [&]() -> void * {
        Image *image = ImageOf(access);
        if (image == nullptr || !image->contiguous || !State().offerBuffer) return nullptr;
        return image->pixels.data();
    });
}

}  // extern "C"

void simhost_reset(void) {
    State() = HostState{};
    Budget::cap = 0;
    prefaultPages = false;
}
void simhost_set_memory_cap(size_t bytes) { Budget::cap = bytes; }
size_t simhost_memory_held(void) { return Budget::held; }
void simhost_offer_buffer(int offer) { State().offerBuffer = offer != 0; }
void simhost_prefault_pages(int prefault) { prefaultPages = prefault != 0; }
void simhost_set_line_padding(uint32_t bytes) { State().linePadding = bytes; }
uint32_t simhost_live_images(void) { return static_cast<uint32_t>(State().images.size()); }
uint32_t simhost_open_accesses(void) { return static_cast<uint32_t>(State().accesses.size()); }
uint32_t simhost_open_accesses_of(int32_t id) {
    uint32_t count = 0;
    for (const auto &entry : State().accesses) count += entry.second == id ? 1 : 0;
    return count;
}
int simhost_image_exists(int32_t id) { return Find(id) != nullptr ? 1 : 0; }
int simhost_image_info(int32_t id, int32_t *width, int32_t *height, int32_t *typeWord,
                       uint32_t *bytesPerPixel) {
    const Image *image = Find(id);
    if (image == nullptr) return 0;
    if (width != nullptr) *width = image->width;
    if (height != nullptr) *height = image->height;
    if (typeWord != nullptr) *typeWord = image->typeWord;
    if (bytesPerPixel != nullptr) *bytesPerPixel = image->bytesPerPixel;
    return 1;
}
uint8_t *simhost_image_line(int32_t id, int32_t y) {
    Image *image = Find(id);
    if (image == nullptr || y < 0 || y >= image->height) return nullptr;
    return image->pixels.data() + size_t{image->stride} * static_cast<uint32_t>(y);
}
uint32_t simhost_image_stride(int32_t id) {
    const Image *image = Find(id);
    return image == nullptr ? 0 : image->stride;
}
uint32_t simhost_attribute(int32_t id, int32_t attribute) {
    const Image *image = Find(id);
    if (image == nullptr) return 0;
    auto it = image->attributes.find(attribute);
    return it == image->attributes.end() ? 0 : it->second.value;
}
uint32_t simhost_attribute_sets(int32_t id, int32_t attribute) {
    const Image *image = Find(id);
    if (image == nullptr) return 0;
    auto it = image->attributes.find(attribute);
    return it == image->attributes.end() ? 0 : it->second.sets;
}
int32_t simhost_create_image(int32_t width, int32_t height, int32_t typeWord) {
    return simtrace::NoThrow(kHostNoImage, [&] { return Create(width, height, typeWord); });
}
void simhost_delete_image(int32_t id) { Delete(id); }
uint32_t simhost_bytes_per_pixel(int32_t typeWord) {
    switch (typeWord & ~kHostTypeNewImageFlag) {
        case kHostTypeByte: return 1;
        case kHostTypeRgb: return 3;
        case kHostTypeUnsigned16: return 2;
        case kHostTypeUnsigned32: return 4;
        case kHostTypeUnsigned16Alt: return 2;
        default: return 0;
    }
}
