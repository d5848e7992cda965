// The window and its picture: the hidden window with its icon, the back buffer and the sprite
// sheet, the scaled copy into the window, fullscreen with its status line, the caption and the
// title.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "draw/status_text.h"
#include "game/game.h"
#include "game/platform.h"
#include "platform/sdl/sdl_options.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shared/bitmap.h"
#include "platform/shared/status_words.h"

// static const uint32_t ICON_PIXELS[32 * 32], 0xAARRGGBB; the file is chosen by the build.
#include KARVOLD_ICON_INC

constexpr int32_t ICON_SIZE = 32;
constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 80;

SDL_Window* mainWindow = nullptr;
static SDL_Renderer* renderer = nullptr;
// The back buffer's copy that the renderer shows: uploaded once per change of the picture. A GPU
// renderer gets it at 256 x 256 and scales it; SDL's software renderer gets it already scaled
// (textureScale), since a whole-row loop here costs a fraction of its per-pixel stretch.
static SDL_Texture* arenaTexture = nullptr;
static int32_t textureScale = 0;
static int32_t softwareRenderer = 0;
// The fullscreen status line, drawn at font size into statusPixels and scaled like the arena.
static SDL_Texture* statusTexture = nullptr;

static uint32_t backPixels[ARENA_SIZE * ARENA_SIZE];
static Bitmap sheetBitmap;
// Set when the back buffer may differ from the texture; the next paint uploads it.
static int32_t pictureChanged = 0;
// Set when the window shows an old caption or status line; a present with neither a new
// picture nor this paints nothing.
static int32_t paintWanted = 1;

// The windowed scale (1..SCALE_MAX) and where that window sits; fullscreen covers the desktop.
static int32_t windowScale = 1;
static int windowX = WINDOW_X;
static int windowY = WINDOW_Y;
static int32_t fullscreen = 0;

// The rules' last caption, and whether the window shows it as paused.
static char gameCaption[CAPTION_SIZE] = "karvold";
static int32_t captionPaused = 0;
// What the caption and the status line show now: the rules' text, or it marked as paused.
constexpr int32_t SHOWN_CAPTION_SIZE = CAPTION_SIZE + 16;
static char shownCaption[SHOWN_CAPTION_SIZE] = "karvold";

// The status line's pixels: up to STATUS_LINES lines of text at font size, one blank row
// above and below each.
constexpr int32_t STATUS_LINES = 8;
constexpr int32_t STATUS_LINE_STEP = STATUS_GLYPH_HEIGHT + 2;
constexpr int32_t STATUS_WIDTH = SHOWN_CAPTION_SIZE * 9;
constexpr int32_t STATUS_HEIGHT = STATUS_LINES * STATUS_LINE_STEP;
constexpr uint32_t STATUS_INK = 0x00C0C0C0u;
static uint32_t statusPixels[STATUS_WIDTH * STATUS_HEIGHT];

// Where the status line goes: lines of words (start and length in shownCaption), each
// width font pixels or less, drawn scale times larger at (x, y) of the window. scale 0: nowhere.
struct StatusLayout {
    int32_t scale;
    int x;
    int y;
    int32_t lineCount;
    int32_t lineStart[STATUS_LINES];
    int32_t lineLength[STATUS_LINES];
    int32_t width;
};
static StatusLayout statusShown;  // what statusTexture holds
static int32_t statusChanged = 1;

// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter here, and the log is written to that path at close.
constexpr int32_t FRAME_LOG_SIZE = 1 << 16;
static const char* frameLogPath = nullptr;
static Uint64 frameLog[FRAME_LOG_SIZE];
static int32_t frameLogCount = 0;

// The caption (and so the status line) shows the rules' text, marked while paused.
static void showCaption() {
    std::snprintf(shownCaption, sizeof shownCaption, captionPaused ? "%s (PAUSED)" : "%s",
                  gameCaption);
    statusChanged = 1;
    paintWanted = 1;
    if (mainWindow != nullptr) {
        SDL_SetWindowTitle(mainWindow, shownCaption);
    }
}

