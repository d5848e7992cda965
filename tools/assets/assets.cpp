// karvold-assets: builds the sprite sheet, title picture, sound cues and icon from the text
// sources in assets/src (formats in assets/src/README.md). Same sources, same bytes.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw/png.h"
#include "draw/raster.h"

namespace {

constexpr int32_t SHEET_WIDTH = 96;
constexpr int32_t SHEET_HEIGHT = 256;
constexpr int32_t SHEET_COLOUR_ROWS = 128;
constexpr int32_t TITLE_SIZE = 256;
constexpr int32_t ICON_SIZE = 32;
constexpr int32_t ICON_MAX_COLOURS = 16;
constexpr int32_t MAX_CELLS = 64;
constexpr int32_t MAX_GLYPH_WIDTH = 8;
constexpr int32_t GLYPH_HEIGHT = 7;
constexpr int32_t SAMPLE_RATE = 22050;
constexpr int32_t MAX_NOTES = 32;
constexpr int32_t MAX_SOUNDS = 8;
constexpr double PI = 3.14159265358979323846;

const char* const SPRITE_FILES[] = {"player.txt", "enemies.txt", "blast.txt", "shot.txt"};
const char* const SOUND_FILES[] = {"missile.wav", "hit.wav", "kill.wav", "ouch.wav", "win.wav"};

// A source file split into lines, trailing blanks trimmed.
struct Source {
    std::string path;
    std::vector<std::string> lines;
};

struct Palette {
    uint32_t colour[128];
    int32_t defined[128];
    int32_t transparent[128];
};

// A named cell of the sheet's colour half.
struct Cell {
    char name[32];
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

struct Glyph {
    int32_t defined;
    int32_t width;
    uint8_t ink[GLYPH_HEIGHT][MAX_GLYPH_WIDTH];
};

enum Wave : int32_t { WAVE_SQUARE, WAVE_TRIANGLE, WAVE_SAW, WAVE_SINE };

struct SoundSpec {
    char file[32];
    int32_t wave;
    double duty;
    double freqStart;
    double freqEnd;
    double length;
    double attack;
    double release;
    double decay;
    double noise;
    double lowpassStart;
    double lowpassEnd;
    double vibratoRate;
    double vibratoDepth;
    double harmony;
    double loudness;
    int32_t noteCount;
    double noteFreq[MAX_NOTES];
    double noteLength[MAX_NOTES];
};

Palette palette;
uint32_t sheetPixels[SHEET_HEIGHT][SHEET_WIDTH];
int32_t sheetUsed[SHEET_COLOUR_ROWS][SHEET_WIDTH];
Cell cells[MAX_CELLS];
int32_t cellCount = 0;
uint32_t titlePixels[TITLE_SIZE][TITLE_SIZE];
uint32_t iconPixels[ICON_SIZE][ICON_SIZE];
int32_t iconOpaque[ICON_SIZE][ICON_SIZE];
Glyph font[128];
SoundSpec sounds[MAX_SOUNDS];
int32_t soundCount = 0;

int32_t complain(const Source* src, size_t index, const char* message) {
    std::fprintf(stderr, "karvold-assets: %s:%zu: %s\n", src->path.c_str(), index + 1, message);
    return 0;
}

int32_t readSource(const std::string& dir, const char* name, Source* out) {
    out->path = dir + "/" + name;
    out->lines.clear();
    FILE* f = std::fopen(out->path.c_str(), "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "karvold-assets: cannot read %s\n", out->path.c_str());
        return 0;
    }
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        if (c == '\n') {
            out->lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(static_cast<char>(c));
        }
    }
    if (!line.empty()) out->lines.push_back(line);
    std::fclose(f);
    for (std::string& l : out->lines) {
        while (!l.empty() && (l.back() == ' ' || l.back() == '\t')) l.pop_back();
    }
    return 1;
}

int32_t isSkipped(const std::string& line) { return line.empty() || line[0] == '#'; }

// Splits a line into words on spaces; a '#' word starts a trailing comment.
std::vector<std::string> wordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    for (char ch : line) {
        if (ch == ' ' || ch == '\t') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(ch);
        }
    }
    if (!word.empty()) words.push_back(word);
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i][0] == '#') {
            words.resize(i);
            break;
        }
    }
    return words;
}

int32_t parseInt(const std::string& word, int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || v < -100000 || v > 100000) return 0;
    *out = static_cast<int32_t>(v);
    return 1;
}

