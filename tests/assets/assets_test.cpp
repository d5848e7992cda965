// The built game files read back and checked against what the game relies on and their sources.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "icon_pixels.inc"
#include "spectrum.h"
#include "status_font.inc"

namespace {

// The built files; KARVOLD_GAME_FILES in the environment points the tests at another set.
const std::string DIR = std::getenv("KARVOLD_GAME_FILES") != nullptr
                            ? std::getenv("KARVOLD_GAME_FILES")
                            : KARVOLD_GAME_FILES_DIR;

// The sources the files are made from, read here with no help from the tool.
const std::string SOURCES = KARVOLD_ASSET_SOURCE_DIR;

constexpr uint32_t BLACK = 0x000000u;
constexpr uint32_t WHITE = 0xFFFFFFu;
// A pixel at (x, y) has its mask at (x, y + 128) of the same sheet. Colours fill rows 0 to 127 and
// masks rows 128 to 255, which is why the sheet tests assert a height of 256 before they call
// at().
constexpr int32_t MASK_OFFSET = 128;

// A picture as 0x00RRGGBB rows; empty when the file cannot be read.
struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    // Row by row from the top: pixel (x, y) is at y * width + x. An empty vector is the sign of a
    // failed load, so callers test this and not the sizes.
    std::vector<uint32_t> pixels;
};

// SDL converts whatever depth the BMP has to one 32-bit layout, so the tests compare plain
// numbers. Either SDL failure returns the empty picture, and SDL_GetError() still holds the reason
// for the test's message.
Picture loadPicture(const std::string& name) {
    Picture p;
    SDL_Surface* loaded = SDL_LoadBMP((DIR + "/" + name).c_str());
    if (loaded == nullptr) return p;
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (rgb == nullptr) return p;
    p.width = rgb->w;
    p.height = rgb->h;
    p.pixels.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height));
    for (int32_t y = 0; y < p.height; ++y) {
        // The step from row to row is the surface's pitch in bytes, not width * 4, since SDL may
        // pad its rows.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(rgb->pixels) + y * rgb->pitch);
        // The top byte of this format carries no colour. Clearing it lets pixels be compared
        // directly with BLACK, WHITE and the palette's values.
        for (int32_t x = 0; x < p.width; ++x)
            p.pixels[static_cast<size_t>(y * p.width + x)] = row[x] & 0xFFFFFFu;
    }
    SDL_FreeSurface(rgb);
    return p;
}

// There is no bounds check: an x past the width reads from the next row and a y past the height
// reads outside the vector. Callers assert the size first.
uint32_t at(const Picture& p, int32_t x, int32_t y) {
    return p.pixels[static_cast<size_t>(y * p.width + x)];
}

// A cell the game draws: its colour cell's top-left corner and size.
struct DrawnCell {
    const char* what;
    int32_t x;
    int32_t y;
    int32_t size;
};

// The order is a contract: AnimationFramesDiffer picks cells by index. The player has 0 to 3, kind
// k frame f is 4 + 2 * k + f (4 to 15), the blasts are 16 to 19 and the shots 20 to 22. A cell put
// in the middle shifts the pairs there.
std::vector<DrawnCell> drawnCells() {
    std::vector<DrawnCell> cells;
    static const char* const players[] = {"player walk 0", "player walk 1", "player firing",
                                          "player dead"};
    for (int32_t f = 0; f < 4; ++f) cells.push_back({players[f], 24 * f, 0, 24});
    static const char* const kinds[6][2] = {
        {"kind 0 frame 0", "kind 0 frame 1"}, {"kind 1 frame 0", "kind 1 frame 1"},
        {"kind 2 frame 0", "kind 2 frame 1"}, {"kind 3 frame 0", "kind 3 frame 1"},
        {"kind 4 frame 0", "kind 4 frame 1"}, {"kind 5 frame 0", "kind 5 frame 1"}};
    // Two kinds share a row of four cells, below the player's row. Kind 3 frame 1 gives x = 24 *
    // (1 + 2) = 72 and y = 24 * (1 + 1) = 48.
    for (int32_t k = 0; k < 6; ++k)
        for (int32_t f = 0; f < 2; ++f)
            cells.push_back({kinds[k][f], 24 * (f + 2 * (k % 2)), 24 * (k / 2 + 1), 24});
    static const char* const blasts[] = {"blast 0", "blast 1", "blast 2", "blast 3"};
    for (int32_t f = 0; f < 4; ++f) cells.push_back({blasts[f], 24 * f, 96, 24});
    static const char* const shots[] = {"shot 0", "shot 1", "shot 2"};
    // The shots are 8-pixel cells at x = 24, 32 and 40. Their rows 120 to 127 are the last of the
    // colour half.
    for (int32_t f = 0; f < 3; ++f) cells.push_back({shots[f], 8 * (f + 3), 120, 8});
    return cells;
}

