// The game's own files: odd names read as missing without blocking, and hostile pictures and
// cues refused before they cost memory.
#include <malloc.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/shared/bitmap.h"
#include "platform/shared/cue.h"
#include "storage/game_files.h"
#include "tests/le_bytes.h"

namespace {

// What SDL and the loaders hold at their peak, counted through SDL's allocator. No file of a
// few kilobytes may cost more than this.
constexpr int64_t MEMORY_LIMIT = 64 * 1024 * 1024;
int64_t liveBytes = 0;
int64_t peakBytes = 0;

void note(void* p, int64_t sign) {
    if (p == nullptr) return;
    liveBytes += sign * static_cast<int64_t>(malloc_usable_size(p));
    if (liveBytes > peakBytes) peakBytes = liveBytes;
}

void* countMalloc(size_t n) {
    void* p = std::malloc(n);
    note(p, 1);
    return p;
}

void* countCalloc(size_t count, size_t n) {
    void* p = std::calloc(count, n);
    note(p, 1);
    return p;
}

void* countRealloc(void* old, size_t n) {
    note(old, -1);
    void* p = std::realloc(old, n);
    note(p != nullptr ? p : old, 1);
    return p;
}

void countFree(void* p) {
    note(p, -1);
    std::free(p);
}

// Counting from here on; the same C allocator below, so frees of earlier blocks are fine.
void startCounting() {
    static bool installed = false;
    if (!installed) {
        SDL_SetMemoryFunctions(countMalloc, countCalloc, countRealloc, countFree);
        installed = true;
    }
    peakBytes = liveBytes;
}

int64_t peakSinceStart(int64_t start) { return peakBytes - start; }

void putText(Bytes* b, const char* text) {
    for (const char* c = text; *c != '\0'; c++) b->push_back(static_cast<uint8_t>(*c));
}

// A BMP header with a 40-byte info header; bits 8 comes with a two-colour palette.
Bytes bmpHeader(int32_t w, int32_t h, uint32_t bits, uint32_t compression) {
    const uint32_t palette = bits == 8 ? 2 : 0;
    Bytes b;
    putText(&b, "BM");
    put32(&b, 0);
    put32(&b, 0);
    put32(&b, 54 + palette * 4);
    put32(&b, 40);
    put32(&b, static_cast<uint32_t>(w));
    put32(&b, static_cast<uint32_t>(h));
    put16(&b, 1);
    put16(&b, bits);
    put32(&b, compression);
    put32(&b, 0);
    put32(&b, 2835);
    put32(&b, 2835);
    put32(&b, palette);
    put32(&b, 0);
    for (uint32_t i = 0; i < palette; i++) put32(&b, i * 0x00FFFFFFu);
    return b;
}

// An RLE8 picture of any claimed size in a few bytes: one run, then the end of the picture.
Bytes tinyRle(int32_t w, int32_t h) {
    Bytes b = bmpHeader(w, h, 8, 1);
    const uint8_t rle[] = {200, 1, 0, 1};
    b.insert(b.end(), rle, rle + sizeof rle);
    return b;
}

// A 16-bit mono PCM .wav of frames frames at rate; dataClaim, when not 0, is what the data
// chunk claims instead of its true size.
Bytes wav(uint32_t rate, uint32_t frames, uint32_t dataClaim = 0) {
    Bytes b;
    putText(&b, "RIFF");
    put32(&b, 36 + frames * 2);
    putText(&b, "WAVEfmt ");
    put32(&b, 16);
    put16(&b, 1);
    put16(&b, 1);
    put32(&b, rate);
    put32(&b, rate * 2);
    put16(&b, 2);
    put16(&b, 16);
    putText(&b, "data");
    put32(&b, dataClaim != 0 ? dataClaim : frames * 2);
    for (uint32_t i = 0; i < frames; i++) put16(&b, (i / 20) % 2 == 0 ? 6000 : 0xE890);
    return b;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/karvold-files-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        SDL_zero(device);
        device.freq = 48000;  // a device asking a lot of each converted second
        device.format = AUDIO_F32SYS;
        device.channels = 2;
    }
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + dir + "'").c_str()), 0); }
    std::string path(const char* name) const { return dir + "/" + name; }
    std::string write(const char* name, const Bytes& bytes) const {
        std::string p = path(name);
        FILE* f = std::fopen(p.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return p;
    }
    std::string dir;
    SDL_AudioSpec device;
};

