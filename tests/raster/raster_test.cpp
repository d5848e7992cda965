// Block transfers, rectangle fills and the rimmed ellipse on small surfaces with guard pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "draw/raster.h"

namespace {

// Must differ from every colour the tests draw, because a stray write of this same value would go
// unnoticed.
constexpr uint32_t GUARD = 0x00ABCDEFu;
constexpr uint32_t BACKGROUND = 0x00123456u;

// A surface of w x h inside a larger array whose margin pixels must never change.
struct Guarded {
    std::vector<uint32_t> store;
    int32_t margin;
    int32_t pitch;
    // Its pixels point into store, so a copied Guarded still points at the original's pixels until
    // that pointer is set again.
    Surface surface;
};

// For 16 x 12 with a margin of 4 the pitch is 24 and the store has 20 rows; the surface starts at
// index 4 * 24 + 4 = 100. A margin of 0 leaves no guard pixels at all.
void makeGuarded(Guarded* g, int32_t w, int32_t h, int32_t margin, uint32_t fill) {
    g->margin = margin;
    g->pitch = w + 2 * margin;
    g->store.assign(static_cast<size_t>(g->pitch) * static_cast<size_t>(h + 2 * margin), GUARD);
    // Taken after the assign, which may move the store's memory.
    g->surface = Surface{g->store.data() + margin * g->pitch + margin, w, h, g->pitch};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            g->surface.pixels[y * g->pitch + x] = fill;
        }
    }
}

uint32_t at(const Surface& s, int32_t x, int32_t y) { return s.pixels[y * s.pitch + x]; }

// Every pixel of the store outside the surface still holds the guard value.
int32_t guardsIntact(const Guarded& g) {
    // The height with both margins is not kept, but follows from the store's size, which is always
    // whole rows.
    const int32_t rows = static_cast<int32_t>(g.store.size()) / g.pitch;
    for (int32_t y = 0; y < rows; ++y) {
        for (int32_t x = 0; x < g.pitch; ++x) {
            const int32_t sx = x - g.margin, sy = y - g.margin;
            const bool inside = sx >= 0 && sy >= 0 && sx < g.surface.width && sy < g.surface.height;
            if (!inside && g.store[static_cast<size_t>(y * g.pitch + x)] != GUARD) {
                return 0;
            }
        }
    }
    return 1;
}

// The value names its own position, so a wrong pixel tells where it was read from: (3, 2) gives
// 0x00100203. This holds while x and y stay below 256.
uint32_t sourcePixel(int32_t x, int32_t y) {
    return 0x00100000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x);
}

// The block of w x h goes to (dx, dy) in the destination and is read from (sx, sy) in the source.
// Both corners may lie outside their surfaces.
struct BlitCase {
    const char* name;
    int32_t dx, dy, w, h, sx, sy;
};

// Destination 16 x 12, source 8 x 6.
const BlitCase BLIT_CASES[] = {
    {"inside", 3, 2, 8, 6, 0, 0},
    {"sub-block", 5, 5, 3, 2, 4, 3},
    {"negative dest x", -3, 2, 8, 6, 0, 0},
    {"negative dest y", 2, -4, 8, 6, 0, 0},
    {"past right", 12, 2, 8, 6, 0, 0},
    {"past bottom", 2, 9, 8, 6, 0, 0},
    {"all edges", -2, -2, 40, 40, -5, -5},
    {"negative source", 4, 4, 8, 6, -3, -2},
    {"source past its right and bottom", 0, 0, 8, 6, 5, 4},
    {"wholly left", -8, 0, 8, 6, 0, 0},
    {"wholly below", 0, 12, 8, 6, 0, 0},
    {"wholly outside the source", 0, 0, 8, 6, 8, 0},
    {"huge coordinates", INT32_MAX - 2, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0},
    {"empty block", 2, 2, 0, 6, 0, 0},
    {"negative size", 2, 2, -4, 6, 0, 0},
};

