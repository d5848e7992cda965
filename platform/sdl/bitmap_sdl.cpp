// Reading BMP files into 0x00RRGGBB pixels with SDL's loader (every format SDL reads, run-length
// rows too) within the shared caps; needs no SDL_Init and no display.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "draw/frame.h"
#include "platform/shared/bitmap.h"
#include "platform/shared/bitmap_header.h"
#include "storage/game_files.h"

// 1 when the stream starts a BMP within the shared caps (SDL's loader allocates whatever the
// header claims, and would fail on the first short row only after allocating the whole picture).
// fileSize is -1 when unknown. Leaves the stream where it found it.
static int32_t headerIsSane(SDL_RWops* rw, int64_t fileSize) {
    const Sint64 start = SDL_RWtell(rw);
    uint8_t head[BITMAP_HEAD_SIZE];
    const size_t got = SDL_RWread(rw, head, 1, sizeof head);
    if (start < 0 || SDL_RWseek(rw, start, RW_SEEK_SET) != start) {
        return 0;
    }
    return bitmapHeaderIsSane(head, got, fileSize);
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
    int fd = -1;
    int64_t size = 0;
    if (!openBitmapFile(name, out, &fd, &size)) {
        return 0;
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
