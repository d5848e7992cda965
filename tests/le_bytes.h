// Little-endian fields appended to a byte buffer: how the tests build BMP and WAV files.
#pragma once
#include <cstdint>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes* b, uint32_t v) {
    b->push_back(static_cast<uint8_t>(v));
    b->push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(Bytes* b, uint32_t v) {
    put16(b, v & 0xFFFFu);
    put16(b, v >> 16);
}
