// The sprite sheet (colour half above, mask half below) and the icon, from palette grids.
#include "tools/assets/sheet.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draw/raster.h"
#include "tools/assets/palette.h"

// Paints palette grids into the sprite sheet and the icon buffers, and scales the icon for output.
// clearSheet must run before the first parseSprites, which then adds cells file by file while
// sheetUsed records the pixels already taken. Both icon parsers go through readIconGrid, and
// iconAtSize reads the buffers they fill. A failed parse can leave a buffer partly painted, so the
// results are usable only after success.
uint32_t sheetPixels[SHEET_HEIGHT][SHEET_WIDTH];
Cell cells[MAX_CELLS];
int32_t cellCount = 0;
uint32_t iconPixels[ICON_SIZE][ICON_SIZE];
int32_t iconOpaque[ICON_SIZE][ICON_SIZE];

// Which colour pixels a cell has taken.
static int32_t sheetUsed[SHEET_COLOUR_ROWS][SHEET_WIDTH];

static uint32_t smallIconPixels[SMALL_ICON_SIZE][SMALL_ICON_SIZE];
static int32_t smallIconOpaque[SMALL_ICON_SIZE][SMALL_ICON_SIZE];

void clearSheet() {
    for (int32_t y = 0; y < SHEET_HEIGHT; ++y) {
        for (int32_t x = 0; x < SHEET_WIDTH; ++x) {
            // Black colour with a white mask is the transparent pair, the same one parseSprites
            // writes for a transparent character.
            sheetPixels[y][x] = y < SHEET_COLOUR_ROWS ? PIXEL_BLACK : PIXEL_WHITE;
        }
    }
    std::memset(sheetUsed, 0, sizeof sheetUsed);
    cellCount = 0;
}

