// The PNG writers: files are read back chunk by chunk and their image data inflated with zlib.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "draw/png.h"

#if KARVOLD_TEST_ZLIB
#include <zlib.h>
#endif

namespace {

// The process id keeps test processes that run at the same time off each other's files, and the
// leaf does the same for the tests within one process. Without TMPDIR the files go to /tmp.
std::string tempPath(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/karvold-png-" + std::to_string(getpid()) +
           "-" + leaf;
}

// A file that cannot be opened comes back as an empty vector, just as an empty file does, so
// callers have to check the size before they index into the result.
std::vector<uint8_t> readAll(const std::string& path) {
    std::vector<uint8_t> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    // An int, because EOF must stay distinct from the byte 0xFF.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// Reads four bytes with no bounds check, so the caller makes sure they exist. Each shifted byte is
// widened first, since a plain uint8_t would become a signed int and a first byte of 0x80 or more
// would reach its sign bit. The bytes 00 00 01 2C give 300.
uint32_t bigEndian(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// The pitch counts pixels, not bytes, and is at least the width: {5, 4, 9} leaves four padding
// pixels after each row.
struct PngCase {
    int32_t width, height, pitch;
};

// Both writers: stored blocks (the icon) and zlib's compression (the simulator's frames).
struct Writer {
    const char* name;
    int32_t (*write)(const char* path, const Surface* surface);
};
const Writer WRITERS[] = {{"stored", writePng}, {"deflated", writePngDeflated}};

TEST(Png, WrittenFileDecodesToTheSurface) {
#if !KARVOLD_TEST_ZLIB
    // The checks call zlib's crc32 and uncompress, so without the library the whole body is left
    // out and the test reports itself as skipped.
    GTEST_SKIP() << "zlib not found";
#else
    // 300 x 250 needs four stored blocks; the last case has padding beyond each row.
    const PngCase cases[] = {{1, 1, 1}, {3, 2, 3}, {256, 256, 256}, {300, 250, 300}, {5, 4, 9}};
    for (const Writer& writer : WRITERS) {
        for (const PngCase& c : cases) {
            SCOPED_TRACE(testing::Message() << writer.name << " " << c.width << "x" << c.height
                                            << " pitch " << c.pitch);
            // Padding keeps this white, so a writer that takes padding for picture data produces
            // pixels that fail the comparison below.
            std::vector<uint32_t> pixels(static_cast<size_t>(c.pitch * c.height), 0x00FFFFFFu);
            for (int32_t y = 0; y < c.height; ++y) {
                for (int32_t x = 0; x < c.width; ++x) {
                    // A different mix of x and y in each channel shows swapped channels or axes:
                    // (1, 1) gives 20, 2 and 6, or 0x00140206. On larger surfaces the sums spill
                    // into the channel above, which does no harm because the file is compared with
                    // this buffer and not with the formula.
                    pixels[static_cast<size_t>(y * c.pitch + x)] =
                        static_cast<uint32_t>(x * 7 + y * 13) << 16 |
                        static_cast<uint32_t>(x * 3 ^ y) << 8 | static_cast<uint32_t>(x + y * 5);
                    // The file holds only RGB, so the top byte has to be zero for the pixel read
                    // back to be equal.
                    pixels[static_cast<size_t>(y * c.pitch + x)] &= 0x00FFFFFFu;
                }
            }
            Surface s = {pixels.data(), c.width, c.height, c.pitch};
            const std::string path = tempPath("decode.png");
            ASSERT_EQ(writer.write(path.c_str(), &s), 1);
            const std::vector<uint8_t> file = readAll(path);
            // Removed as soon as it is read, so that a failed check further down leaves no file
            // behind.
            std::remove(path.c_str());

            const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
            ASSERT_GE(file.size(), 8u);
            ASSERT_TRUE(std::equal(signature, signature + 8, file.begin()));
            std::vector<std::string> types;
            std::vector<uint8_t> idat;
            size_t at = 8;
            // Twelve bytes are the smallest chunk: length, type and CRC at four bytes each, with
            // no data. The loop condition makes the length readable, and the check after it does
            // the same for the data and the CRC.
            while (at + 12 <= file.size()) {
                const uint32_t length = bigEndian(&file[at]);
                ASSERT_LE(at + 12 + length, file.size());
                const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
                // The CRC covers the type and the data but not the length field, hence the start
                // at 4 and the four extra bytes.
                const uLong crc = crc32(0L, &file[at + 4], length + 4);
                EXPECT_EQ(bigEndian(&file[at + 8 + length]), crc) << type;
                if (type == "IHDR") {
                    ASSERT_EQ(length, 13u);
                    EXPECT_EQ(bigEndian(&file[at + 8]), static_cast<uint32_t>(c.width));
                    EXPECT_EQ(bigEndian(&file[at + 12]), static_cast<uint32_t>(c.height));
                    EXPECT_EQ(file[at + 16], 8);  // bit depth
                    EXPECT_EQ(file[at + 17], 2);  // RGB
                    EXPECT_EQ(file[at + 18] | file[at + 19] | file[at + 20], 0);
                }
                // The zlib stream may be spread over several IDAT chunks, so they are joined in
                // file order before inflating.
                if (type == "IDAT") {
                    idat.insert(idat.end(), file.begin() + static_cast<long>(at + 8),
                                file.begin() + static_cast<long>(at + 8 + length));
                }
                types.push_back(type);
                at += 12 + length;
            }
            // The loop ends once fewer than twelve bytes remain; equality here rules out stray
            // bytes after the last chunk.
            EXPECT_EQ(at, file.size());
            ASSERT_GE(types.size(), 3u);
            EXPECT_EQ(types.front(), "IHDR");
            EXPECT_EQ(types.back(), "IEND");

            const size_t rowBytes = 1 + 3 * static_cast<size_t>(c.width);
            // Each row is a filter byte and three bytes per pixel: 300 x 250 makes 901 * 250 =
            // 225250 bytes, more than three stored blocks of at most 65535 can hold. The 16 spare
            // bytes let a slightly overlong stream inflate, so that the size check reports it.
            std::vector<uint8_t> raw(rowBytes * static_cast<size_t>(c.height) + 16);
            uLongf rawSize = static_cast<uLongf>(raw.size());
            ASSERT_EQ(
                uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())),
                Z_OK);  // checks the Adler-32 too
            ASSERT_EQ(rawSize, rowBytes * static_cast<size_t>(c.height));
            for (int32_t y = 0; y < c.height; ++y) {
                const uint8_t* row = &raw[rowBytes * static_cast<size_t>(y)];
                ASSERT_EQ(row[0], 0) << "filter byte of row " << y;
                for (int32_t x = 0; x < c.width; ++x) {
                    const uint32_t p = pixels[static_cast<size_t>(y * c.pitch + x)];
                    const uint32_t got = uint32_t{row[1 + 3 * x]} << 16 |
                                         uint32_t{row[2 + 3 * x]} << 8 | row[3 + 3 * x];
                    ASSERT_EQ(got, p) << x << "," << y;
                }
            }
        }
    }
#endif
}

TEST(Png, RefusesWhatItCannotWrite) {
    for (const Writer& writer : WRITERS) {
        SCOPED_TRACE(writer.name);
        uint32_t pixel = 0;
        Surface one = {&pixel, 1, 1, 1};
        Surface empty = {nullptr, 0, 0, 0};
        Surface noRows = {&pixel, 1, 0, 1};
        const std::string path = tempPath("refused.png");
        EXPECT_EQ(writer.write("/nonexistent-dir/karvold.png", &one), 0);
        EXPECT_EQ(writer.write(path.c_str(), &empty), 0);
        EXPECT_EQ(writer.write(path.c_str(), &noRows), 0);
        EXPECT_EQ(writer.write(path.c_str(), nullptr), 0);
        // None of the refusals above may leave a file behind, not even an empty one.
        EXPECT_EQ(std::fopen(path.c_str(), "rb"), nullptr);
        // A full device: the failed write is reported.
        if (FILE* full = std::fopen("/dev/full", "wb")) {
            std::fclose(full);
            // One flat colour deflates to very little, so with buffered output the error may
            // appear only at the flush or close, and the writer must report that as well.
            std::vector<uint32_t> big(256 * 256, 0x00808080u);
            Surface s = {big.data(), 256, 256, 256};
            EXPECT_EQ(writer.write("/dev/full", &s), 0);
        }
    }
}

}  // namespace