int32_t parseNumber(const std::string& word, double* out) {
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (word.empty() || *end != '\0' || !std::isfinite(v)) return 0;
    *out = v;
    return 1;
}

int32_t parseHex(const std::string& word, uint32_t* out) {
    if (word.size() != 6) return 0;
    uint32_t v = 0;
    for (char ch : word) {
        uint32_t d;
        if (ch >= '0' && ch <= '9')
            d = static_cast<uint32_t>(ch - '0');
        else if (ch >= 'a' && ch <= 'f')
            d = static_cast<uint32_t>(ch - 'a' + 10);
        else if (ch >= 'A' && ch <= 'F')
            d = static_cast<uint32_t>(ch - 'A' + 10);
        else
            return 0;
        v = v * 16 + d;
    }
    *out = v;
    return 1;
}

int32_t paletteIndex(char ch) {
    int32_t i = static_cast<unsigned char>(ch);
    if (i >= 128 || !palette.defined[i]) return -1;
    return i;
}

// palette.txt: "C RRGGBB name..." or "C transparent".
int32_t loadPalette(const std::string& dir) {
    Source src;
    if (!readSource(dir, "palette.txt", &src)) return 0;
    std::memset(&palette, 0, sizeof palette);
    for (size_t i = 0; i < src.lines.size(); ++i) {
        if (isSkipped(src.lines[i])) continue;
        std::vector<std::string> w = wordsOf(src.lines[i]);
        if (w.size() < 2 || w[0].size() != 1)
            return complain(&src, i, "expected: CHARACTER RRGGBB");
        int32_t c = static_cast<unsigned char>(w[0][0]);
        if (c <= 32 || c >= 127 || c == '#')
            return complain(&src, i, "not a usable palette character");
        if (palette.defined[c]) return complain(&src, i, "character defined twice");
        palette.defined[c] = 1;
        if (w[1] == "transparent") {
            palette.transparent[c] = 1;
        } else if (!parseHex(w[1], &palette.colour[c])) {
            return complain(&src, i, "colour must be six hex digits or 'transparent'");
        }
    }
    return 1;
}

// Reads the grid rows that follow line `start` up to the next blank, comment or keyword line.
int32_t readGrid(const Source* src, size_t start, size_t* next, std::vector<std::string>* rows) {
    rows->clear();
    size_t i = start;
    while (i < src->lines.size() && !isSkipped(src->lines[i]) &&
           src->lines[i].find(' ') == std::string::npos) {
        rows->push_back(src->lines[i]);
        if (rows->back().size() != rows->front().size())
            return complain(src, i, "grid rows differ in length");
        for (char ch : rows->back()) {
            if (paletteIndex(ch) < 0) return complain(src, i, "character not in the palette");
        }
        ++i;
    }
    if (rows->empty()) return complain(src, start, "expected a grid");
    *next = i;
    return 1;
}