// The figure is counted in the mask, because black in the colour half can be either a black part
// of the figure or a transparent pixel.
int32_t opaqueCount(const Picture& sheet, const DrawnCell& c) {
    int32_t n = 0;
    for (int32_t y = 0; y < c.size; ++y)
        for (int32_t x = 0; x < c.size; ++x)
            n += at(sheet, c.x + x, c.y + y + MASK_OFFSET) == BLACK;
    return n;
}

// The cell as the game shows it on black: (black AND mask) XOR colour is just the colour.
std::vector<uint32_t> cellPixels(const Picture& sheet, const DrawnCell& c) {
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < c.size; ++y)
        for (int32_t x = 0; x < c.size; ++x) {
            // Colour and mask go in as a pair, so a cell of 24 gives 1152 values, and a pixel that
            // differs in both counts twice when two cells are compared.
            out.push_back(at(sheet, c.x + x, c.y + y));
            out.push_back(at(sheet, c.x + x, c.y + y + MASK_OFFSET));
        }
    return out;
}

// The text sources' lines without comments and blank lines.
std::vector<std::string> sourceLines(const std::string& name) {
    std::vector<std::string> lines;
    FILE* f = std::fopen((SOURCES + "/" + name).c_str(), "rb");
    // A file that cannot be opened looks like an empty one. The tests notice through their counts
    // of grids and cells, not through an error here.
    if (f == nullptr) return lines;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        // Dropping '\r' makes files with either kind of line ending read the same.
        if (c != '\n' && c != '\r') line.push_back(static_cast<char>(c));
        if (c != '\n') continue;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        // The '#' test looks at the first character of any line, grid rows included, so a row of a
        // grid cannot start with '#'.
        if (!line.empty() && line[0] != '#') lines.push_back(line);
        line.clear();
    }
    // A last line with no newline after it still counts. When the file ends in a newline, line is
    // empty here and nothing is added twice.
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    std::fclose(f);
    return lines;
}

// palette.txt: character to 0x00RRGGBB, or NONE for transparent.
constexpr uint32_t NONE = 0xFFFFFFFFu;
std::vector<uint32_t> sourcePalette() {
    // The filler can equal neither a 24-bit colour nor NONE, so a sheet grid that uses a character
    // the palette does not define fails its colour check.
    std::vector<uint32_t> colours(128, 0x7F000000u);  // undefined
    for (const std::string& line : sourceLines("palette.txt")) {
        char hex[16] = {};
        // A line is one character, a separator and a value: "a FF8000" sets the entry of 'a' to
        // 0x00FF8000. Shorter lines are skipped, and the limit of 15 leaves room for the
        // terminator in hex.
        if (line.size() < 3 || std::sscanf(line.c_str() + 2, "%15s", hex) != 1) continue;
        // The mask with 127 keeps the index inside the 128 entries whatever byte the file holds.
        // Lookups must apply the same mask.
        colours[static_cast<unsigned char>(line[0]) & 127u] =
            std::strcmp(hex, "transparent") == 0
                ? NONE
                : static_cast<uint32_t>(std::strtoul(hex, nullptr, 16));
    }
    return colours;
}

// A grid cell of a sprite file, or an icon grid (x = y = 0).
struct SourceGrid {
    std::string name;
    // The cell's top-left corner in the colour half of the sheet. Characters of rows are added to
    // it: row gy, column gx is sheet pixel (x + gx, y + gy).
    int32_t x = 0;
    int32_t y = 0;
    std::vector<std::string> rows;
};

// A line of the form "cell NAME X Y" opens a new grid, and any other line is a row of the grid
// opened last.
std::vector<SourceGrid> sourceGrids(const std::string& file) {
    std::vector<SourceGrid> grids;
    for (const std::string& line : sourceLines(file)) {
        char name[64];
        int x, y;
        if (std::sscanf(line.c_str(), "cell %63s %d %d", name, &x, &y) == 3) {
            grids.push_back({name, x, y, {}});
        } else {
            // Rows that come before any header, as in a file that holds just one icon, go to an
            // unnamed grid at (0, 0).
            if (grids.empty()) grids.push_back({});
            grids.back().rows.push_back(line);
        }
    }
    return grids;
}

// The sheet is loaded once for the suite and shared by its tests, which only read it. After a
// failed load its height is 0, so the assertion that opens each test stops it before at() is
// called.
class Sheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sheet = loadPicture("karv.bmp"); }
    static Picture sheet;
};
Picture Sheet::sheet;

