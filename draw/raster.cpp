// Raster operations on raw 32-bit pixels: block transfers, rectangle fills, the rimmed ellipse.
#include "draw/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

// A surface that can be drawn on or read from at all.
static int32_t usable(const Surface* s) {
    return s != nullptr && s->pixels != nullptr && s->width > 0 && s->height > 0 &&
           s->pitch >= s->width;
}

static uint32_t* pixelAt(const Surface* s, int64_t x, int64_t y) {
    return s->pixels + static_cast<std::ptrdiff_t>(y * s->pitch + x);
}

// The row loops work in GCC/Clang vectors of eight pixels. Plain loops of unknown length are not
// vectorised by the default -O2 build, and on x86-64 the loader picks an AVX2 clone where the
// machine has it (32-byte steps; the baseline clone takes two 16-byte steps instead).
typedef uint32_t Pixels8 __attribute__((vector_size(32)));
constexpr std::size_t STEP = 8;
// The clones need glibc's ifunc; under ThreadSanitizer their instrumented resolver would run
// before the sanitizer is ready, so that build has none.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define RASTER_NO_CLONES 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define RASTER_NO_CLONES 1
#endif
#if defined(__x86_64__) && defined(__GLIBC__) && !defined(RASTER_NO_CLONES)
#define RASTER_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define RASTER_CLONES
#endif

#define RASTER_INLINE inline __attribute__((always_inline))

// n pixels of one colour, eight at a time (the callers are clones, so it is laid out in each).
static RASTER_INLINE void fillRun(uint32_t* d, std::size_t n, uint32_t colour) {
    if (n < STEP) {
        for (std::size_t i = 0; i < n; ++i) d[i] = colour;
        return;
    }
    Pixels8 eight;
    // cppcheck-suppress uninitvar ; every lane is set here, before the vector is read
    for (std::size_t k = 0; k < STEP; ++k) eight[k] = colour;
    std::size_t i = 0;
    for (; i + 16 * STEP <= n; i += 16 * STEP) {
#pragma GCC unroll 16
        for (std::size_t k = 0; k < 16 * STEP; k += STEP) {
            std::memcpy(d + i + k, &eight, sizeof eight);
        }
    }
    for (; i + STEP <= n; i += STEP) {
        std::memcpy(d + i, &eight, sizeof eight);
    }
    if (i < n) {
        // The last step ends at the span's end and overlaps the one before: a fill may write
        // a pixel twice.
        std::memcpy(d + n - STEP, &eight, sizeof eight);
    }
}

static RASTER_CLONES void fillPixels(uint32_t* d, std::size_t n, uint32_t colour) {
    fillRun(d, n, colour);
}

// rows rows of count pixels (count = N, or n when N is 0): each destination pixel becomes
// (itself AND mask) XOR colour. A known width lets the compiler lay each row out whole.
template <std::size_t N>
static RASTER_INLINE void maskBlock(uint32_t* __restrict d, std::ptrdiff_t dPitch,
                                    const uint32_t* __restrict m, const uint32_t* __restrict c,
                                    std::ptrdiff_t sPitch, std::size_t n, int64_t rows) {
    const std::size_t count = N != 0 ? N : n;
#pragma GCC unroll 2
    for (int64_t k = 0; k < rows; ++k) {
        std::size_t i = 0;
#pragma GCC unroll 4
        for (; i + STEP <= count; i += STEP) {
            Pixels8 dv, mv, cv;
            std::memcpy(&dv, d + i, sizeof dv);
            std::memcpy(&mv, m + i, sizeof mv);
            std::memcpy(&cv, c + i, sizeof cv);
            dv = (dv & mv) ^ cv;
            std::memcpy(d + i, &dv, sizeof dv);
        }
        for (; i < count; ++i) {
            d[i] = (d[i] & m[i]) ^ c[i];
        }
        d += dPitch;
        m += sPitch;
        c += sPitch;
    }
}

