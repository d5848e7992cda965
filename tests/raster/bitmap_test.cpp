// The BMP reader: tiny bitmaps built here, read from memory and from a file, and bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "draw/frame.h"
#include "platform/shared/bitmap.h"
#include "tests/le_bytes.h"

namespace {

// Red names the column and green the row, so a misplaced pixel shows where it came from: (2, 1)
// gives 0x00122132. The pictures have to stay small, or a channel would spill into its neighbour.
uint32_t testPixel(int32_t x, int32_t y) {
    return static_cast<uint32_t>(0x10 + x) << 16 | static_cast<uint32_t>(0x20 + y) << 8 |
           static_cast<uint32_t>(0x30 + x * y);
}

// A BMP with a 40-byte info header. bits 24 stores testPixel directly; bits 8 stores an index
// per pixel into a palette that holds testPixel for each position. Rows are padded to 4 bytes
// and stored bottom-up unless topDown.
std::vector<uint8_t> makeBmp(int32_t w, int32_t h, int32_t bits, bool topDown) {
    const uint32_t paletteSize = bits == 8 ? 256u * 4u : 0u;
    // Rounds up to a multiple of 4: three 24-bit pixels take 9 bytes and are stored in 12.
    const uint32_t rowBytes = (static_cast<uint32_t>(w * bits / 8) + 3u) & ~3u;
    const uint32_t dataOffset = 14 + 40 + paletteSize;
    std::vector<uint8_t> b;
    b.push_back('B');
    b.push_back('M');
    put32(&b, dataOffset + rowBytes * static_cast<uint32_t>(h));
    put32(&b, 0);
    put32(&b, dataOffset);
    put32(&b, 40);
    put32(&b, static_cast<uint32_t>(w));
    put32(&b, static_cast<uint32_t>(topDown ? -h : h));
    put16(&b, 1);
    put16(&b, static_cast<uint32_t>(bits));
    put32(&b, 0);  // no compression
    put32(&b, rowBytes * static_cast<uint32_t>(h));
    put32(&b, 2835);
    put32(&b, 2835);
    put32(&b, bits == 8 ? 256 : 0);
    put32(&b, 0);
    if (bits == 8) {
        for (int32_t i = 0; i < 256; ++i) {
            // Entry i belongs to the pixel at column i % w and row i / w, so in a 5 x 3 picture
            // entry 7 holds (2, 1). This works only while w * h is at most 256; entries beyond the
            // picture are black.
            const uint32_t c = i < w * h ? testPixel(i % w, i / w) : 0;
            // BMP stores blue first, then green, then red, both here and in the 24-bit rows.
            b.push_back(static_cast<uint8_t>(c));
            b.push_back(static_cast<uint8_t>(c >> 8));
            b.push_back(static_cast<uint8_t>(c >> 16));
            b.push_back(0);
        }
    }
    for (int32_t r = 0; r < h; ++r) {
        // The first stored row is the bottom one unless topDown: with h = 2, r = 0 writes y = 1.
        const int32_t y = topDown ? r : h - 1 - r;
        size_t written = 0;
        for (int32_t x = 0; x < w; ++x) {
            if (bits == 8) {
                // The same numbering as the palette above, so looking this index up gives
                // testPixel(x, y).
                b.push_back(static_cast<uint8_t>(y * w + x));
                written += 1;
            } else {
                const uint32_t c = testPixel(x, y);
                b.push_back(static_cast<uint8_t>(c));
                b.push_back(static_cast<uint8_t>(c >> 8));
                b.push_back(static_cast<uint8_t>(c >> 16));
                written += 3;
            }
        }
        for (; written < rowBytes; ++written) b.push_back(0);
    }
    return b;
}

struct BmpCase {
    int32_t w, h, bits;
    bool topDown;
};

TEST(Bitmap, MemoryRoundTripGivesTheStoredPixels) {
    // The widths cover different row padding: 7 pixels of 24 bits need 3 spare bytes, 1 pixel
    // needs one, and 4 pixels of 8 bits need none. Both row orders appear at both depths.
    const BmpCase cases[] = {{3, 2, 24, false}, {3, 2, 24, true}, {1, 1, 24, false},
                             {7, 5, 24, false}, {5, 3, 8, false}, {4, 4, 8, true}};
    for (const BmpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << c.bits << " bits"
                                        << (c.topDown ? " top-down" : ""));
        const std::vector<uint8_t> bytes = makeBmp(c.w, c.h, c.bits, c.topDown);
        Bitmap bmp;
        ASSERT_EQ(readBitmapMemory(bytes.data(), static_cast<int32_t>(bytes.size()), &bmp), 1);
        EXPECT_NE(bmp.owner, nullptr);
        ASSERT_EQ(bmp.surface.width, c.w);
        ASSERT_EQ(bmp.surface.height, c.h);
        // The pitch may be larger than the width, so the loop below steps rows by pitch.
        ASSERT_GE(bmp.surface.pitch, c.w);
        for (int32_t y = 0; y < c.h; ++y) {
            for (int32_t x = 0; x < c.w; ++x) {
                EXPECT_EQ(bmp.surface.pixels[y * bmp.surface.pitch + x], testPixel(x, y))
                    << x << "," << y;
            }
        }
        freeBitmap(&bmp);
        EXPECT_EQ(bmp.owner, nullptr);
        EXPECT_EQ(bmp.surface.pixels, nullptr);
    }
}