// Sprite files: "cell NAME X Y" followed by the grid of that cell in the colour half.
int32_t loadSprites(const std::string& dir, const char* name) {
    Source src;
    if (!readSource(dir, name, &src)) return 0;
    size_t i = 0;
    while (i < src.lines.size()) {
        if (isSkipped(src.lines[i])) {
            ++i;
            continue;
        }
        std::vector<std::string> w = wordsOf(src.lines[i]);
        Cell cell;
        if (w.size() != 4 || w[0] != "cell" || w[1].size() >= sizeof cell.name ||
            !parseInt(w[2], &cell.x) || !parseInt(w[3], &cell.y))
            return complain(&src, i, "expected: cell NAME X Y");
        std::vector<std::string> rows;
        size_t next;
        if (!readGrid(&src, i + 1, &next, &rows)) return 0;
        cell.width = static_cast<int32_t>(rows[0].size());
        cell.height = static_cast<int32_t>(rows.size());
        std::snprintf(cell.name, sizeof cell.name, "%s", w[1].c_str());
        if (cell.x < 0 || cell.y < 0 || cell.x + cell.width > SHEET_WIDTH ||
            cell.y + cell.height > SHEET_COLOUR_ROWS)
            return complain(&src, i, "cell does not fit in the colour half of the sheet");
        if (cellCount == MAX_CELLS) return complain(&src, i, "too many cells");
        for (int32_t k = 0; k < cellCount; ++k) {
            if (std::strcmp(cells[k].name, cell.name) == 0)
                return complain(&src, i, "cell name used twice");
        }
        for (int32_t y = 0; y < cell.height; ++y) {
            for (int32_t x = 0; x < cell.width; ++x) {
                int32_t sx = cell.x + x;
                int32_t sy = cell.y + y;
                if (sheetUsed[sy][sx]) return complain(&src, i, "cell overlaps another cell");
                sheetUsed[sy][sx] = 1;
                int32_t p = paletteIndex(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
                if (palette.transparent[p]) {
                    sheetPixels[sy][sx] = PIXEL_BLACK;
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

void clearSheet() {
    for (int32_t y = 0; y < SHEET_HEIGHT; ++y) {
        for (int32_t x = 0; x < SHEET_WIDTH; ++x) {
            sheetPixels[y][x] = y < SHEET_COLOUR_ROWS ? PIXEL_BLACK : PIXEL_WHITE;
        }
    }
    std::memset(sheetUsed, 0, sizeof sheetUsed);
}

// font.txt: "glyph C" (or "glyph space") followed by 7 rows of 'X' ink and '.' blank.
int32_t loadFont(const std::string& dir) {
    Source src;
    if (!readSource(dir, "font.txt", &src)) return 0;
    std::memset(font, 0, sizeof font);
    size_t i = 0;
    while (i < src.lines.size()) {
        if (isSkipped(src.lines[i])) {
            ++i;
            continue;
        }
        std::vector<std::string> w = wordsOf(src.lines[i]);
        if (w.size() != 2 || w[0] != "glyph" || (w[1].size() != 1 && w[1] != "space"))
            return complain(&src, i, "expected: glyph CHARACTER");
        int32_t c = w[1] == "space" ? ' ' : static_cast<unsigned char>(w[1][0]);
        if (c >= 128) return complain(&src, i, "glyphs are ASCII");
        Glyph* g = &font[c];
        if (g->defined) return complain(&src, i, "glyph defined twice");
        for (int32_t y = 0; y < GLYPH_HEIGHT; ++y) {
            size_t at = i + 1 + static_cast<size_t>(y);
            if (at >= src.lines.size()) return complain(&src, i, "a glyph has 7 rows");
            const std::string& row = src.lines[at];
            if (row.empty() || row.size() > MAX_GLYPH_WIDTH ||
                (y > 0 && static_cast<int32_t>(row.size()) != g->width))
                return complain(&src, at,
                                "glyph rows must be 1 to 8 characters, all the same length");
            g->width = static_cast<int32_t>(row.size());
            for (size_t x = 0; x < row.size(); ++x) {
                if (row[x] != 'X' && row[x] != '.')
                    return complain(&src, at, "glyph rows use X and .");
                g->ink[y][x] = row[x] == 'X' ? 1 : 0;
            }
        }
        g->defined = 1;
        i += 1 + GLYPH_HEIGHT;
    }
    return 1;
}

void putTitlePixel(int32_t x, int32_t y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < TITLE_SIZE && y < TITLE_SIZE) titlePixels[y][x] = colour;
}

int32_t textWidth(const std::string& text, int32_t scale) {
    int32_t w = 0;
    for (char ch : text) w += (font[static_cast<unsigned char>(ch)].width + 1) * scale;
    return w > 0 ? w - scale : 0;
}

// Ink of the text at scale, as a mask the size of the title.
void inkText(const std::string& text, int32_t left, int32_t top, int32_t scale,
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
        penX += (g->width + 1) * scale;
    }
}

uint32_t mixColour(uint32_t a, uint32_t b, int32_t num, int32_t den) {
    uint32_t out = 0;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        int32_t ca = static_cast<int32_t>((a >> shift) & 0xFFu);
        int32_t cb = static_cast<int32_t>((b >> shift) & 0xFFu);
        int32_t c = ca + (cb - ca) * num / den;
        out |= static_cast<uint32_t>(c) << shift;
    }
    return out;
}

// Deterministic generator for stars and noise (the tool's own; the game's is not involved).
uint32_t toolRandomState = 1;
uint32_t toolRandom() {
    toolRandomState = toolRandomState * 1664525u + 1013904223u;
    return toolRandomState >> 8;
}

int32_t colourWord(const Source* src, size_t i, const std::string& word, uint32_t* out,
                   int32_t allowNone) {
    if (word.size() != 1) return complain(src, i, "expected a palette character");
    int32_t p = paletteIndex(word[0]);
    if (p < 0) return complain(src, i, "character not in the palette");
    if (palette.transparent[p]) {
        if (!allowNone) return complain(src, i, "a transparent colour is not allowed here");
        *out = 0xFF000000u;  // marks "none"
        return 1;
    }
    *out = palette.colour[p];
    return 1;
}

// title.txt: drawing commands, applied in order (see assets/src/README.md).
int32_t loadTitle(const std::string& dir) {
    Source src;
    if (!readSource(dir, "title.txt", &src)) return 0;
    for (int32_t y = 0; y < TITLE_SIZE; ++y)
        for (int32_t x = 0; x < TITLE_SIZE; ++x) titlePixels[y][x] = PIXEL_BLACK;
    for (size_t i = 0; i < src.lines.size(); ++i) {
        if (isSkipped(src.lines[i])) continue;
        std::vector<std::string> w = wordsOf(src.lines[i]);
        const std::string& op = w[0];
        if (op == "stars") {
            int32_t count, seed;
            uint32_t c1, c2;
            if (w.size() != 5 || !parseInt(w[1], &count) || !parseInt(w[2], &seed) ||
                !colourWord(&src, i, w[3], &c1, 0) || !colourWord(&src, i, w[4], &c2, 0))
                return complain(&src, i, "expected: stars COUNT SEED DIM BRIGHT");
            toolRandomState = static_cast<uint32_t>(seed);
            for (int32_t k = 0; k < count; ++k) {
                int32_t x = static_cast<int32_t>(toolRandom() % TITLE_SIZE);
                int32_t y = static_cast<int32_t>(toolRandom() % TITLE_SIZE);
                putTitlePixel(x, y, toolRandom() % 4 == 0 ? c2 : c1);
            }
        } else if (op == "rect") {
            int32_t x, y, rw, rh;
            uint32_t c;
            if (w.size() != 6 || !parseInt(w[1], &x) || !parseInt(w[2], &y) ||
                !parseInt(w[3], &rw) || !parseInt(w[4], &rh) || !colourWord(&src, i, w[5], &c, 0))
                return complain(&src, i, "expected: rect X Y W H COLOUR");
            for (int32_t yy = y; yy < y + rh; ++yy)
                for (int32_t xx = x; xx < x + rw; ++xx) putTitlePixel(xx, yy, c);
        } else if (op == "sprite") {
            int32_t x, y, scale;
            if (w.size() != 5 || !parseInt(w[2], &x) || !parseInt(w[3], &y) ||
                !parseInt(w[4], &scale) || scale < 1 || scale > 8)
                return complain(&src, i, "expected: sprite NAME X Y SCALE (1..8)");
            const Cell* cell = nullptr;
            for (int32_t k = 0; k < cellCount; ++k)
                if (w[1] == cells[k].name) cell = &cells[k];
            if (cell == nullptr) return complain(&src, i, "no cell of that name");
            for (int32_t cy = 0; cy < cell->height; ++cy) {
                for (int32_t cx = 0; cx < cell->width; ++cx) {
                    int32_t sx = cell->x + cx;
                    int32_t sy = cell->y + cy;
                    if (sheetPixels[sy + SHEET_COLOUR_ROWS][sx] != PIXEL_BLACK) continue;
                    for (int32_t py = 0; py < scale; ++py)
                        for (int32_t px = 0; px < scale; ++px)
                            putTitlePixel(x + cx * scale + px, y + cy * scale + py,
                                          sheetPixels[sy][sx]);
                }
            }
        } else if (op == "text") {
            // text X|center|rRIGHT Y SCALE TOP BOTTOM OUTLINE WORDS...
            int32_t x = 0, y, scale, right = 0;
            int32_t alignRight = w.size() > 1 && w[1].size() > 1 && w[1][0] == 'r' &&
                                 parseInt(w[1].substr(1), &right);
            uint32_t top, bottom, outline;
            if (w.size() < 8 || (w[1] != "center" && !alignRight && !parseInt(w[1], &x)) ||
                !parseInt(w[2], &y) || !parseInt(w[3], &scale) || scale < 1 || scale > 8 ||
                !colourWord(&src, i, w[4], &top, 0) || !colourWord(&src, i, w[5], &bottom, 0) ||
                !colourWord(&src, i, w[6], &outline, 1))
                return complain(&src, i,
                                "expected: text X|center|rRIGHT Y SCALE TOP BOTTOM OUTLINE WORDS");
            std::string text;
            for (size_t k = 7; k < w.size(); ++k) text += (k > 7 ? " " : "") + w[k];
            for (char& ch : text) {
                if (ch == '_') ch = ' ';
                if (ch < 0 || !font[static_cast<unsigned char>(ch)].defined)
                    return complain(&src, i, "the text has a character with no glyph");
            }
            int32_t width = textWidth(text, scale);
            if (w[1] == "center") x = (TITLE_SIZE - width) / 2;
            if (alignRight) x = right - width;
            std::vector<uint8_t> ink(TITLE_SIZE * TITLE_SIZE, 0);
            inkText(text, x, y, scale, &ink);
            int32_t height = GLYPH_HEIGHT * scale;
            if (outline != 0xFF000000u) {
                for (int32_t yy = 0; yy < TITLE_SIZE; ++yy) {
                    for (int32_t xx = 0; xx < TITLE_SIZE; ++xx) {
                        if (ink[static_cast<size_t>(yy * TITLE_SIZE + xx)]) continue;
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
                    if (!ink[static_cast<size_t>(yy * TITLE_SIZE + xx)]) continue;
                    // The gradient steps once per font row so each row of the glyph is one colour.
                    int32_t row = (yy - y) / scale;
                    titlePixels[yy][xx] =
                        height > scale ? mixColour(top, bottom, row, GLYPH_HEIGHT - 1) : top;
                }
            }
        } else {
            return complain(&src, i, "unknown command (stars, rect, sprite, text)");
        }
    }
    return 1;
}

// icon.txt: one 32 x 32 grid of palette characters, at most 16 colours counting transparent.
int32_t loadIcon(const std::string& dir) {
    Source src;
    if (!readSource(dir, "icon.txt", &src)) return 0;
    size_t i = 0;
    while (i < src.lines.size() && isSkipped(src.lines[i])) ++i;
    if (i == src.lines.size()) return complain(&src, i, "expected the icon grid");
    std::vector<std::string> rows;
    size_t next;
    if (!readGrid(&src, i, &next, &rows)) return 0;
    if (rows.size() != ICON_SIZE || rows[0].size() != ICON_SIZE)
        return complain(&src, i, "the icon is 32 x 32");
    int32_t used[128] = {};
    int32_t colours = 0;
    uint32_t seen[128] = {};
    for (int32_t y = 0; y < ICON_SIZE; ++y) {
        for (int32_t x = 0; x < ICON_SIZE; ++x) {
            int32_t p = paletteIndex(rows[static_cast<size_t>(y)][static_cast<size_t>(x)]);
            iconOpaque[y][x] = palette.transparent[p] ? 0 : 1;
            iconPixels[y][x] = palette.transparent[p] ? PIXEL_BLACK : palette.colour[p];
            if (used[p]) continue;
            used[p] = 1;
            // Transparent shows as black in the desktop picture; count it as a colour once.
            uint32_t c = iconPixels[y][x];
            int32_t known = 0;
            for (int32_t k = 0; k < colours; ++k) known |= seen[k] == c;
            if (!known) seen[colours++] = c;
        }
    }
    if (colours > ICON_MAX_COLOURS) return complain(&src, i, "the icon uses more than 16 colours");
    return 1;
}

int32_t waveOf(const std::string& word, int32_t* out) {
    const char* const names[] = {"square", "triangle", "saw", "sine"};
    for (int32_t k = 0; k < 4; ++k) {
        if (word == names[k]) {
            *out = k;
            return 1;
        }
    }
    return 0;
}

// Note names like C5, F#4, Bb3 (A4 = 440 Hz), or a plain frequency in Hz.
int32_t noteFrequency(const std::string& word, double* out) {
    if (parseNumber(word, out)) return *out > 0.0;
    static const int32_t steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return 0;
    int32_t semis = steps[word[0] - 'A'];
    size_t at = 1;
    if (word[at] == '#') {
        ++semis;
        ++at;
    } else if (word[at] == 'b') {
        --semis;
        ++at;
    }
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '8') return 0;
    int32_t midi = (word[at] - '0' + 1) * 12 + semis;
    *out = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return 1;
}

// sounds.txt: "sound FILE" starts a cue; "key value..." lines set its parameters.
int32_t loadSounds(const std::string& dir) {
    Source src;
    if (!readSource(dir, "sounds.txt", &src)) return 0;
    SoundSpec* s = nullptr;
    for (size_t i = 0; i < src.lines.size(); ++i) {
        if (isSkipped(src.lines[i])) continue;
        std::vector<std::string> w = wordsOf(src.lines[i]);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "sound") {
            if (w.size() != 2 || w[1].size() >= sizeof s->file)
                return complain(&src, i, "expected: sound FILE");
            if (soundCount == MAX_SOUNDS) return complain(&src, i, "too many sounds");
            s = &sounds[soundCount++];
            std::memset(s, 0, sizeof *s);
            std::snprintf(s->file, sizeof s->file, "%s", w[1].c_str());
            s->duty = 0.5;
            s->freqStart = s->freqEnd = 440.0;
            s->length = 0.2;
            s->attack = 0.004;
            s->release = 0.03;
            s->loudness = 1.0;
            continue;
        }
        if (s == nullptr) return complain(&src, i, "parameters come after a 'sound FILE' line");
        int32_t ok = 1;
        if (key == "wave") {
            ok = w.size() == 2 && waveOf(w[1], &s->wave);
        } else if (key == "freq") {
            ok = (w.size() == 2 || w.size() == 3) && noteFrequency(w[1], &s->freqStart);
            s->freqEnd = s->freqStart;
            if (ok && w.size() == 3) ok = noteFrequency(w[2], &s->freqEnd);
        } else if (key == "lowpass") {
            ok = w.size() == 3 && parseNumber(w[1], &s->lowpassStart) &&
                 parseNumber(w[2], &s->lowpassEnd) && s->lowpassStart > 0.0 && s->lowpassEnd > 0.0;
        } else if (key == "vibrato") {
            ok = w.size() == 3 && parseNumber(w[1], &s->vibratoRate) &&
                 parseNumber(w[2], &s->vibratoDepth);
        } else if (key == "notes") {
            // notes NOTE:SECONDS ...
            s->noteCount = 0;
            ok = w.size() >= 2 && w.size() - 1 <= MAX_NOTES;
            for (size_t k = 1; ok && k < w.size(); ++k) {
                size_t colon = w[k].find(':');
                ok = colon != std::string::npos &&
                     noteFrequency(w[k].substr(0, colon), &s->noteFreq[s->noteCount]) &&
                     parseNumber(w[k].substr(colon + 1), &s->noteLength[s->noteCount]) &&
                     s->noteLength[s->noteCount] > 0.01;
                ++s->noteCount;
            }
        } else {
            double* target = nullptr;
            if (key == "duty")
                target = &s->duty;
            else if (key == "length")
                target = &s->length;
            else if (key == "attack")
                target = &s->attack;
            else if (key == "release")
                target = &s->release;
            else if (key == "decay")
                target = &s->decay;
            else if (key == "noise")
                target = &s->noise;
            else if (key == "harmony")
                target = &s->harmony;
            else if (key == "loudness")
                target = &s->loudness;
            if (target == nullptr) return complain(&src, i, "unknown sound parameter");
            ok = w.size() == 2 && parseNumber(w[1], target) && *target >= 0.0;
        }
        if (!ok) return complain(&src, i, "bad value for this parameter");
        if (s->length <= 0.0 || s->length > 2.0 || s->duty <= 0.0 || s->duty >= 1.0 ||
            s->noise > 1.0 || s->attack < 0.001 || s->release < 0.001)
            return complain(&src, i,
                            "length 0..2 s, duty 0..1, noise 0..1, attack and release >= 1 ms");
    }
    for (const char* file : SOUND_FILES) {
        int32_t found = 0;
        for (int32_t k = 0; k < soundCount; ++k) found |= std::strcmp(sounds[k].file, file) == 0;
        if (!found) {
            std::fprintf(stderr, "karvold-assets: %s: no sound for %s\n", src.path.c_str(), file);
            return 0;
        }
    }
    return 1;
}

// Band-limiting correction for a step at phase 0 (polyBLEP), which keeps square and saw waves
// from sounding harsh at this sample rate.
double polyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double oscillator(int32_t wave, double phase, double dt, double duty) {
    switch (wave) {
    case WAVE_SQUARE: {
        double v = phase < duty ? 1.0 : -1.0;
        v += polyBlep(phase, dt);
        double shifted = phase - duty + (phase < duty ? 1.0 : 0.0);
        v -= polyBlep(shifted, dt);
        return v;
    }
    case WAVE_TRIANGLE:
        return phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
    case WAVE_SAW:
        return 2.0 * phase - 1.0 - polyBlep(phase, dt);
    default:
        return std::sin(2.0 * PI * phase);
    }
}

// Smooth ramp 0..1 (raised cosine).
double ramp(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return 0.5 - 0.5 * std::cos(PI * x);
}

// One segment of tone and noise, with its own envelope, added to out from sample `start`.
void synthSegment(const SoundSpec* s, double freqStart, double freqEnd, double seconds,
                  size_t start, std::vector<double>* out) {
    size_t n = static_cast<size_t>(seconds * SAMPLE_RATE);
    if (out->size() < start + n) out->resize(start + n, 0.0);
    double phase = 0.0, harmonyPhase = 0.0, lowpassed = 0.0;
    double last = static_cast<double>(n - 1);
    for (size_t k = 0; k < n; ++k) {
        double t = static_cast<double>(k) / SAMPLE_RATE;
        double u = static_cast<double>(k) / last;
        double freq = freqStart * std::pow(freqEnd / freqStart, u);
        if (s->vibratoRate > 0.0)
            freq *= 1.0 + s->vibratoDepth * std::sin(2.0 * PI * s->vibratoRate * t);
        double dt = freq / SAMPLE_RATE;
        double tone = oscillator(s->wave, phase, dt, s->duty);
        if (s->harmony > 0.0) tone += s->harmony * std::sin(2.0 * PI * harmonyPhase);
        phase += dt;
        phase -= std::floor(phase);
        harmonyPhase += 2.0 * dt;
        harmonyPhase -= std::floor(harmonyPhase);
        double white = static_cast<double>(toolRandom() & 0xFFFFu) / 32767.5 - 1.0;
        if (s->lowpassStart > 0.0) {
            double cutoff = s->lowpassStart * std::pow(s->lowpassEnd / s->lowpassStart, u);
            double a = 1.0 - std::exp(-2.0 * PI * cutoff / SAMPLE_RATE);
            lowpassed += a * (white - lowpassed);
            white = lowpassed * 2.0;  // the one-pole filter loses level; this roughly restores it
        }
        double mixed = tone * (1.0 - s->noise) + white * s->noise;
        double env =
            ramp(t / s->attack) * ramp((last - static_cast<double>(k)) / SAMPLE_RATE / s->release);
        if (s->decay > 0.0) env *= std::exp(-t / s->decay);
        (*out)[start + k] += mixed * env;
    }
}

constexpr double TARGET_RMS = 0.20;
constexpr double PEAK_LIMIT = 0.85;

int32_t synthSound(const SoundSpec* s, std::vector<int16_t>* pcm) {
    std::vector<double> mix;
    toolRandomState = 12345;
    if (s->noteCount == 0) {
        synthSegment(s, s->freqStart, s->freqEnd, s->length, 0, &mix);
    } else {
        size_t at = 0;
        for (int32_t k = 0; k < s->noteCount; ++k) {
            double f = s->noteFreq[k];
            synthSegment(s, f, f * s->freqEnd / s->freqStart, s->noteLength[k], at, &mix);
            at += static_cast<size_t>(s->noteLength[k] * SAMPLE_RATE);
        }
    }
    double sum = 0.0, peak = 0.0;
    for (double v : mix) {
        sum += v * v;
        peak = std::fmax(peak, std::fabs(v));
    }
    if (mix.empty() || peak == 0.0) return 0;
    double rms = std::sqrt(sum / static_cast<double>(mix.size()));
    double gain = TARGET_RMS * s->loudness / rms;
    if (peak * gain > PEAK_LIMIT) gain = PEAK_LIMIT / peak;
    pcm->resize(mix.size());
    for (size_t k = 0; k < mix.size(); ++k) {
        double v = std::round(mix[k] * gain * 32767.0);
        (*pcm)[k] = static_cast<int16_t>(std::fmax(-32767.0, std::fmin(32767.0, v)));
    }
    return 1;
}

void put16(std::vector<uint8_t>* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v & 0xFFu));
    b->push_back(static_cast<uint8_t>((v >> 8) & 0xFFu));
}