// The sprite sizes get their own loops; a sprite cut at an edge takes the general one.
static RASTER_CLONES void maskRows(uint32_t* d, std::ptrdiff_t dPitch, const uint32_t* m,
                                   const uint32_t* c, std::ptrdiff_t sPitch, std::size_t n,
                                   int64_t rows) {
    switch (n) {
    case 24:
        maskBlock<24>(d, dPitch, m, c, sPitch, n, rows);
        break;
    case 8:
        maskBlock<8>(d, dPitch, m, c, sPitch, n, rows);
        break;
    default:
        maskBlock<0>(d, dPitch, m, c, sPitch, n, rows);
        break;
    }
}

// Fills columns [x0, x1) of row y, cut to the surface; y must lie inside it.
static void fillSpan(Surface* dst, int64_t x0, int64_t x1, int64_t y, uint32_t colour) {
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, dst->width);
    if (x0 >= x1) {
        return;
    }
    fillPixels(pixelAt(dst, x0, y), static_cast<std::size_t>(x1 - x0), colour);
}

// Row y of the ellipse: rim in [first, innerFirst) and [innerEnd, end), fill between them (no
// fill when innerFirst >= innerEnd), each pixel written once, cut to the surface.
static RASTER_INLINE void fillEllipseRow(Surface* dst, int64_t y, int64_t first, int64_t innerFirst,
                                         int64_t innerEnd, int64_t end, uint32_t fill,
                                         uint32_t rim) {
    if (innerFirst >= innerEnd) {
        innerFirst = innerEnd = end;
    }
    const int64_t width = dst->width;
    const auto cut = [width](int64_t x) { return std::min(std::max<int64_t>(x, 0), width); };
    uint32_t* row = pixelAt(dst, 0, y);
    for (int64_t x = cut(first), stop = cut(innerFirst); x < stop; ++x) row[x] = rim;
    const int64_t fillFirst = cut(innerFirst), fillEnd = cut(innerEnd);
    if (fillFirst < fillEnd && fill != PIXEL_KEEP) {
        fillRun(row + fillFirst, static_cast<std::size_t>(fillEnd - fillFirst), fill);
    }
    for (int64_t x = cut(innerEnd), stop = cut(end); x < stop; ++x) row[x] = rim;
}

static RASTER_INLINE int64_t floorHalf(int64_t n) { return n >= 0 ? n / 2 : -((1 - n) / 2); }
static RASTER_INLINE int64_t ceilHalf(int64_t n) { return -floorHalf(-n); }

// Largest m with m * m <= q, for 0 <= q < 2^62, starting from guess (the root of the row
// before, a few steps away) or, when guess is negative, from the floating-point root.
static RASTER_INLINE int64_t isqrt(int64_t q, int64_t guess) {
    int64_t m = guess >= 0 ? guess : static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
    while (m > 0 && m * m > q) {
        --m;
    }
    while ((m + 1) * (m + 1) <= q) {
        ++m;
    }
    return m;
}

// The ellipse's box, in the doubled coordinates in which pixel i has its centre at 2i + 1.
struct EllipseBox {
    int64_t top;
    int64_t bottom;
    int64_t sumX;  // left + right
    int64_t sumY;  // top + bottom
    int64_t w;
    int64_t h;
    int64_t lastRoot;  // the root found for the row before (-1: none yet)
};

// Columns [first, last] of row y that lie inside the ellipse; first > last when none do.
// Pixel (i, y) is inside when its centre satisfies (u / w)^2 + (v / h)^2 <= 1 with
// u = 2i + 1 - (left + right), v = 2y + 1 - (top + bottom), all in exact integers. Rows are
// asked for from the top down, so each root starts from the one before.
static RASTER_INLINE void ellipseRow(EllipseBox* e, int64_t y, int64_t* first, int64_t* last) {
    *first = 1;
    *last = 0;
    if (y < e->top || y >= e->bottom) {
        return;
    }
    const int64_t v = 2 * y + 1 - e->sumY;
    const int64_t hh = e->h * e->h;
    // |v| < h inside the box, so the room is never negative; a circle needs no division.
    const int64_t q = e->w == e->h ? hh - v * v : e->w * e->w * (hh - v * v) / hh;
    const int64_t m = isqrt(q, e->lastRoot);  // |u| <= m
    e->lastRoot = m;
    *first = ceilHalf(e->sumX - 1 - m);
    *last = floorHalf(e->sumX - 1 + m);
}

