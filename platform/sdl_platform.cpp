// The SDL window game: start-up, the event loop that feeds the key slots and runs the ticks,
// the window's picture and caption, the clock, and the close.
#include <SDL.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/keys.h"
#include "platform/bitmap.h"
#include "platform/sdl_sound.h"
#include "storage/hiscore.h"

// static const uint32_t ICON_PIXELS[32 * 32], 0xAARRGGBB; the file is chosen by the build.
#include KARVOLD_ICON_INC

constexpr int32_t ICON_SIZE = 32;
constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 80;

static SDL_Window* mainWindow = nullptr;
// Set while the window has the keyboard focus; ticks run only then.
static int32_t appActive = 0;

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

uint32_t readClock() { return SDL_GetTicks(); }

void sleepMs(uint32_t ms) {
    if (ms > 0) {
        SDL_Delay(ms);
        return;
    }
    // A nap well under the clock's millisecond, for the last stretch of the frame wait.
    struct timespec nap = {0, 100 * 1000};
    nanosleep(&nap, nullptr);
}

void setCaption(const char* text) {
    if (mainWindow != nullptr) {
        SDL_SetWindowTitle(mainWindow, text);
    }
}

// Copies the whole back buffer into the window.
static void paintWindow() {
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

void showTitle() {
    loadPicture("karv_t.bmp");
    presentFrame();
}

static void writeFrameLog() {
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

// Creates the hidden window, the surfaces and the session, opens the sound, and shows the
// window. Returns 0 at the first step that fails; nothing has been shown then.
static int32_t initWindow() {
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
    if (!initSurfaces()) {
        return 0;
    }
    if (!initSession()) {
        return 0;
    }
    openSound();  // without a device the game runs silent
    SDL_ShowWindow(mainWindow);
    paintWindow();
    return 1;
}

// Saves the high score, drops the surfaces, silences the sound and stops the ticks.
static void onClose() {
    saveHiScore(hiScore);
    releaseSurfaces();
    closeSound();
    appActive = 0;
}

// Escape closes the window the way its close box does: through a quit event in the queue,
// handled between ticks.
static void requestClose() {
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

static int32_t gameKeyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return GAME_KEY_ENTER;
    case SDLK_SPACE:
        return GAME_KEY_SPACE;
    case SDLK_LEFT:
        return GAME_KEY_LEFT;
    case SDLK_UP:
        return GAME_KEY_UP;
    case SDLK_RIGHT:
        return GAME_KEY_RIGHT;
    case SDLK_DOWN:
        return GAME_KEY_DOWN;
    case SDLK_z:
        return GAME_KEY_Z;
    case SDLK_ESCAPE:
        return GAME_KEY_ESCAPE;
    default:
        return GAME_KEY_OTHER;
    }
}

static void handleKey(const SDL_KeyboardEvent* key) {
    int32_t down = key->type == SDL_KEYDOWN ? 1 : 0;
    if (down && (key->repeat != 0 || (key->keysym.mod & KMOD_ALT) != 0)) {
        // Alt combinations belong to the desktop. A release always goes through, even with
        // Alt down, so no slot is left held after its key has come up.
        return;
    }
    int32_t gameKey = gameKeyOf(key->keysym.sym);
    if (gameKey == GAME_KEY_ESCAPE) {
        if (down) {
            requestClose();
        }
        return;
    }
    applyKeyMap(gameKey, down);
}

static void handleWindowEvent(const SDL_WindowEvent* window) {
    switch (window->event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        appActive = 1;
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        appActive = 0;
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        paintWindow();
        break;
    default:
        break;
    }
}

// Handles one event. Returns 0 when it closed the game.
static int32_t handleEvent(const SDL_Event* event) {
    switch (event->type) {
    case SDL_QUIT:
        onClose();
        return 0;
    case SDL_WINDOWEVENT:
        if (event->window.event == SDL_WINDOWEVENT_CLOSE) {
            onClose();
            return 0;
        }
        handleWindowEvent(&event->window);
        return 1;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        handleKey(&event->key);
        return 1;
    default:
        return 1;
    }
}

// On the title screen with no fresh Space press a tick changes nothing, and only an event can
// change that: the loop then waits for one instead of spinning.
static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

// While idle the loop still wakes now and then: a SIGTERM that lands just before the wait
// begins would otherwise sit unnoticed until some other event came.
constexpr int IDLE_WAKE_MS = 100;

// One event per pass; a tick only when none is waiting; while inactive or idle on the title
// screen, the thread sleeps until the next event.
static void runLoop() {
    SDL_Event event;
    for (;;) {
        if (SDL_PollEvent(&event)) {
            if (!handleEvent(&event)) {
                return;
            }
        } else if (appActive && !titleIdle()) {
            tick();
        } else if (SDL_WaitEventTimeout(&event, IDLE_WAKE_MS)) {
            if (!handleEvent(&event)) {
                return;
            }
        }
    }
}

int main() {
    frameLogPath = std::getenv("KARVOLD_FRAME_LOG");
    if (!initWindow()) {
        SDL_Quit();
        return 1;
    }
    runLoop();
    writeFrameLog();
    SDL_DestroyWindow(mainWindow);
    mainWindow = nullptr;
    SDL_Quit();
    return 0;
}
