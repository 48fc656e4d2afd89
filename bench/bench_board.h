// The simulated board the benchmarks run the plug-in on: one geometry at a
// time, opened through AcqOpen, with a static frame that the board writes
// once (later frames cost the board nothing, as DMA costs the CPU nothing),
// plus touched scratch buffers that live as long as the geometry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace bench {

struct Geometry {
    uint32_t width;
    uint32_t height;
    uint32_t depth;  // bits per pixel as the board reports it
};

// "1920x1080/16": the part of every benchmark name after the path.
std::string GeometryName(const Geometry &geometry);

// Bytes per pixel in the capture buffer (1, 2, 3 or 4).
uint32_t BytesPerPixel(uint32_t depth);
// The depth the frame copy and the integration work on: 10 reported as 12,
// 32 as 24.
uint32_t ReportedDepth(uint32_t depth);
// Bytes per pixel a line leaves the plug-in with.
uint32_t OutputBytesPerPixel(uint32_t depth, bool eightBitView);

// The host image type word (new-image flag set) of a frame of this depth as
// AcqGetImage makes it.
int32_t ImageTypeWord(uint32_t depth);

// Makes the board of this geometry the open one (closing any other), with
// one frame snapped into the capture buffer and the 8-bit view off. Empty
// on success, otherwise why it failed.
std::string UseBoard(const Geometry &geometry);
void SetEightBitView(bool on);
const uint8_t *CaptureBuffer();
size_t FrameBytes();

// A buffer of at least `bytes` that starts on a page, every page touched, kept in
// `slot` until the geometry changes.
uint8_t *Scratch(int slot, size_t bytes);

// A host image of the frame's size with every line contiguous, created once
// per geometry and type word.
int32_t FrameImage(int32_t typeWord);

// A host image of the frame's size made as the plug-in has it made, one
// byte of every page written (the page's zeroing happens there); its id,
// negative when it could not be made.
int32_t CreateAndTouch(const Geometry &geometry, int32_t typeWord);

// Closes the board and releases everything above.
void ReleaseBoard();

}  // namespace bench