void put32(std::vector<uint8_t>* b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}

// Writes bytes to path through a temporary file, so a failed write never leaves half a file.
int32_t writeWhole(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string temp = path + ".tmp";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "karvold-assets: cannot write %s\n", temp.c_str());
        return 0;
    }
    size_t written = std::fwrite(bytes.data(), 1, bytes.size(), f);
    int32_t closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "karvold-assets: cannot write %s\n", path.c_str());
        return 0;
    }
    return 1;
}

// 24-bit uncompressed BMP, rows bottom-up, each padded to four bytes.
int32_t writeBmp(const std::string& path, const uint32_t* pixels, int32_t width, int32_t height) {
    uint32_t rowBytes = (static_cast<uint32_t>(width) * 3u + 3u) & ~3u;
    uint32_t imageBytes = rowBytes * static_cast<uint32_t>(height);
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(&b, 54u + imageBytes);
    put32(&b, 0);
    put32(&b, 54);
    put32(&b, 40);
    put32(&b, static_cast<uint32_t>(width));
    put32(&b, static_cast<uint32_t>(height));
    put16(&b, 1);
    put16(&b, 24);
    put32(&b, 0);
    put32(&b, imageBytes);
    put32(&b, 2835);  // 72 dpi
    put32(&b, 2835);
    put32(&b, 0);
    put32(&b, 0);
    for (int32_t y = height - 1; y >= 0; --y) {
        size_t rowStart = b.size();
        for (int32_t x = 0; x < width; ++x) {
            uint32_t p = pixels[y * width + x];
            b.push_back(static_cast<uint8_t>(p & 0xFFu));
            b.push_back(static_cast<uint8_t>((p >> 8) & 0xFFu));
            b.push_back(static_cast<uint8_t>((p >> 16) & 0xFFu));
        }
        while (b.size() - rowStart < rowBytes) b.push_back(0);
    }
    return writeWhole(path, b);
}

