// A BMP file's header as the caps and the reader without SDL both read it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/shared/bitmap.h"

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

// What the header says, in the form the caps and the reader both use.
struct BitmapHeader {
    int64_t width;
    int64_t height;  // rows, whichever way they are stored
    int32_t topDown;
    int64_t bits;
    uint32_t compression;
    uint32_t infoSize;
    uint32_t pixelsAt;
    uint32_t colours;  // palette entries the header claims (0: as many as the bits allow)
};

// Reads the sizes out of the first got bytes (at least 18); 0 when they are not a BMP's. The
// colour count is read only when got reaches it.
int32_t parseBitmapHeader(const uint8_t* head, size_t got, BitmapHeader* header);
// Bytes of one stored row, padded to four.
int64_t bitmapRowBytes(const BitmapHeader* header);

// Empties *out.
void clearBitmap(Bitmap* out);
// The first step of both readers' readBitmapFile: empties *out (0 when out is null) and opens
// name when it is a regular file, with its descriptor in *fd (the caller closes it) and its
// length in *size. A FIFO or a device is never opened: it would block the read for good.
int32_t openBitmapFile(const char* name, Bitmap* out, int* fd, int64_t* size);