enum class Odd { FIFO, DIRECTORY, SYMLINK_TO_DEVICE, DANGLING_SYMLINK, DEVICE };

struct OddCase {
    const char* name;
    Odd what;
};

TEST_F(Files, OddNamesReadAsMissingAndNeverBlock) {
    const OddCase cases[] = {
        {"FIFO", Odd::FIFO},
        {"directory", Odd::DIRECTORY},
        {"symbolic link to a device", Odd::SYMLINK_TO_DEVICE},
        {"dangling symbolic link", Odd::DANGLING_SYMLINK},
        {"device", Odd::DEVICE},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = path(c.name);
        switch (c.what) {
        case Odd::FIFO:
            ASSERT_EQ(mkfifo(p.c_str(), 0644), 0);
            break;
        case Odd::DIRECTORY:
            ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
            break;
        case Odd::SYMLINK_TO_DEVICE:
            ASSERT_EQ(symlink("/dev/zero", p.c_str()), 0);
            break;
        case Odd::DANGLING_SYMLINK:
            ASSERT_EQ(symlink("nowhere", p.c_str()), 0);
            break;
        case Odd::DEVICE:
            if (mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 5)) != 0) continue;  // not allowed
            break;
        }
        int fd = -1;
        int64_t size = 0;
        EXPECT_EQ(openGameFile(p.c_str(), &fd, &size), GAME_FILE_MISSING);
        Bitmap picture;
        EXPECT_EQ(readBitmapFile(p.c_str(), &picture), 0);
        CueSound cue;
        EXPECT_EQ(readCueFile(p.c_str(), &device, &cue), 0);
        EXPECT_EQ(cue.bytes, nullptr);
    }
}

struct PictureCase {
    const char* name;
    Bytes bytes;
    int32_t loads;
};

// SDL's loader allocates whatever the header claims before it reads a pixel, and the
// conversion as much again in 32-bit pixels.
TEST_F(Files, HostilePicturesAreRefusedBeforeTheyCostMemory) {
    const PictureCase cases[] = {
        {"RLE8 claiming 16384 x 16384", tinyRle(16384, 16384), 0},
        {"RLE8 claiming 4097 wide", tinyRle(4097, 16), 0},
        {"RLE8 claiming 4097 tall, top-down", tinyRle(16, -4097), 0},
        {"RLE8 claiming 4096 x 4096, the largest allowed", tinyRle(4096, 4096), 1},
        {"uncompressed 32-bit claiming 4096 x 4096 in a few bytes", bmpHeader(4096, 4096, 32, 0),
         0},
        {"bit fields claiming 2000 x 2000 in a few bytes", bmpHeader(2000, 2000, 16, 3), 0},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("picture.bmp", c.bytes);
        startCounting();
        const int64_t start = liveBytes;
        Bitmap picture;
        EXPECT_EQ(readBitmapFile(p.c_str(), &picture), c.loads);
        const int64_t peak = peakSinceStart(start);
        EXPECT_LE(peak, MEMORY_LIMIT);
        if (c.loads) {
            // Only the corner the game reads is kept.
            EXPECT_EQ(picture.surface.width, 256);
            EXPECT_EQ(picture.surface.height, 256);
            freeBitmap(&picture);
        } else {
            EXPECT_LE(peak, 1 << 20) << "refused only after decoding";
        }
    }
}

// An 8-bit picture 4 x 1 with a two-colour palette, its one row of indices given.
Bytes indexedRow(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    Bytes bytes = bmpHeader(4, 1, 8, 0);
    for (uint8_t index : {a, b, c, d}) bytes.push_back(index);
    return bytes;
}

