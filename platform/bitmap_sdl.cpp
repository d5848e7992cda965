// Reading BMP files into 0x00RRGGBB pixels with SDL's loader; needs no SDL_Init and no display.
#include <SDL.h>

#include "draw/frame.h"
#include "platform/bitmap.h"

namespace {

// Larger than any picture the game uses by far. SDL's loader allocates whatever the header
// claims before reading a pixel, so the header is checked first.
constexpr int32_t BITMAP_MAX_SIDE = 16384;

int32_t readLittle32(const uint8_t* at) {
    const uint32_t v =
        uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
    return static_cast<int32_t>(v);
}

int32_t readLittle16(const uint8_t* at) {
    return static_cast<int16_t>(static_cast<uint16_t>(at[0] | at[1] << 8));
}

// 1 when the stream starts a BMP whose header claims a sensible size. Leaves the stream where
// it found it.
int32_t sizeIsSane(SDL_RWops* rw) {
    const Sint64 start = SDL_RWtell(rw);
    uint8_t head[26];
    const size_t got = SDL_RWread(rw, head, 1, sizeof head);
    if (start < 0 || SDL_RWseek(rw, start, RW_SEEK_SET) != start) {
        return 0;
    }
    if (got < 18 || head[0] != 'B' || head[1] != 'M') {
        return 0;
    }
    int64_t width = 0, height = 0;
    if (readLittle32(head + 14) == 12) {  // the old OS/2 header has 16-bit sizes
        if (got < 22) {
            return 0;
        }
        width = readLittle16(head + 18);
        height = readLittle16(head + 20);
    } else {
        if (got < 26) {
            return 0;
        }
        width = readLittle32(head + 18);
        height = readLittle32(head + 22);
    }
    if (height < 0) {
        height = -height;  // rows stored top-down
    }
    return width > 0 && height > 0 && width <= BITMAP_MAX_SIDE && height <= BITMAP_MAX_SIDE;
}

void clearBitmap(Bitmap* out) {
    out->surface = Surface{nullptr, 0, 0, 0};
    out->owner = nullptr;
}

// Takes the stream (and closes it): loads, converts to 0x00RRGGBB, fills *out.
int32_t readBitmapStream(SDL_RWops* rw, Bitmap* out) {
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
    if (!sizeIsSane(rw)) {
        SDL_RWclose(rw);
        return 0;
    }
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (loaded == nullptr) {
        return 0;
    }
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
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

}  // namespace

int32_t readBitmapFile(const char* name, Bitmap* out) {
    if (name == nullptr) {
        if (out != nullptr) {
            clearBitmap(out);
        }
        return 0;
    }
    return readBitmapStream(SDL_RWFromFile(name, "rb"), out);
}

int32_t readBitmapMemory(const void* bytes, int32_t size, Bitmap* out) {
    if (bytes == nullptr || size <= 0) {
        if (out != nullptr) {
            clearBitmap(out);
        }
        return 0;
    }
    return readBitmapStream(SDL_RWFromConstMem(bytes, size), out);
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
