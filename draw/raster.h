// Raster operations on raw 32-bit pixels: block transfers (copy, AND, XOR), rectangle fills and
// a filled ellipse with a one-pixel rim. Pure C++; the window and the simulator both draw with it.
#pragma once
#include <cstdint>

// Pixels are 0x00RRGGBB, the same layout in the back buffer, the sprite sheet and pictures.
constexpr uint32_t PIXEL_BLACK = 0x00000000u;
constexpr uint32_t PIXEL_WHITE = 0x00FFFFFFu;
// Not a colour (pixels leave the top byte clear): as a fill, it leaves the pixels as they were.
constexpr uint32_t PIXEL_KEEP = 0xFF000000u;

// A view of pixels owned elsewhere. pitch counts pixels per row. A surface with no pixels
// (width or height 0) takes and gives nothing.
struct Surface {
    uint32_t* pixels;
    int32_t width;
    int32_t height;
    int32_t pitch;
};

enum RasterOp : int32_t {
    RASTER_COPY,
    RASTER_AND,
    RASTER_XOR,
};

// Combines the w x h block of src at (sx, sy) into dst at (dx, dy). The block is cut to what
// lies inside both surfaces; nothing outside either is read or written.
void blitBlock(Surface* dst, int32_t dx, int32_t dy, int32_t w, int32_t h, const Surface* src,
               int32_t sx, int32_t sy, RasterOp op);
// The masked transfer: each pixel of the w x h block of dst at (dx, dy) becomes (itself AND the
// src pixel of the block at (maskX, maskY)) XOR the src pixel of the block at (colourX,
// colourY). The same pixels as the AND transfer followed by the XOR one wherever neither source
// block is cut by the edge of src; the block is cut to dst and to where both source blocks lie.
void blitMasked(Surface* dst, int32_t dx, int32_t dy, int32_t w, int32_t h, const Surface* src,
                int32_t maskX, int32_t maskY, int32_t colourX, int32_t colourY);
// The masked transfer with nothing cut: rows rows of n pixels, each dst pixel becoming (itself
// AND mask) XOR colour, every row a pitch further on. The caller has made sure that every pixel
// lies inside its surface and that dst overlaps neither source; blitMasked cuts for the rest.
void blitMaskedRows(uint32_t* dst, int32_t dstPitch, const uint32_t* mask, const uint32_t* colour,
                    int32_t srcPitch, int32_t n, int32_t rows);
// Fills the rectangle [left, right) x [top, bottom), cut to the surface.
void fillRect(Surface* dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
              uint32_t colour);
// The ellipse inscribed in [left, right) x [top, bottom): interior pixels in fill, the
// outermost ring of one pixel in rim (fill PIXEL_KEEP: the ring alone). Cut to the surface.
void fillEllipse(Surface* dst, int32_t left, int32_t top, int32_t right, int32_t bottom,
                 uint32_t fill, uint32_t rim);
