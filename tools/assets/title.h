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

// title.txt: drawing commands applied in order on black. Needs the palette, the sheet and the font.
int32_t parseTitle(const Source* src);
