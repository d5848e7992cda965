// Raster operations on raw 32-bit pixels: block transfers, rectangle fills, the rimmed ellipse.
#include "draw/raster.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>

namespace {

// A surface that can be drawn on or read from at all.
bool usable(const Surface* s) {
    return s != nullptr && s->pixels != nullptr && s->width > 0 && s->height > 0 &&
           s->pitch >= s->width;
}

uint32_t* pixelAt(const Surface* s, int64_t x, int64_t y) {
    return s->pixels + static_cast<std::ptrdiff_t>(y * s->pitch + x);
}

// The row loops work four pixels at a time in a GCC/Clang vector: the default -O2 build does
// not vectorise plain loops, and a frame runs about 5000 sprite rows plus a whole-buffer fill.
typedef uint32_t Pixels4 __attribute__((vector_size(16)));

Pixels4 load4(const uint32_t* p) {
    Pixels4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store4(uint32_t* p, Pixels4 v) { std::memcpy(p, &v, sizeof v); }

void fillPixels(uint32_t* d, std::size_t n, uint32_t colour) {
    const Pixels4 four = {colour, colour, colour, colour};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        store4(d + i, four);
    }
    for (; i < n; ++i) {
        d[i] = colour;
    }
}

void andPixels(uint32_t* d, const uint32_t* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        store4(d + i, load4(d + i) & load4(s + i));
    }
    for (; i < n; ++i) {
        d[i] &= s[i];
    }
}

void xorPixels(uint32_t* d, const uint32_t* s, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        store4(d + i, load4(d + i) ^ load4(s + i));
    }
    for (; i < n; ++i) {
        d[i] ^= s[i];
    }
}

// Fills columns [x0, x1) of row y, cut to the surface; y must lie inside it.
void fillSpan(Surface* dst, int64_t x0, int64_t x1, int64_t y, uint32_t colour) {
    x0 = std::max<int64_t>(x0, 0);
    x1 = std::min<int64_t>(x1, dst->width);
    if (x0 >= x1) {
        return;
    }
    fillPixels(pixelAt(dst, x0, y), static_cast<std::size_t>(x1 - x0), colour);
}

int64_t floorHalf(int64_t n) { return n >= 0 ? n / 2 : -((1 - n) / 2); }
int64_t ceilHalf(int64_t n) { return -floorHalf(-n); }

// Largest m with m * m <= q, for 0 <= q < 2^62.
int64_t isqrt(int64_t q) {
    int64_t m = static_cast<int64_t>(std::sqrt(static_cast<double>(q)));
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
};

// Columns [first, last] of row y that lie inside the ellipse; first > last when none do.
// Pixel (i, y) is inside when its centre satisfies (u / w)^2 + (v / h)^2 <= 1 with
// u = 2i + 1 - (left + right), v = 2y + 1 - (top + bottom), all in exact integers.
void ellipseRow(const EllipseBox& e, int64_t y, int64_t* first, int64_t* last) {
    *first = 1;
    *last = 0;
    if (y < e.top || y >= e.bottom) {
        return;
    }
    const int64_t v = 2 * y + 1 - e.sumY;
    const int64_t hh = e.h * e.h;
    const int64_t room = e.w * e.w * (hh - v * v);
    if (room < 0) {
        return;
    }
    const int64_t m = isqrt(room / hh);  // |u| <= m
    *first = ceilHalf(e.sumX - 1 - m);
    *last = floorHalf(e.sumX - 1 + m);
}

// Beyond this side length the exact products would overflow; such boxes draw nothing.
constexpr int64_t ELLIPSE_MAX_SIDE = 32768;

}  // namespace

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
                andPixels(d, s, n);
            }
            break;
        case RASTER_XOR:
            if (backwards) {
                for (std::size_t i = n; i-- > 0;) d[i] ^= s[i];
            } else {
                xorPixels(d, s, n);
            }
            break;
        }
    }
}

void fillRect(Surface* dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t colour) {
    if (!usable(dst)) {
        return;
    }
    const int64_t y0 = std::max<int64_t>(top, 0);
    const int64_t y1 = std::min<int64_t>(bottom, dst->height);
    for (int64_t y = y0; y < y1; ++y) {
        fillSpan(dst, left, right, y, colour);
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
    int64_t aboveFirst, aboveLast, hereFirst, hereLast, belowFirst, belowLast;
    ellipseRow(e, y0 - 1, &aboveFirst, &aboveLast);
    ellipseRow(e, y0, &hereFirst, &hereLast);
    for (int64_t y = y0; y < y1; ++y) {
        ellipseRow(e, y + 1, &belowFirst, &belowLast);
        if (hereFirst <= hereLast) {
            fillSpan(dst, hereFirst, hereLast + 1, y, rim);
            const int64_t innerFirst = std::max({aboveFirst, belowFirst, hereFirst + 1});
            const int64_t innerLast = std::min({aboveLast, belowLast, hereLast - 1});
            if (innerFirst <= innerLast) {
                fillSpan(dst, innerFirst, innerLast + 1, y, fill);
            }
        }
        aboveFirst = hereFirst;
        aboveLast = hereLast;
        hereFirst = belowFirst;
        hereLast = belowLast;
    }
}
