/// \file
/// \brief Host images in memory behind the Host* functions: zeroed at
/// creation, ids from 0 up, access handles from 1 up, every call journaled.

#include <map>
#include <vector>

#include "platform/host_image_library.h"
#include "simulator/host/simhost_control.h"
#include "simulator/trace/simtrace.h"

namespace {

struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int32_t typeWord = 0;
    uint32_t bytesPerPixel = 0;
    uint32_t stride = 0;
    bool contiguous = true;
    std::vector<uint8_t> pixels;
    std::map<int32_t, uint32_t> attributes;
    std::map<int32_t, uint32_t> attributeSets;
};

struct HostState {
    std::map<int32_t, Image> images;
    std::map<HostAccess, int32_t> accesses;  // handle -> image id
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

int32_t Create(int32_t width, int32_t height, int32_t typeWord) {
    const uint32_t bpp = simhost_bytes_per_pixel(typeWord);
    if (width <= 0 || height <= 0 || bpp == 0 || width > 65535 || height > 65535) return -1;
    HostState &state = State();
    Image image;
    image.width = width;
    image.height = height;
    image.typeWord = typeWord;
    image.bytesPerPixel = bpp;
    image.stride = static_cast<uint32_t>(width) * bpp + state.linePadding;
    image.contiguous = state.linePadding == 0;
    image.pixels.assign(size_t{image.stride} * static_cast<uint32_t>(height), 0);
    const int32_t id = state.nextId++;
    state.images.emplace(id, std::move(image));
    return id;
}

void Delete(int32_t id) {
    HostState &state = State();
    for (auto it = state.accesses.begin(); it != state.accesses.end();) {
        it = it->second == id ? state.accesses.erase(it) : std::next(it);
    }
    state.images.erase(id);
}

}  // namespace

extern "C" {

int32_t CAPTFG_CALL HostCreateImage(int32_t width, int32_t height, int32_t type, int32_t a4) {
    simtrace::Call call("HostCreateImage");
    call.Signed(width).Signed(height).Signed(type).Signed(a4);
    uint32_t status = 0;
    int32_t id = simtrace_should_fail("HostCreateImage", &status) != 0
                     ? (static_cast<int32_t>(status) < 0 ? static_cast<int32_t>(status) : -1)
                     : Create(width, height, type);
    call.SignedResult("host", id);
    return id;
}

int32_t CAPTFG_CALL HostDeleteImage(int32_t id) {
    simtrace::Call call("HostDeleteImage");
    call.Signed(id);
    const bool known = Find(id) != nullptr;
    Delete(id);
    call.SignedResult("host", known ? 0 : -1);
    return known ? 0 : -1;
}

HostAccess CAPTFG_CALL HostOpenAccess(int32_t id, int32_t mode, int32_t a3) {
    simtrace::Call call("HostOpenAccess");
    call.Signed(id).Signed(mode).Signed(a3);
    HostAccess access = 0;
    uint32_t status = 0;
    if (simtrace_should_fail("HostOpenAccess", &status) == 0 && Find(id) != nullptr) {
        HostState &state = State();
        access = state.nextAccess++;
        if (state.nextAccess == 0) state.nextAccess = 1;
        state.accesses.emplace(access, id);
    }
    call.Result("host", access);
    return access;
}

int32_t CAPTFG_CALL HostCloseAccess(HostAccess access) {
    simtrace::Call call("HostCloseAccess");
    call.Arg(access);
    const bool known = State().accesses.erase(access) != 0;
    call.SignedResult("host", known ? 0 : -1);
    return known ? 0 : -1;
}

int32_t CAPTFG_CALL HostImageInfo(int32_t id, int32_t attribute, int32_t value, int32_t a4,
                                  uint32_t *result) {
    simtrace::Call call("HostImageInfo");
    call.Signed(id).Signed(attribute).Signed(value).Signed(a4).Ptr(result);
    Image *image = Find(id);
    int32_t answer = -1;
    uint32_t status = 0;
    if (simtrace_should_fail("HostImageInfo", &status) == 0 && image != nullptr) {
        if (attribute == kHostAttributeSize && result != nullptr) {
            *result = static_cast<uint32_t>(image->width & 0xFFFF) |
                      static_cast<uint32_t>(image->height & 0xFFFF) << 16;
            answer = 0;
        } else if (result == nullptr) {
            image->attributes[attribute] = static_cast<uint32_t>(value);
            image->attributeSets[attribute] += 1;
            answer = 0;
        }
    }
    call.SignedResult("host", answer);
    return answer;
}

void *CAPTFG_CALL HostLinePointer(HostAccess access, int32_t line) {
    simtrace::Call call("HostLinePointer");
    call.Arg(access).Signed(line);
    Image *image = ImageOf(access);
    void *address = nullptr;
    if (image != nullptr && line >= 0 && line < image->height) {
        address = image->pixels.data() + size_t{image->stride} * static_cast<uint32_t>(line);
    }
    call.PtrResult("host", address);
    return address;
}

void *CAPTFG_CALL HostBufferPointer(HostAccess access) {
    simtrace::Call call("HostBufferPointer");
    call.Arg(access);
    Image *image = ImageOf(access);
    void *address = nullptr;
    if (image != nullptr && image->contiguous && State().offerBuffer) {
        address = image->pixels.data();
    }
    call.PtrResult("host", address);
    return address;
}

}  // extern "C"

void simhost_reset(void) { State() = HostState{}; }
void simhost_offer_buffer(int offer) { State().offerBuffer = offer != 0; }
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
    return it == image->attributes.end() ? 0 : it->second;
}
uint32_t simhost_attribute_sets(int32_t id, int32_t attribute) {
    const Image *image = Find(id);
    if (image == nullptr) return 0;
    auto it = image->attributeSets.find(attribute);
    return it == image->attributeSets.end() ? 0 : it->second;
}
int32_t simhost_create_image(int32_t width, int32_t height, int32_t typeWord) {
    return Create(width, height, typeWord);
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
