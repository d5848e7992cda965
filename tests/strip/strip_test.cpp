// The status strip: glyphs against the font's source, the layout beside the arena at the screen
// sizes that matter, the picture redrawn on every change of its text, and the arena's frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "draw/strip.h"

// A glyph of assets/src/font.txt, read here with no help from the asset tool: rows of 'X' ink.
struct SourceGlyph {
    std::vector<std::string> rows;
};

static std::map<char, SourceGlyph> readFontSource() {
    std::map<char, SourceGlyph> font;
    std::ifstream in(std::string(KARVOLD_ASSET_SOURCE_DIR) + "/font.txt");
    std::string line;
    char current = 0;
    while (std::getline(in, line)) {
        if (line.rfind("glyph ", 0) == 0) {
            std::string name = line.substr(6);
            current = name == "space" ? ' ' : name[0];
            font[current] = SourceGlyph{};
        } else if (current != 0 && !line.empty() && line[0] != '#' &&
                   font[current].rows.size() < STATUS_GLYPH_HEIGHT) {
            font[current].rows.push_back(line);
        }
    }
    return font;
}

static const std::map<char, SourceGlyph>& fontSource() {
    static const std::map<char, SourceGlyph> font = readFontSource();
    return font;
}

// Whether the source puts ink at column x, row y of character c's cell: glyphs narrower than
// the widest are centred in the cell, lower case takes the capitals.
static int32_t sourceInk(char c, int32_t x, int32_t y) {
    const std::map<char, SourceGlyph>& font = fontSource();
    if (c >= 'a' && c <= 'z' && font.count(c) == 0) c = static_cast<char>(c - 'a' + 'A');
    size_t cell = 1;
    for (const auto& entry : font) {
        for (const std::string& row : entry.second.rows) cell = std::max(cell, row.size());
    }
    auto found = font.find(c);
    if (found == font.end()) return 0;
    const std::string& row = found->second.rows[static_cast<size_t>(y)];
    int32_t left = static_cast<int32_t>((cell - row.size()) / 2);
    int32_t column = x - left;
    return column >= 0 && column < static_cast<int32_t>(row.size()) &&
           row[static_cast<size_t>(column)] == 'X';
}

// The text drawn as the font's source says, on paper, at font size.
static std::vector<uint32_t> expectedText(const std::string& text, int32_t width, int32_t height) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width * height), STRIP_PAPER);
    for (size_t i = 0; i < text.size(); i++) {
        for (int32_t y = 0; y < STATUS_GLYPH_HEIGHT && y < height; y++) {
            for (int32_t x = 0; x < STATUS_GLYPH_ADVANCE; x++) {
                int32_t px = static_cast<int32_t>(i) * STATUS_GLYPH_ADVANCE + x;
                if (px < width && sourceInk(text[i], x, y)) {
                    pixels[static_cast<size_t>(y * width + px)] = STRIP_INK;
                }
            }
        }
    }
    return pixels;
}

// Every glyph the font defines, and lower case, drawn exactly as the source has it: a glyph
// mirrored, shifted or cut shows as a pixel out of place (not just as ink or no ink).
TEST(StripText, EveryGlyphMatchesTheFontSource) {
    ASSERT_GT(fontSource().size(), 40u) << "assets/src/font.txt not read";
    std::string all;
    for (const auto& entry : fontSource()) all += entry.first;
    for (const std::string& text :
         {all, std::string("level:1 score:0 hi-score:9"), std::string("</>(7)~")}) {
        int32_t width = statusTextWidth(text.c_str(), static_cast<int32_t>(text.size())) + 1;
        std::vector<uint32_t> got(static_cast<size_t>(width * STATUS_GLYPH_HEIGHT), STRIP_PAPER);
        Surface surface = {got.data(), width, STATUS_GLYPH_HEIGHT, width};
        drawStatusText(&surface, 0, 0, text.c_str(), static_cast<int32_t>(text.size()), STRIP_INK);
        std::vector<uint32_t> want = expectedText(text, width, STATUS_GLYPH_HEIGHT);
        for (int32_t y = 0; y < STATUS_GLYPH_HEIGHT; y++) {
            for (int32_t x = 0; x < width; x++) {
                size_t k = static_cast<size_t>(y * width + x);
                ASSERT_EQ(got[k], want[k]) << "'" << text[static_cast<size_t>(x) / 6] << "' of \""
                                           << text << "\" at (" << x << ", " << y << ")";
            }
        }
    }
}