TEST_F(Sheet, IsLargeEnoughForTheLayout) {
    ASSERT_FALSE(sheet.pixels.empty()) << SDL_GetError();
    // Four cells of 24 make the 96 columns; 128 rows of colour and 128 of masks make the 256.
    EXPECT_GE(sheet.width, 96);
    EXPECT_GE(sheet.height, 256);
}

TEST_F(Sheet, MasksArePureAndColourIsBlackWhereTransparent) {
    ASSERT_GE(sheet.height, 256);
    // Faults are counted and reported once, so a sheet that is wrong throughout gives two messages
    // and not thousands. The loops cover the whole layout, including the gaps between the cells
    // drawn.
    int32_t badMask = 0, colourUnderWhite = 0;
    for (int32_t y = 0; y < 128; ++y) {
        for (int32_t x = 0; x < 96; ++x) {
            uint32_t mask = at(sheet, x, y + MASK_OFFSET);
            badMask += mask != BLACK && mask != WHITE;
            // Under a white mask the background survives the AND unchanged, and the XOR then adds
            // the colour to it. Black alone, being 0, leaves the background as it was.
            colourUnderWhite += mask == WHITE && at(sheet, x, y) != BLACK;
        }
    }
    EXPECT_EQ(badMask, 0) << "mask pixels that are neither pure white nor pure black";
    EXPECT_EQ(colourUnderWhite, 0) << "colour pixels that would tint the background";
}

TEST_F(Sheet, EveryDrawnCellHasAFigureRoughlyCentred) {
    ASSERT_GE(sheet.height, 256);
    for (const DrawnCell& c : drawnCells()) {
        EXPECT_GE(opaqueCount(sheet, c), c.size == 24 ? 20 : 6) << c.what;
        // The box starts inside out, so the first opaque pixel sets all four sides. In an empty
        // cell of 24 the sums below give 24 - 1 + 1 - 24 = 0, so it is the pixel count above that
        // fails, not the centring.
        int32_t left = c.size, right = -1, top = c.size, bottom = -1;
        for (int32_t y = 0; y < c.size; ++y)
            for (int32_t x = 0; x < c.size; ++x)
                if (at(sheet, c.x + x, c.y + y + MASK_OFFSET) == BLACK) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // Twice the centre of the bounding box against the cell's size: within 3 px either way.
        EXPECT_LE(std::abs(left + right + 1 - c.size), 6) << c.what << " is off centre sideways";
        // With top 3 and bottom 22 in a cell of 24 the sum is 3 + 22 + 1 - 24 = 2: the box's
        // centre is at 13 and the cell's at 12, one pixel too low. Doubling avoids halves.
        EXPECT_LE(std::abs(top + bottom + 1 - c.size), 6) << c.what << " is off centre up or down";
    }
}

TEST_F(Sheet, AnimationFramesDiffer) {
    ASSERT_GE(sheet.height, 256);
    std::vector<DrawnCell> cells = drawnCells();
    // Pairs of indices into drawnCells(): walking frames, each enemy's two frames, the blast ages,
    // the shot's flicker.
    const int32_t pairs[][2] = {{0, 1},   {0, 2},   {4, 5},   {6, 7},   {8, 9},
                                {10, 11}, {12, 13}, {14, 15}, {16, 17}, {17, 18},
                                {18, 19}, {20, 21}, {21, 22}, {20, 22}};
    for (const auto& pair : pairs) {
        const DrawnCell& a = cells[static_cast<size_t>(pair[0])];
        const DrawnCell& b = cells[static_cast<size_t>(pair[1])];
        std::vector<uint32_t> pa = cellPixels(sheet, a), pb = cellPixels(sheet, b);
        int32_t differ = 0;
        // Both cells of a pair must be the same size, since one index runs over both lists.
        for (size_t i = 0; i < pa.size(); ++i) differ += pa[i] != pb[i];
        EXPECT_GE(differ, a.size == 24 ? 16 : 4) << a.what << " and " << b.what << " look alike";
    }
}

