// Reading BMP files into 0x00RRGGBB pixels with SDL's loader; needs no SDL_Init and no display.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "draw/frame.h"
#include "platform/shared/bitmap.h"
#include "storage/game_files.h"

// The game's own pictures are 256 x 256 at most; a header that claims more than this a side is
// refused before SDL's loader, which allocates whatever the header claims, reads a pixel.
constexpr int32_t BITMAP_MAX_SIDE = 4096;
// No pixel outside the top-left 256 x 256 is ever read (the title is cut to the arena, the
// sheet's cells lie within 96 x 256), so only that much is kept in the converted copy.
constexpr int32_t BITMAP_KEEP_SIDE = 256;
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_BITFIELDS = 3;

static uint32_t readLittle16(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8; }

// 1 when the stream starts a BMP whose header claims a sensible size, and, for rows stored
// uncompressed, a file long enough to hold them (SDL's loader would fail on the first short row,
// but only after allocating the whole picture). fileSize is -1 when unknown. Leaves the stream
// where it found it.
static int32_t headerIsSane(SDL_RWops* rw, int64_t fileSize) {
    const Sint64 start = SDL_RWtell(rw);
    uint8_t head[34];
    const size_t got = SDL_RWread(rw, head, 1, sizeof head);
    if (start < 0 || SDL_RWseek(rw, start, RW_SEEK_SET) != start) {
        return 0;
    }
    if (got < 18 || head[0] != 'B' || head[1] != 'M') {
        return 0;
    }
    int64_t width = 0, height = 0, bits = 0;
    uint32_t compression = BI_RGB;
    if (readLittle32(head + 14) == 12) {  // the old OS/2 header has 16-bit sizes
        if (got < 26) {
            return 0;
        }
        width = static_cast<int16_t>(readLittle16(head + 18));
        height = static_cast<int16_t>(readLittle16(head + 20));
        bits = readLittle16(head + 24);
    } else {
        if (got < 34) {
            return 0;
        }
        width = static_cast<int32_t>(readLittle32(head + 18));
        height = static_cast<int32_t>(readLittle32(head + 22));
        bits = readLittle16(head + 28);
        compression = readLittle32(head + 30);
    }
    if (height < 0) {
        height = -height;  // rows stored top-down
    }
    if (width <= 0 || height <= 0 || width > BITMAP_MAX_SIDE || height > BITMAP_MAX_SIDE) {
        return 0;
    }
    if (fileSize >= 0 && (compression == BI_RGB || compression == BI_BITFIELDS)) {
        const int64_t rowBytes = (width * bits + 31) / 32 * 4;
        const int64_t pixelsAt = readLittle32(head + 10);
        if (pixelsAt + rowBytes * height > fileSize) {
            return 0;
        }
    }
    return 1;
}

static void clearBitmap(Bitmap* out) {
    out->surface = Surface{nullptr, 0, 0, 0};
    out->owner = nullptr;
}

// Takes the stream (and closes it): loads, converts to 0x00RRGGBB, fills *out. fileSize is the
// stream's length, or -1 when unknown.
static int32_t readBitmapStream(SDL_RWops* rw, int64_t fileSize, Bitmap* out) {
    if (out == nullptr) {
        if (rw != nullptr) {
            SDL_RWclose(rw);
        }
        return 0;
    }
    clearBitmap(out);
    if (rw == nullptr) {
        return 0;
    }
    if (!headerIsSane(rw, fileSize)) {
        SDL_RWclose(rw);
        return 0;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (loaded == nullptr) {
        return 0;
    }
    // The kept corner as a view of the loaded rows, converted as the whole would have been.
    SDL_Surface* corner = SDL_CreateRGBSurfaceWithFormatFrom(
        loaded->pixels, loaded->w < BITMAP_KEEP_SIDE ? loaded->w : BITMAP_KEEP_SIDE,
        loaded->h < BITMAP_KEEP_SIDE ? loaded->h : BITMAP_KEEP_SIDE, loaded->format->BitsPerPixel,
        loaded->pitch, loaded->format->format);
    SDL_Surface* converted = nullptr;
    if (corner != nullptr && (loaded->format->palette == nullptr ||
                              SDL_SetSurfacePalette(corner, loaded->format->palette) == 0)) {
        converted = SDL_ConvertSurfaceFormat(corner, SDL_PIXELFORMAT_RGB888, 0);
    }
    SDL_FreeSurface(corner);
    SDL_FreeSurface(loaded);
    if (converted == nullptr) {
        return 0;
    }
    if (converted->w <= 0 || converted->h <= 0 || converted->pitch % 4 != 0 ||
        converted->pitch / 4 < converted->w || SDL_MUSTLOCK(converted)) {
        SDL_FreeSurface(converted);
        return 0;
    }
    Surface view;
    view.pixels = static_cast<uint32_t*>(converted->pixels);
    view.width = converted->w;
    view.height = converted->h;
    view.pitch = converted->pitch / 4;
    // The format leaves the top byte unspecified; the raster rules work on 0x00RRGGBB exactly.
    for (int32_t y = 0; y < view.height; ++y) {
        uint32_t* row = view.pixels + static_cast<ptrdiff_t>(y) * view.pitch;
        for (int32_t x = 0; x < view.width; ++x) {
            row[x] &= 0x00FFFFFFu;
        }
    }
    out->surface = view;
    out->owner = converted;
    return 1;
}

int32_t readBitmapFile(const char* name, Bitmap* out) {
    if (out == nullptr) {
        return 0;
    }
    clearBitmap(out);
    int fd = -1;
    int64_t size = 0;
    if (openGameFile(name, &fd, &size) != GAME_FILE_OPEN) {
        return 0;  // missing, or not a regular file: a FIFO would block SDL's reader for good
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return 0;
    }
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_TRUE);
    if (rw == nullptr) {
        std::fclose(file);
        return 0;
    }
    return readBitmapStream(rw, size, out);
}

int32_t readBitmapMemory(const void* bytes, int32_t size, Bitmap* out) {
    if (bytes == nullptr || size <= 0) {
        if (out != nullptr) {
            clearBitmap(out);
        }
        return 0;
    }
    return readBitmapStream(SDL_RWFromConstMem(bytes, size), size, out);
}

void freeBitmap(Bitmap* bitmap) {
    if (bitmap == nullptr) {
        return;
    }
    SDL_FreeSurface(static_cast<SDL_Surface*>(bitmap->owner));
    clearBitmap(bitmap);
}

void loadPicture(const char* name) {
    Bitmap picture;
    if (!readBitmapFile(name, &picture)) {
        return;
    }
    copyPicture(&picture.surface);
    freeBitmap(&picture);
}