void setCaption(const char* text) {
    if (rulesUnseen) return;  // a recording checked behind the title
    std::snprintf(gameCaption, sizeof gameCaption, "%s", text);
    showCaption();
}

const char* rulesCaption() { return gameCaption; }

void showBackBuffer() {
    pictureChanged = 1;
    presentFrame();
}

// What the strip knows beyond the rules; its words come from platform/shared/status_words.h.
static StatusFacts statusFacts;
// How long a notice stands, and when the one shown now ends (SDL_GetTicks).
constexpr Uint32 NOTICE_MS = 2500;
static Uint32 noticeEnd = 0;

void showNotice(const char* text) {
    std::snprintf(statusFacts.notice, sizeof statusFacts.notice, "%s", text != nullptr ? text : "");
    noticeEnd = SDL_GetTicks() + NOTICE_MS;
    statusChanged = 1;
    paintWanted = 1;
}

void showSettingsInWords(int32_t speed, const char* startKey) {
    statusFacts.speed = speed;
    std::snprintf(statusFacts.startKey, sizeof statusFacts.startKey, "%s", startKey);
    statusChanged = 1;
    paintWanted = 1;
}

void showPrompt(const char* text) {
    std::snprintf(statusFacts.prompt, sizeof statusFacts.prompt, "%s", text != nullptr ? text : "");
    statusChanged = 1;
    paintWanted = 1;
}

void showPaused(int32_t paused) {
    captionPaused = paused != 0;
    showCaption();
    paintWindow();
}

// The largest integer scale of the arena that fits a width x height area; at least 1.
static int32_t scaleToFit(int width, int height) {
    int side = width < height ? width : height;
    int32_t scale = side / ARENA_SIZE;
    return scale < 1 ? 1 : scale;
}

// Splits shownCaption into layout->lineCount lines: the whole text, or one word a line.
static void splitStatus(StatusLayout* layout, int32_t byWords) {
    int32_t length = static_cast<int32_t>(std::strlen(shownCaption));
    layout->lineCount = 0;
    layout->width = 0;
    int32_t start = 0;
    while (start < length && layout->lineCount < STATUS_LINES) {
        int32_t end = start;
        while (end < length && (!byWords || shownCaption[end] != ' ')) end++;
        int32_t width = statusTextWidth(shownCaption + start, end - start);
        layout->lineStart[layout->lineCount] = start;
        layout->lineLength[layout->lineCount] = end - start;
        layout->lineCount++;
        if (width > layout->width) layout->width = width;
        start = end;
        while (start < length && shownCaption[start] == ' ') start++;
    }
}

// The largest font scale up to maxScale at which a width x height block of font pixels fits
// a spaceWidth x spaceHeight space; 0 when not even scale 1 does.
static int32_t fontScaleToFit(int32_t width, int32_t height, int spaceWidth, int spaceHeight,
                              int32_t maxScale) {
    int32_t scale = maxScale;
    while (scale > 0 && (width * scale > spaceWidth || height * scale > spaceHeight)) scale--;
    return scale;
}

// Where the status line goes in a fullscreen window of width x height around the arena at
// arena: on one line centred in the band below the arena; where that band is too thin, a word
// a line in the left margin from the arena's top; where that is too narrow too, nowhere.
static StatusLayout layoutStatus(int width, int height, const SDL_Rect* arena, int32_t scale) {
    StatusLayout layout;
    SDL_zero(layout);
    splitStatus(&layout, 0);
    int band = height - (arena->y + arena->h);
    int32_t lineHeight = STATUS_LINE_STEP;
    layout.scale = fontScaleToFit(layout.width + 2, lineHeight, width, band, scale);
    if (layout.scale > 0) {
        layout.x = (width - layout.width * layout.scale) / 2;
        layout.y = arena->y + arena->h + (band - STATUS_GLYPH_HEIGHT * layout.scale) / 2;
        return layout;
    }
    splitStatus(&layout, 1);
    layout.scale =
        fontScaleToFit(layout.width + 2, lineHeight * layout.lineCount, arena->x, height, scale);
    layout.x = (arena->x - layout.width * layout.scale) / 2;
    layout.y = arena->y + layout.scale;
    return layout;
}

