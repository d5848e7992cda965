// The one palette of the sheet, the title and the icon, and grids of its characters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/assets/source.h"

// Indexed by the palette character (ASCII 33..126 but '#').
struct Palette {
    uint32_t colour[128];  // 0x00RRGGBB
    int32_t defined[128];
    int32_t transparent[128];
};

extern Palette palette;

// palette.txt: "C RRGGBB name..." or "C transparent". Replaces the palette; 0 on a fault.
int32_t parsePalette(const Source* src);

// The palette index of ch, or -1 when ch is not a palette character.
int32_t paletteIndex(char ch);

// Reads the grid rows from line start up to the next blank, comment or spaced line: rows of
// palette characters, all the same length. *next is the line after the grid.
int32_t readGrid(const Source* src, size_t start, size_t* next, std::vector<std::string>* rows);

// A one-character colour word. A transparent character is refused unless allowNone, when it
// gives COLOUR_NONE.
constexpr uint32_t COLOUR_NONE = 0xFF000000u;
int32_t colourWord(const Source* src, size_t i, const std::string& word, uint32_t* out,
                   int32_t allowNone);
