// The status line's text in the game's pixel font.
#include "platform/status_text.h"

// static const uint8_t FONT_WIDTHS[128] and FONT_ROWS[128][7]: the font, made from its source.
#include KARVOLD_FONT_INC

// A character the font lacks stands as a blank this wide (a digit's width).
constexpr int32_t BLANK_WIDTH = 5;

static int32_t glyphOf(char c) {
    int32_t code = static_cast<unsigned char>(c);
    if (code >= 'a' && code <= 'z') {
        code += 'A' - 'a';
    }
    return code < 128 && FONT_WIDTHS[code] != 0 ? code : -1;
}

static int32_t glyphWidth(int32_t glyph) { return glyph < 0 ? BLANK_WIDTH : FONT_WIDTHS[glyph]; }

int32_t statusTextWidth(const char* text, int32_t length) {
    int32_t width = 0;
    for (int32_t i = 0; i < length; i++) {
        width += glyphWidth(glyphOf(text[i])) + (i > 0 ? 1 : 0);
    }
    return width;
}

static void drawGlyph(Surface* dst, int32_t x, int32_t y, int32_t glyph, uint32_t ink) {
    for (int32_t row = 0; row < STATUS_GLYPH_HEIGHT; row++) {
        int32_t py = y + row;
        if (py < 0 || py >= dst->height) continue;
        for (int32_t column = 0; column < FONT_WIDTHS[glyph]; column++) {
            int32_t px = x + column;
            if (px >= 0 && px < dst->width && (FONT_ROWS[glyph][row] & (0x80 >> column)) != 0) {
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
        x += glyphWidth(glyph) + 1;
    }
}
