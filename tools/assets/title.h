// The pixel font and the title picture's little drawing language.
#pragma once
#include <cstdint>

#include "tools/assets/source.h"

constexpr int32_t TITLE_SIZE = 256;
constexpr int32_t MAX_GLYPH_WIDTH = 8;
constexpr int32_t GLYPH_HEIGHT = 7;

struct Glyph {
    int32_t defined;
    int32_t width;
    uint8_t ink[GLYPH_HEIGHT][MAX_GLYPH_WIDTH];
};

// Indexed by ASCII code.
extern Glyph font[128];
extern uint32_t titlePixels[TITLE_SIZE][TITLE_SIZE];

// font.txt: "glyph C" (or "glyph space") then 7 rows of 'X' and '.', 1 to 8 wide. Replaces the
// font.
int32_t parseFont(const Source* src);

// The status line's fixed cell: as wide as the widest glyph, GLYPH_HEIGHT high.
int32_t statusGlyphWidth();

// The status line's glyph for ASCII c: GLYPH_HEIGHT rows of statusGlyphWidth() bits, the
// leftmost column the highest bit, the glyph centred in the cell. A lowercase letter without
// a glyph of its own takes the uppercase one; a character without a glyph is blank. 0 when
// the glyph is blank.
int32_t statusGlyphRows(int32_t c, uint8_t rows[GLYPH_HEIGHT]);

// title.txt: drawing commands applied in order on black. Needs the palette, the sheet and the font.
int32_t parseTitle(const Source* src);