// Every cell pixel for pixel: the colour of its palette character (black where transparent), and
// a mask white exactly where the character is transparent. This catches a black mask under
// transparency (a black box over whatever the figure passes) and red and blue swapped.
TEST_F(Sheet, EveryCellPixelIsItsPaletteColourAndMask) {
    ASSERT_GE(sheet.height, 256);
    std::vector<uint32_t> palette = sourcePalette();
    int32_t cells = 0, checked = 0, transparent = 0, red = 0;
    for (const char* file : {"player.txt", "enemies.txt", "blast.txt", "shot.txt"}) {
        for (const SourceGrid& g : sourceGrids(file)) {
            ++cells;
            for (size_t gy = 0; gy < g.rows.size(); ++gy) {
                for (size_t gx = 0; gx < g.rows[gy].size(); ++gx) {
                    uint32_t want = palette[static_cast<unsigned char>(g.rows[gy][gx]) & 127u];
                    int32_t x = g.x + static_cast<int32_t>(gx), y = g.y + static_cast<int32_t>(gy);
                    // The two assertions guard the reads that follow: a row too long or a cell
                    // placed too far out ends the test here instead of reading a wrong pixel.
                    ASSERT_LT(x, 96);
                    ASSERT_LT(y, 128);
                    uint32_t colour = at(sheet, x, y), mask = at(sheet, x, y + MASK_OFFSET);
                    ++checked;
                    transparent += want == NONE;
                    // Counts colours that would visibly change if red and blue were swapped.
                    // 0xFF8000 counts, as 255 > 2 * 0 + 64; white does not, as 255 is below 2 *
                    // 255 + 64.
                    red += want != NONE && (want >> 16) > 2 * (want & 0xFFu) + 64;
                    EXPECT_EQ(colour, want == NONE ? BLACK : want)
                        << g.name << " (" << gx << ", " << gy << ") colour " << std::hex << colour;
                    EXPECT_EQ(mask, want == NONE ? WHITE : BLACK)
                        << g.name << " (" << gx << ", " << gy << ") mask " << std::hex << mask;
                }
            }
        }
    }
    // 4 player cells, 12 enemy frames, 4 blasts and 3 shots make 23. A source file that is missing
    // or loses a cell shows up here, since its loop would simply have nothing to check.
    EXPECT_GE(cells, 23);
    // The check means something only with both kinds of pixel and colours that tell red from blue.
    EXPECT_GT(transparent, 1000);
    EXPECT_GT(checked - transparent, 1000);
    EXPECT_GT(red, 20);
}

TEST(Title, IsTheWholeArena) {
    Picture title = loadPicture("karv_t.bmp");
    ASSERT_FALSE(title.pixels.empty()) << SDL_GetError();
    EXPECT_EQ(title.width, 256);
    EXPECT_EQ(title.height, 256);
    std::set<uint32_t> colours(title.pixels.begin(), title.pixels.end());
    EXPECT_GE(colours.size(), 8u) << "a title of next to no colours is not a picture";
}

// A cue decoded to signed 16-bit samples, channels interleaved.
struct Cue {
    // The file's own format, rate and channels, kept as loaded even though samples are converted,
    // because the format test judges the file.
    SDL_AudioSpec spec{};
    std::vector<int16_t> samples;
    double seconds = 0.0;
};

// Returns 1 with *cue filled, or 0 when SDL cannot load or convert the file. Just the sample
// format is changed; rate and channels go in and out the same, so no resampling alters what the
// tests measure.
int32_t loadCue(const std::string& name, Cue* cue) {
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (SDL_LoadWAV((DIR + "/" + name).c_str(), &cue->spec, &buffer, &length) == nullptr) return 0;
    SDL_AudioCVT cvt;
    int built = SDL_BuildAudioCVT(&cvt, cue->spec.format, cue->spec.channels, cue->spec.freq,
                                  AUDIO_S16SYS, cue->spec.channels, cue->spec.freq);
    // SDL converts in place, so the buffer must have room for the largest stage, len_mult times
    // the input. When no conversion is needed (built is 0) the plain length is enough.
    std::vector<Uint8> work(static_cast<size_t>(length) *
                            static_cast<size_t>(built > 0 ? cvt.len_mult : 1));
    SDL_memcpy(work.data(), buffer, length);
    // SDL's buffer is freed as soon as it is copied, so the early returns below have nothing to
    // release.
    SDL_FreeWAV(buffer);
    size_t bytes = length;
    if (built > 0) {
        cvt.len = static_cast<int>(length);
        cvt.buf = work.data();
        if (SDL_ConvertAudio(&cvt) != 0) return 0;
        bytes = static_cast<size_t>(cvt.len_cvt);
    } else if (built < 0) {
        return 0;
    }
    cue->samples.resize(bytes / 2);
    SDL_memcpy(cue->samples.data(), work.data(), cue->samples.size() * 2);
    // A frame is one sample for each channel. 22050 stereo samples at 22050 Hz are 11025 frames,
    // or 0.5 seconds.
    size_t frames = cue->samples.size() / cue->spec.channels;
    cue->seconds = static_cast<double>(frames) / cue->spec.freq;
    return 1;
}

struct CueCase {
    const char* file;
    double maxSeconds;
};