// A 16 x 16 picture of 16-bit pixels in bit fields (5-6-5), with rows rows of its 16.
Bytes bitFields(int32_t rows) {
    Bytes bytes = bmpHeader(16, 16, 16, 3);
    const uint32_t pixelsAt = 54 + 12;
    for (int32_t i = 0; i < 4; i++) bytes[10 + i] = static_cast<uint8_t>(pixelsAt >> (8 * i));
    for (uint32_t mask : {0xF800u, 0x07E0u, 0x001Fu}) put32(&bytes, mask);
    for (int32_t i = 0; i < rows * 16; i++) put16(&bytes, 0xF800u);
    return bytes;
}

// Every index is checked against the palette the header claims, and rows the file does not hold
// refuse the picture, bit fields as much as plain rows.
TEST_F(Files, PicturesHoldWhatTheirHeadersClaim) {
    const PictureCase cases[] = {
        {"indices within the palette", indexedRow(0, 1, 1, 0), 1},
        {"an index equal to the palette's size", indexedRow(0, 2, 0, 0), 0},
        {"bit fields, every row", bitFields(16), 1},
        {"bit fields, one row of sixteen", bitFields(1), 0},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("picture.bmp", c.bytes);
        Bitmap picture;
        EXPECT_EQ(readBitmapFile(p.c_str(), &picture), c.loads);
        freeBitmap(&picture);
        EXPECT_EQ(readBitmapMemory(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &picture),
                  c.loads);
        freeBitmap(&picture);
    }
}

struct CueCase {
    const char* name;
    Bytes bytes;
    int32_t loads;
    double seconds;
};

TEST_F(Files, HostileCuesPlayTheBeepBeforeTheyCostMemory) {
    const CueCase cases[] = {
        {"1 Hz, 4 KB: over an hour", wav(1, 2048), 0, 0},
        {"data chunk claiming 4 GB", wav(22050, 2048, 0xFFFFFFF0u), 0, 0},
        {"data chunk claiming just over 8 MB", wav(22050, 2048, 8u * 1024 * 1024 + 2), 0, 0},
        {"11 seconds at 400 Hz", wav(400, 4400), 0, 0},
        {"9 seconds at 400 Hz", wav(400, 3600), 1, 9.0},
        {"a short cue", wav(22050, 2205), 1, 0.1},
    };
    for (const CueCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string p = write("cue.wav", c.bytes);
        startCounting();
        const int64_t start = liveBytes;
        CueSound cue;
        EXPECT_EQ(readCueFile(p.c_str(), &device, &cue), c.loads);
        const int64_t peak = peakSinceStart(start);
        EXPECT_LE(peak, MEMORY_LIMIT);
        if (c.loads) {
            const double frames = static_cast<double>(cue.length) / (2 * sizeof(float));
            EXPECT_NEAR(frames / device.freq, c.seconds, 0.01);
            freeCue(&cue);
        } else {
            EXPECT_EQ(cue.bytes, nullptr);
            EXPECT_LE(peak, 1 << 20) << "refused only after decoding or converting";
        }
    }
}

TEST_F(Files, ACueFileOver8MBIsNeverRead) {
    Bytes head = wav(22050, 16);
    const std::string p = write("big.wav", head);
    ASSERT_EQ(truncate(p.c_str(), 8 * 1024 * 1024 + 1), 0);  // sparse: costs no disk
    startCounting();
    const int64_t start = liveBytes;
    CueSound cue;
    EXPECT_EQ(readCueFile(p.c_str(), &device, &cue), 0);
    EXPECT_LE(peakSinceStart(start), 1 << 20);
    ASSERT_EQ(truncate(p.c_str(), 8 * 1024 * 1024), 0);  // at the cap: read, and a valid cue
    EXPECT_EQ(readCueFile(p.c_str(), &device, &cue), 1);
    freeCue(&cue);
}

}  // namespace
