// Reading BMP files into 0x00RRGGBB pixels, and the caps every picture loader keeps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "draw/raster.h"

// The game's own pictures are 256 x 256 at most; a header that claims more than this a side is
// refused before anything is allocated for it.
constexpr int32_t BITMAP_MAX_SIDE = 4096;
// No pixel outside the top-left 256 x 256 is ever read (the title is cut to the arena, the
// sheet's cells lie within 96 x 256), so only that much is kept.
constexpr int32_t BITMAP_KEEP_SIDE = 256;
// Bytes of the file's start that bitmapHeaderIsSane looks at (the file header and the sizes).
constexpr size_t BITMAP_HEAD_SIZE = 34;

struct Bitmap {
    Surface surface;
    void* owner;  // the loader's own record; freed by freeBitmap
};

// 1 when the got bytes of head (the file's first BITMAP_HEAD_SIZE, or fewer when the file is
// shorter) start a BMP whose header claims at most BITMAP_MAX_SIDE pixels a side and, for rows
// stored uncompressed, a file long enough to hold them. fileSize is -1 when unknown. The caps of
// every loader, checked before it allocates what the header claims.
int32_t bitmapHeaderIsSane(const uint8_t* head, size_t got, int64_t fileSize);

// Loads a BMP file (a path, relative to the working directory unless absolute). Returns 1 and
// fills *out, or 0 and leaves it empty when the file is missing, not a regular file (a FIFO or
// a device is never opened), unreadable, or fails the caps above. Only the top-left 256 x 256
// pixels are kept.
int32_t readBitmapFile(const char* name, Bitmap* out);
// Loads a BMP held in memory.
int32_t readBitmapMemory(const void* bytes, int32_t size, Bitmap* out);
void freeBitmap(Bitmap* bitmap);

// Reads a BMP file and copies it into the back buffer; nothing changes when it cannot be read.
void loadPicture(const char* name);