// 16-bit mono PCM WAV.
int32_t writeWav(const std::string& path, const std::vector<int16_t>& pcm) {
    uint32_t dataBytes = static_cast<uint32_t>(pcm.size() * 2);
    std::vector<uint8_t> b;
    const char* riff = "RIFF";
    b.insert(b.end(), riff, riff + 4);
    put32(&b, 36u + dataBytes);
    const char* wavefmt = "WAVEfmt ";
    b.insert(b.end(), wavefmt, wavefmt + 8);
    put32(&b, 16);
    put16(&b, 1);  // PCM
    put16(&b, 1);  // mono
    put32(&b, SAMPLE_RATE);
    put32(&b, SAMPLE_RATE * 2);
    put16(&b, 2);
    put16(&b, 16);
    const char* data = "data";
    b.insert(b.end(), data, data + 4);
    put32(&b, dataBytes);
    for (int16_t v : pcm) put16(&b, static_cast<uint16_t>(v));
    return writeWhole(path, b);
}

int32_t writeIconPng(const std::string& path) {
    std::string temp = path + ".tmp";
    Surface s = {&iconPixels[0][0], ICON_SIZE, ICON_SIZE, ICON_SIZE};
    if (!writePng(temp.c_str(), &s) || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        std::fprintf(stderr, "karvold-assets: cannot write %s\n", path.c_str());
        return 0;
    }
    return 1;
}

