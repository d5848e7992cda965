// Text in the game's status font, drawn into pixels of its own (never the back buffer). Pure C++;
// the status strip of every front end draws its lines with it.
#pragma once
#include <cstdint>

#include "draw/raster.h"

// Rows of one glyph; a line of text takes this many rows.
constexpr int32_t STATUS_GLYPH_HEIGHT = 7;
// Font pixels from one character to the next (a cell and its blank column).
constexpr int32_t STATUS_GLYPH_ADVANCE = 6;

// Width in font pixels of the first length characters of text. The font is monospaced, with
// a blank column between cells; lower-case letters take their capitals' glyphs, and a character
// the font lacks is a blank cell.
int32_t statusTextWidth(const char* text, int32_t length);
// Draws the first length characters of text in colour ink with the top-left corner at (x, y);
// what falls outside dst is cut off. Pixels between the glyphs' ink are left alone.
void drawStatusText(Surface* dst, int32_t x, int32_t y, const char* text, int32_t length,
                    uint32_t ink);
