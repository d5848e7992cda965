// The BMP reader without SDL against SDL's own loader: the same pixels (or the same refusal) for
// the game's files and for pictures in every layout the reader knows.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/shared/bitmap.h"
#include "tests/le_bytes.h"

namespace {

// SDL's pixels, converted as the window game converts them: 0x00RRGGBB, the top-left 256 x 256.
// Empty when SDL refuses the file.
std::vector<uint32_t> sdlPixels(const Bytes& file, int32_t* w, int32_t* h) {
    std::vector<uint32_t> out;
    // The trailing 1 makes SDL close the memory stream itself, whether or not the load succeeds.
    // The stream reads straight from the caller's bytes, so they have to stay alive during the
    // call.
    SDL_Surface* loaded =
        SDL_LoadBMP_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (loaded == nullptr) return out;
    // RGB888 is a 32-bit format in SDL despite its name, with the top byte unused. The conversion
    // builds a new surface, so the loaded one can be freed before the result is checked.
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) return out;
    *w = converted->w < 256 ? converted->w : 256;
    *h = converted->h < 256 ? converted->h : 256;
    for (int32_t y = 0; y < *h; y++) {
        // SDL counts pitch in bytes, so the row address is worked out on a byte pointer before the
        // cast to 32-bit pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(
            static_cast<const uint8_t*>(converted->pixels) + y * converted->pitch);
        // The unused top byte is masked off so that only red, green and blue take part in the
        // comparison.
        for (int32_t x = 0; x < *w; x++) out.push_back(row[x] & 0x00FFFFFFu);
    }
    SDL_FreeSurface(converted);
    return out;
}

// tolerance: how far a channel may be from SDL's (0: the same pixels).
void expectSameAsSdl(const Bytes& file, int32_t tolerance = 0) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> expected = sdlPixels(file, &w, &h);
    Bitmap bmp;
    const int32_t read = readBitmapMemory(file.data(), static_cast<int32_t>(file.size()), &bmp);
    // An empty vector stands for SDL's refusal, and then our reader has to return 0 as well. A
    // failed ASSERT leaves only this helper, so a caller's loop goes on with its next picture.
    ASSERT_EQ(read, expected.empty() ? 0 : 1)
        << (expected.empty() ? "SDL refuses it" : "SDL reads it");
    if (!read) return;
    // w and h are already cut to 256, so our reader has to cut in the same way: a 301 x 280
    // picture must come out as 256 x 256.
    ASSERT_EQ(bmp.surface.width, w);
    ASSERT_EQ(bmp.surface.height, h);
    int32_t differing = 0;
    for (int32_t y = 0; y < h; y++) {
        for (int32_t x = 0; x < w; x++) {
            // Our surface counts pitch in pixels, unlike SDL's bytes. The expected vector has no
            // gaps between rows, so its index uses w instead.
            const uint32_t mine = bmp.surface.pixels[y * bmp.surface.pitch + x];
            const uint32_t theirs = expected[static_cast<size_t>(y * w + x)];
            int32_t off = 0;
            for (int32_t shift = 0; shift < 24; shift += 8) {
                const int32_t d = static_cast<int32_t>((mine >> shift) & 0xFFu) -
                                  static_cast<int32_t>((theirs >> shift) & 0xFFu);
                // Keeps the largest absolute distance over the three channels. With off at 1 and d
                // at -3, the second test sees 3 > 1 and off becomes 3.
                off = d > off ? d : (-d > off ? -d : off);
            }
            // The counter moves only when the tolerance is exceeded, because && stops early. The
            // first three pixels are printed, and the rest are just counted so that a broken
            // layout does not flood the log.
            if (off > tolerance && differing++ < 3) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << std::hex << mine
                              << " against " << expected[static_cast<size_t>(y * w + x)];
            }
        }
    }
    EXPECT_EQ(differing, 0);
    freeBitmap(&bmp);
}

// One picture for makeFile to build. The table further down fills it by position, so the order of
// the fields matters.
struct Layout {
    const char* name;
    int32_t w, h, bits;
    uint32_t compression;  // 0 plain, 1 RLE8, 2 RLE4, 3 bit fields
    bool topDown;
    uint32_t infoSize;  // 12, 40 or 108
    // Must not be 0 for depths up to 8 bits or for RLE8, because makeFile takes indices modulo
    // this number.
    uint32_t colours;   // palette entries written (and claimed); 0 for none
    uint32_t masks[3];  // with bit fields
    int32_t tolerance;
};