const CueCase CUES[] = {
    {"missile.wav", 1.0}, {"hit.wav", 1.0}, {"kill.wav", 1.0}, {"ouch.wav", 1.0}, {"win.wav", 2.0},
};

TEST(Cues, LoadThroughSdlWithASaneFormatAndLength) {
    for (const CueCase& c : CUES) {
        Cue cue;
        ASSERT_TRUE(loadCue(c.file, &cue)) << c.file << ": " << SDL_GetError();
        EXPECT_FALSE(SDL_AUDIO_ISFLOAT(cue.spec.format)) << c.file << " is not integer PCM";
        EXPECT_GE(cue.spec.channels, 1) << c.file;
        EXPECT_LE(cue.spec.channels, 2) << c.file;
        EXPECT_GE(cue.spec.freq, 8000) << c.file;
        EXPECT_LE(cue.spec.freq, 48000) << c.file;
        EXPECT_GT(cue.seconds, 0.05) << c.file;
        EXPECT_LE(cue.seconds, c.maxSeconds) << c.file;
    }
}

TEST(Cues, DoNotClipOrClickAndSoundAboutEquallyLoudWithoutOffset) {
    std::vector<double> rms;
    for (const CueCase& c : CUES) {
        Cue cue;
        ASSERT_TRUE(loadCue(c.file, &cue)) << c.file;
        ASSERT_FALSE(cue.samples.empty()) << c.file;
        int32_t peak = 0;
        double sum = 0.0;
        for (int16_t s : cue.samples) {
            // The lowest sample, -32768, has the magnitude 32768, which 16 bits cannot hold; hence
            // the 32-bit value.
            peak = std::max(peak, std::abs(static_cast<int32_t>(s)));
            sum += static_cast<double>(s) * s;
        }
        EXPECT_LT(peak, 32000) << c.file << " reaches full scale";
        EXPECT_GT(peak, 3000) << c.file << " is next to silent";
        // A cue that starts or stops away from zero clicks; 1% of full scale is inaudible.
        size_t ch = cue.spec.channels;
        // The first and last frame are checked in each channel. With 1000 stereo samples the last
        // frame is samples 998 and 999. The limit of 328 is 1% of 32768, rounded up.
        for (size_t k = 0; k < ch; ++k) {
            EXPECT_LT(std::abs(cue.samples[k]), 328) << c.file << " starts with a click";
            EXPECT_LT(std::abs(cue.samples[cue.samples.size() - ch + k]), 328)
                << c.file << " ends with a click";
        }
        rms.push_back(std::sqrt(sum / static_cast<double>(cue.samples.size())));
        // A constant offset is inaudible but takes headroom and thumps where the cue starts
        // over another; 0.2% of full scale is what an envelope over a wave leaves at most.
        double mean = 0.0;
        for (int16_t s : cue.samples) mean += s;
        // Dividing by 32768 as well makes the mean a fraction of full scale, so the limit of 0.002
        // is about 66 sample steps.
        mean /= static_cast<double>(cue.samples.size()) * 32768.0;
        EXPECT_LT(std::fabs(mean), 0.002) << c.file << " has a DC offset of " << mean;
    }
    double lo = *std::min_element(rms.begin(), rms.end());
    double hi = *std::max_element(rms.begin(), rms.end());
    // The comparison needs the levels of all the cues, so it waits until after the loop. A ratio
    // of 2 is about 6 dB.
    EXPECT_LT(hi / lo, 2.0) << "the loudest cue is more than twice the quietest (RMS)";
}

