// The host application's image library as the plug-in uses it. On Windows it
// is imported by the ordinal given with each function; elsewhere by name.
#pragma once

#include <stdint.h>

#include "platform/call_convention.h"

typedef uint32_t HostAccess;  // 0: refused

// Pixel types of host images.
enum : int32_t {
    kHostTypeByte = 1,           // one byte
    kHostTypeRgb = 3,            // three bytes
    kHostTypeUnsigned16 = 4,     // unsigned 16-bit (12-bit frames, byte sums)
    kHostTypeUnsigned32 = 5,     // unsigned 32-bit (word sums)
    kHostTypeUnsigned16Alt = 6,  // unsigned 16-bit (16-bit frames)
};

constexpr int32_t kHostTypeNewImageFlag = 0x4000;  // bit 14, set on images the frame copy creates

// Attributes of HostImageInfo.
enum : int32_t {
    kHostAttributeSize = 17,      // width low 16 bits, height high 16 bits
    kHostAttributeAcquired = 24,  // set to 1 after a frame copy
};
constexpr int32_t kHostAcquiredValue = 1;
// The size attribute's two 16-bit fields: the width under the mask, the
// height above the shift.
constexpr uint32_t kHostSizeFieldMask = 0xFFFF;
constexpr uint32_t kHostSizeHeightShift = 16;
// The integration passes HostLinePointer line numbers reduced to 16 bits.
constexpr int32_t kHostLineNumberMask = 0xFFFF;

constexpr int32_t kHostAccessReadWrite = 2;  // HostOpenAccess's mode
constexpr HostAccess kHostAccessRefused = 0;
constexpr int32_t kHostNoImage = -1;  // an id no image has; negative ids are failures

#ifdef __cplusplus
extern "C" {
#endif

// Ordinal 50. Creates a width x height image of the type (kHostType*, with
// kHostTypeNewImageFlag for the frame copy's images), a4 0: answers its id,
// 0 or more, with every pixel 0; a negative answer: not created.
int32_t CAPTFG_CALL HostCreateImage(int32_t width, int32_t height, int32_t type, int32_t a4);

// Ordinal 51. Deletes the image; the answer is not looked at.
int32_t CAPTFG_CALL HostDeleteImage(int32_t id);

// Ordinal 52. Opens pixel access to the image (kHostAccessReadWrite, a3 0):
// a handle for reading and writing its pixels until HostCloseAccess, or
// kHostAccessRefused.
HostAccess CAPTFG_CALL HostOpenAccess(int32_t id, int32_t mode, int32_t a3);

// Ordinal 53. Closes an access; the answer is not looked at.
int32_t CAPTFG_CALL HostCloseAccess(HostAccess access);

// Ordinal 55, with a4 0. kHostAttributeSize and a result address: the image's
// width and height packed into *result; kHostAttributeAcquired with
// kHostAcquiredValue and null: sets that attribute. The answer itself is
// not looked at.
int32_t CAPTFG_CALL HostImageInfo(int32_t id, int32_t attribute, int32_t value, int32_t a4,
                                  uint32_t *result);

// Ordinal 57. The address of pixel 0 of the line, whose pixels follow each
// other; asked again for every line. The plug-in skips a line without an
// address.
void *CAPTFG_CALL HostLinePointer(HostAccess access, int32_t line);

// Ordinal 67. Null, or the address of the whole pixel buffer, lines back to
// back with no gap.
void *CAPTFG_CALL HostBufferPointer(HostAccess access);

#ifdef __cplusplus
}
#endif
