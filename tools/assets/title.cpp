// The pixel font and the title picture's little drawing language.
#include "tools/assets/title.h"

#include <cstring>
#include <string>
#include <vector>

#include "draw/raster.h"
#include "tools/assets/palette.h"
#include "tools/assets/sheet.h"

// Reads glyph bitmaps into font and runs drawing commands that paint titlePixels. parseFont has to
// run before parseTitle, because text commands look up, measure and ink their characters in font.
// parseTitle blacks the canvas, then finds each line's command in TITLE_COMMANDS and calls its
// draw function, so later lines paint over earlier ones. The statusGlyph functions serve a second
// use of the same font, packing each glyph into row bitmasks of one common width. Both parsers
// stop at the first fault and leave what was stored or painted up to then.
Glyph font[128];
uint32_t titlePixels[TITLE_SIZE][TITLE_SIZE];

int32_t parseFont(const Source* src) {
    std::memset(font, 0, sizeof font);
    size_t i = 0;
    while (skipToContent(src, &i)) {
        std::vector<std::string> w = wordsOf(src->lines[i]);
        // A non-ASCII character in UTF-8 is several bytes long and is already refused here by its
        // size.
        if (w.size() != 2 || w[0] != "glyph" || (w[1].size() != 1 && w[1] != "space"))
            return complain(src, i, "expected: glyph CHARACTER");
        // Through unsigned char a byte of 128 or more stays positive and meets the check below
        // instead of becoming a negative index.
        int32_t c = w[1] == "space" ? ' ' : static_cast<unsigned char>(w[1][0]);
        if (c >= 128) return complain(src, i, "glyphs are ASCII");
        Glyph* g = &font[c];
        if (g->defined) return complain(src, i, "glyph defined twice");
        for (int32_t y = 0; y < GLYPH_HEIGHT; ++y) {
            // Rows are taken raw, without skipToContent, so a blank or comment line inside a glyph
            // is a fault. Missing rows are reported at the glyph line, a bad row at its own line.
            size_t at = i + 1 + static_cast<size_t>(y);
            if (at >= src->lines.size()) return complain(src, i, "a glyph has 7 rows");
            const std::string& row = src->lines[at];
            if (row.empty() || row.size() > MAX_GLYPH_WIDTH ||
                (y > 0 && static_cast<int32_t>(row.size()) != g->width))
                return complain(src, at,
                                "glyph rows must be 1 to 8 characters, all the same length");
            // The first row sets the width; the check above holds rows 1 to 6 to it.
            g->width = static_cast<int32_t>(row.size());
            for (size_t x = 0; x < row.size(); ++x) {
                if (row[x] != 'X' && row[x] != '.')
                    return complain(src, at, "glyph rows use X and .");
                g->ink[y][x] = row[x] == 'X' ? 1 : 0;
            }
        }
        // Set only once all rows have passed, so a glyph that failed halfway stays undefined.
        g->defined = 1;
        i += 1 + GLYPH_HEIGHT;
    }
    return 1;
}

int32_t statusGlyphWidth() {
    // Starting at 1 keeps the cell at least one column wide even with no glyph defined.
    int32_t width = 1;
    for (const Glyph& g : font)
        if (g.defined && g.width > width) width = g.width;
    return width;
}

int32_t statusGlyphRows(int32_t c, uint8_t rows[GLYPH_HEIGHT]) {
    int32_t ink = 0;
    // Cleared before any return, so the caller gets blank rows for an unknown character too.
    for (int32_t y = 0; y < GLYPH_HEIGHT; ++y) rows[y] = 0;
    if (c < 0 || c >= 128) return 0;
    // For example 'a' (97) becomes 'A' (65), but only if 'a' has no glyph.
    if (!font[c].defined && c >= 'a' && c <= 'z') c += 'A' - 'a';
    const Glyph* g = &font[c];
    if (!g->defined) return 0;
    int32_t cell = statusGlyphWidth();
    // An odd spare column goes to the right: a 3-wide glyph in a 6-wide cell gets 1 column on the
    // left and 2 on the right.
    int32_t left = (cell - g->width) / 2;
    for (int32_t y = 0; y < GLYPH_HEIGHT; ++y) {
        for (int32_t x = 0; x < g->width; ++x) {
            if (!g->ink[y][x]) continue;
            // With a cell of 5 and a glyph of 3, left is 1 and column 0 lands on bit 3. A glyph is
            // at most MAX_GLYPH_WIDTH (8) wide, so a row fits in a byte.
            rows[y] = static_cast<uint8_t>(rows[y] | 1u << (cell - 1 - left - x));
            ink = 1;
        }
    }
    return ink;
}

// Clips to the canvas, so stars, rects and sprites may be placed partly or wholly outside it.
static void putTitlePixel(int32_t x, int32_t y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < TITLE_SIZE && y < TITLE_SIZE) titlePixels[y][x] = colour;
}