int32_t parseSprites(const Source* src) {
    size_t i = 0;
    while (skipToContent(src, &i)) {
        std::vector<std::string> w = wordsOf(src->lines[i]);
        Cell cell;
        // The name must be shorter than the array to leave room for the terminating zero, so 31
        // characters at most.
        if (w.size() != 4 || w[0] != "cell" || w[1].size() >= sizeof cell.name ||
            !parseInt(w[2], &cell.x) || !parseInt(w[3], &cell.y))
            return complain(src, i, "expected: cell NAME X Y");
        std::vector<std::string> rows;
        size_t next;
        // The grid must start on the very next line; a blank line or a comment in between makes
        // readGrid fail.
        if (!readGrid(src, i + 1, &next, &rows)) return 0;
        cell.width = static_cast<int32_t>(rows[0].size());
        cell.height = static_cast<int32_t>(rows.size());
        std::snprintf(cell.name, sizeof cell.name, "%s", w[1].c_str());
        if (cell.x < 0 || cell.y < 0 || cell.x + cell.width > SHEET_WIDTH ||
            cell.y + cell.height > SHEET_COLOUR_ROWS)
            return complain(src, i, "cell does not fit in the colour half of the sheet");
        // This check keeps the write to cells[cellCount] below within the array.
        if (cellCount == MAX_CELLS) return complain(src, i, "too many cells");
        if (findCell(cell.name) != nullptr) return complain(src, i, "cell name used twice");
        for (int32_t y = 0; y < cell.height; ++y) {
            for (int32_t x = 0; x < cell.width; ++x) {
                int32_t sx = cell.x + x;
                int32_t sy = cell.y + y;
                // Transparent pixels claim their place too, so the rectangles of two cells may not
                // overlap even where nothing is drawn.
                if (sheetUsed[sy][sx]) return complain(src, i, "cell overlaps another cell");
                sheetUsed[sy][sx] = 1;
                // readGrid has already refused characters outside the palette, so p is never -1
                // here.
                int32_t p = paletteIndex(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
                if (palette.transparent[p]) {
                    sheetPixels[sy][sx] = PIXEL_BLACK;
                    // The mask pixel lies SHEET_COLOUR_ROWS further down in the same column:
                    // colour row 10 pairs with mask row 138.
                    sheetPixels[sy + SHEET_COLOUR_ROWS][sx] = PIXEL_WHITE;
                } else {
                    sheetPixels[sy][sx] = palette.colour[p];
                    sheetPixels[sy + SHEET_COLOUR_ROWS][sx] = PIXEL_BLACK;
                }
            }
        }
        cells[cellCount++] = cell;
        i = next;
    }
    return 1;
}

const Cell* findCell(const std::string& name) {
    // parseSprites refuses repeated names, so there is at most one match. The pointer leads into
    // cells, whose entries are overwritten when the sheet is cleared and filled again.
    for (int32_t k = 0; k < cellCount; ++k)
        if (name == cells[k].name) return &cells[k];
    return nullptr;
}

// A square grid of size into colour (black where transparent) and opaque flags.
static int32_t readIconGrid(const Source* src, int32_t size, uint32_t* colour, int32_t* opaque) {
    size_t i = 0;
    if (!skipToContent(src, &i)) return complain(src, i, "expected the icon grid");
    std::vector<std::string> rows;
    size_t next;
    if (!readGrid(src, i, &next, &rows)) return 0;
    // readGrid guarantees rows of equal length, so checking the first row's width covers them all.
    if (rows.size() != static_cast<size_t>(size) || rows[0].size() != static_cast<size_t>(size))
        return complain(src, i, size == ICON_SIZE ? "the icon is 32 x 32" : "the icon is 16 x 16");
    // used is indexed by palette character and seen lists distinct colours, so two characters with
    // the same colour count once. An opaque character in PIXEL_BLACK likewise shares its count
    // with transparent.
    int32_t used[128] = {};
    int32_t colours = 0;
    uint32_t seen[128] = {};
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            int32_t p = paletteIndex(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
            opaque[y * size + x] = palette.transparent[p] ? 0 : 1;
            colour[y * size + x] = palette.transparent[p] ? PIXEL_BLACK : palette.colour[p];
            if (used[p]) continue;
            used[p] = 1;
            // Transparent shows as black in the desktop picture; count it as a colour once.
            uint32_t c = colour[y * size + x];
            int32_t known = 0;
            for (int32_t k = 0; k < colours; ++k) known |= seen[k] == c;
            if (!known) seen[colours++] = c;
        }
    }
    if (colours > ICON_MAX_COLOURS) return complain(src, i, "the icon uses more than 16 colours");
    return 1;
}

int32_t parseIcon(const Source* src) {
    return readIconGrid(src, ICON_SIZE, &iconPixels[0][0], &iconOpaque[0][0]);
}

int32_t parseSmallIcon(const Source* src) {
    return readIconGrid(src, SMALL_ICON_SIZE, &smallIconPixels[0][0], &smallIconOpaque[0][0]);
}

// argb must have room for size * size pixels, written row by row without gaps.
void iconAtSize(int32_t size, uint32_t* argb) {
    const int32_t small = size == SMALL_ICON_SIZE;
    // At 16 the source and target sizes are equal, so the small grid is copied pixel for pixel.
    const int32_t from = small ? SMALL_ICON_SIZE : ICON_SIZE;
    const uint32_t* colour = small ? &smallIconPixels[0][0] : &iconPixels[0][0];
    const int32_t* opaque = small ? &smallIconOpaque[0][0] : &iconOpaque[0][0];
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) {
            // Multiplying before dividing is what picks the nearest source pixel, and the row must
            // be divided down before it is multiplied by the stride. At size 48, x = 0 to 5 gives
            // source columns 0, 0, 1, 2, 2, 3, so even columns are doubled. For y = 5, x = 4 the
            // row is 160 / 48 = 3 and the column 128 / 48 = 2, so k = 3 * 32 + 2 = 98.
            int32_t k = y * from / size * from + x * from / size;
            argb[y * size + x] = opaque[k] ? 0xFF000000u | colour[k] : 0u;
        }
    }
}
