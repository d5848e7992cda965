// The window and its picture: the hidden window with its icon, the back buffer and the sprite
// sheet, the copy into the window, the caption and the title.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "game/game.h"
#include "game/platform.h"
#include "platform/bitmap.h"
#include "platform/sdl_platform.h"

// static const uint32_t ICON_PIXELS[32 * 32], 0xAARRGGBB; the file is chosen by the build.
#include KARVOLD_ICON_INC

constexpr int32_t ICON_SIZE = 32;
constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 80;

SDL_Window* mainWindow = nullptr;

static uint32_t backPixels[ARENA_SIZE * ARENA_SIZE];
// SDL's view of backPixels, the source of every copy into the window.
static SDL_Surface* backSurface = nullptr;
static Bitmap sheetBitmap;

// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter here, and the log is written to that path at close.
constexpr int32_t FRAME_LOG_SIZE = 1 << 16;
static const char* frameLogPath = nullptr;
static Uint64 frameLog[FRAME_LOG_SIZE];
static int32_t frameLogCount = 0;

void setCaption(const char* text) {
    if (mainWindow != nullptr) {
        SDL_SetWindowTitle(mainWindow, text);
    }
}

// Copies the whole back buffer into the window.
void paintWindow() {
    if (mainWindow == nullptr || backSurface == nullptr) {
        return;
    }
    SDL_Surface* screen = SDL_GetWindowSurface(mainWindow);
    if (screen == nullptr) {
        return;
    }
    SDL_BlitSurface(backSurface, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(mainWindow);
}

void presentFrame() {
    // Logged before the copy, so the X server's own delays do not blur the pacing figures.
    if (frameLogPath != nullptr && frameLogCount < FRAME_LOG_SIZE) {
        frameLog[frameLogCount] = SDL_GetPerformanceCounter();
        frameLogCount++;
    }
    paintWindow();
}

void renderFrame() {
    clearBackBuffer();
    drawFrame();
}

void showTitle() {
    loadPicture("karv_t.bmp");
    presentFrame();
}

void startFrameLog(const char* path) { frameLogPath = path; }

void writeFrameLog() {
    if (frameLogPath == nullptr) {
        return;
    }
    FILE* file = std::fopen(frameLogPath, "w");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "frequency %llu\n",
                 static_cast<unsigned long long>(SDL_GetPerformanceFrequency()));
    for (int32_t i = 0; i < frameLogCount; i++) {
        std::fprintf(file, "%llu\n", static_cast<unsigned long long>(frameLog[i]));
    }
    std::fclose(file);
}

// Loads the sprite sheet and gives the back buffer its black pixels. Returns 0 when "karv.bmp"
// is missing or unreadable, or SDL cannot wrap the back buffer.
static int32_t initSurfaces() {
    if (!readBitmapFile("karv.bmp", &sheetBitmap)) {
        return 0;
    }
    spriteSheet = sheetBitmap.surface;
    backSurface = SDL_CreateRGBSurfaceWithFormatFrom(backPixels, ARENA_SIZE, ARENA_SIZE, 32,
                                                     ARENA_SIZE * 4, SDL_PIXELFORMAT_RGB888);
    if (backSurface == nullptr) {
        return 0;
    }
    backBuffer = {backPixels, ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    clearBackBuffer();
    return 1;
}

// After this nothing draws or presents: the surfaces are empty again.
static void releaseSurfaces() {
    backBuffer = {nullptr, 0, 0, 0};
    spriteSheet = {nullptr, 0, 0, 0};
    SDL_FreeSurface(backSurface);
    backSurface = nullptr;
    freeBitmap(&sheetBitmap);
}

static void setWindowIcon() {
    uint32_t pixels[ICON_SIZE * ICON_SIZE];
    std::memcpy(pixels, ICON_PIXELS, sizeof pixels);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(pixels, ICON_SIZE, ICON_SIZE, 32,
                                                           ICON_SIZE * 4, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        SDL_SetWindowIcon(mainWindow, icon);  // SDL keeps its own copy
        SDL_FreeSurface(icon);
    }
}

// Without a display SDL tries every driver in turn (the Wayland library complaining on stderr)
// and falls back to its offscreen one, whose window nobody sees: that is no start-up, unless a
// test asked for such a driver by name.
static int32_t displayNamed() {
    return std::getenv("SDL_VIDEODRIVER") != nullptr || std::getenv("DISPLAY") != nullptr ||
           std::getenv("WAYLAND_DISPLAY") != nullptr;
}

static int32_t onRealDisplay() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
        return 1;
    }
    return driver != nullptr && std::strcmp(driver, "offscreen") != 0 &&
           std::strcmp(driver, "dummy") != 0;
}

int32_t openVideo() {
    // Keeps SDL from recreating the window as an OpenGL one at the first present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (!displayNamed() || SDL_Init(SDL_INIT_VIDEO) != 0 || !onRealDisplay()) {
        return 0;
    }
    mainWindow =
        SDL_CreateWindow("karvold", WINDOW_X, WINDOW_Y, ARENA_SIZE, ARENA_SIZE, SDL_WINDOW_HIDDEN);
    if (mainWindow == nullptr) {
        return 0;
    }
    setWindowIcon();
    return initSurfaces();
}

void showWindow() {
    SDL_ShowWindow(mainWindow);
    paintWindow();
}

void closeVideo() { releaseSurfaces(); }
