// Writing a surface as an RGB PNG file (stored deflate blocks; no compression library needed).
#pragma once
#include <cstdint>

#include "draw/raster.h"

// Returns 1 on success, 0 when the file cannot be written.
int32_t writePng(const char* path, const Surface* surface);
