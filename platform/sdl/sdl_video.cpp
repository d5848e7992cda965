// The window and its picture: the hidden window with its icon, the back buffer and the sprite
// sheet, where the window goes and at what scale, the scaled copy into it with the status strip
// and the arena's frame, fullscreen, the caption and the title.
#include <SDL.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "draw/strip.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/bindings.h"
#include "platform/sdl/sdl_options.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shared/bitmap.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "storage/game_files.h"

// static const uint32_t ICON_PIXELS[32 * 32], 0xAARRGGBB; the file is chosen by the build.
#include KARVOLD_ICON_INC

static_assert(SETTINGS_SCALE_DEFAULT == SCALE_DEFAULT && SETTINGS_SCALE_AUTO == SCALE_AUTO,
              "the settings' scales are the window's");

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

static uint32_t backPixels[ARENA_SIZE * ARENA_SIZE];
static Bitmap sheetBitmap;
// Set when the back buffer may differ from the texture; the next paint uploads it.
static int32_t pictureChanged = 0;
// Set when the window shows an old status strip; a present with neither a new picture nor this
// paints nothing.
static int32_t paintWanted = 1;

// The window without its strip (--classic, or the setting status-strip = no): the arena alone,
// as the original's (the strip only in fullscreen).
static int32_t bareWindow = 0;
// The scale asked for (1..SCALE_MAX, SCALE_AUTO, SCALE_DEFAULT), the windowed scale it gave
// (1..SCALE_MAX) and where that window's client area sits; fullscreen covers the desktop.
static int32_t scaleAsked = 1;
static int32_t windowScale = 1;
static int windowX = WINDOW_X;
static int windowY = WINDOW_Y;
static int32_t fullscreen = 0;

// The rules' last caption, and the strip's text and the window's title the shell composes.
static char gameCaption[CAPTION_SIZE] = "karvold";
static char stripText[STRIP_TEXT_SIZE] = "";
static char windowTitle[CAPTION_SIZE + 16] = "";
// Fullscreen scales the arena by whole multiples, or fills the height (SCALING_FILL).
static int32_t fillHeight = 0;

// The strip's picture at font size, its texture, and the layout made for the output it was
// last painted on (laid out again only when the text or the output changes).
static StripPicture stripPicture;
static SDL_Texture* stripTexture = nullptr;
struct StripPlacement {
    int32_t outputWidth;
    int32_t outputHeight;
    SDL_Rect arena;
    int32_t scale;
};
static StripPlacement stripPlacedFor;
static StripLayout stripLayout;
static int32_t stripLaidOut = 0;

// Opt-in frame timing for scripts/measure-timing.sh: with KARVOLD_FRAME_LOG set to a path, every
// present records the performance counter here, and the log is written to that path at close.
constexpr int32_t FRAME_LOG_SIZE = 1 << 16;
static const char* frameLogPath = nullptr;
static Uint64 frameLog[FRAME_LOG_SIZE];
static int32_t frameLogCount = 0;

// The one line a failed start leaves on standard error. Returns 0, the failure.
static int32_t failStart(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "karvold: %s\n", line);
    return 0;
}

// Composes the strip's text and the window's title (the shell says what they are), and marks the
// window for a paint when the strip's text changed.
static void composeStatus() {
    char text[STRIP_TEXT_SIZE];
    shellStripText(gameCaption, text, sizeof text);
    if (std::strcmp(text, stripText) != 0) {
        std::memcpy(stripText, text, sizeof stripText);
        paintWanted = 1;
    }
    char title[sizeof windowTitle];
    shellWindowTitle(gameCaption, title, sizeof title);
    if (std::strcmp(title, windowTitle) != 0) {
        std::memcpy(windowTitle, title, sizeof windowTitle);
        if (mainWindow != nullptr) SDL_SetWindowTitle(mainWindow, windowTitle);
    }
}

void setCaption(const char* text) {
    if (rulesUnseen) return;  // a recording checked behind the title
    std::snprintf(gameCaption, sizeof gameCaption, "%s", text);
    composeStatus();
}

const char* rulesCaption() { return gameCaption; }

void showBackBuffer() {
    pictureChanged = 1;
    presentFrame();
}

// Set for a moment after the window came back from fullscreen. The window manager frames it
// anew and may put it back where it had it: until then its frame reads 0, and a move puts the
// frame, not the client area, at the place. Meanwhile every look (after each event, such as
// the window's own moves) puts the window back at its place once the frame is known.
constexpr Uint32 PLACE_WAIT_MS = 1000;
static int32_t placePending = 0;
static Uint32 placeDeadline = 0;
static void keepPlaceAfterFullscreen();

