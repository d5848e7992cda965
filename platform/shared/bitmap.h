// Reading BMP files into 0x00RRGGBB pixels (SDL's loader, no display needed).
#pragma once
#include <cstdint>

#include "draw/raster.h"

struct Bitmap {
    Surface surface;
    void* owner;  // the loader's own record; freed by freeBitmap
};

// Loads a BMP file (a path, relative to the working directory unless absolute). Returns 1 and
// fills *out, or 0 and leaves it empty when the file is missing, not a regular file (a FIFO or
// a device is never opened), unreadable, or claims more than 4096 pixels a side. Only the
// top-left 256 x 256 pixels are kept: the game reads none beyond them.
int32_t readBitmapFile(const char* name, Bitmap* out);
// Loads a BMP held in memory (for tests and fuzzing).
int32_t readBitmapMemory(const void* bytes, int32_t size, Bitmap* out);
void freeBitmap(Bitmap* bitmap);

// Reads a BMP file and copies it into the back buffer; nothing changes when it cannot be read.
void loadPicture(const char* name);