// A picture in the given layout with varied pixels: indices cycle through the palette, direct
// colours run through every channel's bits.
Bytes makeFile(const Layout& l) {
    // The pixels are encoded before any header is written, since the headers hold their size and
    // the offset at which they start.
    Bytes pixels;
    const uint32_t entries = l.colours;
    if (l.compression == 1 || l.compression == 2) {
        // Rows of runs and literal stretches, one row ending early, then the end mark.
        for (int32_t r = 0; r < l.h; r++) {
            // Rows 3, 8 and so on get nothing but the end-of-line mark, so what both readers leave
            // in unwritten pixels is compared too.
            if (r % 5 != 3) {
                pixels.push_back(static_cast<uint8_t>(l.w / 2));
                // In RLE4 one run byte holds two indices that alternate, the high half first. Row
                // 1 gives 0x14: colours 1, 4, 1, 4 and so on.
                pixels.push_back(static_cast<uint8_t>(
                    l.compression == 1 ? r % entries : ((r % 16) << 4 | (r + 3) % 16)));
                const uint32_t literal = static_cast<uint32_t>(l.w - l.w / 2);
                // A zero count followed by a number of at least 3 starts a literal stretch. The
                // values 0, 1 and 2 are marks there, so the picture has to be wide enough for
                // literal to stay above 2.
                pixels.push_back(0);
                pixels.push_back(static_cast<uint8_t>(literal));
                // RLE4 packs two pixels into a byte: 41 wide leaves 21 literal pixels, which take
                // 11 bytes.
                const uint32_t bytes = l.compression == 1 ? literal : (literal + 1) / 2;
                for (uint32_t i = 0; i < bytes; i++)
                    pixels.push_back(static_cast<uint8_t>(
                        l.compression == 1 ? (i * 7 + r) % entries
                                           : ((i * 3 + r) % 16) << 4 | (i + r) % 16));
                // Literal stretches are padded to an even number of bytes, so those 11 bytes are
                // followed by one zero. Without it the reader would take the next mark from the
                // wrong place.
                if (bytes % 2) pixels.push_back(0);
            }
            pixels.push_back(0);
            pixels.push_back(0);
        }
        pixels.push_back(0);
        pixels.push_back(1);
    } else {
        // Rows are rounded up to whole 32-bit words: 37 pixels of 1 bit give (37 + 31) / 32 * 4 =
        // 8 bytes.
        const uint32_t rowBytes = (static_cast<uint32_t>(l.w * l.bits) + 31u) / 32u * 4u;
        for (int32_t r = 0; r < l.h; r++) {
            Bytes row(rowBytes, 0);
            for (int32_t x = 0; x < l.w; x++) {
                // The product wraps modulo 2^32, which is well defined for unsigned values, and
                // scatters neighbouring pixels over the whole range.
                const uint32_t v =
                    static_cast<uint32_t>(x * 2654435761u + static_cast<uint32_t>(r) * 40503u);
                if (l.bits <= 8) {
                    // The modulo keeps each index below the number of entries: with 11 colours the
                    // highest is 10.
                    const uint32_t index = (v >> 7) % entries;
                    const uint32_t bit = static_cast<uint32_t>(x * l.bits);
                    // The leftmost pixel sits in the highest bits. For 2 bits and x = 5, bit is
                    // 10, so the index goes into byte 1 shifted left by 4. The OR keeps the pixels
                    // already stored in that byte.
                    row[bit / 8] =
                        static_cast<uint8_t>(row[bit / 8] | index << (8 - l.bits - bit % 8));
                } else {
                    for (int32_t k = 0; k < l.bits / 8; k++)
                        row[static_cast<size_t>(x * l.bits / 8 + k)] =
                            static_cast<uint8_t>(v >> (8 * k + 3));
                }
            }
            pixels.insert(pixels.end(), row.begin(), row.end());
        }
    }
    const uint32_t entryBytes = l.infoSize == 12 ? 3 : 4;
    // Behind a 40-byte header the three masks follow as 12 bytes of their own, while the 108-byte
    // header has room for them inside. The offset has to count them only in the first case.
    const uint32_t extra = l.compression == 3 && l.infoSize == 40 ? 12 : 0;
    // For 32-bit bit fields with a 40-byte header this is 14 + 40 + 12 + 0 = 66.
    const uint32_t offset = 14 + l.infoSize + extra + entries * entryBytes;
    Bytes b = {'B', 'M'};
    put32(&b, offset + static_cast<uint32_t>(pixels.size()));
    put32(&b, 0);
    put32(&b, offset);
    put32(&b, l.infoSize);
    // The 12-byte header has 16-bit sizes and no fields for compression or palette length, so a
    // layout using it has to be plain, bottom-up and carry the full palette for its depth.
    if (l.infoSize == 12) {
        put16(&b, static_cast<uint32_t>(l.w));
        put16(&b, static_cast<uint32_t>(l.h));
        put16(&b, 1);
        put16(&b, static_cast<uint32_t>(l.bits));
    } else {
        put32(&b, static_cast<uint32_t>(l.w));
        put32(&b, static_cast<uint32_t>(l.topDown ? -l.h : l.h));
        put16(&b, 1);
        put16(&b, static_cast<uint32_t>(l.bits));
        put32(&b, l.compression);
        put32(&b, static_cast<uint32_t>(pixels.size()));
        put32(&b, 2835);
        put32(&b, 2835);
        put32(&b, entries);
        put32(&b, 0);
        // The three masks land at header bytes 40, 44 and 48 and the rest is zero. With a 40-byte
        // header the loop does not run.
        for (uint32_t i = 40; i < l.infoSize; i += 4)
            put32(&b, i < 52 && l.compression == 3 ? l.masks[(i - 40) / 4] : 0);
        if (extra)
            for (uint32_t m : l.masks) put32(&b, m);
    }
    for (uint32_t i = 0; i < entries; i++) {
        // Entries are stored blue, green, red: entry 1 is 37, 244, 78, or 0x004EF425. As 37 is
        // odd, blue differs in all 256 possible entries, so a wrong index shows up as a wrong
        // colour.
        b.push_back(static_cast<uint8_t>(i * 37));
        b.push_back(static_cast<uint8_t>(255 - i * 11));
        b.push_back(static_cast<uint8_t>(i * 73 + 5));
        if (entryBytes == 4) b.push_back(0);
    }
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

TEST(BitmapAgainstSdl, TheGameFilesGiveSdlsPixels) {
    for (const char* name : {"karv.bmp", "karv_t.bmp"}) {
        SCOPED_TRACE(name);
        const std::string path = std::string(KARVOLD_GAME_FILES_DIR) + "/" + name;
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        Bytes file;
        // An int rather than a byte, so that a stored 0xFF is not mistaken for EOF.
        int c = 0;
        while ((c = std::fgetc(f)) != EOF) file.push_back(static_cast<uint8_t>(c));
        std::fclose(f);
        expectSameAsSdl(file);
    }
}

TEST(BitmapAgainstSdl, EveryLayoutGivesSdlsPixelsOrItsRefusal) {
    const uint32_t RGB32[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
    // Ten bits a channel, so both readers have to narrow the values to eight. Each mask array
    // lists red, green and blue in that order.
    const uint32_t WIDE32[3] = {0x3FF00000u, 0x000FFC00u, 0x000003FFu};
    const uint32_t RGBX32[3] = {0xFF000000u, 0x00FF0000u, 0x0000FF00u};
    const uint32_t RGB565[3] = {0xF800u, 0x07E0u, 0x001Fu};
    const uint32_t BGR565[3] = {0x001Fu, 0x07E0u, 0xF800u};
    const uint32_t RGB444[3] = {0x0F00u, 0x00F0u, 0x000Fu};
    // clang-format off
    const Layout layouts[] = {
        {"1-bit", 37, 9, 1, 0, false, 40, 2, {}, 0},
        {"2-bit", 21, 6, 2, 0, false, 40, 4, {}, 0},
        {"4-bit, 16 colours", 33, 7, 4, 0, false, 40, 16, {}, 0},
        {"4-bit, 11 colours: an index outside them", 33, 7, 4, 0, false, 40, 11, {}, 0},
        {"8-bit, 256 colours, top-down", 19, 13, 8, 0, true, 40, 256, {}, 0},
        {"8-bit, 40 colours", 300, 270, 8, 0, false, 40, 40, {}, 0},
        {"8-bit, old OS/2 header", 15, 8, 8, 0, false, 12, 256, {}, 0},
        {"16-bit 5-5-5", 23, 11, 16, 0, false, 40, 0, {}, 0},
        {"24-bit, cut to 256 x 256", 301, 280, 24, 0, false, 40, 0, {}, 0},
        {"24-bit, top-down, V4 header", 17, 10, 24, 0, true, 108, 0, {}, 0},
        {"32-bit", 12, 12, 32, 0, false, 40, 0, {}, 0},
        {"32-bit bit fields", 12, 9, 32, 3, false, 40, 0, {RGB32[0], RGB32[1], RGB32[2]}, 0},
        {"32-bit bit fields, RGBX", 12, 9, 32, 3, false, 40, 0, {RGBX32[0], RGBX32[1], RGBX32[2]}, 0},
        {"32-bit bit fields, 10-bit channels", 12, 9, 32, 3, false, 40, 0, {WIDE32[0], WIDE32[1], WIDE32[2]}, 0},
        // SDL widens 5-6-5 with a table of its own, a step below the proportion for some greens.
        {"16-bit bit fields 5-6-5", 14, 9, 16, 3, false, 40, 0, {RGB565[0], RGB565[1], RGB565[2]}, 1},
        {"16-bit bit fields 5-6-5 as BGR, V4 header", 14, 9, 16, 3, false, 108, 0, {BGR565[0], BGR565[1], BGR565[2]}, 1},
        {"16-bit bit fields 4-4-4, V4 header", 14, 9, 16, 3, false, 108, 0, {RGB444[0], RGB444[1], RGB444[2]}, 0},
        {"RLE8", 40, 12, 8, 1, false, 40, 200, {}, 0},
        {"RLE4", 41, 12, 4, 2, false, 40, 16, {}, 0},
    };
    // clang-format on
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        expectSameAsSdl(makeFile(l), l.tolerance);
    }
}

}  // namespace