// The expected picture is worked out for each destination pixel straight from the definition, with
// no clipping arithmetic that could share a mistake with blitBlock.
TEST(Blit, CutsToBothSurfacesAndCombinesRawBits) {
    const RasterOp ops[] = {RASTER_COPY, RASTER_AND, RASTER_XOR};
    for (const BlitCase& c : BLIT_CASES) {
        for (RasterOp op : ops) {
            SCOPED_TRACE(testing::Message() << c.name << " op " << op);
            Guarded dst, src;
            // Half the bits of each colour byte are set, so the three operations give different
            // results. With source 0x00100203, copy gives that value, AND gives 0x00100000 and XOR
            // gives 0x00E0F2F3.
            makeGuarded(&dst, 16, 12, 4, 0x00F0F0F0u);
            makeGuarded(&src, 8, 6, 4, 0);
            for (int32_t y = 0; y < 6; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    src.surface.pixels[y * src.pitch + x] = sourcePixel(x, y);
                }
            }
            blitBlock(&dst.surface, c.dx, c.dy, c.w, c.h, &src.surface, c.sx, c.sy, op);
            for (int32_t y = 0; y < 12; ++y) {
                for (int32_t x = 0; x < 16; ++x) {
                    // Computed in 64 bits, because the huge case has dy = INT32_MIN and y - dy
                    // starts at 2147483648, one more than an int32_t holds.
                    const int64_t bx = int64_t{x} - c.dx, by = int64_t{y} - c.dy;
                    const int64_t ux = c.sx + bx, uy = c.sy + by;
                    uint32_t expected = 0x00F0F0F0u;
                    // A pixel changes only if it lies in the block and its source pixel exists. In
                    // the "negative source" case, with dx = 4 and sx = -3, column 7 is the first
                    // to change: bx = 3 and ux = 0. Columns 4 to 6 keep their old value.
                    if (bx >= 0 && by >= 0 && bx < c.w && by < c.h && ux >= 0 && uy >= 0 &&
                        ux < 8 && uy < 6) {
                        const uint32_t s =
                            sourcePixel(static_cast<int32_t>(ux), static_cast<int32_t>(uy));
                        expected = op == RASTER_COPY  ? s
                                   : op == RASTER_AND ? (expected & s)
                                                      : (expected ^ s);
                    }
                    ASSERT_EQ(at(dst.surface, x, y), expected) << "at " << x << "," << y;
                }
            }
            EXPECT_TRUE(guardsIntact(dst));
            // The source is only read, so its margin has to survive as well.
            EXPECT_TRUE(guardsIntact(src));
        }
    }
}

