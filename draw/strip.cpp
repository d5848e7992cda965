// The status strip's layout beside the arena, its picture at font size, and the arena's frame.
#include "draw/strip.h"

#include <cstring>

constexpr int32_t ARENA_SIDE = 256;

// How a text breaks: a paragraph ('\n') into phrases (two or more spaces apart), a phrase into
// words (one space apart), a word into pieces (each ending at a ':'). A unit too wide for a
// line breaks into the units of the next level; a piece cannot break.
enum WrapLevel : int32_t {
    WRAP_PARAGRAPH,
    WRAP_PHRASE,
    WRAP_WORD,
    WRAP_PIECE,
};

struct Wrap {
    const char* text;
    int32_t limit;  // widest line, font pixels
    StripLine lines[STRIP_LINE_MAX];
    int32_t count;
    int32_t open;     // the last line may take more of the paragraph
    int32_t deepest;  // the finest level a unit may break into: words stay whole above WRAP_PIECE
    int32_t
        relaxed;  // where nothing fits: a piece too wide is cut off, lines past the last dropped
    int32_t fits;
};

static int32_t widthOf(const Wrap* wrap, int32_t start, int32_t end) {
    return statusTextWidth(wrap->text + start, end - start);
}

static void startLine(Wrap* wrap, int32_t start, int32_t end) {
    if (wrap->count >= STRIP_LINE_MAX) {
        wrap->fits = wrap->relaxed;
        return;
    }
    wrap->lines[wrap->count] = {start, end - start};
    wrap->count++;
    wrap->open = 1;
}

// Where the unit of level after start's begins within [start, end), or end: the first
// character after the separator (spaces, or for pieces the ':').
static int32_t unitEnd(const char* text, int32_t start, int32_t end, int32_t level) {
    int32_t at = start;
    while (at < end) {
        if (level == WRAP_PIECE && text[at] == ':') return at + 1;
        if (level == WRAP_WORD && text[at] == ' ') return at;
        if (level == WRAP_PHRASE && text[at] == ' ' && at + 1 < end && text[at + 1] == ' ') {
            return at;
        }
        at++;
    }
    return end;
}

static void placeUnit(Wrap* wrap, int32_t start, int32_t end, int32_t level) {
    if (!wrap->fits) return;
    if (wrap->open && wrap->count > 0) {
        StripLine* last = &wrap->lines[wrap->count - 1];
        if (widthOf(wrap, last->start, end) <= wrap->limit) {
            last->length = end - last->start;
            return;
        }
    }
    if (widthOf(wrap, start, end) <= wrap->limit || (level == wrap->deepest && wrap->relaxed)) {
        startLine(wrap, start, end);
        return;
    }
    if (level == wrap->deepest) {
        wrap->fits = 0;
        return;
    }
    int32_t at = start;
    while (at < end && wrap->fits) {
        int32_t unit = unitEnd(wrap->text, at, end, level + 1);
        placeUnit(wrap, at, unit, level + 1);
        at = unit;
        while (at < end && wrap->text[at] == ' ') at++;
    }
}

// Breaks the text into lines no wider than limit font pixels, words broken after a ':' only
// where breakWords is set; returns 0 when a unit that may not break is wider or there would be
// more than STRIP_LINE_MAX lines.
static int32_t wrapText(Wrap* wrap, const char* text, int32_t limit, int32_t breakWords,
                        int32_t relaxed) {
    wrap->text = text;
    wrap->deepest = breakWords ? WRAP_PIECE : WRAP_WORD;
    wrap->relaxed = relaxed;
    wrap->limit = limit < STRIP_PICTURE_WIDTH ? limit : STRIP_PICTURE_WIDTH;
    wrap->count = 0;
    wrap->fits = limit >= 0;
    int32_t length = static_cast<int32_t>(std::strlen(text));
    int32_t start = 0;
    while (start <= length && wrap->fits) {
        int32_t end = start;
        while (end < length && text[end] != '\n') end++;
        int32_t first = start;
        int32_t last = end;
        while (first < last && text[first] == ' ') first++;
        while (last > first && text[last - 1] == ' ') last--;
        wrap->open = 0;
        if (first == last) {
            startLine(wrap, first, first);  // an empty line keeps its row
        } else {
            placeUnit(wrap, first, last, WRAP_PARAGRAPH);
        }
        start = end + 1;
    }
    return wrap->fits;
}

static int32_t widestLine(const Wrap* wrap) {
    int32_t widest = 0;
    for (int32_t i = 0; i < wrap->count; i++) {
        int32_t width = statusTextWidth(wrap->text + wrap->lines[i].start, wrap->lines[i].length);
        if (width > widest) widest = width;
    }
    return widest;
}

