// Writing a surface as an 8-bit RGB or RGBA PNG: one IDAT chunk holding a zlib stream of stored
// blocks.
#include "draw/png.h"

#include <cstdio>

struct CrcTable {
    uint32_t entry[256];
};

constexpr CrcTable makeCrcTable() {
    CrcTable table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table.entry[n] = c;
    }
    return table;
}

constexpr CrcTable CRC_TABLE = makeCrcTable();

constexpr uint32_t ADLER_MOD = 65521;
constexpr uint32_t STORED_BLOCK_MAX = 65535;

// The file being written, with the CRC of the chunk in progress. Any failed write sticks in ok.
struct PngWriter {
    FILE* file;
    uint32_t crc;
    int32_t ok;
};

static void writeRaw(PngWriter* out, const uint8_t* bytes, uint32_t count) {
    if (out->ok && std::fwrite(bytes, 1, count, out->file) != count) {
        out->ok = 0;
    }
}

// Bytes inside a chunk: they count towards its CRC.
static void writeChunkBytes(PngWriter* out, const uint8_t* bytes, uint32_t count) {
    uint32_t c = out->crc;
    for (uint32_t i = 0; i < count; ++i) {
        c = CRC_TABLE.entry[(c ^ bytes[i]) & 0xFFu] ^ (c >> 8);
    }
    out->crc = c;
    writeRaw(out, bytes, count);
}

static void putBigEndian(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

static void beginChunk(PngWriter* out, const char* type, uint32_t length) {
    uint8_t head[8];
    putBigEndian(head, length);
    for (int i = 0; i < 4; ++i) {
        head[4 + i] = static_cast<uint8_t>(type[i]);
    }
    writeRaw(out, head, 4);
    out->crc = 0xFFFFFFFFu;
    writeChunkBytes(out, head + 4, 4);
}

static void endChunk(PngWriter* out) {
    uint8_t tail[4];
    putBigEndian(tail, out->crc ^ 0xFFFFFFFFu);
    writeRaw(out, tail, 4);
}

// Where R, G, B and A sit in a pixel.
constexpr uint32_t CHANNEL_SHIFT[4] = {16, 8, 0, 24};

// The uncompressed image data as PNG lays it out: per row a filter byte 0, then R, G, B (, A).
static uint8_t imageByte(const Surface* s, uint32_t channels, uint32_t rowBytes, uint64_t index) {
    const uint64_t row = index / rowBytes;
    const uint64_t col = index % rowBytes;
    if (col == 0) {
        return 0;
    }
    const uint64_t x = (col - 1) / channels;
    const uint32_t pixel = s->pixels[row * static_cast<uint64_t>(s->pitch) + x];
    return static_cast<uint8_t>(pixel >> CHANNEL_SHIFT[(col - 1) % channels]);
}

static void writeImageData(PngWriter* out, const Surface* s, uint32_t channels, uint32_t rowBytes,
                           uint32_t rawSize) {
    static uint8_t block[STORED_BLOCK_MAX];
    const uint8_t zlibHeader[2] = {0x78, 0x01};  // deflate, 32 KiB window, no dictionary
    writeChunkBytes(out, zlibHeader, 2);
    uint32_t adlerA = 1, adlerB = 0;
    uint64_t done = 0;
    while (done < rawSize) {
        const uint32_t length = static_cast<uint32_t>(
            rawSize - done < STORED_BLOCK_MAX ? rawSize - done : STORED_BLOCK_MAX);
        for (uint32_t i = 0; i < length; ++i) {
            block[i] = imageByte(s, channels, rowBytes, done + i);
            adlerA = (adlerA + block[i]) % ADLER_MOD;
            adlerB = (adlerB + adlerA) % ADLER_MOD;
        }
        done += length;
        const uint8_t head[5] = {
            static_cast<uint8_t>(done == rawSize ? 1 : 0),  // final flag, block type 00
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8),
            static_cast<uint8_t>(~length),
            static_cast<uint8_t>(~length >> 8),
        };
        writeChunkBytes(out, head, 5);
        writeChunkBytes(out, block, length);
    }
    uint8_t adler[4];
    putBigEndian(adler, (adlerB << 16) | adlerA);
    writeChunkBytes(out, adler, 4);
}

int32_t pngHeader(const Surface* surface, uint8_t header[PNG_HEADER_SIZE]) {
    if (surface == nullptr || surface->pixels == nullptr || surface->width <= 0 ||
        surface->height <= 0 || surface->pitch < surface->width) {
        return 0;
    }
    putBigEndian(header, static_cast<uint32_t>(surface->width));
    putBigEndian(header + 4, static_cast<uint32_t>(surface->height));
    header[8] = 8;   // bits per channel
    header[9] = 2;   // colour type: RGB
    header[10] = 0;  // deflate
    header[11] = 0;  // adaptive filtering (every row uses filter 0)
    header[12] = 0;  // not interlaced
    return 1;
}

// channels 3 writes RGB, 4 RGBA.
static int32_t writeStoredPng(const char* path, const Surface* surface, uint32_t channels) {
    uint8_t header[PNG_HEADER_SIZE];
    if (path == nullptr || !pngHeader(surface, header)) {
        return 0;
    }
    header[9] = channels == 4 ? 6 : 2;  // colour type: RGBA or RGB
    // PNG caps a chunk at 2^31 - 1 bytes; one IDAT must hold the whole stream.
    const uint64_t rowBytes = 1 + channels * static_cast<uint64_t>(surface->width);
    const uint64_t rawSize = rowBytes * static_cast<uint64_t>(surface->height);
    const uint64_t blocks = (rawSize + STORED_BLOCK_MAX - 1) / STORED_BLOCK_MAX;
    const uint64_t idatSize = 2 + 5 * blocks + rawSize + 4;
    if (idatSize > 0x7FFFFFFFu) {
        return 0;
    }
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return 0;
    }
    PngWriter out = {file, 0, 1};
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    writeRaw(&out, signature, 8);

    beginChunk(&out, "IHDR", 13);
    writeChunkBytes(&out, header, 13);
    endChunk(&out);

    beginChunk(&out, "IDAT", static_cast<uint32_t>(idatSize));
    writeImageData(&out, surface, channels, static_cast<uint32_t>(rowBytes),
                   static_cast<uint32_t>(rawSize));
    endChunk(&out);

    beginChunk(&out, "IEND", 0);
    endChunk(&out);

    const int closed = std::fclose(file);
    // A failed write is reported; what reached the file stays (the path may not be ours to
    // delete, e.g. a device).
    return out.ok && closed == 0 ? 1 : 0;
}

int32_t writePng(const char* path, const Surface* surface) {
    return writeStoredPng(path, surface, 3);
}

int32_t writePngWithAlpha(const char* path, const Surface* surface) {
    return writeStoredPng(path, surface, 4);
}
