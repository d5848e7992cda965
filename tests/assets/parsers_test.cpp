// The asset tool's parsers, each fed a small source in memory.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "draw/raster.h"
#include "tools/assets/palette.h"
#include "tools/assets/sheet.h"
#include "tools/assets/source.h"
#include "tools/assets/synth.h"
#include "tools/assets/title.h"

namespace {

// Feeds short texts held in memory to the palette, sprite, font, title, icon and sound parsers and
// checks the tables they fill. Each parser returns whether it took the text and leaves its result
// in globals such as palette, sheetPixels, font and sounds. These outlast a call, so order
// matters: a palette is parsed before anything that names colours, and a font before the title
// that writes with it.
int32_t parseText(int32_t (*parse)(const Source*), const std::string& text) {
    Source src;
    sourceFromText("test.txt", text, &src);
    return parse(&src);
}

// Z is absent here, and both the failed lookup and the refused sprite cell f depend on that.
const char* const PALETTE = ". transparent\nK 000000 black\nR FF0000 red\nB 0000FF blue\n";

TEST(SourceReading, SplitsLinesAndWords) {
    Source src;
    sourceFromText("t", "a b  \r\n\tc # rest\n\nlast", &src);
    // Four lines, because the blank one keeps its place and the last counts without a newline.
    ASSERT_EQ(src.lines.size(), 4u);
    EXPECT_EQ(src.lines[0], "a b");
    EXPECT_EQ(wordsOf(src.lines[1]), (std::vector<std::string>{"c"}));
    EXPECT_TRUE(isSkipped(src.lines[2]));
    EXPECT_EQ(src.lines[3], "last");

    // 100001 has only digits yet is refused as an integer, while as six digits it is a valid hex
    // colour; five or seven characters are not.
    struct {
        const char* word;
        int32_t isInt, isHex;
    } cases[] = {{"12", 1, 0}, {"-7", 1, 0},     {"100001", 0, 1}, {"1x", 0, 0},
                 {"", 0, 0},   {"A0b0C0", 0, 1}, {"12345g", 0, 0}, {"1234567", 0, 0}};
    for (const auto& c : cases) {
        int32_t i;
        uint32_t h;
        EXPECT_EQ(parseInt(c.word, &i), c.isInt) << c.word;
        EXPECT_EQ(parseHex(c.word, &h), c.isHex) << c.word;
    }
}

TEST(PaletteParser, ReadsColoursAndRefusesFaults) {
    ASSERT_TRUE(parseText(parsePalette, PALETTE));
    EXPECT_EQ(palette.colour['R'], 0xFF0000u);
    EXPECT_TRUE(palette.transparent['.']);
    EXPECT_EQ(paletteIndex('Z'), -1);
    // In order: a key given twice, four hex digits, a key outside printable ASCII, a two-character
    // key and a missing colour.
    const char* bad[] = {"R FF0000\nR 00FF00\n", "R FF00\n", "\x7f 000000\n", "RR 000000\n", "R\n"};
    for (const char* text : bad) EXPECT_FALSE(parseText(parsePalette, text)) << text;
}

TEST(SpriteParser, WritesColourAndMaskAndRefusesBadCells) {
    // Parsed anew in each test that needs colours, since the palette test ends on refused texts
    // and gtest can run any test alone.
    ASSERT_TRUE(parseText(parsePalette, PALETTE));
    clearSheet();
    ASSERT_TRUE(parseText(parseSprites, "cell a 2 3\n.R\nBK\n"));
    // Pixels are indexed row first, so the cell at x 2, y 3 starts at [3][2]. A transparent pixel
    // is black in the colour half and white in the mask half, SHEET_COLOUR_ROWS further down.
    EXPECT_EQ(sheetPixels[3][2], PIXEL_BLACK);
    EXPECT_EQ(sheetPixels[3 + SHEET_COLOUR_ROWS][2], PIXEL_WHITE);
    EXPECT_EQ(sheetPixels[3][3], 0xFF0000u);
    EXPECT_EQ(sheetPixels[3 + SHEET_COLOUR_ROWS][3], PIXEL_BLACK);
    EXPECT_EQ(sheetPixels[4][2], 0x0000FFu);
    // K stores the same colour value as a transparent pixel, so only the mask tells them apart.
    EXPECT_EQ(sheetPixels[4 + SHEET_COLOUR_ROWS][3], PIXEL_BLACK) << "black is opaque";
    ASSERT_NE(findCell("a"), nullptr);
    EXPECT_EQ(findCell("a")->width, 2);
    // The first two fail only because cell a is still registered from the parse above, so the
    // sheet must not be cleared in between. Cell c would cover columns 95 and 96, cell d rows 127
    // and 128.
    const char* bad[] = {
        "cell b 3 4\nRR\n",       // overlaps a
        "cell a 40 40\nR\n",      // name used twice
        "cell c 95 0\nRR\n",      // past the right edge
        "cell d 0 127\nR\nR\n",   // into the mask half
        "cell e 50 50\nRR\nR\n",  // ragged grid
        "cell f 50 50\nRZ\n",     // not in the palette
        "cell g 50\nR\n",
    };
    for (const char* text : bad) EXPECT_FALSE(parseText(parseSprites, text)) << text;
}

TEST(FontAndTitleParsers, DrawTextAndRefuseFaults) {
    ASSERT_TRUE(parseText(parsePalette, PALETTE));
    clearSheet();
    ASSERT_TRUE(parseText(
        parseFont, "glyph A\nX.\n.X\nXX\nX.\n.X\nXX\nX.\nglyph space\n.\n.\n.\n.\n.\n.\n.\n"));
    EXPECT_EQ(font['A'].width, 2);
    EXPECT_TRUE(font[' '].defined);
    EXPECT_FALSE(font['B'].defined);
    ASSERT_TRUE(
        parseText(parseTitle, "  # an indented comment\nrect 0 0 2 2 R\ntext 10 20 1 B B . A\n"));
    EXPECT_EQ(titlePixels[1][1], 0xFF0000u);
    // Row 2 lies just below the 2 x 2 rectangle, which covers rows 0 and 1.
    EXPECT_EQ(titlePixels[2][1], PIXEL_BLACK);
    EXPECT_EQ(titlePixels[20][10], 0x0000FFu);
    EXPECT_EQ(titlePixels[20][11], PIXEL_BLACK);

    // The status line's cell is the widest glyph; narrower ones sit centred, lowercase borrows.
    ASSERT_TRUE(parseText(parseFont,
                          "glyph M\nX...X\nXX.XX\nX.X.X\nX...X\nX...X\nX...X\nX...X\n"
                          "glyph :\n.\nX\n.\n.\nX\n.\n.\n"));
    uint8_t rows[GLYPH_HEIGHT], lower[GLYPH_HEIGHT];
    EXPECT_EQ(statusGlyphWidth(), 5);
    ASSERT_TRUE(statusGlyphRows(':', rows));
    // One column centred in a cell of five leaves two on each side: 00100 is 0x04.
    EXPECT_EQ(rows[1], 0x04);
    ASSERT_TRUE(statusGlyphRows('M', rows));
    // XX.XX fills the whole cell: 11011 is 0x1B.
    EXPECT_EQ(rows[1], 0x1B);
    ASSERT_TRUE(statusGlyphRows('m', lower));
    EXPECT_EQ(std::memcmp(rows, lower, sizeof rows), 0);
    EXPECT_FALSE(statusGlyphRows('Q', rows));
    // rows still held M's 0x1B before the call, so the zero shows that an undefined glyph clears
    // the buffer.
    EXPECT_EQ(rows[1], 0);

    EXPECT_FALSE(parseText(parseFont, "glyph A\nX.\nX\nXX\nX.\n.X\nXX\nX.\n"));  // ragged
    EXPECT_FALSE(parseText(parseFont, "glyph A\nX\nX\n"));                       // short
    // A whole A again after the refused fonts, so that the last title below fails for its 9 and
    // not for a missing glyph.
    ASSERT_TRUE(parseText(parseFont, "glyph A\nX\nX\nX\nX\nX\nX\nX\n"));
    const char* bad[] = {"circle 1 2 3\n", "text 0 0 1 R R . AB\n", "rect 0 0 1 1 .\n",
                         "sprite nothing 0 0 1\n", "text 0 0 9 R R . A\n"};
    for (const char* text : bad) EXPECT_FALSE(parseText(parseTitle, text)) << text;
}

TEST(IconParser, NeedsA32By32Grid) {
    ASSERT_TRUE(parseText(parsePalette, PALETTE));
    std::string grid;
    // Each row is 31 cells, a K and a newline, 33 characters in all, which is why substr(33) below
    // drops exactly one row.
    for (int32_t y = 0; y < 32; ++y) grid += std::string(31, y == 5 ? 'R' : '.') + "K\n";
    ASSERT_TRUE(parseText(parseIcon, "# icon\n" + grid));
    EXPECT_FALSE(iconOpaque[0][0]);
    EXPECT_TRUE(iconOpaque[0][31]);
    EXPECT_EQ(iconPixels[5][0], 0xFF0000u);
    EXPECT_FALSE(parseText(parseIcon, grid.substr(33)));  // 31 rows
    EXPECT_FALSE(parseText(parseSmallIcon, grid)) << "the small icon is 16 x 16";
}

TEST(SoundParser, ReadsCuesNotesAndRefusesFaults) {
    std::string all;
    // Every cue has to be named for a parse to succeed. Parameters apply to the cue named last, so
    // text added after this list sets the final one.
    for (const char* f : SOUND_FILES) all += std::string("sound ") + f + "\n";
    ASSERT_TRUE(parseText(parseSounds, all + "wave saw\nfreq A4 C5\nnotes 220:0.1 Bb3:0.2\n"));
    const SoundSpec* last = &sounds[soundCount - 1];
    EXPECT_EQ(last->wave, WAVE_SAW);
    EXPECT_DOUBLE_EQ(last->freqStart, 440.0);
    // C5 is three semitones above A4: 440 * 2^(3/12) = 523.25. Bb3 is eleven below: 440 *
    // 2^(-11/12) = 233.08.
    EXPECT_NEAR(last->freqEnd, 523.25, 0.01);
    ASSERT_EQ(last->noteCount, 2);
    EXPECT_NEAR(last->noteFreq[1], 233.08, 0.01);
    EXPECT_DOUBLE_EQ(sounds[0].duty, 0.5) << "defaults";

    EXPECT_FALSE(parseText(parseSounds, "duty 0.5\n" + all)) << "a parameter before any cue";
    const char* bad[] = {"bogus 1\n",  "duty 1\n",   "wave organ\n", "freq H4\n",
                         "length 3\n", "notes C5\n", "loudness -1\n"};
    // With the full list in front, the added line is the only possible cause of the refusal.
    for (const char* text : bad) EXPECT_FALSE(parseText(parseSounds, all + text)) << text;
    EXPECT_FALSE(parseText(parseSounds, "sound missile.wav\n")) << "the other cues are missing";
}

}  // namespace