static StripPicture picture;

// The picture holds each line of the layout at row k * STRIP_LINE_ROWS, glyph for glyph.
TEST(StripText, PictureHoldsTheLinesAsTheFontDraws) {
    const char* text = "LEVEL:1 SCORE:0 LIFE:0\nGAME OVER - HOLD SPACE";
    StripLayout layout = layoutStrip(text, 512, 512 + STRIP_WINDOW_ROWS * 2, 0, 0, 2);
    ASSERT_EQ(layout.lineCount, 2);
    std::memset(&picture, 0, sizeof picture);
    ASSERT_EQ(updateStripPicture(&picture, text, &layout), 1);
    const char* lines[2] = {"LEVEL:1 SCORE:0 LIFE:0", "GAME OVER - HOLD SPACE"};
    for (int32_t line = 0; line < 2; line++) {
        std::vector<uint32_t> want =
            expectedText(lines[line], STRIP_PICTURE_WIDTH, STRIP_LINE_ROWS);
        for (int32_t y = 0; y < STRIP_LINE_ROWS; y++) {
            for (int32_t x = 0; x < STRIP_PICTURE_WIDTH; x++) {
                uint32_t got =
                    picture.pixels[(line * STRIP_LINE_ROWS + y) * STRIP_PICTURE_WIDTH + x];
                ASSERT_EQ(got, want[static_cast<size_t>(y * STRIP_PICTURE_WIDTH + x)])
                    << "line " << line << " at (" << x << ", " << y << ")";
            }
        }
    }
}

// A change of one character redraws, whatever the lengths; the same text and layout do not.
TEST(StripText, PictureRedrawsOnEveryChangeAndOnlyThen) {
    std::memset(&picture, 0, sizeof picture);
    StripLayout one = layoutStrip("SCORE:1\n", 512, 550, 0, 0, 2);
    StripLayout two = layoutStrip("SCORE:2\n", 512, 550, 0, 0, 2);
    EXPECT_EQ(updateStripPicture(&picture, "SCORE:1\n", &one), 1);
    std::vector<uint32_t> first(picture.pixels, picture.pixels + STRIP_PICTURE_WIDTH * 9);
    EXPECT_EQ(updateStripPicture(&picture, "SCORE:1\n", &one), 0);
    EXPECT_EQ(updateStripPicture(&picture, "SCORE:2\n", &two), 1);
    std::vector<uint32_t> second(picture.pixels, picture.pixels + STRIP_PICTURE_WIDTH * 9);
    EXPECT_NE(first, second);
    EXPECT_EQ(second, expectedText("SCORE:2", STRIP_PICTURE_WIDTH, 9));
    // The same text in another place is drawn again too (the front end uploads it anew).
    StripLayout moved = layoutStrip("SCORE:2\n", 1280, 800, 256, 16, 3);
    EXPECT_EQ(updateStripPicture(&picture, "SCORE:2\n", &moved), 1);
}