TEST(Blit, OverlappingCopyWithinOneSurfaceReadsBeforeWriting) {
    // The shifts point in opposite directions because no single scan order suits them all. For {1,
    // 0}, a plain left to right copy would write column 3 from column 2 and then column 4 from the
    // new column 3, smearing one column across the block.
    const int32_t shifts[][2] = {{1, 1}, {-1, -1}, {3, -2}, {-2, 3}, {0, 1}, {1, 0}};
    for (const auto& shift : shifts) {
        for (RasterOp op : {RASTER_COPY, RASTER_XOR}) {
            SCOPED_TRACE(testing::Message() << shift[0] << "," << shift[1] << " op " << op);
            Guarded g;
            makeGuarded(&g, 10, 10, 2, 0);
            for (int32_t y = 0; y < 10; ++y) {
                for (int32_t x = 0; x < 10; ++x) {
                    g.surface.pixels[y * g.pitch + x] = sourcePixel(x, y);
                }
            }
            // The block covers columns and rows 2 to 7. A shift of 3 moves it to 5 to 10, so its
            // last column or row is also cut at the surface edge.
            blitBlock(&g.surface, 2 + shift[0], 2 + shift[1], 6, 6, &g.surface, 2, 2, op);
            for (int32_t y = 0; y < 10; ++y) {
                for (int32_t x = 0; x < 10; ++x) {
                    const int32_t bx = x - 2 - shift[0], by = y - 2 - shift[1];
                    // Taken from the formula and not from the surface, so it is the pixel as it
                    // was before the call, which is what the transfer must have read.
                    uint32_t expected = sourcePixel(x, y);
                    if (bx >= 0 && by >= 0 && bx < 6 && by < 6) {
                        const uint32_t s = sourcePixel(2 + bx, 2 + by);
                        expected = op == RASTER_COPY ? s : expected ^ s;
                    }
                    ASSERT_EQ(at(g.surface, x, y), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST(Blit, EmptySurfacesTakeAndGiveNothing) {
    Guarded g;
    makeGuarded(&g, 4, 4, 1, BACKGROUND);
    Surface none = {nullptr, 0, 0, 0};
    // The pixel pointer, height and pitch are usable here and only the width is zero, so a test
    // for a null pointer alone would not catch it.
    Surface zeroWide = {g.surface.pixels, 0, 4, g.pitch};
    blitBlock(&g.surface, 0, 0, 4, 4, &none, 0, 0, RASTER_COPY);
    blitBlock(&g.surface, 0, 0, 4, 4, &zeroWide, 0, 0, RASTER_XOR);
    blitBlock(&none, 0, 0, 4, 4, &g.surface, 0, 0, RASTER_COPY);
    fillRect(&none, 0, 0, 4, 4, 0);
    fillEllipse(&none, 0, 0, 4, 4, 0, 0);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            EXPECT_EQ(at(g.surface, x, y), BACKGROUND);
        }
    }
}

// Advances the caller's state on every call; the multiplication wraps modulo 2^32. A fixed seed
// makes every run see the same pixels, so a failure can be repeated.
uint32_t noise(uint32_t* state) {
    *state = *state * 214013u + 2531011u;
    // Drops the low bits, which repeat after short periods in a generator of this kind, and leaves
    // the top byte zero as in the other pixels here.
    return *state >> 8;
}

// The one-pass masked transfer gives exactly the pixels of the AND transfer followed by the XOR
// one, at every width (the sprite widths and the odd ones around the vector steps), cut at
// every edge of the destination, and within one buffer too.
TEST(Blit, MaskedTransferMatchesAndThenXor) {
    const int32_t widths[] = {1, 5, 7, 8, 9, 16, 17, 23, 24, 25, 31, 33};
    const int32_t heights[] = {1, 3, 24};
    // The destination is 64 x 40, so some spots cut the block at an edge, depending on its size.
    // {-30, -30} and {70, 0} miss it completely, as no block is taller than 24 rows.
    const int32_t spots[][2] = {{0, 0}, {5, 3}, {-6, 4}, {50, -7}, {60, 30}, {-30, -30}, {70, 0}};
    // Not reset between cases, so each one gets fresh pixels.
    uint32_t seed = 7;
    for (int32_t w : widths) {
        for (int32_t h : heights) {
            for (const auto& spot : spots) {
                SCOPED_TRACE(testing::Message()
                             << w << "x" << h << " at " << spot[0] << "," << spot[1]);
                Guarded expected, got, src;
                makeGuarded(&expected, 64, 40, 3, 0);
                makeGuarded(&src, 48, 80, 3, 0);
                for (int32_t y = 0; y < 40; ++y) {
                    for (int32_t x = 0; x < 64; ++x) {
                        expected.surface.pixels[y * expected.pitch + x] = noise(&seed);
                    }
                }
                got = expected;
                // The copy's surface still points into expected.store. Without this line both
                // methods would draw into the same pixels. The 3 repeats the margin given to
                // makeGuarded.
                got.surface.pixels = got.store.data() + 3 * got.pitch + 3;
                for (int32_t y = 0; y < 80; ++y) {
                    for (int32_t x = 0; x < 48; ++x) {
                        src.surface.pixels[y * src.pitch + x] = noise(&seed);
                    }
                }
                // Puts the block against the right edge of the source: width 33 starts at column
                // 15 and ends at 47. A read past the block's end would pick up guard pixels and
                // show in the result.
                const int32_t cx = 48 - w > 0 ? 48 - w : 0;
                // AND has to come first. For a bit with destination 1, mask 0 and picture 1, AND
                // then XOR gives 1, while XOR then AND gives 0.
                blitBlock(&expected.surface, spot[0], spot[1], w, h, &src.surface, cx, 40,
                          RASTER_AND);
                blitBlock(&expected.surface, spot[0], spot[1], w, h, &src.surface, cx, 2,
                          RASTER_XOR);
                blitMasked(&got.surface, spot[0], spot[1], w, h, &src.surface, cx, 40, cx, 2);
                // Compares the whole stores, so the guard margins are checked along with the
                // picture.
                ASSERT_EQ(got.store, expected.store);

                // Within one buffer the two steps run in turn, as the plain transfers do.
                Guarded one = src, twoSteps = src;
                one.surface.pixels = one.store.data() + 3 * one.pitch + 3;
                twoSteps.surface.pixels = twoSteps.store.data() + 3 * twoSteps.pitch + 3;
                // Source and destination can overlap here. At (0, 0) with height 24 the AND step
                // changes rows 0 to 23, and the XOR step then reads its picture from rows 2 to 25,
                // partly changed already. Combining both steps pixel by pixel would give something
                // else.
                blitBlock(&twoSteps.surface, spot[0], spot[1], w, h, &twoSteps.surface, 0, 40,
                          RASTER_AND);
                blitBlock(&twoSteps.surface, spot[0], spot[1], w, h, &twoSteps.surface, 0, 2,
                          RASTER_XOR);
                blitMasked(&one.surface, spot[0], spot[1], w, h, &one.surface, 0, 40, 0, 2);
                ASSERT_EQ(one.store, twoSteps.store);
            }
        }
    }
}

// Right and bottom are exclusive: {2, 3, 7, 5} covers 5 x 2 pixels.
struct RectCase {
    const char* name;
    int32_t left, top, right, bottom;
};

TEST(FillRect, FillsHalfOpenBoxCutToSurface) {
    const RectCase cases[] = {
        {"inside", 2, 3, 7, 5},
        {"whole and beyond", -5, -5, 50, 50},
        {"left and top cut", -3, -1, 2, 2},
        {"right and bottom cut", 9, 6, 20, 20},
        {"empty", 4, 4, 4, 9},
        {"inverted", 6, 6, 2, 2},
        {"wholly outside", 10, 0, 14, 8},
        {"extremes", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        Guarded g;
        makeGuarded(&g, 10, 8, 3, BACKGROUND);
        // In the "extremes" case right - left does not fit in an int32_t, so the box has to be cut
        // to the surface before any width is computed.
        fillRect(&g.surface, c.left, c.top, c.right, c.bottom, 0x00777777u);
        for (int32_t y = 0; y < 8; ++y) {
            for (int32_t x = 0; x < 10; ++x) {
                // Empty and inverted boxes need no special case: no x is both at least 4 and below
                // 4.
                const bool in = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(at(g.surface, x, y), in ? 0x00777777u : BACKGROUND)
                    << "at " << x << "," << y;
            }
        }
        EXPECT_TRUE(guardsIntact(g));
    }
}

// Spans of every length around the vector steps, and the whole-buffer fill of a surface whose
// rows lie back to back (the clear), with guard rows above and below it.
TEST(FillRect, FillsEverySpanLengthAndWholeBuffers) {
    constexpr uint32_t WHOLE = 0x00777777u, INNER = 0x00424242u;
    // The second fill is two pixels narrower, so these widths also test spans such as 5 to 8 and
    // 61 to 64. Width 1 turns it into the inverted box from 1 to 0, which must draw nothing.
    for (int32_t w : {1, 3, 7, 8, 9, 10, 63, 64, 65, 66, 100, 256}) {
        for (int32_t h : {1, 2, 5}) {
            SCOPED_TRACE(testing::Message() << w << "x" << h);
            // There are no guard columns, as they would make the pitch larger than the width and
            // the rows would no longer be contiguous. The two extra rows are the guards, and the
            // surface starts one row in.
            std::vector<uint32_t> store(static_cast<size_t>(w * (h + 2)), GUARD);
            Surface s = {store.data() + w, w, h, w};
            fillRect(&s, 0, 0, w, h, WHOLE);
            // Leaves the first and last column alone, so a span that runs one pixel too far
            // overwrites a WHOLE pixel and is found.
            fillRect(&s, 1, 0, w - 1, h, INNER);
            for (int32_t y = -1; y <= h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t expected = y < 0 || y >= h       ? GUARD
                                              : x >= 1 && x < w - 1 ? INNER
                                                                    : WHOLE;
                    ASSERT_EQ(store[static_cast<size_t>((y + 1) * w + x)], expected)
                        << "at " << x << "," << y;
                }
            }
        }
    }
}

constexpr uint32_t FILL = 0x00EEEEEEu;
constexpr uint32_t RIM = 0x00111111u;

// A half-open box, like the rectangles: {20, 20, 116, 116} is 96 pixels wide, which gives the
// radius of 48.
struct EllipseBoxCase {
    int32_t left, top, right, bottom;
};

// Shape rules every rimmed ellipse keeps: it stays in its box and touches all four sides, it is
// symmetric about both axes, each rim pixel has a 4-neighbour outside, no fill pixel has one,
// and each row and column is one unbroken run.
TEST(FillEllipse, RingIsOnePixelThickClosedSymmetricAndTouchesTheBox) {
    const EllipseBoxCase cases[] = {
        {20, 20, 116, 116},  // the largest shield: radius 48
        {40, 40, 52, 52},    // the smallest shield: radius 6
        {10, 30, 60, 45},    // wide
        {70, 5, 77, 70},     // tall, odd width
        {50, 50, 51, 51},    // one pixel
        {50, 50, 52, 52},    // two by two
        {5, 5, 8, 8},        // three by three
    };
    for (const EllipseBoxCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.left << "," << c.top << " " << c.right << "," << c.bottom);
        Guarded g;
        makeGuarded(&g, 128, 128, 2, BACKGROUND);
        fillEllipse(&g.surface, c.left, c.top, c.right, c.bottom, FILL, RIM);
        EXPECT_TRUE(guardsIntact(g));
        // Anything beyond the surface counts as background, so the neighbour look-ups below need
        // no bounds checks of their own.
        auto px = [&](int32_t x, int32_t y) {
            if (x < 0 || y < 0 || x >= 128 || y >= 128) return BACKGROUND;
            return at(g.surface, x, y);
        };
        bool touchesLeft = false, touchesRight = false, touchesTop = false, touchesBottom = false;
        for (int32_t y = 0; y < 128; ++y) {
            int32_t runs = 0;
            for (int32_t x = 0; x < 128; ++x) {
                const uint32_t p = px(x, y);
                const bool inBox = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                if (!inBox) {
                    ASSERT_EQ(p, BACKGROUND) << "outside the box at " << x << "," << y;
                    continue;
                }
                ASSERT_TRUE(p == BACKGROUND || p == FILL || p == RIM);
                // The -1 is there because right is exclusive: in the box from 20 to 116, column 20
                // mirrors column 115.
                ASSERT_EQ(p, px(c.left + c.right - 1 - x, y)) << "mirror x at " << x << "," << y;
                ASSERT_EQ(p, px(x, c.top + c.bottom - 1 - y)) << "mirror y at " << x << "," << y;
                // Counts the left end of each run, so a gap within a row would make the count 2.
                if (p != BACKGROUND && px(x - 1, y) == BACKGROUND) ++runs;
                if (p == BACKGROUND) continue;
                const bool outsideNeighbour =
                    px(x - 1, y) == BACKGROUND || px(x + 1, y) == BACKGROUND ||
                    px(x, y - 1) == BACKGROUND || px(x, y + 1) == BACKGROUND;
                // Checked in both directions: a fill pixel at the border means a broken ring, and
                // a rim pixel with no outside neighbour means one that is too thick.
                ASSERT_EQ(p == RIM, outsideNeighbour) << "at " << x << "," << y;
                // Only covered pixels get this far, so each flag means that something was drawn on
                // that side of the box.
                touchesLeft |= x == c.left;
                touchesRight |= x == c.right - 1;
                touchesTop |= y == c.top;
                touchesBottom |= y == c.bottom - 1;
            }
            // Rows outside the box have no run, hence at most one and not exactly one.
            EXPECT_LE(runs, 1) << "row " << y;
        }
        EXPECT_TRUE(touchesLeft && touchesRight && touchesTop && touchesBottom);
    }
}

TEST(FillEllipse, CircleAreaIsCloseToPiRSquared) {
    const int32_t radii[] = {6, 20, 48};
    for (int32_t r : radii) {
        Guarded g;
        // With no margin the store holds just the surface, so the count below can go over the
        // store without taking guard pixels for drawn ones.
        makeGuarded(&g, 128, 128, 0, BACKGROUND);
        fillEllipse(&g.surface, 64 - r, 64 - r, 64 + r, 64 + r, FILL, RIM);
        int32_t covered = 0;
        for (uint32_t p : g.store) covered += p != BACKGROUND;
        const double ideal = 3.14159265 * r * r;
        // Six percent leaves room for the stepped outline: about 7 pixels of 113 at radius 6, and
        // about 434 of 7238 at radius 48.
        EXPECT_NEAR(covered, ideal, ideal * 0.06) << "radius " << r;
        EXPECT_EQ(at(g.surface, 64, 64), FILL);
        EXPECT_EQ(at(g.surface, 64, 64 - r), RIM);
        // The box runs from 64 - r to 64 + r, exclusive, so the true centre lies between pixels 63
        // and 64. Rows 63 and 64 are both middle rows and touch the left side.
        EXPECT_EQ(at(g.surface, 64 - r, 63), RIM);
    }
}

// A disc cut at the surface edge has exactly the pixels of the same disc drawn whole.
TEST(FillEllipse, CutAtTheEdgeMatchesTheWholeDisc) {
    // The first four discs are cut by one or two edges. For {-47, -47} and {300, 300} the box
    // still overlaps a corner of the surface but the round outline does not reach it, so nothing
    // may be drawn.
    const int32_t centres[][2] = {{0, 0},     {-30, 100}, {250, 10},
                                  {128, 260}, {-47, -47}, {300, 300}};
    for (const auto& centre : centres) {
        SCOPED_TRACE(testing::Message() << centre[0] << "," << centre[1]);
        Guarded small, whole;
        makeGuarded(&small, 256, 256, 3, BACKGROUND);
        makeGuarded(&whole, 512, 512, 0, BACKGROUND);
        const int32_t r = 48, cx = centre[0], cy = centre[1];
        fillEllipse(&small.surface, cx - r, cy - r, cx + r, cy + r, FILL, RIM);
        // The offset of 128 keeps each disc whole inside 512 x 512: the boxes here span from -47 -
        // 48 + 128 = 33 to 300 + 48 + 128 = 476. A new centre has to stay between -80 and 336.
        fillEllipse(&whole.surface, cx - r + 128, cy - r + 128, cx + r + 128, cy + r + 128, FILL,
                    RIM);
        EXPECT_TRUE(guardsIntact(small));
        for (int32_t y = 0; y < 256; ++y) {
            for (int32_t x = 0; x < 256; ++x) {
                ASSERT_EQ(at(small.surface, x, y), at(whole.surface, x + 128, y + 128))
                    << "at " << x << "," << y;
            }
        }
    }
}

// Unlike fillRect, which cuts the same extreme box to the surface and fills it, fillEllipse must
// draw nothing for a box whose width does not fit in an int32_t.
TEST(FillEllipse, EmptyOrOversizedBoxesDrawNothing) {
    const EllipseBoxCase cases[] = {
        {5, 5, 5, 20},
        {5, 5, 20, 5},
        {9, 9, 3, 3},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    for (const EllipseBoxCase& c : cases) {
        Guarded g;
        makeGuarded(&g, 32, 32, 2, BACKGROUND);
        fillEllipse(&g.surface, c.left, c.top, c.right, c.bottom, FILL, RIM);
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                ASSERT_EQ(at(g.surface, x, y), BACKGROUND);
            }
        }
        EXPECT_TRUE(guardsIntact(g));
    }
}

}  // namespace