static int32_t sameLayout(const StatusLayout* a, const StatusLayout* b) {
    return std::memcmp(a, b, sizeof *a) == 0;
}

// Redraws the status line's pixels for layout and uploads them, when they changed.
static void updateStatus(const StatusLayout* layout) {
    if (!statusChanged && sameLayout(layout, &statusShown)) {
        return;
    }
    std::memset(statusPixels, 0, sizeof statusPixels);
    Surface status = {statusPixels, STATUS_WIDTH, STATUS_HEIGHT, STATUS_WIDTH};
    for (int32_t line = 0; line < layout->lineCount; line++) {
        drawStatusText(&status, 0, line * STATUS_LINE_STEP, shownCaption + layout->lineStart[line],
                       layout->lineLength[line], STATUS_INK);
    }
    SDL_UpdateTexture(statusTexture, nullptr, statusPixels, STATUS_WIDTH * 4);
    statusShown = *layout;
    statusChanged = 0;
}

static void drawStatus(int width, int height, const SDL_Rect* arena, int32_t scale) {
    StatusLayout layout = layoutStatus(width, height, arena, scale);
    if (layout.scale == 0) {
        return;
    }
    updateStatus(&layout);
    SDL_Rect source = {0, 0, layout.width, layout.lineCount * STATUS_LINE_STEP};
    SDL_Rect target = {layout.x, layout.y, source.w * layout.scale, source.h * layout.scale};
    SDL_RenderCopy(renderer, statusTexture, &source, &target);
}

// The back buffer's pixels, every one a scale x scale block, into pixels with pitch (pixels).
static void scalePicture(uint32_t* pixels, int32_t pitch, int32_t scale) {
    int32_t width = ARENA_SIZE * scale;
    for (int32_t y = 0; y < ARENA_SIZE; y++) {
        const uint32_t* source = backPixels + y * ARENA_SIZE;
        uint32_t* row = pixels + y * scale * pitch;
        uint32_t* out = row;
        for (int32_t x = 0; x < ARENA_SIZE; x++) {
            uint32_t pixel = source[x];
            for (int32_t k = 0; k < scale; k++) *out++ = pixel;
        }
        for (int32_t k = 1; k < scale; k++) {
            std::memcpy(row + k * pitch, row, static_cast<size_t>(width) * sizeof *row);
        }
    }
}

// Gives arenaTexture the size for a picture shown at scale; returns 0 when it cannot be made.
static int32_t prepareTexture(int32_t scale) {
    int32_t wanted = softwareRenderer ? scale : 1;
    if (arenaTexture != nullptr && textureScale == wanted) {
        return 1;
    }
    SDL_DestroyTexture(arenaTexture);
    textureScale = 0;
    arenaTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     ARENA_SIZE * wanted, ARENA_SIZE * wanted);
    if (arenaTexture == nullptr) {
        return 0;
    }
    SDL_SetTextureScaleMode(arenaTexture, SDL_ScaleModeNearest);
    textureScale = wanted;
    pictureChanged = 1;
    return 1;
}

// The one copy of the picture that the display needs, made only when the picture changed: the
// back buffer into the texture, scaled on the way for the software renderer.
static void uploadPicture() {
    if (!pictureChanged) {
        return;
    }
    pictureChanged = 0;
    if (textureScale == 1) {
        SDL_UpdateTexture(arenaTexture, nullptr, backPixels, ARENA_SIZE * 4);
        return;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(arenaTexture, nullptr, &pixels, &pitch) == 0) {
        scalePicture(static_cast<uint32_t*>(pixels), pitch / 4, textureScale);
        SDL_UnlockTexture(arenaTexture);
    }
}