// drawStripScaled makes every font pixel a fontScale square at the layout's place.
TEST(StripText, ScaledCopyIsThePictureBlownUp) {
    const char* text = "HI-SCORE:42\nREPLAY";
    StripLayout layout = layoutStrip(text, 512, 550, 0, 0, 2);
    std::memset(&picture, 0, sizeof picture);
    updateStripPicture(&picture, text, &layout);
    std::vector<uint32_t> out(512 * 550, 0x123456u);
    Surface surface = {out.data(), 512, 550, 512};
    drawStripScaled(&surface, &picture);
    for (int32_t y = 0; y < layout.height * 2; y++) {
        for (int32_t x = 0; x < layout.width * 2; x++) {
            ASSERT_EQ(out[static_cast<size_t>((layout.y + y) * 512 + layout.x + x)],
                      picture.pixels[(y / 2) * STRIP_PICTURE_WIDTH + x / 2]);
        }
    }
    EXPECT_EQ(out[static_cast<size_t>((layout.y - 1) * 512 + layout.x)], 0x123456u);
}

// The arena centred at the largest scale that fits, as the fullscreen picture places it.
struct Screen {
    int32_t width;
    int32_t height;
    int32_t scale;
    int32_t x;
    int32_t y;
};

static Screen centred(int32_t width, int32_t height) {
    int32_t scale = std::max(1, std::min(width, height) / 256);
    return {width, height, scale, (width - 256 * scale) / 2, (height - 256 * scale) / 2};
}

// The block on the screen, in output pixels.
static StripRect blockOf(const StripLayout& layout) {
    return {layout.x, layout.y, layout.width * layout.fontScale, layout.height * layout.fontScale};
}

static int32_t overlaps(const StripRect& a, const StripRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

static const char* const TEXTS[] = {
    "karvold\nSPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL",
    "LEVEL:1 SCORE:0 LIFE:0\n",
    "LEVEL:12 SCORE:345 HI-SCORE:345\nGAME OVER - HOLD SPACE",
    "LEVEL:3 SCORE:20 LIFE:2\nESCAPE AGAIN TO QUIT - P TO PLAY ON",
    "HI-SCORE:123456\nREPLAY ENDED - ESCAPE TO CLOSE",
};

// Where the strip goes at the sizes that matter: the window at each scale, a handheld's
// 1280 x 800, 1024 x 768 (no band at all), 1920 x 1080 and a portrait screen.
TEST(StripLayoutTest, PlaceAndSizeAtTheScreensThatMatter) {
    struct Case {
        Screen screen;
        const char* text;
        int32_t place;
        int32_t fontScale;
    };
    const Case cases[] = {
        {{256, 256 + STRIP_WINDOW_ROWS, 1, 0, 0}, TEXTS[0], STRIP_BELOW, 1},
        {{512, 512 + 2 * STRIP_WINDOW_ROWS, 2, 0, 0}, TEXTS[2], STRIP_BELOW, 2},
        {{768, 768 + 3 * STRIP_WINDOW_ROWS, 3, 0, 0}, TEXTS[3], STRIP_BELOW, 3},
        {centred(1280, 800), TEXTS[1], STRIP_LEFT, 3},
        {centred(1280, 800), TEXTS[4], STRIP_LEFT, 2},  // whole words rather than 3
        {centred(1024, 768), TEXTS[0], STRIP_LEFT, 2},
        {centred(1024, 768), TEXTS[3], STRIP_LEFT, 2},
        {centred(1920, 1080), TEXTS[2], STRIP_LEFT, 4},
        {centred(1152, 864), TEXTS[2], STRIP_BELOW, 2},
        {centred(800, 1280), TEXTS[3], STRIP_BELOW, 3},
        {centred(800, 600), TEXTS[1], STRIP_BELOW, 2},
        // A 148-pixel margin: "HI-SCORE:123456" fits at 2 only broken after its ':', which
        // beats the whole word at 1.
        {{814, 516, 2, 150, 2}, TEXTS[4], STRIP_LEFT, 2},
    };
    for (const Case& c : cases) {
        const Screen& s = c.screen;
        StripLayout layout = layoutStrip(c.text, s.width, s.height, s.x, s.y, s.scale);
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ": " + c.text);
        EXPECT_EQ(layout.place, c.place);
        EXPECT_EQ(layout.fontScale, c.fontScale);
    }
    // The window's lines: the caption from the strip's top-left, the words below it.
    StripLayout window = layoutStrip(TEXTS[3], 512, 550, 0, 0, 2);
    ASSERT_EQ(window.lineCount, 2);
    EXPECT_EQ(window.x, 2 * STRIP_PAD);
    EXPECT_EQ(window.y, 512 + 2 + 2);
    EXPECT_EQ(
        std::string(TEXTS[3] + window.lines[1].start, static_cast<size_t>(window.lines[1].length)),
        "ESCAPE AGAIN TO QUIT - P TO PLAY ON");
}