// Indexes font by character code without a check, as inkText does; drawText refuses characters
// without a glyph before calling either.
static int32_t textWidth(const std::string& text, int32_t scale) {
    int32_t w = 0;
    for (char ch : text) w += (font[static_cast<unsigned char>(ch)].width + 1) * scale;
    // The gap after the last glyph is not part of the width: two 5-wide glyphs at scale 2 give 24
    // - 2 = 22.
    return w > 0 ? w - scale : 0;
}

// Ink of the text at scale, as a mask the size of the title.
static void inkText(const std::string& text, int32_t left, int32_t top, int32_t scale,
                    std::vector<uint8_t>* ink) {
    int32_t penX = left;
    for (char ch : text) {
        const Glyph* g = &font[static_cast<unsigned char>(ch)];
        for (int32_t gy = 0; gy < GLYPH_HEIGHT; ++gy) {
            for (int32_t gx = 0; gx < g->width; ++gx) {
                if (!g->ink[gy][gx]) continue;
                for (int32_t py = 0; py < scale; ++py) {
                    for (int32_t px = 0; px < scale; ++px) {
                        int32_t x = penX + gx * scale + px;
                        int32_t y = top + gy * scale + py;
                        if (x >= 0 && y >= 0 && x < TITLE_SIZE && y < TITLE_SIZE)
                            (*ink)[static_cast<size_t>(y * TITLE_SIZE + x)] = 1;
                    }
                }
            }
        }
        // Must advance exactly as textWidth counts, or centred and right-aligned text would be
        // misplaced.
        penX += (g->width + 1) * scale;
    }
}

