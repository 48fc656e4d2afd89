// The viewer's text: a 5 x 7 bitmap font built in, drawn into 32-bit pixels,
// so that the window needs no font library. Letters are drawn as capitals.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace acqhost {

// Each character takes a cell of this size (the glyph and its spacing).
enum : int { kViewGlyphWidth = 6, kViewGlyphHeight = 10 };

// Draws text with its top-left corner at (x, y) into a width x height
// picture of 32-bit pixels, pitch pixels from one row to the next; what
// falls outside is clipped. A character the font lacks is drawn as '?'.
// scale: each font pixel as a square of scale x scale.
void DrawViewText(uint32_t *pixels, int pitch, int width, int height, int x, int y,
                  const std::string &text, uint32_t colour, int scale = 1);

// Characters of text that fit into a width of pixels.
size_t ViewTextFits(int width, int scale = 1);

// Text in lines of columns characters at most, broken after a space where
// one is in reach (else within a word); at least one line.
std::vector<std::string> WrapViewText(const std::string &text, size_t columns);

}  // namespace acqhost
