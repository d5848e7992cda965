// Writing a surface as an 8-bit RGB PNG compressed by zlib at its fastest level: the simulator's
// frames. The whole file is built in memory and written with one call; threads may write at once.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "draw/png.h"

static void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

// A chunk whose length and type sit at start and whose data follows them: its CRC goes after.
static void endChunk(std::vector<uint8_t>* file, size_t start) {
    const size_t length = file->size() - start - 8;
    putBigEndian(file->data() + start, static_cast<uint32_t>(length));
    const uLong crc =
        crc32(crc32(0, Z_NULL, 0), file->data() + start + 4, static_cast<uInt>(length + 4));
    uint8_t tail[4];
    putBigEndian(tail, static_cast<uint32_t>(crc));
    file->insert(file->end(), tail, tail + 4);
}

static void beginChunk(std::vector<uint8_t>* file, const char* type) {
    const uint8_t head[8] = {0,
                             0,
                             0,
                             0,
                             static_cast<uint8_t>(type[0]),
                             static_cast<uint8_t>(type[1]),
                             static_cast<uint8_t>(type[2]),
                             static_cast<uint8_t>(type[3])};
    file->insert(file->end(), head, head + 8);
}

// The image data as PNG lays it out: per row a filter byte 0, then R, G, B of each pixel.
static void scanlines(const Surface* s, uint8_t* raw) {
    for (int32_t y = 0; y < s->height; ++y) {
        const uint32_t* row = s->pixels + static_cast<std::ptrdiff_t>(y) * s->pitch;
        *raw++ = 0;
        for (int32_t x = 0; x < s->width; ++x) {
            const uint32_t p = row[x];
            raw[0] = static_cast<uint8_t>(p >> 16);
            raw[1] = static_cast<uint8_t>(p >> 8);
            raw[2] = static_cast<uint8_t>(p);
            raw += 3;
        }
    }
}

// Deflates raw onto the end of file as one zlib stream; 0 when zlib fails.
static int32_t deflateOnto(std::vector<uint8_t>* file, std::vector<uint8_t>* raw) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, 1) != Z_OK) {
        return 0;
    }
    const size_t start = file->size();
    const uLong bound = deflateBound(&stream, static_cast<uLong>(raw->size()));
    file->resize(start + bound);
    stream.next_in = raw->data();
    stream.avail_in = static_cast<uInt>(raw->size());
    stream.next_out = file->data() + start;
    stream.avail_out = static_cast<uInt>(bound);
    const int result = deflate(&stream, Z_FINISH);
    file->resize(start + stream.total_out);
    deflateEnd(&stream);
    return result == Z_STREAM_END ? 1 : 0;
}

const std::vector<uint8_t>* encodePngDeflated(const Surface* surface) {
    uint8_t header[PNG_HEADER_SIZE];
    if (!pngHeader(surface, header)) {
        return nullptr;
    }
    // zlib counts in 32 bits, and PNG caps a chunk at 2^31 - 1 bytes: keep well inside both.
    const uint64_t rowBytes = 1 + 3 * static_cast<uint64_t>(surface->width);
    const uint64_t rawSize = rowBytes * static_cast<uint64_t>(surface->height);
    if (rawSize > 0x7F000000u) {
        return nullptr;
    }
    // Kept between pictures, so a run of same-sized frames allocates once; one pair a thread.
    thread_local std::vector<uint8_t> raw, file;
    raw.resize(static_cast<size_t>(rawSize));
    scanlines(surface, raw.data());

    file.clear();
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    file.insert(file.end(), signature, signature + 8);
    beginChunk(&file, "IHDR");
    file.insert(file.end(), header, header + PNG_HEADER_SIZE);
    endChunk(&file, 8);
    const size_t idat = file.size();
    beginChunk(&file, "IDAT");
    if (!deflateOnto(&file, &raw) || file.size() - idat - 8 > 0x7FFFFFFFu) {
        return nullptr;
    }
    endChunk(&file, idat);
    const size_t iend = file.size();
    beginChunk(&file, "IEND");
    endChunk(&file, iend);
    return &file;
}

int32_t writePngDeflated(const char* path, const Surface* surface) {
    const std::vector<uint8_t>* encoded = path != nullptr ? encodePngDeflated(surface) : nullptr;
    if (encoded == nullptr) {
        return 0;
    }
    const std::vector<uint8_t>& file = *encoded;
    FILE* out = std::fopen(path, "wb");
    if (out == nullptr) {
        return 0;
    }
    const size_t written = std::fwrite(file.data(), 1, file.size(), out);
    const int closed = std::fclose(out);
    // A failed write is reported; what reached the file stays (the path may not be ours to
    // delete, e.g. a device).
    return written == file.size() && closed == 0 ? 1 : 0;
}