// A valid 2 x 2 file whose header claims another size, while the pixel data stays at 16 bytes.
// Width is at byte 18 and height at byte 22, both little-endian: 16385 is stored as 01 40 00 00.
// Negative sizes go through uint32_t to keep their two's complement bits.
std::vector<uint8_t> withSize(int32_t w, int32_t h) {
    std::vector<uint8_t> b = makeBmp(2, 2, 24, false);
    for (int i = 0; i < 4; ++i) {
        b[18 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(w) >> (8 * i));
        b[22 + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint32_t>(h) >> (8 * i));
    }
    return b;
}

TEST(Bitmap, BadInputIsRefusedAndLeavesAnEmptyBitmap) {
    // 54 bytes of headers and 48 of pixels, 102 in all. The cases below cut it right after the
    // headers, 10 bytes before the end, and in the middle of the width field.
    const std::vector<uint8_t> good = makeBmp(4, 4, 24, false);
    struct Bad {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The claimed sizes aim at the arithmetic too: 100000 x 100000 pixels do not fit in 32 bits,
    // and the smallest height has no positive counterpart in int32_t.
    const Bad cases[] = {
        {"not a bitmap", {'h', 'e', 'l', 'l', 'o'}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 54)},
        {"pixels cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"too short for a size", std::vector<uint8_t>(good.begin(), good.begin() + 20)},
        {"claims 100000 x 100000", withSize(100000, 100000)},
        {"claims 16385 wide", withSize(16385, 2)},
        {"claims 16385 tall, top-down", withSize(2, -16385)},
        {"claims zero width", withSize(0, 2)},
        {"claims negative width", withSize(-2, 2)},
        {"claims the smallest height", withSize(2, INT32_MIN)},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap bmp;
        // Starting from an owner that is not null shows that the reader writes the empty state
        // itself; an untouched fresh Bitmap could pass by luck.
        bmp.owner = &bmp;  // must be cleared
        EXPECT_EQ(readBitmapMemory(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &bmp), 0);
        EXPECT_EQ(bmp.owner, nullptr);
        EXPECT_EQ(bmp.surface.pixels, nullptr);
        EXPECT_EQ(bmp.surface.width, 0);
    }
    Bitmap bmp;
    // A null pointer with a positive length, real bytes with length 0, and a missing file each
    // have to be refused by returning 0.
    EXPECT_EQ(readBitmapMemory(nullptr, 10, &bmp), 0);
    EXPECT_EQ(readBitmapMemory(good.data(), 0, &bmp), 0);
    EXPECT_EQ(readBitmapFile("no-such-picture.bmp", &bmp), 0);
    EXPECT_EQ(bmp.owner, nullptr);
    freeBitmap(&bmp);  // freeing an empty bitmap is harmless
}

// The process id keeps test runs going on at the same time from sharing a file. For process 42
// without TMPDIR, "title.bmp" becomes /tmp/karvold-bmp-42-title.bmp.
std::string tempPath(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/karvold-bmp-" + std::to_string(getpid()) +
           "-" + leaf;
}

TEST(Bitmap, LoadPictureCopiesAFileIntoTheBackBufferOrLeavesIt) {
    // The fill colour cannot come from the picture: its red of 0x44 would need column 52, and the
    // picture is 7 wide.
    std::vector<uint32_t> back(256 * 256, 0x00445566u);
    // The global now points into a local vector, so it has to be reset before this test returns.
    backBuffer = Surface{back.data(), 256, 256, 256};

    loadPicture(tempPath("missing.bmp").c_str());
    for (uint32_t p : back) ASSERT_EQ(p, 0x00445566u);

    const std::string path = tempPath("title.bmp");
    const std::vector<uint8_t> bytes = makeBmp(7, 5, 24, false);
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    // Closing flushes the buffered bytes, so loadPicture finds the complete file.
    std::fclose(f);
    loadPicture(path.c_str());
    // The file and the global are cleaned up before the checks, which read only the local vector.
    std::remove(path.c_str());
    backBuffer = Surface{nullptr, 0, 0, 0};

    EXPECT_EQ(back[0], testPixel(0, 0));
    // (6, 4) is the last pixel of the 7 x 5 picture; the next two checks look just right of it and
    // just below the picture.
    EXPECT_EQ(back[4 * 256 + 6], testPixel(6, 4));
    EXPECT_EQ(back[4 * 256 + 7], 0x00445566u);  // a small picture covers only its own size
    EXPECT_EQ(back[5 * 256], 0x00445566u);
}

}  // namespace
