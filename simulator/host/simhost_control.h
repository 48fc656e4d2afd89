// Control side of the simulated host image library: what tests and tools use
// to look into images, refuse creations or accesses and read the accounting.
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(SIMHOST_BUILDING)
#define SIMHOST_API __declspec(dllexport)
#else
#define SIMHOST_API __declspec(dllimport)
#endif
#else
#define SIMHOST_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Deletes every image and access and restores the defaults (no memory cap
// included).
SIMHOST_API void simhost_reset(void);
// The most bytes the library may hold at once (every image's pixels and
// attributes, every access); 0, the default, for no cap. A call that would
// need more fails as when memory runs out, making nothing: HostCreateImage
// answers -1, HostOpenAccess 0, HostImageInfo (setting an attribute) -1.
SIMHOST_API void simhost_set_memory_cap(size_t bytes);
// The bytes the library holds now, as the cap counts them.
SIMHOST_API size_t simhost_memory_held(void);
// Whether HostBufferPointer offers the contiguous buffer (default 1).
SIMHOST_API void simhost_offer_buffer(int offer);
// Whether the pages of images created from now on are touched when the
// image is made (default 0: the system zeroes each page at its first use,
// as for a large block fresh from it). A benchmark times a path both ways
// to tell the host's first touch of fresh pages from the path's own work.
SIMHOST_API void simhost_prefault_pages(int prefault);
// Extra bytes after every line of images created from now on; lines are then
// not contiguous and HostBufferPointer answers null.
SIMHOST_API void simhost_set_line_padding(uint32_t bytes);
// Refusals are made through the shared fault seam: fail "HostCreateImage"
// (a negative status is answered as the id, any other as -1),
// "HostOpenAccess" (0) or "HostImageInfo" (-1).

// Accounting: images that exist, accesses open, accesses open to one image.
SIMHOST_API uint32_t simhost_live_images(void);
SIMHOST_API uint32_t simhost_open_accesses(void);
SIMHOST_API uint32_t simhost_open_accesses_of(int32_t id);

// Looking into one image; 0 (null) when the id names no image.
SIMHOST_API int simhost_image_exists(int32_t id);
// Its width, height, type word and bytes per pixel; any pointer may be null.
SIMHOST_API int simhost_image_info(int32_t id, int32_t *width, int32_t *height, int32_t *typeWord,
                                   uint32_t *bytesPerPixel);
// Address of line y's pixel 0 (tests read and prefill pixels through it).
SIMHOST_API uint8_t *simhost_image_line(int32_t id, int32_t y);
// Bytes from one line to the next (padding included).
SIMHOST_API uint32_t simhost_image_stride(int32_t id);
// The value last set for an attribute (0 when never set) and how often.
SIMHOST_API uint32_t simhost_attribute(int32_t id, int32_t attribute);
SIMHOST_API uint32_t simhost_attribute_sets(int32_t id, int32_t attribute);
// Creates an image as the host itself would (not journaled); its id, or -1
// as HostCreateImage answers.
SIMHOST_API int32_t simhost_create_image(int32_t width, int32_t height, int32_t typeWord);
// Deletes an image and closes every access to it, as the host itself would
// (not journaled).
SIMHOST_API void simhost_delete_image(int32_t id);
// Bytes per pixel of a type word (kHostTypeNewImageFlag ignored); 0 for an
// unknown type.
SIMHOST_API uint32_t simhost_bytes_per_pixel(int32_t typeWord);

#ifdef __cplusplus
}
#endif
