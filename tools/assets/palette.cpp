// The one palette of the sheet, the title and the icon, and grids of its characters.
#include "tools/assets/palette.h"

#include <cstring>

// Holds the global character-to-colour table and the readers that depend on it. parsePalette fills
// the table from its source, after which paletteIndex answers lookups for readGrid and colourWord.
// Before that has run, no character is defined and every grid is refused. Faults go through
// complain with the line at fault.
Palette palette;

int32_t parsePalette(const Source* src) {
    // Clearing makes every character undefined and opaque, so nothing survives from an earlier
    // palette.
    std::memset(&palette, 0, sizeof palette);
    for (size_t i = 0; i < src->lines.size(); ++i) {
        if (isSkipped(src->lines[i])) continue;
        std::vector<std::string> w = wordsOf(src->lines[i]);
        if (w.size() < 2 || w[0].size() != 1) return complain(src, i, "expected: CHARACTER RRGGBB");
        // The cast keeps bytes above 127 from turning into negative indices.
        int32_t c = static_cast<unsigned char>(w[0][0]);
        if (c <= 32 || c >= 127 || c == '#')
            return complain(src, i, "not a usable palette character");
        if (palette.defined[c]) return complain(src, i, "character defined twice");
        palette.defined[c] = 1;
        if (w[1] == "transparent") {
            palette.transparent[c] = 1;
        } else if (!parseHex(w[1], &palette.colour[c])) {
            return complain(src, i, "colour must be six hex digits or 'transparent'");
        }
    }
    return 1;
}

int32_t paletteIndex(char ch) {
    int32_t i = static_cast<unsigned char>(ch);
    // The range test must come first, since it guards the read of defined.
    if (i >= 128 || !palette.defined[i]) return -1;
    return i;
}

int32_t readGrid(const Source* src, size_t start, size_t* next, std::vector<std::string>* rows) {
    rows->clear();
    size_t i = start;
    // A space ends the grid as well, so a following "cell NAME X Y" line needs no blank line
    // before it.
    while (i < src->lines.size() && !isSkipped(src->lines[i]) &&
           src->lines[i].find(' ') == std::string::npos) {
        rows->push_back(src->lines[i]);
        // The first row is compared with itself and so sets the width for the rest.
        if (rows->back().size() != rows->front().size())
            return complain(src, i, "grid rows differ in length");
        for (char ch : rows->back()) {
            if (paletteIndex(ch) < 0) return complain(src, i, "character not in the palette");
        }
        ++i;
    }
    // Callers may use rows[0] after success because an empty grid fails here; *next is set only on
    // success.
    if (rows->empty()) return complain(src, start, "expected a grid");
    *next = i;
    return 1;
}

int32_t colourWord(const Source* src, size_t i, const std::string& word, uint32_t* out,
                   int32_t allowNone) {
    if (word.size() != 1) return complain(src, i, "expected a palette character");
    int32_t p = paletteIndex(word[0]);
    if (p < 0) return complain(src, i, "character not in the palette");
    // COLOUR_NONE has its top byte set, so it can't be mistaken for a 0x00RRGGBB colour.
    if (palette.transparent[p]) {
        if (!allowNone) return complain(src, i, "a transparent colour is not allowed here");
        *out = COLOUR_NONE;
        return 1;
    }
    *out = palette.colour[p];
    return 1;
}