// The jingle ends on a held note: there, nothing may sound where a harmonic above the Nyquist
// frequency would fold back to (60 dB under the note at most). The note is found in the file.
TEST(Cues, HeldEndOfTheJingleHasNoFoldedHarmonics) {
    Cue cue;
    ASSERT_TRUE(loadCue("win.wav", &cue));
    const size_t n = 4096, frames = cue.samples.size() / cue.spec.channels;
    const double rate = cue.spec.freq, nyquist = rate / 2.0;
    // Must come before from is computed: the sizes are unsigned, and a cue shorter than the window
    // and the release together would wrap round to a huge start.
    ASSERT_GT(frames, n + static_cast<size_t>(0.1 * rate));
    const size_t from = frames - n - static_cast<size_t>(0.1 * rate);  // before the release
    std::vector<double> x(n);
    // Just the first channel is measured, scaled to the range -1 to 1.
    for (size_t k = 0; k < n; ++k) x[k] = cue.samples[(from + k) * cue.spec.channels] / 32768.0;
    double note = 0.0, loudest = 0.0;
    // A coarse search for the strongest tone. At 22050 Hz a window of 4096 samples resolves about
    // 5.4 Hz, so steps of 2 Hz do not jump over the peak.
    for (double f = 100.0; f < 4000.0; f += 2.0) {
        double a = amplitudeAt(x.data(), n, f, rate);
        if (a > loudest) {
            loudest = a;
            note = f;
        }
    }
    // The fine search matters because an error in the note grows with the harmonic: 1 Hz off is 20
    // Hz off at the twentieth. As note is updated inside the loop, the upper end moves along with
    // the peak.
    for (double f = note - 2.0; f <= note + 2.0; f += 0.05) {
        double a = amplitudeAt(x.data(), n, f, rate);
        if (a > loudest) {
            loudest = a;
            note = f;
        }
    }
    ASSERT_GT(loudest, 0.02) << "no held note at the end of win.wav";
    double worst = 0.0, worstAt = 0.0;
    for (int32_t h = 2; h * note < 4.0 * rate; ++h) {
        // A sampled tone appears at its distance from the nearest multiple of the rate. At 22050
        // Hz, harmonic 12 of a 1040 Hz note is 12480 Hz, past the Nyquist frequency of 11025, and
        // folds to 9570 Hz.
        double folded = std::fabs(h * note - rate * std::round(h * note / rate));
        // Harmonics below the Nyquist frequency belong to the note, and those that fold to nearly
        // 0 Hz would be mixed up with any constant offset.
        if (h * note < nyquist || folded < 50.0) continue;
        // A fold within 50 Hz of a true harmonic is skipped, as the harmonic itself would be
        // measured. 9570 Hz is 210 Hz from 9 * 1040 = 9360, so that one is tested.
        if (std::fabs(folded - note * std::round(folded / note)) < 50.0) continue;
        double a = amplitudeAt(x.data(), n, folded, rate);
        if (a > worst) {
            worst = a;
            worstAt = folded;
        }
    }
    // The floor of 1e-12 keeps the logarithm finite when nothing was found. -60 dB is a
    // thousandth: 0.0005 beside a note of 0.5.
    double db = 20.0 * std::log10(std::fmax(worst, 1e-12) / loudest);
    EXPECT_LT(db, -60.0) << "the note at " << note << " Hz folds to " << worstAt << " Hz at " << db
                         << " dB";
}