void refreshWindow() {
    keepPlaceAfterFullscreen();
    composeStatus();
    if (paintWanted) paintWindow();
}

// The largest integer scale of the arena that fits a width x height area; at least 1.
static int32_t scaleToFit(int width, int height) {
    int side = width < height ? width : height;
    int32_t scale = side / ARENA_SIZE;
    return scale < 1 ? 1 : scale;
}

// The client area's height of the window at scale: the arena, and below it the strip.
static int windowHeightAt(int32_t scale) {
    return (ARENA_SIZE + (bareWindow ? 0 : STRIP_WINDOW_ROWS)) * scale;
}

// Where the arena goes in a width x height output and at what scale: fullscreen and the window
// without its strip centre the largest that fits; the window keeps the strip's rows below it.
static int32_t placeArena(int width, int height, SDL_Rect* arena) {
    if (fullscreen && fillHeight) {
        // The whole height (or width), square pixels kept, black beside it.
        int side = width < height ? width : height;
        *arena = {(width - side) / 2, (height - side) / 2, side, side};
        return (side + ARENA_SIZE - 1) / ARENA_SIZE;
    }
    int32_t scale = scaleToFit(width, height);
    int used = ARENA_SIZE * scale;
    if (!fullscreen && !bareWindow) {
        int32_t tall = height / (ARENA_SIZE + STRIP_WINDOW_ROWS);
        scale = tall < scale ? tall : scale;
        scale = scale < 1 ? 1 : scale;
        used = windowHeightAt(scale);
    }
    *arena = {(width - ARENA_SIZE * scale) / 2, (height - used) / 2, ARENA_SIZE * scale,
              ARENA_SIZE * scale};
    return scale;
}

// The strip beside the arena: laid out when the text or the output changed, its picture redrawn
// and uploaded only when that changed what it shows, then copied scaled.
static void drawStrip(int width, int height, const SDL_Rect* arena, int32_t scale) {
    StripPlacement placement = {width, height, *arena, scale};
    if (!stripLaidOut || std::strcmp(stripText, stripPicture.text) != 0 ||
        std::memcmp(&placement, &stripPlacedFor, sizeof placement) != 0) {
        stripLayout = layoutStrip(stripText, width, height, arena->x, arena->y, scale);
        stripPlacedFor = placement;
        stripLaidOut = 1;
    }
    const StripLayout* layout = &stripLayout;
    if (layout->place == STRIP_NOWHERE || layout->width <= 0) {
        return;
    }
    if (updateStripPicture(&stripPicture, stripText, layout)) {
        SDL_Rect block = {0, 0, layout->width, layout->height};
        SDL_UpdateTexture(stripTexture, &block, stripPicture.pixels, STRIP_PICTURE_WIDTH * 4);
    }
    SDL_Rect source = {0, 0, layout->width, layout->height};
    SDL_Rect target = {layout->x, layout->y, layout->width * layout->fontScale,
                       layout->height * layout->fontScale};
    SDL_RenderCopy(renderer, stripTexture, &source, &target);
}

