// Text in the game's status font.
#include "draw/status_text.h"

// STATUS_FONT[c - STATUS_FONT_FIRST]: ASCII 32..126 in cells STATUS_FONT_WIDTH wide, made from
// the font's source by the asset build (its format at the top of the file).
#include KARVOLD_FONT_INC

static_assert(STATUS_FONT_HEIGHT == STATUS_GLYPH_HEIGHT, "the font's rows are the line's rows");
static_assert(STATUS_FONT_ADVANCE == STATUS_GLYPH_ADVANCE, "the layout steps as the font does");

// Lower-case letters take their capitals' glyphs (the font's table already maps them).
static int32_t glyphOf(char c) {
    int32_t code = static_cast<unsigned char>(c);
    return code >= STATUS_FONT_FIRST && code <= STATUS_FONT_LAST ? code - STATUS_FONT_FIRST : -1;
}

int32_t statusTextWidth(const char*, int32_t length) {
    // Monospaced: every cell STATUS_FONT_ADVANCE apart, the last one without its blank column.
    return length > 0 ? length * STATUS_FONT_ADVANCE - (STATUS_FONT_ADVANCE - STATUS_FONT_WIDTH)
                      : 0;
}

static void drawGlyph(Surface* dst, int32_t x, int32_t y, int32_t glyph, uint32_t ink) {
    for (int32_t row = 0; row < STATUS_GLYPH_HEIGHT; row++) {
        int32_t py = y + row;
        if (py < 0 || py >= dst->height) continue;
        for (int32_t column = 0; column < STATUS_FONT_WIDTH; column++) {
            int32_t px = x + column;
            if (px >= 0 && px < dst->width &&
                (STATUS_FONT[glyph][row] & (1 << (STATUS_FONT_WIDTH - 1 - column))) != 0) {
                dst->pixels[py * dst->pitch + px] = ink;
            }
        }
    }
}

void drawStatusText(Surface* dst, int32_t x, int32_t y, const char* text, int32_t length,
                    uint32_t ink) {
    for (int32_t i = 0; i < length; i++) {
        int32_t glyph = glyphOf(text[i]);
        if (glyph >= 0) {
            drawGlyph(dst, x, y, glyph, ink);
        }
        x += STATUS_FONT_ADVANCE;
    }
}