// The window's icon against icon.txt: transparent exactly where the grid is, alpha 0 and no
// colour there, the palette colour fully opaque elsewhere.
TEST(Icon, WindowIconMatchesItsGrid) {
    std::vector<uint32_t> palette = sourcePalette();
    std::vector<SourceGrid> grids = sourceGrids("icon.txt");
    ASSERT_EQ(grids.size(), 1u);
    ASSERT_EQ(grids[0].rows.size(), 32u);
    int32_t transparent = 0;
    for (int32_t y = 0; y < 32; ++y) {
        for (int32_t x = 0; x < 32; ++x) {
            uint32_t want = palette[static_cast<unsigned char>(grids[0].rows[y][x]) & 127u];
            transparent += want == NONE;
            // The palette has no alpha, so it is added here: 0x00FF8000 is expected as 0xFFFF8000.
            // A transparent pixel must be 0 as a whole, colour included.
            EXPECT_EQ(ICON_PIXELS[y * 32 + x], want == NONE ? 0u : 0xFF000000u | want)
                << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_GT(transparent, 100);
}

// A PNG's pixels as 0xAARRGGBB (colour type 6 or 2, 8 bits); empty when it cannot be read.
Picture loadPng(const std::string& path, int32_t* colourType) {
    Picture p;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return p;
    std::vector<uint8_t> file;
    int c;
    while ((c = std::fgetc(f)) != EOF) file.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    // PNG stores its numbers with the high byte first. The bytes are widened to unsigned before
    // the shift, so a high byte of 0x80 or more does not reach a sign bit.
    auto be = [&](size_t at) {
        return uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
               uint32_t{file[at + 2]} << 8 | file[at + 3];
    };
    std::vector<uint8_t> packed;
    int32_t width = 0, height = 0;
    // Starts after the 8-byte signature. A chunk is a length, a type, its data and a checksum, 12
    // bytes around the data, so an IHDR of 13 data bytes at 8 puts the next chunk at 33. The
    // checksums are not compared.
    for (size_t at = 8; at + 12 <= file.size();) {
        uint32_t length = be(at);
        if (at + 12 + length > file.size()) return p;
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(&file[at + 4], "IHDR", 4) == 0) {
            width = static_cast<int32_t>(be(at + 8));
            height = static_cast<int32_t>(be(at + 12));
            if (data[8] != 8) return p;
            *colourType = data[9];
        } else if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) {
            // The IDAT chunks are pieces of one zlib stream, cut at arbitrary places, so they are
            // joined before anything is unpacked.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    const size_t channels = *colourType == 6 ? 4 : 3;
    const size_t stride = channels * static_cast<size_t>(width);
    std::vector<uint8_t> raw((stride + 1) * static_cast<size_t>(height));
    // Goes in as the room available and comes back as the bytes written. The two must agree, or
    // the image data is short.
    uLongf rawSize = raw.size();
    if (width <= 0 || height <= 0 || (*colourType != 6 && *colourType != 2) ||
        uncompress(raw.data(), &rawSize, packed.data(), packed.size()) != Z_OK ||
        rawSize != raw.size())
        return p;
    // Undo the row filters (none, sub, up, average, Paeth).
    std::vector<uint8_t> prior(stride, 0), row(stride);
    p.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = &raw[static_cast<size_t>(y) * (stride + 1)];
        for (size_t i = 0; i < stride; ++i) {
            // a is the same channel of the pixel to the left, b the one above and cc the one above
            // left. Left of the row they count as 0, and prior starts as zeros for the row above
            // the first.
            int32_t a = i >= channels ? row[i - channels] : 0, b = prior[i];
            int32_t cc = i >= channels ? prior[i - channels] : 0, pa = std::abs(b - cc),
                    pb = std::abs(a - cc), pc = std::abs(a + b - 2 * cc);
            // Indexed by the row's filter number. The last entry is Paeth's: the neighbour nearest
            // to a + b - cc, ties going to a, then b. With a = 10, b = 20, cc = 12 the estimate is
            // 18, the distances are 8, 2 and 6, and b is taken.
            int32_t predictor[] = {0, a, b, (a + b) / 2,
                                   pa <= pb && pa <= pc ? a : (pb <= pc ? b : cc)};
            // Checked before the filter number is used as an index. It returns a new Picture
            // because p.pixels already has its size, and callers would take that for a picture
            // that was read.
            if (in[0] > 4) return Picture{};
            // The sum is meant to wrap: PNG filters work modulo 256, and the cast keeps the low
            // byte.
            row[i] = static_cast<uint8_t>(in[1 + i] + predictor[in[0]]);
        }
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* px = &row[static_cast<size_t>(x) * channels];
            uint32_t alpha = channels == 4 ? px[3] : 0xFFu;
            p.pixels[static_cast<size_t>(y * width + x)] =
                alpha << 24 | uint32_t{px[0]} << 16 | uint32_t{px[1]} << 8 | px[2];
        }
        // The filters refer to the finished bytes of the row above, not to the filtered ones, so
        // the decoded row is what is carried over.
        prior = row;
    }
    p.width = width;
    p.height = height;
    return p;
}

// The desktop's icons at every size: square, with alpha, alpha 0 exactly where the grid is
// transparent and the palette colour elsewhere. 16 has a grid of its own; the others are the
// 32 x 32 grid by nearest neighbour, so nothing is blended and only palette colours appear.
TEST(Icon, DesktopIconsAtEverySizeAreCrispCopiesOfTheirGrid) {
    std::vector<uint32_t> palette = sourcePalette();
    std::vector<SourceGrid> large = sourceGrids("icon.txt"), small = sourceGrids("icon16.txt");
    ASSERT_EQ(large.size(), 1u);
    ASSERT_EQ(small.size(), 1u);
    for (int32_t size : {16, 32, 48, 64, 128, 256}) {
        std::string name = std::to_string(size) + "x" + std::to_string(size);
        // Starts as a type loadPng refuses, so a file without an IHDR chunk is rejected and not
        // read with a leftover value.
        int32_t colourType = 0;
        Picture icon = loadPng(DIR + "/icons/" + name + "/karvold.png", &colourType);
        ASSERT_FALSE(icon.pixels.empty()) << name << " cannot be read";
        EXPECT_EQ(colourType, 6) << name << " has no alpha channel";
        ASSERT_EQ(icon.width, size) << name;
        ASSERT_EQ(icon.height, size) << name;
        const std::vector<std::string>& grid = size == 16 ? small[0].rows : large[0].rows;
        const int32_t from = static_cast<int32_t>(grid.size());
        ASSERT_EQ(from, size == 16 ? 16 : 32);
        int32_t wrong = 0, transparent = 0;
        for (int32_t y = 0; y < size; ++y) {
            for (int32_t x = 0; x < size; ++x) {
                // Integer division picks the source pixel. For 48 from 32, columns 0 to 5 take
                // source columns 0, 0, 1, 2, 2, 3, and column 47 takes 31, so the index stays
                // inside the grid.
                char ch = grid[static_cast<size_t>(y * from / size)]
                              [static_cast<size_t>(x * from / size)];
                uint32_t want = palette[static_cast<unsigned char>(ch) & 127u];
                uint32_t got = at(icon, x, y);
                if (want == NONE) {
                    ++transparent;
                    // Just the alpha is judged here, so the colour stored under a transparent
                    // pixel of these files is free, unlike in ICON_PIXELS.
                    wrong += got >> 24 != 0;
                } else {
                    wrong += got != (0xFF000000u | want);
                }
            }
        }
        EXPECT_EQ(wrong, 0) << name << ": pixels that are not their grid's palette colour";
        EXPECT_GT(transparent, size * size / 10) << name;
    }
}