// Beyond this side length the exact products would overflow; such boxes draw nothing.
constexpr int64_t ELLIPSE_MAX_SIDE = 32768;

void blitBlock(Surface* dst, int32_t dx, int32_t dy, int32_t w, int32_t h, const Surface* src,
               int32_t sx, int32_t sy, RasterOp op) {
    if (!usable(dst) || !usable(src) || w <= 0 || h <= 0) {
        return;
    }
    int64_t x0 = dx, y0 = dy, u0 = sx, v0 = sy, cw = w, ch = h;
    // Cut the left and top edges against both surfaces, then the right and bottom ones.
    const int64_t cutLeft = std::max<int64_t>({0, -x0, -u0});
    const int64_t cutTop = std::max<int64_t>({0, -y0, -v0});
    x0 += cutLeft;
    u0 += cutLeft;
    cw -= cutLeft;
    y0 += cutTop;
    v0 += cutTop;
    ch -= cutTop;
    cw = std::min<int64_t>({cw, dst->width - x0, src->width - u0});
    ch = std::min<int64_t>({ch, dst->height - y0, src->height - v0});
    if (cw <= 0 || ch <= 0) {
        return;
    }
    const std::size_t n = static_cast<std::size_t>(cw);
    // Within one buffer the block may overlap itself: walk it backwards when the destination
    // lies after the source, so every source pixel is read before it is overwritten.
    const uint32_t* firstSrc = pixelAt(src, u0, v0);
    uint32_t* firstDst = pixelAt(dst, x0, y0);
    const bool backwards =
        dst->pixels == src->pixels && std::less<const uint32_t*>()(firstSrc, firstDst);
    for (int64_t k = 0; k < ch; ++k) {
        const int64_t row = backwards ? ch - 1 - k : k;
        uint32_t* d = pixelAt(dst, x0, y0 + row);
        const uint32_t* s = pixelAt(src, u0, v0 + row);
        switch (op) {
        case RASTER_COPY:
            std::memmove(d, s, n * sizeof(uint32_t));
            break;
        case RASTER_AND:
            if (backwards) {
                for (std::size_t i = n; i-- > 0;) d[i] &= s[i];
            } else {
                for (std::size_t i = 0; i < n; ++i) d[i] &= s[i];
            }
            break;
        case RASTER_XOR:
            if (backwards) {
                for (std::size_t i = n; i-- > 0;) d[i] ^= s[i];
            } else {
                for (std::size_t i = 0; i < n; ++i) d[i] ^= s[i];
            }
            break;
        }
    }
}

void blitMaskedRows(uint32_t* dst, int32_t dstPitch, const uint32_t* mask, const uint32_t* colour,
                    int32_t srcPitch, int32_t n, int32_t rows) {
    if (n > 0 && rows > 0) {
        maskRows(dst, dstPitch, mask, colour, srcPitch, static_cast<std::size_t>(n), rows);
    }
}