// Shows the picture at the largest integer scale that fits the window, centred on black, and
// in fullscreen the status line beside it.
void paintWindow() {
    if (renderer == nullptr || backBuffer.pixels == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
        return;
    }
    int32_t scale = scaleToFit(width, height);
    if (!prepareTexture(scale)) {
        return;
    }
    uploadPicture();
    paintWanted = 0;
    SDL_Rect arena = {(width - ARENA_SIZE * scale) / 2, (height - ARENA_SIZE * scale) / 2,
                      ARENA_SIZE * scale, ARENA_SIZE * scale};
    // The arena and the margins cover the window, so nothing is cleared first. (On Wayland with
    // Mesa's software GL a clear never reached the picture, and fullscreen margins came out
    // transparent; filled rectangles do.)
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_Rect margins[4] = {{0, 0, width, arena.y},
                           {0, arena.y + arena.h, width, height - arena.y - arena.h},
                           {0, arena.y, arena.x, arena.h},
                           {arena.x + arena.w, arena.y, width - arena.x - arena.w, arena.h}};
    for (const SDL_Rect& margin : margins) {
        if (margin.w > 0 && margin.h > 0) SDL_RenderFillRect(renderer, &margin);
    }
    SDL_RenderCopy(renderer, arenaTexture, nullptr, &arena);
    if (fullscreen) {
        drawStatus(width, height, &arena, scale);
    }
    SDL_RenderPresent(renderer);
}

void presentFrame() {
    if (rulesUnseen) return;  // a recording checked behind the title
    // Logged before the copy, so the X server's own delays do not blur the pacing figures.
    if (frameLogPath != nullptr && frameLogCount < FRAME_LOG_SIZE) {
        frameLog[frameLogCount] = SDL_GetPerformanceCounter();
        frameLogCount++;
    }
    // The waits between levels and games present the same picture again: the window has it.
    if (paintWanted || pictureChanged) {
        paintWindow();
    }
}

void renderFrame() {
    if (rulesUnseen) return;  // a recording checked behind the title
    clearBackBuffer();
    drawFrame();
    pictureChanged = 1;
}

void showTitle() {
    if (rulesUnseen) return;  // a recording checked behind the title
    loadPicture(gameFile("karv_t.bmp"));
    pictureChanged = 1;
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
// is missing or unreadable.
static int32_t initSurfaces() {
    if (!readBitmapFile(gameFile("karv.bmp"), &sheetBitmap)) {
        return 0;
    }
    spriteSheet = sheetBitmap.surface;
    backBuffer = {backPixels, ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    clearBackBuffer();
    pictureChanged = 1;
    return 1;
}

// After this nothing draws or presents: the surfaces are empty again.
static void releaseSurfaces() {
    backBuffer = {nullptr, 0, 0, 0};
    spriteSheet = {nullptr, 0, 0, 0};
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

// The windowed scale and place: (100, 80) unless the window would not fit the usable area of
// the display, then centred on it. SCALE_AUTO takes the largest scale that fits.
static void placeWindow(int32_t scale) {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        windowScale = scale == SCALE_AUTO ? 1 : scale;
        return;
    }
    if (scale == SCALE_AUTO) {
        scale = scaleToFit(usable.w, usable.h);
        scale = scale > SCALE_MAX ? SCALE_MAX : scale;
    }
    windowScale = scale;
    int size = ARENA_SIZE * scale;
    int32_t fits = WINDOW_X >= usable.x && WINDOW_Y >= usable.y &&
                   WINDOW_X + size <= usable.x + usable.w && WINDOW_Y + size <= usable.y + usable.h;
    windowX = fits ? WINDOW_X : SDL_WINDOWPOS_CENTERED_DISPLAY(0);
    windowY = fits ? WINDOW_Y : SDL_WINDOWPOS_CENTERED_DISPLAY(0);
}

// On X11 the software renderer draws straight into the window's shared-memory image: no GL stack,
// no window recreated behind the game's back, the same pixels on every machine. Elsewhere
// (Wayland has no software framebuffer of its own) SDL's first renderer that works. The
// player's SDL_RENDER_DRIVER wins over both.
static void chooseRenderer() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr &&
        (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0)) {
        // The window's pixels from the X server, not an OpenGL texture standing in for them.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    }
}

static int32_t openRenderer() {
    chooseRenderer();
    renderer = SDL_CreateRenderer(mainWindow, -1, 0);
    if (renderer == nullptr) {
        return 0;
    }
    SDL_RendererInfo info;
    softwareRenderer =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    statusTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                      STATUS_WIDTH, STATUS_HEIGHT);
    if (statusTexture == nullptr) {
        return 0;
    }
    SDL_SetTextureScaleMode(statusTexture, SDL_ScaleModeNearest);
    // A paint that finds the window at another scale makes the texture again.
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    return prepareTexture(scaleToFit(width, height));
}

