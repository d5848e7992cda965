// The status strip: the caption and the game's state in the status font, outside the arena, at
// a whole number of output pixels a font pixel, and the dim frame around the arena. Pure C++;
// every front end (the window, fullscreen, the browser page, the simulator's pictures) lays out
// and draws the strip with these, and only scales and shows the picture they make.
#pragma once
#include <cstdint>

#include "draw/raster.h"
#include "draw/status_text.h"

// Longest strip text, terminator included; lines are separated by '\n'.
constexpr int32_t STRIP_TEXT_SIZE = 160;
// Most lines a layout breaks a text into.
constexpr int32_t STRIP_LINE_MAX = 16;
// Font rows from the top of one line to the top of the next: the glyph and two blank rows.
constexpr int32_t STRIP_LINE_ROWS = STATUS_GLYPH_HEIGHT + 2;
// Blank font pixels between the text and the side of its space.
constexpr int32_t STRIP_PAD = 2;
// What the window adds below the arena, in font pixels (times the scale on the screen): the
// frame's row, then two lines (the caption, then the state words).
constexpr int32_t STRIP_WINDOW_ROWS = 1 + 2 * STRIP_LINE_ROWS;
// The longest line a strip picture holds, in characters; the rest of a longer line is cut off.
constexpr int32_t STRIP_LINE_CHARS = 64;
// A strip picture's pixels: every line at font size (one pixel a font pixel).
constexpr int32_t STRIP_PICTURE_WIDTH = STRIP_LINE_CHARS * STATUS_GLYPH_ADVANCE;
constexpr int32_t STRIP_PICTURE_HEIGHT = STRIP_LINE_MAX * STRIP_LINE_ROWS;

// The strip's colours: light grey text on black, and the dim grey of the arena's frame.
constexpr uint32_t STRIP_INK = 0x00C0C0C0u;
constexpr uint32_t STRIP_PAPER = PIXEL_BLACK;
constexpr uint32_t ARENA_FRAME_GREY = 0x00505050u;

// The space beside the arena that the strip went to.
enum StripPlace : int32_t {
    STRIP_NOWHERE = 0,  // no space beside the arena has room for one line
    STRIP_BELOW = 1,
    STRIP_ABOVE = 2,
    STRIP_LEFT = 3,
    STRIP_RIGHT = 4,
};

// A rectangle of output pixels.
struct StripRect {
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

// One line of the strip: length characters of the text from start.
struct StripLine {
    int32_t start;
    int32_t length;
};

// Where and how large a text goes. The text block is width x height font pixels (the widest
// line, and lineCount lines STRIP_LINE_ROWS apart without the last line's blank rows); on the
// output it covers fontScale times that from (x, y).
struct StripLayout {
    int32_t place;      // StripPlace
    int32_t fontScale;  // output pixels a font pixel: 1 or more; 0 with STRIP_NOWHERE
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t lineCount;
    StripLine lines[STRIP_LINE_MAX];
};

// Lays text out beside an arena drawn arenaScale times larger (256 * arenaScale a side) with its
// top-left corner at (arenaX, arenaY) of an output of outputWidth x outputHeight, framed by one
// scaled pixel (arenaScale output pixels) that the strip never covers either. The spaces below,
// above, left and right of the frame are tried, each at every font scale from arenaScale down
// to 1; the text goes where its font scale comes out largest (below first on a tie, then above,
// left, right). In a space the text keeps its '\n' lines, and a line wider than the space
// breaks between words, a word wider still after a ':' (so in a side margin it comes out about
// a word a line); a space fits when every line does, STRIP_PAD font pixels clear of its sides,
// and the lines with a blank font row above and below. Below or above the arena the block
// starts at the arena's left edge (centred in the space where it would not fit from there); in
// a side margin it is centred across it, from the arena's top. A window STRIP_WINDOW_ROWS *
// scale taller than its arena, with the arena at (0, 0), gets the two lines of its strip at
// the window's scale, the width of a line allowing. Where no space holds the whole text, the
// first with room for a line gets what fits of it at font scale 1 (the rest cut off); where none
// has room for a line, the place is STRIP_NOWHERE.
StripLayout layoutStrip(const char* text, int32_t outputWidth, int32_t outputHeight, int32_t arenaX,
                        int32_t arenaY, int32_t arenaScale);

// The output rectangles of the one-scaled-pixel frame around the arena (top, bottom, left,
// right), cut to the output; returns how many of them are left (edges wholly outside the output
// are dropped: the window's frame is its bottom edge alone, the separator above its strip).
int32_t arenaFrameEdges(int32_t outputWidth, int32_t outputHeight, int32_t arenaX, int32_t arenaY,
                        int32_t arenaScale, StripRect edges[4]);

// A strip's picture at font size, and the text and layout it was drawn for.
struct StripPicture {
    uint32_t pixels[STRIP_PICTURE_WIDTH * STRIP_PICTURE_HEIGHT];
    char text[STRIP_TEXT_SIZE];
    StripLayout layout;
    int32_t drawn;  // 0 until the first update
};

// Brings picture up to date with text and its layout: when either differs from what the picture
// holds (any character, whatever the lengths), redraws every line in STRIP_INK on STRIP_PAPER,
// line k at row k * STRIP_LINE_ROWS, and returns 1 (the front end then uploads the
// layout->width x layout->height block from the top-left corner); otherwise touches nothing and
// returns 0.
int32_t updateStripPicture(StripPicture* picture, const char* text, const StripLayout* layout);

// Copies the picture's text block into dst, every font pixel a fontScale x fontScale block, at
// the layout's place: the way for a front end that scales nothing itself. Cut to dst.
void drawStripScaled(Surface* dst, const StripPicture* picture);

// Everything of dst outside the arena (256 * arenaScale a side at (arenaX, arenaY)) as the
// strip's front ends show it: STRIP_PAPER, the arena's frame in ARENA_FRAME_GREY and text laid
// out by layoutStrip and drawn through picture (brought up to date with it). The arena's own
// pixels are left as they are: the caller draws or copies them.
void drawArenaSurround(Surface* dst, int32_t arenaX, int32_t arenaY, int32_t arenaScale,
                       const char* text, StripPicture* picture);