void blitMasked(Surface* dst, int32_t dx, int32_t dy, int32_t w, int32_t h, const Surface* src,
                int32_t maskX, int32_t maskY, int32_t colourX, int32_t colourY) {
    if (!usable(dst) || !usable(src) || w <= 0 || h <= 0) {
        return;
    }
    if (dst->pixels == src->pixels) {
        // One buffer: the two steps in turn, each reading what the one before it wrote.
        blitBlock(dst, dx, dy, w, h, src, maskX, maskY, RASTER_AND);
        blitBlock(dst, dx, dy, w, h, src, colourX, colourY, RASTER_XOR);
        return;
    }
    const int64_t right = int64_t{dx} + w, bottom = int64_t{dy} + h;
    if (dx >= 0 && dy >= 0 && right <= dst->width && bottom <= dst->height && maskX >= 0 &&
        maskY >= 0 && colourX >= 0 && colourY >= 0 && int64_t{maskX} + w <= src->width &&
        int64_t{colourX} + w <= src->width && int64_t{maskY} + h <= src->height &&
        int64_t{colourY} + h <= src->height) {
        // Wholly inside everything, as nearly every sprite is: nothing to cut.
        maskRows(pixelAt(dst, dx, dy), dst->pitch, pixelAt(src, maskX, maskY),
                 pixelAt(src, colourX, colourY), src->pitch, static_cast<std::size_t>(w), h);
        return;
    }
    int64_t x0 = dx, y0 = dy, mx = maskX, my = maskY, cx = colourX, cy = colourY;
    // The clip, once for the whole sprite: cut to the destination and to both source blocks.
    const int64_t cutLeft = std::max<int64_t>({0, -x0, -mx, -cx});
    const int64_t cutTop = std::max<int64_t>({0, -y0, -my, -cy});
    x0 += cutLeft;
    mx += cutLeft;
    cx += cutLeft;
    y0 += cutTop;
    my += cutTop;
    cy += cutTop;
    const int64_t cw = std::min<int64_t>(
        {int64_t{w} - cutLeft, dst->width - x0, src->width - mx, src->width - cx});
    const int64_t ch = std::min<int64_t>(
        {int64_t{h} - cutTop, dst->height - y0, src->height - my, src->height - cy});
    if (cw <= 0 || ch <= 0) {
        return;
    }
    maskRows(pixelAt(dst, x0, y0), dst->pitch, pixelAt(src, mx, my), pixelAt(src, cx, cy),
             src->pitch, static_cast<std::size_t>(cw), ch);
}

void fillRect(Surface* dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t colour) {
    if (!usable(dst)) {
        return;
    }
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(bottom, dst->height);
    if (y0 < y1 && left <= 0 && right >= dst->width && dst->pitch == dst->width) {
        // Whole rows with no gap between them (the clear): one fill.
        fillPixels(pixelAt(dst, 0, y0), static_cast<std::size_t>((y1 - y0) * dst->width), colour);
        return;
    }
    for (int64_t y = y0; y < y1; ++y) {
        fillSpan(dst, left, right, y, colour);
    }
}

// Rows [y0, y1) of the ellipse, inside the surface: each row's span from the rows around it.
static RASTER_CLONES void fillEllipseRows(Surface* dst, EllipseBox* box, int64_t y0, int64_t y1,
                                          uint32_t fill, uint32_t rim) {
    EllipseBox e = *box;
    int64_t aboveFirst, aboveLast, hereFirst, hereLast, belowFirst, belowLast;
    ellipseRow(&e, y0 - 1, &aboveFirst, &aboveLast);
    ellipseRow(&e, y0, &hereFirst, &hereLast);
    for (int64_t y = y0; y < y1; ++y) {
        ellipseRow(&e, y + 1, &belowFirst, &belowLast);
        if (hereFirst <= hereLast) {
            const int64_t innerFirst = std::max({aboveFirst, belowFirst, hereFirst + 1});
            const int64_t innerLast = std::min({aboveLast, belowLast, hereLast - 1});
            fillEllipseRow(dst, y, hereFirst, innerFirst, innerLast + 1, hereLast + 1, fill, rim);
        }
        aboveFirst = hereFirst;
        aboveLast = hereLast;
        hereFirst = belowFirst;
        hereLast = belowLast;
    }
}

// A pixel of the ellipse belongs to the rim when one of its four neighbours lies outside it:
// a ring one pixel thick, with no gaps when followed diagonally, and symmetric about both axes
// because the inside test is. All spans of one ellipse are centred alike, so they nest, and
// the pixels with both vertical neighbours inside are exactly those in the narrower of the two
// neighbouring rows.
void fillEllipse(Surface* dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t fill, uint32_t rim) {
    if (!usable(dst)) {
        return;
    }
    EllipseBox e{};
    e.lastRoot = -1;
    e.top = top;
    e.bottom = bottom;
    e.sumX = int64_t{left} + right;
    e.sumY = int64_t{top} + bottom;
    e.w = int64_t{right} - left;
    e.h = int64_t{bottom} - top;
    if (e.w <= 0 || e.h <= 0 || e.w > ELLIPSE_MAX_SIDE || e.h > ELLIPSE_MAX_SIDE) {
        return;
    }
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(bottom, dst->height);
    if (y0 >= y1) {
        return;
    }
    fillEllipseRows(dst, &e, y0, y1, fill, rim);
}