int32_t openVideo(int32_t scale, int32_t startFullscreen) {
    if (!displayNamed() || SDL_Init(SDL_INIT_VIDEO) != 0 || !onRealDisplay()) {
        return 0;
    }
    placeWindow(scale);
    fullscreen = startFullscreen != 0;
    Uint32 flags = SDL_WINDOW_HIDDEN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    int size = ARENA_SIZE * windowScale;
    mainWindow = SDL_CreateWindow("karvold", windowX, windowY, size, size, flags);
    if (mainWindow == nullptr) {
        return 0;
    }
    setWindowIcon();
    return openRenderer() && initSurfaces();
}

void toggleFullscreen() {
    if (mainWindow == nullptr) {
        return;
    }
    int32_t on = !fullscreen;
    if (SDL_SetWindowFullscreen(mainWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return;
    }
    fullscreen = on;
    if (!on) {
        int size = ARENA_SIZE * windowScale;
        SDL_SetWindowSize(mainWindow, size, size);
        SDL_SetWindowPosition(mainWindow, windowX, windowY);
    }
    statusChanged = 1;
    paintWindow();
}

void showWindow() {
    SDL_ShowWindow(mainWindow);
    paintWindow();
}

void closeVideo() {
    releaseSurfaces();
    SDL_DestroyTexture(statusTexture);
    SDL_DestroyTexture(arenaTexture);
    SDL_DestroyRenderer(renderer);
    statusTexture = nullptr;
    arenaTexture = nullptr;
    textureScale = 0;
    renderer = nullptr;
}

// The window's size at a scale, for zooming and placing.
static int windowSizeAt(int32_t scale) { return ARENA_SIZE * scale; }

int32_t zoomWindow(int32_t step) {
    if (mainWindow == nullptr || fullscreen) {
        return 0;
    }
    int32_t scale = windowScale + step;
    if (scale < 1 || scale > SCALE_MAX) {
        return 0;
    }
    int size = windowSizeAt(scale);
    int display = SDL_GetWindowDisplayIndex(mainWindow);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) {
        return 0;
    }
    if (step > 0 && (size > usable.w || size > usable.h)) {
        return 0;
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(mainWindow, &x, &y);
    // Grown past the screen's edge, it moves back onto the screen.
    if (x + size > usable.x + usable.w) x = usable.x + usable.w - size;
    if (y + size > usable.y + usable.h) y = usable.y + usable.h - size;
    if (x < usable.x) x = usable.x;
    if (y < usable.y) y = usable.y;
    windowScale = scale;
    windowX = x;
    windowY = y;
    SDL_SetWindowSize(mainWindow, size, size);
    SDL_SetWindowPosition(mainWindow, x, y);
    statusChanged = 1;
    paintWindow();
    return scale;
}

void placeWindowAt(int x, int y) {
    if (mainWindow == nullptr) {
        return;
    }
    int size = windowSizeAt(windowScale);
    const SDL_Rect window = {x, y, size, size};
    for (int display = 0; display < SDL_GetNumVideoDisplays(); display++) {
        SDL_Rect bounds;
        SDL_Rect common;
        // On a screen: some of it there, the corner that holds the caption bar most of all.
        if (SDL_GetDisplayBounds(display, &bounds) == 0 &&
            SDL_IntersectRect(&window, &bounds, &common) && x >= bounds.x && y >= bounds.y &&
            x < bounds.x + bounds.w && y < bounds.y + bounds.h) {
            windowX = x;
            windowY = y;
            if (!fullscreen) {
                SDL_SetWindowPosition(mainWindow, x, y);
            }
            return;
        }
    }
}