// Blends a towards b by num/den for each 8-bit channel; the top byte of the result is 0.
static uint32_t mixColour(uint32_t a, uint32_t b, int32_t num, int32_t den) {
    uint32_t out = 0;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        int32_t ca = static_cast<int32_t>((a >> shift) & 0xFFu);
        int32_t cb = static_cast<int32_t>((b >> shift) & 0xFFu);
        // Multiplying before dividing keeps the precision: from 0 to 255 at 3/6 gives 127, and at
        // 6/6 exactly b.
        int32_t c = ca + (cb - ca) * num / den;
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

// stars COUNT SEED DIM BRIGHT
static int32_t drawStars(const Source* src, size_t i, const std::vector<std::string>& w) {
    int32_t count, seed;
    uint32_t c1, c2;
    if (w.size() != 5 || !parseInt(w[1], &count) || !parseInt(w[2], &seed) ||
        !colourWord(src, i, w[3], &c1, 0) || !colourWord(src, i, w[4], &c2, 0))
        return complain(src, i, "expected: stars COUNT SEED DIM BRIGHT");
    // Seeding here makes the stars depend only on this line's numbers, not on earlier commands.
    seedToolRandom(static_cast<uint32_t>(seed));
    for (int32_t k = 0; k < count; ++k) {
        // Each star takes three draws in a fixed order: x, y, brightness. Raising COUNT therefore
        // keeps the existing stars and adds new ones; reordering the draws would move them all.
        int32_t x = static_cast<int32_t>(toolRandom() % TITLE_SIZE);
        int32_t y = static_cast<int32_t>(toolRandom() % TITLE_SIZE);
        putTitlePixel(x, y, toolRandom() % 4 == 0 ? c2 : c1);
    }
    return 1;
}

// rect X Y W H COLOUR
static int32_t drawRect(const Source* src, size_t i, const std::vector<std::string>& w) {
    int32_t x, y, rw, rh;
    uint32_t c;
    if (w.size() != 6 || !parseInt(w[1], &x) || !parseInt(w[2], &y) || !parseInt(w[3], &rw) ||
        !parseInt(w[4], &rh) || !colourWord(src, i, w[5], &c, 0))
        return complain(src, i, "expected: rect X Y W H COLOUR");
    // A zero or negative W or H paints nothing.
    for (int32_t yy = y; yy < y + rh; ++yy)
        for (int32_t xx = x; xx < x + rw; ++xx) putTitlePixel(xx, yy, c);
    return 1;
}

// sprite NAME X Y SCALE
static int32_t drawSprite(const Source* src, size_t i, const std::vector<std::string>& w) {
    int32_t x, y, scale;
    if (w.size() != 5 || !parseInt(w[2], &x) || !parseInt(w[3], &y) || !parseInt(w[4], &scale) ||
        scale < 1 || scale > 8)
        return complain(src, i, "expected: sprite NAME X Y SCALE (1..8)");
    const Cell* cell = findCell(w[1]);
    if (cell == nullptr) return complain(src, i, "no cell of that name");
    for (int32_t cy = 0; cy < cell->height; ++cy) {
        for (int32_t cx = 0; cx < cell->width; ++cx) {
            int32_t sx = cell->x + cx;
            int32_t sy = cell->y + cy;
            // The cell's mask lies SHEET_COLOUR_ROWS below its colours in the sheet; only where
            // the mask is black is the pixel painted, so the rest shows the background.
            if (sheetPixels[sy + SHEET_COLOUR_ROWS][sx] != PIXEL_BLACK) continue;
            for (int32_t py = 0; py < scale; ++py)
                for (int32_t px = 0; px < scale; ++px)
                    putTitlePixel(x + cx * scale + px, y + cy * scale + py, sheetPixels[sy][sx]);
        }
    }
    return 1;
}

// text X|center|rRIGHT Y SCALE TOP BOTTOM OUTLINE WORDS...
static int32_t drawText(const Source* src, size_t i, const std::vector<std::string>& w) {
    int32_t x = 0, y, scale, right = 0;
    // "r200" gives right = 200, and the last column of the text is then 199. A lone "r" is no
    // alignment and fails as a number below.
    int32_t alignRight =
        w.size() > 1 && w[1].size() > 1 && w[1][0] == 'r' && parseInt(w[1].substr(1), &right);
    uint32_t top, bottom, outline;
    if (w.size() < 8 || (w[1] != "center" && !alignRight && !parseInt(w[1], &x)) ||
        !parseInt(w[2], &y) || !parseInt(w[3], &scale) || scale < 1 || scale > 8 ||
        !colourWord(src, i, w[4], &top, 0) || !colourWord(src, i, w[5], &bottom, 0) ||
        !colourWord(src, i, w[6], &outline, 1))
        return complain(src, i, "expected: text X|center|rRIGHT Y SCALE TOP BOTTOM OUTLINE WORDS");
    std::string text;
    // wordsOf has already dropped the spacing, so words are joined by single spaces; '_' stands
    // for further spaces, even leading ones.
    for (size_t k = 7; k < w.size(); ++k) text += (k > 7 ? " " : "") + w[k];
    for (char& ch : text) {
        if (ch == '_') ch = ' ';
        // Spaces count as characters here, so text of several words needs the "space" glyph
        // defined.
        if (ch < 0 || !font[static_cast<unsigned char>(ch)].defined)
            return complain(src, i, "the text has a character with no glyph");
    }
    int32_t width = textWidth(text, scale);
    if (w[1] == "center") x = (TITLE_SIZE - width) / 2;
    if (alignRight) x = right - width;
    // Drawing into a mask first lets the outline pass tell the text's own pixels from its
    // surroundings.
    std::vector<uint8_t> ink(TITLE_SIZE * TITLE_SIZE, 0);
    inkText(text, x, y, scale, &ink);
    int32_t height = GLYPH_HEIGHT * scale;
    if (outline != COLOUR_NONE) {
        for (int32_t yy = 0; yy < TITLE_SIZE; ++yy) {
            for (int32_t xx = 0; xx < TITLE_SIZE; ++xx) {
                if (ink[static_cast<size_t>(yy * TITLE_SIZE + xx)]) continue;
                // The outline covers pixels with ink among their eight neighbours, so it is one
                // canvas pixel thick at any scale and includes the corners.
                int32_t near = 0;
                for (int32_t dy = -1; dy <= 1; ++dy)
                    for (int32_t dx = -1; dx <= 1; ++dx) {
                        int32_t nx = xx + dx, ny = yy + dy;
                        if (nx >= 0 && ny >= 0 && nx < TITLE_SIZE && ny < TITLE_SIZE &&
                            ink[static_cast<size_t>(ny * TITLE_SIZE + nx)] == 1)
                            near = 1;
                    }
                if (near) titlePixels[yy][xx] = outline;
            }
        }
    }
    for (int32_t yy = 0; yy < TITLE_SIZE; ++yy) {
        for (int32_t xx = 0; xx < TITLE_SIZE; ++xx) {
            // Ink lies only from y to y + height - 1, so the row below comes out as 0 to 6, even
            // for text cut off at the top.
            if (!ink[static_cast<size_t>(yy * TITLE_SIZE + xx)]) continue;
            // The gradient steps once per font row so each row of the glyph is one colour.
            int32_t row = (yy - y) / scale;
            titlePixels[yy][xx] =
                height > scale ? mixColour(top, bottom, row, GLYPH_HEIGHT - 1) : top;
        }
    }
    return 1;
}

// A draw function prints its own message and returns 0 on a fault.
struct TitleCommand {
    const char* name;
    int32_t (*draw)(const Source* src, size_t i, const std::vector<std::string>& w);
};

// A new command needs an entry here; the list of names in parseTitle's message is separate text.
static const TitleCommand TITLE_COMMANDS[] = {
    {"stars", drawStars}, {"rect", drawRect}, {"sprite", drawSprite}, {"text", drawText}};

int32_t parseTitle(const Source* src) {
    for (int32_t y = 0; y < TITLE_SIZE; ++y)
        for (int32_t x = 0; x < TITLE_SIZE; ++x) titlePixels[y][x] = PIXEL_BLACK;
    for (size_t i = 0; i < src->lines.size(); ++i) {
        if (isSkipped(src->lines[i])) continue;
        std::vector<std::string> w = wordsOf(src->lines[i]);
        // A line of blanks before a comment holds no command.
        if (w.empty()) continue;
        const TitleCommand* command = nullptr;
        for (const TitleCommand& c : TITLE_COMMANDS)
            if (w[0] == c.name) command = &c;
        if (command == nullptr)
            return complain(src, i, "unknown command (stars, rect, sprite, text)");
        // The message is already printed, so only the 0 is passed on.
        if (!command->draw(src, i, w)) return 0;
    }
    return 1;
}