int32_t writeIconInclude(const std::string& path) {
    std::string text =
        "// The window icon, 32 x 32 in 0xAARRGGBB (alpha 0 where transparent); made by "
        "karvold-assets\n"
        "// from assets/src/icon.txt. Do not edit.\n"
        "static const uint32_t ICON_PIXELS[32 * 32] = {\n";
    char word[16];
    for (int32_t y = 0; y < ICON_SIZE; ++y) {
        text += "   ";
        for (int32_t x = 0; x < ICON_SIZE; ++x) {
            uint32_t argb = iconOpaque[y][x] ? 0xFF000000u | iconPixels[y][x] : 0u;
            std::snprintf(word, sizeof word, " 0x%08Xu,", argb);
            text += word;
        }
        text += "\n";
    }
    text += "};\n";
    return writeWhole(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: karvold-assets SRC_DIR OUT_DIR [ICON_INCLUDE]\n");
        return 2;
    }
    std::string srcDir = argv[1];
    std::string outDir = argv[2];
    std::string iconInclude = argc == 4 ? argv[3] : outDir + "/icon_pixels.inc";

    clearSheet();
    if (!loadPalette(srcDir)) return 1;
    for (const char* name : SPRITE_FILES)
        if (!loadSprites(srcDir, name)) return 1;
    if (!loadFont(srcDir) || !loadTitle(srcDir) || !loadIcon(srcDir) || !loadSounds(srcDir))
        return 1;

    if (!writeBmp(outDir + "/karv.bmp", &sheetPixels[0][0], SHEET_WIDTH, SHEET_HEIGHT)) return 1;
    if (!writeBmp(outDir + "/karv_t.bmp", &titlePixels[0][0], TITLE_SIZE, TITLE_SIZE)) return 1;
    for (int32_t k = 0; k < soundCount; ++k) {
        std::vector<int16_t> pcm;
        if (!synthSound(&sounds[k], &pcm)) {
            std::fprintf(stderr, "karvold-assets: %s is silent\n", sounds[k].file);
            return 1;
        }
        if (!writeWav(outDir + "/" + sounds[k].file, pcm)) return 1;
    }
    if (!writeIconPng(outDir + "/karvold.png")) return 1;
    if (!writeIconInclude(iconInclude)) return 1;
    return 0;
}