// The largest font scale up to maxScale at which text fits space; 0 when none does.
static int32_t fitInSpace(Wrap* wrap, const char* text, const StripRect* space, int32_t maxScale,
                          int32_t breakWords) {
    for (int32_t scale = maxScale; scale >= 1; scale--) {
        if (!wrapText(wrap, text, space->w / scale - 2 * STRIP_PAD, breakWords, 0)) continue;
        if (wrap->count * STRIP_LINE_ROWS * scale <= space->h) return scale;
    }
    return 0;
}

StripLayout layoutStrip(const char* text, int32_t outputWidth, int32_t outputHeight, int32_t arenaX,
                        int32_t arenaY, int32_t arenaScale) {
    int32_t scale = arenaScale < 1 ? 1 : arenaScale;
    int32_t side = ARENA_SIDE * scale;
    int32_t below = arenaY + side + scale;
    int32_t right = arenaX + side + scale;
    // In the order that wins a tie.
    const StripRect spaces[4] = {
        {0, below, outputWidth, outputHeight - below},
        {0, 0, outputWidth, arenaY - scale},
        {0, 0, arenaX - scale, outputHeight},
        {right, 0, outputWidth - right, outputHeight},
    };
    const int32_t places[4] = {STRIP_BELOW, STRIP_ABOVE, STRIP_LEFT, STRIP_RIGHT};
    StripLayout layout;
    std::memset(&layout, 0, sizeof layout);
    Wrap wrap;
    // Whole words at a smaller size read better than "LEVEL:" over "3" at a larger one: words
    // break after a ':' only where that gives a larger text than one pixel a font pixel.
    const StripRect* chosen = nullptr;
    int32_t breakWords = 0;
    for (int32_t pass = 0; pass <= 1 && layout.fontScale < 2; pass++) {
        for (int32_t i = 0; i < 4; i++) {
            if (spaces[i].w <= 0 || spaces[i].h <= 0) continue;
            int32_t fontScale = fitInSpace(&wrap, text, &spaces[i], scale, pass);
            if (fontScale > layout.fontScale) {
                layout.fontScale = fontScale;
                layout.place = places[i];
                chosen = &spaces[i];
                breakWords = pass;
            }
        }
    }
    int32_t relaxed = 0;
    if (chosen == nullptr) {
        // Nothing holds all of it: the first space with room for a line gets what fits there
        // at one pixel a font pixel, so that at least the start of the text shows.
        for (int32_t i = 0; i < 4 && chosen == nullptr; i++) {
            if (spaces[i].w > 2 * STRIP_PAD && spaces[i].h >= STRIP_LINE_ROWS) {
                chosen = &spaces[i];
                layout.place = places[i];
                layout.fontScale = 1;
                relaxed = 1;
            }
        }
        if (chosen == nullptr) return layout;
    }
    // Again at the winning scale: wrap holds the last space tried.
    wrapText(&wrap, text, chosen->w / layout.fontScale - 2 * STRIP_PAD, breakWords, relaxed);
    int32_t fontScale = layout.fontScale;
    int32_t rows = chosen->h / (STRIP_LINE_ROWS * fontScale);
    if (wrap.count > rows) wrap.count = rows;
    layout.lineCount = wrap.count;
    std::memcpy(layout.lines, wrap.lines, sizeof layout.lines);
    layout.width = widestLine(&wrap);
    if (layout.width > wrap.limit) layout.width = wrap.limit;  // only where nothing fitted
    layout.height = wrap.count * STRIP_LINE_ROWS - (STRIP_LINE_ROWS - STATUS_GLYPH_HEIGHT);
    int32_t blockWidth = layout.width * fontScale;
    int32_t blockHeight = layout.height * fontScale;
    if (layout.place == STRIP_BELOW || layout.place == STRIP_ABOVE) {
        layout.x = arenaX + STRIP_PAD * fontScale;
        if (layout.x < STRIP_PAD * fontScale ||
            layout.x + blockWidth + STRIP_PAD * fontScale > outputWidth) {
            layout.x = chosen->x + (chosen->w - blockWidth) / 2;
        }
        layout.y = chosen->y + (chosen->h - blockHeight) / 2;
        return layout;
    }
    layout.x = chosen->x + (chosen->w - blockWidth) / 2;
    layout.y = arenaY + fontScale;
    if (layout.y + blockHeight + fontScale > outputHeight) {
        layout.y = outputHeight - blockHeight - fontScale;
    }
    if (layout.y < fontScale) layout.y = fontScale;
    return layout;
}