TEST(Icon, Is32By32InAtMost16Colours) {
    static_assert(sizeof ICON_PIXELS / sizeof ICON_PIXELS[0] == 32 * 32, "the icon is 32 x 32");
    std::set<uint32_t> colours;
    int32_t opaque = 0;
    for (uint32_t p : ICON_PIXELS) {
        uint32_t alpha = p >> 24;
        EXPECT_TRUE(alpha == 0 || alpha == 0xFF) << std::hex << p;
        if (alpha == 0) {
            EXPECT_EQ(p, 0u) << "a transparent pixel carries no colour";
        } else {
            ++opaque;
        }
        // The transparent value 0 goes into the set too, so an icon with transparent pixels has at
        // most 15 opaque colours.
        colours.insert(p);
    }
    EXPECT_LE(colours.size(), 16u);
    EXPECT_GT(opaque, 200) << "the icon is mostly empty";

    // The desktop's copy: a PNG whose header says 32 x 32.
    FILE* f = std::fopen((DIR + "/karvold.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // 24 bytes reach just past the size: 8 of signature, 4 of length, 4 of type, then width at 16
    // and height at 20, high byte first.
    uint8_t head[24] = {};
    size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    ASSERT_EQ(got, sizeof head);
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    EXPECT_EQ(std::memcmp(head, signature, 8), 0);
    EXPECT_EQ(std::memcmp(head + 12, "IHDR", 4), 0);
    uint32_t width =
        static_cast<uint32_t>(head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]);
    uint32_t height =
        static_cast<uint32_t>(head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]);
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 32u);
}

TEST(StatusFont, HasInkForEveryCaptionCharacterAndFitsItsCell) {
    static_assert(STATUS_FONT_LAST - STATUS_FONT_FIRST + 1 == 95, "ASCII 32..126");
    ASSERT_GE(STATUS_FONT_WIDTH, 3);
    // A glyph's row is a single byte, so 8 pixels is the widest it can hold.
    ASSERT_LE(STATUS_FONT_WIDTH, 8);
    EXPECT_EQ(STATUS_FONT_HEIGHT, 7);
    EXPECT_GT(STATUS_FONT_ADVANCE, STATUS_FONT_WIDTH);
    // The bits a row may use: a width of 5 gives 0x1F, and a bit set above that would be ink
    // outside the cell.
    const uint32_t cellBits = (1u << STATUS_FONT_WIDTH) - 1u;
    for (int32_t c = STATUS_FONT_FIRST; c <= STATUS_FONT_LAST; ++c) {
        const uint8_t* rows = STATUS_FONT[c - STATUS_FONT_FIRST];
        uint32_t ink = 0;
        for (int32_t y = 0; y < STATUS_FONT_HEIGHT; ++y) {
            EXPECT_EQ(rows[y] & ~cellBits, 0u) << "glyph " << c << " is wider than its cell";
            // The rows are merged with OR, so ink is 0 exactly when the whole glyph is blank.
            ink |= rows[y];
        }
        // Other punctuation may be blank without failing; the space must be.
        const int32_t shown = std::isalnum(c) || c == ':' || c == '-';
        if (shown) {
            EXPECT_NE(ink, 0u) << "no ink for '" << static_cast<char>(c) << "'";
        }
        if (c == ' ') {
            EXPECT_EQ(ink, 0u);
        }
    }
    // Distinct digits, or a score would read wrong.
    std::set<std::vector<uint8_t>> digits;
    // Whole glyphs go into a set, so two digits drawn alike leave fewer than ten.
    for (int32_t c = '0'; c <= '9'; ++c) {
        const uint8_t* rows = STATUS_FONT[c - STATUS_FONT_FIRST];
        digits.insert(std::vector<uint8_t>(rows, rows + STATUS_FONT_HEIGHT));
    }
    EXPECT_EQ(digits.size(), 10u);
}

}  // namespace