// The dim frame of one scaled pixel around the arena (in the window, the line above the strip).
static void drawArenaFrame(int width, int height, const SDL_Rect* arena, int32_t scale) {
    StripRect edges[4];
    int32_t count = arenaFrameEdges(width, height, arena->x, arena->y, scale, edges);
    SDL_SetRenderDrawColor(renderer, (ARENA_FRAME_GREY >> 16) & 0xFF,
                           (ARENA_FRAME_GREY >> 8) & 0xFF, ARENA_FRAME_GREY & 0xFF, 255);
    for (int32_t i = 0; i < count; i++) {
        SDL_Rect edge = {edges[i].x, edges[i].y, edges[i].w, edges[i].h};
        SDL_RenderFillRect(renderer, &edge);
    }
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

// Shows the picture in the window: the arena scaled, on black, and (but in the window without
// its strip) its frame and the status strip beside it.
void paintWindow() {
    if (renderer == nullptr || backBuffer.pixels == nullptr) {
        return;
    }
    int width = 0;
    int height = 0;
    if (SDL_GetRendererOutputSize(renderer, &width, &height) != 0) {
        return;
    }
    SDL_Rect arena;
    int32_t scale = placeArena(width, height, &arena);
    if (!prepareTexture(scale)) {
        return;
    }
    uploadPicture();
    paintWanted = 0;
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
    if (fullscreen && fillHeight) {
        // The strip is laid out beside the whole scales' box that holds the arena, so that it
        // never covers it; the arena goes without its frame.
        const int box = ARENA_SIZE * scale;
        SDL_Rect around = {arena.x - (box - arena.w) / 2, arena.y - (box - arena.h) / 2, box, box};
        drawStrip(width, height, &around, scale);
    } else if (fullscreen || !bareWindow) {
        drawArenaFrame(width, height, &arena, scale);
        drawStrip(width, height, &arena, scale);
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
    keepPlaceAfterFullscreen();
    // The rules may have changed state without a caption (a level cleared, the title back).
    composeStatus();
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

// path made absolute with the working directory, for a message.
static void absolutePath(const char* path, char* out, size_t size) {
    char cwd[4096];
    if (path[0] == '/' || getcwd(cwd, sizeof cwd) == nullptr) {
        std::snprintf(out, size, "%s", path);
        return;
    }
    if (path[0] == '.' && path[1] == '/') path += 2;
    std::snprintf(out, size, "%s/%s", cwd, path);
}

// Why the sheet at path could not be used, for the start's last line.
static const char* sheetProblem(const char* path) {
    struct stat info;
    if (stat(path, &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "is missing" : "cannot be read";
    }
    if (!S_ISREG(info.st_mode)) {
        return "is not a file";
    }
    int fd = -1;
    int64_t size = 0;
    GameFileState state = openGameFile(path, &fd, &size);
    if (state == GAME_FILE_OPEN) {
        close(fd);
        return "is not a picture the game can use (a BMP of at most 4096 pixels a side)";
    }
    return state == GAME_FILE_UNREADABLE ? "cannot be read" : "is missing";
}

// The one line for a sheet that could not be loaded: its full path and what is wrong with it,
// and, where the working directory was looked in first (it had no karv.bmp), that place too.
static int32_t sheetFailure(const char* path, int32_t dataGiven) {
    char full[4200];
    absolutePath(path, full, sizeof full);
    const char* problem = sheetProblem(path);
    if (!dataGiven && std::strchr(path, '/') != nullptr) {
        char here[4200];
        absolutePath("karv.bmp", here, sizeof here);
        return failStart("no sprite sheet: %s is missing, and %s %s", here, full, problem);
    }
    return failStart("the sprite sheet %s %s", full, problem);
}

// Loads the sprite sheet and gives the back buffer its black pixels. Returns 0 after the line
// that says why when "karv.bmp" is missing, unreadable or refused.
static int32_t initSurfaces(int32_t dataGiven) {
    const char* path = gameFile("karv.bmp");
    if (!readBitmapFile(path, &sheetBitmap)) {
        return sheetFailure(path, dataGiven);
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

// A display variable's value for a message: quoted, or "unset".
static void describeVariable(const char* name, char* out, size_t size) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        std::snprintf(out, size, "%s unset", name);
    } else {
        std::snprintf(out, size, "%s='%.200s'", name, value);
    }
}

// Whether the Wayland library can look for WAYLAND_DISPLAY's socket: an absolute path, or a
// name in an absolute XDG_RUNTIME_DIR (without one it prints a complaint of its own on stderr).
static int32_t waylandReachable() {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return name != nullptr && (name[0] == '/' || (runtime != nullptr && runtime[0] == '/'));
}

// Opens the display. Left to itself SDL tries every driver in turn (the Wayland library
// complaining on stderr) and falls back to its offscreen one, whose window nobody sees: that is
// no start-up, unless a test asked for such a driver by name. Unless SDL_VIDEODRIVER chooses,
// SDL gets only the drivers a display variable points to. Returns 0 after the line that names
// the variables looked at.
static int32_t openDisplay() {
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const int32_t hasX11 = std::getenv("DISPLAY") != nullptr;
    if (asked == nullptr && !hasX11 && std::getenv("WAYLAND_DISPLAY") == nullptr) {
        return failStart("no display: neither DISPLAY nor WAYLAND_DISPLAY is set");
    }
    char x11[256];
    char wayland[256];
    describeVariable("DISPLAY", x11, sizeof x11);
    describeVariable("WAYLAND_DISPLAY", wayland, sizeof wayland);
    if (asked == nullptr) {
        const int32_t hasWayland = waylandReachable();
        if (!hasX11 && !hasWayland) {
            return failStart(
                "cannot open the display (%s, %s): XDG_RUNTIME_DIR is not set to an "
                "absolute folder",
                x11, wayland);
        }
        SDL_SetHint(SDL_HINT_VIDEODRIVER,
                    hasX11 && hasWayland ? "x11,wayland" : (hasX11 ? "x11" : "wayland"));
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return failStart("cannot open the display (%s, %s): %s", x11, wayland, SDL_GetError());
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (asked == nullptr && (driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
                             std::strcmp(driver, "dummy") == 0)) {
        return failStart("cannot open the display (%s, %s)", x11, wayland);
    }
    return 1;
}

// The frame the window manager puts around the client area, in pixels.
struct FrameBorders {
    int top;
    int left;
    int bottom;
    int right;
};

static FrameBorders frameBorders() {
    FrameBorders borders = {0, 0, 0, 0};
    if (mainWindow == nullptr || SDL_GetWindowBordersSize(mainWindow, &borders.top, &borders.left,
                                                          &borders.bottom, &borders.right) != 0) {
        return FrameBorders{0, 0, 0, 0};
    }
    return borders;
}

// Whether the window at scale, its client area's top-left at (x, y) and framed by borders, lies
// wholly inside the usable area.
static int32_t windowFits(const SDL_Rect* usable, const FrameBorders* borders, int32_t scale, int x,
                          int y) {
    int width = ARENA_SIZE * scale;
    int height = windowHeightAt(scale);
    return x - borders->left >= usable->x && y - borders->top >= usable->y &&
           x + width + borders->right <= usable->x + usable->w &&
           y + height + borders->bottom <= usable->y + usable->h;
}

// Set by placeWindowAt: the window goes where the player left it, its frame's corner there.
static int32_t savedPlace = 0;
static int savedFrameX = 0;
static int savedFrameY = 0;
// Set when a saved place left some of the window off its screen: it is centred instead.
static int32_t centredInstead = 0;
// Set once the player has moved the window from where the game put it (windowX, windowY then
// follow the player's place).
static int32_t movedByPlayer = 0;

// The windowed scale and place, the window manager's frame counted: SCALE_DEFAULT is 2 where
// that whole window fits the usable area, else 1; SCALE_AUTO the largest that fits. The window
// stays at (100, 80) where it fits there, and is centred where it does not (its top-left kept
// on the usable area when even that is too small); a place the player left it at wins where the
// whole window, frame and all, lies on the usable area there.
static void placeWindow(const FrameBorders* borders) {
    SDL_Rect usable;
    int display = mainWindow != nullptr ? SDL_GetWindowDisplayIndex(mainWindow) : 0;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) {
        windowScale = scaleAsked >= 1 ? scaleAsked : 1;
        return;
    }
    int32_t scale = scaleAsked;
    if (scaleAsked == SCALE_AUTO || scaleAsked == SCALE_DEFAULT) {
        int32_t most = scaleAsked == SCALE_AUTO ? SCALE_MAX : 2;
        for (scale = most; scale > 1; scale--) {
            int width = ARENA_SIZE * scale + borders->left + borders->right;
            int height = windowHeightAt(scale) + borders->top + borders->bottom;
            if (width <= usable.w && height <= usable.h) break;
        }
    }
    windowScale = scale;
    if (movedByPlayer) return;  // where the player put it in this run
    if (savedPlace) {
        // Where the player left it (its frame's corner), the frame as it is now.
        if (windowFits(&usable, borders, scale, savedFrameX + borders->left,
                       savedFrameY + borders->top)) {
            windowX = savedFrameX + borders->left;
            windowY = savedFrameY + borders->top;
            return;
        }
        savedPlace = 0;
        centredInstead = 1;
    }
    if (!centredInstead && windowFits(&usable, borders, scale, WINDOW_X, WINDOW_Y)) {
        windowX = WINDOW_X;
        windowY = WINDOW_Y;
        return;
    }
    int outerWidth = ARENA_SIZE * scale + borders->left + borders->right;
    int outerHeight = windowHeightAt(scale) + borders->top + borders->bottom;
    int left = usable.x + (usable.w - outerWidth) / 2;
    int top = usable.y + (usable.h - outerHeight) / 2;
    windowX = (left > usable.x ? left : usable.x) + borders->left;
    windowY = (top > usable.y ? top : usable.y) + borders->top;
}

// Puts the window at windowScale and (windowX, windowY), where it is not there already.
static void applyWindowPlace() {
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(mainWindow, &width, &height);
    if (width != ARENA_SIZE * windowScale || height != windowHeightAt(windowScale)) {
        SDL_SetWindowSize(mainWindow, ARENA_SIZE * windowScale, windowHeightAt(windowScale));
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(mainWindow, &x, &y);
    if (x != windowX || y != windowY) {
        SDL_SetWindowPosition(mainWindow, windowX, windowY);
    }
}

static void keepPlaceAfterFullscreen() {
    if (!placePending || fullscreen) {
        return;
    }
    if (static_cast<Sint32>(SDL_GetTicks() - placeDeadline) >= 0) {
        placePending = 0;
        return;
    }
    FrameBorders borders = frameBorders();
    if (borders.top != 0 || borders.left != 0 || borders.bottom != 0 || borders.right != 0) {
        placeWindow(&borders);
        applyWindowPlace();
    }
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
        return failStart("cannot draw in the window: %s", SDL_GetError());
    }
    SDL_RendererInfo info;
    softwareRenderer =
        SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    stripTexture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                     STRIP_PICTURE_WIDTH, STRIP_PICTURE_HEIGHT);
    if (stripTexture == nullptr) {
        return failStart("cannot draw in the window: %s", SDL_GetError());
    }
    SDL_SetTextureScaleMode(stripTexture, SDL_ScaleModeNearest);
    // A paint that finds the window at another scale makes the texture again.
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Rect arena;
    if (!prepareTexture(placeArena(width, height, &arena))) {
        return failStart("cannot draw in the window: %s", SDL_GetError());
    }
    return 1;
}

int32_t openVideo(const Settings* settings, int32_t dataGiven) {
    if (!openDisplay()) {
        return 0;
    }
    bareWindow = settings->classic || !settings->statusStrip;
    scaleAsked = settings->scale;
    if (settings->classic && scaleAsked == SCALE_DEFAULT) scaleAsked = 1;
    fillHeight = settings->scaling == SCALING_FILL;
    // The frame is not known before the window is shown: placed as if it had none, then again
    // once shown (showWindow).
    FrameBorders none = {0, 0, 0, 0};
    placeWindow(&none);
    fullscreen = settings->fullscreen != 0;
    Uint32 flags = SDL_WINDOW_HIDDEN | (fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    mainWindow = SDL_CreateWindow("karvold", windowX, windowY, ARENA_SIZE * windowScale,
                                  windowHeightAt(windowScale), flags);
    if (mainWindow == nullptr) {
        return failStart("cannot make the window: %s", SDL_GetError());
    }
    setWindowIcon();
    composeStatus();
    return openRenderer() && initSurfaces(dataGiven);
}

// Where the windowed game's client area sits now: when that is not where the game put it, the
// player moved it (the window manager's reports of the game's own places, the frame's arrival
// at the start among them, are no move), and the game keeps it there from now on.
static void notePlayerMove() {
    if (mainWindow == nullptr || fullscreen) return;
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(mainWindow, &x, &y);
    if (x == windowX && y == windowY) return;
    movedByPlayer = 1;
    windowX = x;
    windowY = y;
}

int32_t playerWindowPlace(int* frameX, int* frameY) {
    notePlayerMove();
    if (!movedByPlayer) return 0;
    FrameBorders borders = frameBorders();
    *frameX = windowX - borders.left;
    *frameY = windowY - borders.top;
    return 1;
}

void toggleFullscreen() {
    if (mainWindow == nullptr) {
        return;
    }
    int32_t on = !fullscreen;
    if (on) notePlayerMove();
    if (SDL_SetWindowFullscreen(mainWindow, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return;
    }
    fullscreen = on;
    if (!on) {
        SDL_SetWindowSize(mainWindow, ARENA_SIZE * windowScale, windowHeightAt(windowScale));
        SDL_SetWindowPosition(mainWindow, windowX, windowY);
        placePending = 1;
        placeDeadline = SDL_GetTicks() + PLACE_WAIT_MS;
    }
    paintWindow();
}

void showWindow() {
    SDL_ShowWindow(mainWindow);
    if (!fullscreen) {
        // The window manager has framed the window by now, and SDL hears of the frame's size at
        // its next look at the events: the scale and place are chosen again with it counted.
        SDL_PumpEvents();
        FrameBorders borders = frameBorders();
        placeWindow(&borders);
        applyWindowPlace();
    }
    paintWindow();
}

void closeVideo() {
    releaseSurfaces();
    SDL_DestroyTexture(stripTexture);
    SDL_DestroyTexture(arenaTexture);
    SDL_DestroyRenderer(renderer);
    stripTexture = nullptr;
    arenaTexture = nullptr;
    textureScale = 0;
    renderer = nullptr;
}

int32_t zoomWindow(int32_t step) {
    if (mainWindow == nullptr || fullscreen) {
        return 0;
    }
    int32_t scale = windowScale + step;
    if (scale < 1 || scale > SCALE_MAX) {
        return 0;
    }
    int display = SDL_GetWindowDisplayIndex(mainWindow);
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(display < 0 ? 0 : display, &usable) != 0) {
        return 0;
    }
    notePlayerMove();
    FrameBorders borders = frameBorders();
    int width = ARENA_SIZE * scale;
    int height = windowHeightAt(scale);
    if (step > 0 && (width + borders.left + borders.right > usable.w ||
                     height + borders.top + borders.bottom > usable.h)) {
        return 0;
    }
    int x = 0;
    int y = 0;
    SDL_GetWindowPosition(mainWindow, &x, &y);
    // Grown past the screen's edge, it moves back onto the screen, its frame and all.
    if (x + width + borders.right > usable.x + usable.w) {
        x = usable.x + usable.w - width - borders.right;
    }
    if (y + height + borders.bottom > usable.y + usable.h) {
        y = usable.y + usable.h - height - borders.bottom;
    }
    if (x - borders.left < usable.x) x = usable.x + borders.left;
    if (y - borders.top < usable.y) y = usable.y + borders.top;
    scaleAsked = scale;
    windowScale = scale;
    windowX = x;
    windowY = y;
    SDL_SetWindowSize(mainWindow, width, height);
    SDL_SetWindowPosition(mainWindow, x, y);
    paintWindow();
    return scale;
}

void setStripInWindow(int32_t on) {
    if (mainWindow == nullptr || bareWindow == !on) {
        return;
    }
    bareWindow = !on;
    stripLaidOut = 0;
    paintWanted = 1;
    if (!fullscreen) {
        SDL_SetWindowSize(mainWindow, ARENA_SIZE * windowScale, windowHeightAt(windowScale));
    }
    composeStatus();  // the bare window's title may ask the key setup's question
    paintWindow();
}

void placeWindowAt(int x, int y) {
    if (mainWindow == nullptr) {
        return;
    }
    const SDL_Rect window = {x, y, ARENA_SIZE * windowScale, windowHeightAt(windowScale)};
    for (int display = 0; display < SDL_GetNumVideoDisplays(); display++) {
        SDL_Rect bounds;
        SDL_Rect common;
        // On a screen: some of it there, the corner that holds the caption bar most of all;
        // the whole window is looked for once its frame is known (placeWindow).
        if (SDL_GetDisplayBounds(display, &bounds) == 0 &&
            SDL_IntersectRect(&window, &bounds, &common) && x >= bounds.x && y >= bounds.y &&
            x < bounds.x + bounds.w && y < bounds.y + bounds.h) {
            savedPlace = 1;
            savedFrameX = x;
            savedFrameY = y;
            windowX = x;
            windowY = y;
            if (!fullscreen) {
                SDL_SetWindowPosition(mainWindow, x, y);
            }
            return;
        }
    }
}

void setFullscreenScaling(int32_t mode) {
    fillHeight = mode == SCALING_FILL;
    stripLaidOut = 0;
    paintWanted = 1;
    paintWindow();
}

void arenaPointOf(int x, int y, int32_t* arenaX, int32_t* arenaY) {
    int width = 0;
    int height = 0;
    *arenaX = -1;
    *arenaY = -1;
    if (renderer == nullptr || SDL_GetRendererOutputSize(renderer, &width, &height) != 0) return;
    // Mouse events come in window points; the renderer's output may be larger (a HiDPI screen).
    int windowWidth = width;
    int windowHeight = height;
    if (mainWindow != nullptr) SDL_GetWindowSize(mainWindow, &windowWidth, &windowHeight);
    if (windowWidth > 0 && windowHeight > 0) {
        x = static_cast<int>(static_cast<int64_t>(x) * width / windowWidth);
        y = static_cast<int>(static_cast<int64_t>(y) * height / windowHeight);
    }
    SDL_Rect arena;
    placeArena(width, height, &arena);
    if (arena.w <= 0 || arena.h <= 0 || x < arena.x || y < arena.y) return;
    *arenaX = static_cast<int32_t>(static_cast<int64_t>(x - arena.x) * ARENA_SIZE / arena.w);
    *arenaY = static_cast<int32_t>(static_cast<int64_t>(y - arena.y) * ARENA_SIZE / arena.h);
}