// Cuts r to the output; returns 0 when nothing is left.
static int32_t clipToOutput(StripRect* r, int32_t outputWidth, int32_t outputHeight) {
    int32_t left = r->x < 0 ? 0 : r->x;
    int32_t top = r->y < 0 ? 0 : r->y;
    int32_t rightEdge = r->x + r->w > outputWidth ? outputWidth : r->x + r->w;
    int32_t bottomEdge = r->y + r->h > outputHeight ? outputHeight : r->y + r->h;
    *r = {left, top, rightEdge - left, bottomEdge - top};
    return r->w > 0 && r->h > 0;
}

int32_t arenaFrameEdges(int32_t outputWidth, int32_t outputHeight, int32_t arenaX, int32_t arenaY,
                        int32_t arenaScale, StripRect edges[4]) {
    int32_t s = arenaScale < 1 ? 1 : arenaScale;
    int32_t side = ARENA_SIDE * s;
    const StripRect all[4] = {
        {arenaX - s, arenaY - s, side + 2 * s, s},
        {arenaX - s, arenaY + side, side + 2 * s, s},
        {arenaX - s, arenaY, s, side},
        {arenaX + side, arenaY, s, side},
    };
    int32_t count = 0;
    for (StripRect edge : all) {
        if (clipToOutput(&edge, outputWidth, outputHeight)) {
            edges[count] = edge;
            count++;
        }
    }
    return count;
}

int32_t updateStripPicture(StripPicture* picture, const char* text, const StripLayout* layout) {
    if (picture->drawn && std::strcmp(picture->text, text) == 0 &&
        std::memcmp(&picture->layout, layout, sizeof *layout) == 0) {
        return 0;
    }
    size_t length = std::strlen(text);
    if (length >= sizeof picture->text) length = sizeof picture->text - 1;
    std::memcpy(picture->text, text, length);
    picture->text[length] = '\0';
    picture->layout = *layout;
    picture->drawn = 1;
    for (uint32_t& pixel : picture->pixels) pixel = STRIP_PAPER;
    Surface surface = {picture->pixels, STRIP_PICTURE_WIDTH, STRIP_PICTURE_HEIGHT,
                       STRIP_PICTURE_WIDTH};
    int32_t kept = static_cast<int32_t>(length);
    for (int32_t i = 0; i < layout->lineCount && i < STRIP_LINE_MAX; i++) {
        int32_t start = layout->lines[i].start;
        int32_t count = layout->lines[i].length;
        if (start < 0 || start >= kept) continue;
        if (count > kept - start) count = kept - start;
        if (count > STRIP_LINE_CHARS) count = STRIP_LINE_CHARS;
        drawStatusText(&surface, 0, i * STRIP_LINE_ROWS, picture->text + start, count, STRIP_INK);
    }
    return 1;
}

void drawStripScaled(Surface* dst, const StripPicture* picture) {
    const StripLayout* layout = &picture->layout;
    int32_t s = layout->fontScale;
    if (s <= 0) return;
    for (int32_t y = 0; y < layout->height && y < STRIP_PICTURE_HEIGHT; y++) {
        for (int32_t x = 0; x < layout->width && x < STRIP_PICTURE_WIDTH; x++) {
            int32_t left = layout->x + x * s;
            int32_t top = layout->y + y * s;
            fillRect(dst, left, top, left + s, top + s,
                     picture->pixels[y * STRIP_PICTURE_WIDTH + x]);
        }
    }
}

void drawArenaSurround(Surface* dst, int32_t arenaX, int32_t arenaY, int32_t arenaScale,
                       const char* text, StripPicture* picture) {
    const int32_t side = ARENA_SIDE * arenaScale;
    fillRect(dst, 0, 0, dst->width, arenaY, STRIP_PAPER);
    fillRect(dst, 0, arenaY + side, dst->width, dst->height, STRIP_PAPER);
    fillRect(dst, 0, arenaY, arenaX, arenaY + side, STRIP_PAPER);
    fillRect(dst, arenaX + side, arenaY, dst->width, arenaY + side, STRIP_PAPER);
    StripRect edges[4];
    const int32_t edgeCount =
        arenaFrameEdges(dst->width, dst->height, arenaX, arenaY, arenaScale, edges);
    for (int32_t i = 0; i < edgeCount; i++) {
        fillRect(dst, edges[i].x, edges[i].y, edges[i].x + edges[i].w, edges[i].y + edges[i].h,
                 ARENA_FRAME_GREY);
    }
    const StripLayout layout =
        layoutStrip(text, dst->width, dst->height, arenaX, arenaY, arenaScale);
    if (layout.place == STRIP_NOWHERE) return;
    updateStripPicture(picture, text, &layout);
    drawStripScaled(dst, picture);
}
