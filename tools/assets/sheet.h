// The sprite sheet (colour half above, mask half below) and the icon, from palette grids.
#pragma once
#include <cstdint>

#include "tools/assets/source.h"

constexpr int32_t SHEET_WIDTH = 96;
constexpr int32_t SHEET_HEIGHT = 256;
constexpr int32_t SHEET_COLOUR_ROWS = 128;
constexpr int32_t MAX_CELLS = 64;
constexpr int32_t ICON_SIZE = 32;
constexpr int32_t SMALL_ICON_SIZE = 16;
constexpr int32_t ICON_MAX_COLOURS = 16;
// The sizes the desktop's icons come in.
constexpr int32_t ICON_SIZES[] = {16, 32, 48, 64, 128, 256};
constexpr int32_t LARGEST_ICON_SIZE = 256;

// A named cell of the sheet's colour half.
struct Cell {
    char name[32];
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Rows 0..127 colour (black where transparent), rows 128..255 the mask (white where transparent).
extern uint32_t sheetPixels[SHEET_HEIGHT][SHEET_WIDTH];
extern Cell cells[MAX_CELLS];
extern int32_t cellCount;

// The icon: colour (black where transparent) and whether each pixel is opaque.
extern uint32_t iconPixels[ICON_SIZE][ICON_SIZE];
extern int32_t iconOpaque[ICON_SIZE][ICON_SIZE];

// Empties the sheet: every pixel transparent, no cells.
void clearSheet();

// A sprite file: "cell NAME X Y" lines, each followed by its grid, added to the sheet. Cells
// must fit the colour half and overlap nothing placed before. Needs the palette.
int32_t parseSprites(const Source* src);

// The named cell, or null.
const Cell* findCell(const std::string& name);

// icon.txt: one 32 x 32 grid, at most 16 colours counting transparent. Needs the palette.
int32_t parseIcon(const Source* src);
// icon16.txt: the same at 16 x 16, drawn for that size.
int32_t parseSmallIcon(const Source* src);

// The icon at size (one of ICON_SIZES, or a multiple of 32 for the browser page) as 0xAARRGGBB,
// alpha 0 and colour 0 where transparent: 16 from its own grid, the others from the 32 x 32 grid by
// nearest neighbour (whole pixels doubled for 64, 128 and 256; every other row and column doubled
// for 48). Never blended.
void iconAtSize(int32_t size, uint32_t* argb);