// Over a sweep of screen sizes and every text: the block lies wholly on the screen, clear of the
// arena and its frame (a band measured wrongly shows here as text cut off or over the arena).
TEST(StripLayoutTest, BlockStaysOnScreenAndOffTheArena) {
    for (int32_t width = 320; width <= 2600; width += 37) {
        for (int32_t height = 240; height <= 1700; height += 29) {
            Screen s = centred(width, height);
            StripRect framed = {s.x - s.scale, s.y - s.scale, 258 * s.scale, 258 * s.scale};
            for (const char* text : TEXTS) {
                StripLayout layout = layoutStrip(text, width, height, s.x, s.y, s.scale);
                if (layout.place == STRIP_NOWHERE) continue;
                StripRect block = blockOf(layout);
                SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ": " + text);
                ASSERT_GE(block.x, 0);
                ASSERT_GE(block.y, 0);
                ASSERT_LE(block.x + block.w, width);
                ASSERT_LE(block.y + block.h, height);
                ASSERT_FALSE(overlaps(block, framed));
                ASSERT_GE(layout.lineCount, 1);
            }
        }
    }
}

// A line too long for the window at its scale still shows, smaller, and nothing falls outside.
TEST(StripLayoutTest, OverlongTextShrinksThenIsCut) {
    std::string longWords(40, 'W');
    longWords = "SCORE:1\n" + longWords + " " + longWords;
    StripLayout layout = layoutStrip(longWords.c_str(), 512, 550, 0, 0, 2);
    EXPECT_EQ(layout.place, STRIP_BELOW);
    EXPECT_EQ(layout.fontScale, 1);
    EXPECT_LE(layout.x + layout.width, 512);
    StripLayout cut = layoutStrip(longWords.c_str(), 256, 275, 0, 0, 1);
    EXPECT_EQ(cut.place, STRIP_BELOW);
    EXPECT_EQ(cut.lineCount, 2);
    EXPECT_LE(cut.x + cut.width, 256);
    EXPECT_EQ(layoutStrip("SCORE:1", 256, 256, 0, 0, 1).place, STRIP_NOWHERE);
}

// The frame: one scaled pixel around the arena; in the window only its bottom edge is inside.
TEST(StripLayoutTest, FrameEdgesAroundTheArena) {
    StripRect edges[4];
    ASSERT_EQ(arenaFrameEdges(1280, 800, 256, 16, 3, edges), 4);
    EXPECT_EQ(edges[0].x, 253);
    EXPECT_EQ(edges[0].y, 13);
    EXPECT_EQ(edges[0].w, 774);
    EXPECT_EQ(edges[0].h, 3);
    EXPECT_EQ(edges[1].y, 16 + 768);
    EXPECT_EQ(edges[2].x, 253);
    EXPECT_EQ(edges[3].x, 256 + 768);
    EXPECT_EQ(edges[3].h, 768);
    ASSERT_EQ(arenaFrameEdges(1024, 768, 128, 0, 3, edges), 2);
    EXPECT_EQ(edges[0].x, 125);
    EXPECT_EQ(edges[1].x, 128 + 768);
    ASSERT_EQ(arenaFrameEdges(512, 550, 0, 0, 2, edges), 1);
    EXPECT_EQ(edges[0].x, 0);
    EXPECT_EQ(edges[0].y, 512);
    EXPECT_EQ(edges[0].w, 512);
    EXPECT_EQ(edges[0].h, 2);
}
