// Writing a surface as an RGB PNG file: stored deflate blocks with no compression library (the
// asset tool's icon), or compressed by zlib (the simulator's frames, in karvold_png_deflate).
#pragma once
#include <cstdint>
#include <vector>

#include "draw/raster.h"

// The IHDR chunk's data for a surface: its size, 8-bit RGB, no interlace. Returns 0 when the
// surface cannot be a picture (no pixels, no rows, a pitch below its width).
constexpr int32_t PNG_HEADER_SIZE = 13;
int32_t pngHeader(const Surface* surface, uint8_t header[PNG_HEADER_SIZE]);
// Returns 1 on success, 0 when the file cannot be written.
int32_t writePng(const char* path, const Surface* surface);
// The same, stored, with an alpha channel from each pixel's top byte (0xAARRGGBB, 0 =
// transparent): the desktop's icons.
int32_t writePngWithAlpha(const char* path, const Surface* surface);
// The same picture compressed by zlib at level 1, built in memory and written with one call: far
// smaller and faster to write; safe to call from several threads at once. Returns 1 on success,
// 0 when the file cannot be written.
int32_t writePngDeflated(const char* path, const Surface* surface);
// The bytes writePngDeflated writes, in a buffer of the calling thread's own that the next call
// reuses; nullptr when the surface cannot be a picture.
const std::vector<uint8_t>* encodePngDeflated(const Surface* surface);
