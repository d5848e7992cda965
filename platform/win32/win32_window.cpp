// The Windows game's window and picture: the class with the .exe's icon, the window placed as
// the Linux game places its own (client area at (100, 80) where it fits, else centred on the
// work area, frame counted), the back buffer in a 32-bit DIB section shown with nearest-neighbour
// StretchDIBits only when it changed, the strip and the arena's frame from a second DIB section,
// borderless fullscreen on the window's monitor, the caption and the title picture.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "draw/frame.h"
#include "draw/strip.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/bindings.h"
#include "platform/shared/bitmap.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "shell/settings.h"
#include "shell/shell.h"

// The original's window: a caption, a system menu and a minimize box, no sizing border.
constexpr DWORD WINDOW_STYLE = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD FULLSCREEN_STYLE = WS_POPUP;
constexpr int WINDOW_X = 100;
constexpr int WINDOW_Y = 80;
constexpr WORD ICON_RESOURCE = 101;
constexpr DWORD NOTICE_MS = 2500;

HWND mainWindow = nullptr;

// The back buffer's pixels: a top-down DIB section, which StretchDIBits reads as it is.
static HBITMAP backSection = nullptr;
static BITMAPINFO backInfo;
static Bitmap sheetBitmap;
// Everything of the client area outside the arena: the strip's paper, the frame, the text.
static HBITMAP surroundSection = nullptr;
static BITMAPINFO surroundInfo;
static HDC surroundDc = nullptr;
static Surface surround = {nullptr, 0, 0, 0};
static StripPicture stripPicture;
static int32_t surroundDrawn = 0;

static int32_t pictureChanged = 1;
static int32_t paintWanted = 1;
static int32_t bareWindow = 0;
static int32_t classicWindow = 0;
static int32_t windowScale = 1;
static int32_t fullscreen = 0;
static RECT windowedRect;

static char gameCaption[CAPTION_SIZE] = "karvold";
static char stripText[STRIP_TEXT_SIZE] = "";
static char windowTitle[CAPTION_SIZE + 16] = "";
// Fullscreen scales the arena by whole multiples, or fills the height (SCALING_FILL).
static int32_t fillHeight = 0;

constexpr int32_t FRAME_LOG_SIZE = 1 << 16;
static const char* frameLogPath = nullptr;
static LARGE_INTEGER frameLog[FRAME_LOG_SIZE];
static int32_t frameLogCount = 0;

static int32_t failStart(const char* what, const char* detail) {
    std::fprintf(stderr, "karvold: %s%s\n", what, detail);
    return 0;
}

// Composes the strip's text and the window's title (the shell says what they are), and marks
// the window for a paint when the strip's text changed.
static void composeStatus() {
    char text[STRIP_TEXT_SIZE];
    shellStripText(gameCaption, text, sizeof text);
    if (std::strcmp(text, stripText) != 0) {
        std::memcpy(stripText, text, sizeof stripText);
        surroundDrawn = 0;
        paintWanted = 1;
    }
    char title[sizeof windowTitle];
    shellWindowTitle(gameCaption, title, sizeof title);
    if (std::strcmp(title, windowTitle) != 0) {
        std::memcpy(windowTitle, title, sizeof windowTitle);
        wchar_t wide[sizeof windowTitle];
        widenText(windowTitle, wide, static_cast<int32_t>(sizeof windowTitle));
        if (mainWindow != nullptr) SetWindowTextW(mainWindow, wide);
    }
}

void setCaption(const char* text) {
    if (rulesUnseen) return;  // a recording checked behind the title
    std::snprintf(gameCaption, sizeof gameCaption, "%s", text);
    composeStatus();
}

const char* rulesCaption() { return gameCaption; }

void refreshWindow() {
    composeStatus();
    if (paintWanted && mainWindow != nullptr) {
        InvalidateRect(mainWindow, nullptr, FALSE);
        UpdateWindow(mainWindow);
    }
}

// The client area's size at scale: the arena and, but in the bare window, the strip below it.
static SIZE clientSizeAt(int32_t scale) {
    return {ARENA_SIZE * scale, (ARENA_SIZE + (bareWindow ? 0 : STRIP_WINDOW_ROWS)) * scale};
}

// Windows 10's frame sizes at a monitor's own DPI (the manifest declares per-monitor awareness),
// looked up at run time: older systems frame every window at the system's DPI.
typedef BOOL(WINAPI* AdjustForDpiCall)(LPRECT, DWORD, BOOL, DWORD, UINT);
typedef UINT(WINAPI* DpiForWindowCall)(HWND);

// The window rectangle around a client area of size at (x, y), at the window's DPI.
static RECT frameAround(int x, int y, SIZE size) {
    static HMODULE user32 = GetModuleHandleW(L"user32.dll");
    static AdjustForDpiCall adjustForDpi = reinterpret_cast<AdjustForDpiCall>(
        reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
    static DpiForWindowCall dpiForWindow = reinterpret_cast<DpiForWindowCall>(
        reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    RECT rect = {x, y, x + size.cx, y + size.cy};
    const UINT dpi =
        mainWindow != nullptr && dpiForWindow != nullptr ? dpiForWindow(mainWindow) : 0;
    if (adjustForDpi == nullptr || dpi == 0 || !adjustForDpi(&rect, WINDOW_STYLE, FALSE, 0, dpi)) {
        AdjustWindowRectEx(&rect, WINDOW_STYLE, FALSE, 0);
    }
    return rect;
}

static int32_t inside(const RECT* outer, const RECT* inner) {
    return inner->left >= outer->left && inner->top >= outer->top && inner->right <= outer->right &&
           inner->bottom <= outer->bottom;
}

static RECT workAreaAt(POINT point) {
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

// The window's rectangle at scale: the client area at (100, 80) where the whole window fits the
// work area there, else the window centred on it (its corner kept on it when even that is too
// small). The original's window always goes to (100, 80).
static RECT placeWindow(int32_t scale) {
    const SIZE size = clientSizeAt(scale);
    RECT wanted = frameAround(WINDOW_X, WINDOW_Y, size);
    const RECT work = workAreaAt({WINDOW_X, WINDOW_Y});
    if (classicWindow || inside(&work, &wanted)) {
        return wanted;
    }
    const LONG width = wanted.right - wanted.left;
    const LONG height = wanted.bottom - wanted.top;
    LONG left = work.left + (work.right - work.left - width) / 2;
    LONG top = work.top + (work.bottom - work.top - height) / 2;
    left = left > work.left ? left : work.left;
    top = top > work.top ? top : work.top;
    return {left, top, left + width, top + height};
}

// The scale asked for as the window gets it: SETTINGS_SCALE_DEFAULT 2 where that window fits
// the work area, else 1 (1 for the original's window); SETTINGS_SCALE_AUTO the largest that
// fits.
static int32_t chooseScale(int32_t asked) {
    if (asked >= 1) {
        return asked > SETTINGS_SCALE_MAX ? SETTINGS_SCALE_MAX : asked;
    }
    if (asked == SETTINGS_SCALE_DEFAULT && classicWindow) {
        return 1;  // the original's window: 256 x 256
    }
    const RECT work = workAreaAt({WINDOW_X, WINDOW_Y});
    const int32_t largest = asked == SETTINGS_SCALE_AUTO ? SETTINGS_SCALE_MAX : 2;
    for (int32_t scale = largest; scale > 1; scale--) {
        RECT rect = frameAround(0, 0, clientSizeAt(scale));
        if (rect.right - rect.left <= work.right - work.left &&
            rect.bottom - rect.top <= work.bottom - work.top) {
            return scale;
        }
    }
    return 1;
}

static HBITMAP makeSection(BITMAPINFO* info, int32_t width, int32_t height, uint32_t** pixels) {
    *info = {};
    info->bmiHeader.biSize = sizeof info->bmiHeader;
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = -height;  // top-down, as the game's surfaces are
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 32;
    info->bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *pixels = static_cast<uint32_t*>(bits);
    return section;
}

// The surround's section at the client area's size, made again when that changed.
static void prepareSurround(int32_t width, int32_t height) {
    if (surroundSection != nullptr && surround.width == width && surround.height == height) {
        return;
    }
    // The old section leaves with its drawing context.
    if (surroundDc != nullptr) DeleteDC(surroundDc);
    surroundDc = CreateCompatibleDC(nullptr);
    if (surroundSection != nullptr) DeleteObject(surroundSection);
    uint32_t* pixels = nullptr;
    surroundSection = makeSection(&surroundInfo, width, height, &pixels);
    if (surroundSection != nullptr) SelectObject(surroundDc, surroundSection);
    surround = surroundSection != nullptr ? Surface{pixels, width, height, width}
                                          : Surface{nullptr, 0, 0, 0};
    surroundDrawn = 0;
}

// Where the arena goes in a width x height client area and at what scale: the window keeps
// the strip's rows below it; fullscreen and the bare window centre the largest that fits.
static int32_t placeArena(int32_t width, int32_t height, POINT* corner, int32_t* shown) {
    int32_t side = width < height ? width : height;
    if (fullscreen && fillHeight) {
        // The whole height (or width), square pixels kept, black beside it.
        *corner = {(width - side) / 2, (height - side) / 2};
        *shown = side;
        return (side + ARENA_SIZE - 1) / ARENA_SIZE;
    }
    int32_t scale = side / ARENA_SIZE;
    int32_t used = 0;
    if (!fullscreen && !bareWindow) {
        int32_t tall = height / (ARENA_SIZE + STRIP_WINDOW_ROWS);
        scale = tall < scale ? tall : scale;
        scale = scale < 1 ? 1 : scale;
        used = (ARENA_SIZE + STRIP_WINDOW_ROWS) * scale;
    } else {
        scale = scale < 1 ? 1 : scale;
        used = ARENA_SIZE * scale;
    }
    *corner = {(width - ARENA_SIZE * scale) / 2, (height - used) / 2};
    *shown = ARENA_SIZE * scale;
    return scale;
}

void paintWindow(HDC dc) {
    if (backBuffer.pixels == nullptr) {
        return;
    }
    RECT client;
    GetClientRect(mainWindow, &client);
    const int32_t width = client.right;
    const int32_t height = client.bottom;
    if (width <= 0 || height <= 0) {
        return;
    }
    POINT arena;
    int32_t side = 0;
    const int32_t scale = placeArena(width, height, &arena, &side);
    if (fullscreen || !bareWindow) {
        prepareSurround(width, height);
        if (surround.pixels != nullptr && !surroundDrawn) {
            // Filling the height, the strip goes beside the whole scales' box that holds the
            // arena, so that it never covers it (and the frame falls outside the screen).
            const int32_t box = ARENA_SIZE * scale;
            drawArenaSurround(&surround, arena.x - (box - side) / 2, arena.y - (box - side) / 2,
                              scale, stripText, &stripPicture);
            surroundDrawn = 1;
        }
        // The four margins around the arena, never the arena itself: it is not painted twice.
        const RECT margins[4] = {{0, 0, width, arena.y},
                                 {0, arena.y + side, width, height},
                                 {0, arena.y, arena.x, arena.y + side},
                                 {arena.x + side, arena.y, width, arena.y + side}};
        for (const RECT& margin : margins) {
            if (margin.right <= margin.left || margin.bottom <= margin.top) continue;
            BitBlt(dc, margin.left, margin.top, margin.right - margin.left,
                   margin.bottom - margin.top, surroundDc, margin.left, margin.top, SRCCOPY);
        }
    }
    // Nearest neighbour: every pixel an exact scale x scale block, never blurred.
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, arena.x, arena.y, side, side, 0, 0, ARENA_SIZE, ARENA_SIZE, backBuffer.pixels,
                  &backInfo, DIB_RGB_COLORS, SRCCOPY);
    pictureChanged = 0;
    paintWanted = 0;
}

void presentFrame() {
    if (rulesUnseen) return;  // a recording checked behind the title
    if (frameLogPath != nullptr && frameLogCount < FRAME_LOG_SIZE) {
        QueryPerformanceCounter(&frameLog[frameLogCount++]);
    }
    composeStatus();
    // The waits between levels and games present the same picture again: the window has it.
    if ((paintWanted || pictureChanged) && mainWindow != nullptr) {
        InvalidateRect(mainWindow, nullptr, FALSE);
        UpdateWindow(mainWindow);
    }
}

void renderFrame() {
    if (rulesUnseen) return;
    clearBackBuffer();
    drawFrame();
    pictureChanged = 1;
}

void showTitle() {
    if (rulesUnseen) return;
    loadPicture(gameFile("karv_t.bmp"));
    pictureChanged = 1;
    presentFrame();
}

static int32_t openSurfaces() {
    const char* path = gameFile("karv.bmp");
    if (!readBitmapFile(path, &sheetBitmap)) {
        return failStart("the sprite sheet is missing or not a picture the game can use: ", path);
    }
    spriteSheet = sheetBitmap.surface;
    uint32_t* pixels = nullptr;
    backSection = makeSection(&backInfo, ARENA_SIZE, ARENA_SIZE, &pixels);
    if (backSection == nullptr) {
        return failStart("the back buffer cannot be made", "");
    }
    backBuffer = {pixels, ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    clearBackBuffer();
    return 1;
}

int32_t openWindow(HINSTANCE instance, const Settings* settings) {
    classicWindow = settings->classic != 0;
    fillHeight = settings->scaling == SCALING_FILL;
    bareWindow = classicWindow || !settings->statusStrip;
    fullscreen = 0;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(ICON_RESOURCE));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(ICON_RESOURCE),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the arrow
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = L"karvold";
    RegisterClassExW(&windowClass);
    windowScale = chooseScale(settings->scale);
    RECT rect = placeWindow(windowScale);
    if (settings->placed && !classicWindow) {
        // Where the player left it, when that window lies on a screen.
        const LONG width = rect.right - rect.left;
        const LONG height = rect.bottom - rect.top;
        RECT there = {settings->windowX, settings->windowY, settings->windowX + width,
                      settings->windowY + height};
        if (MonitorFromRect(&there, MONITOR_DEFAULTTONULL) != nullptr) rect = there;
    }
    mainWindow = CreateWindowExW(0, L"karvold", L"karvold", WINDOW_STYLE, rect.left, rect.top,
                                 rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                 instance, nullptr);
    if (mainWindow == nullptr) {
        return failStart("the window cannot be made", "");
    }
    windowedRect = rect;
    if (!openSurfaces()) {
        return 0;
    }
    composeStatus();
    if (settings->fullscreen) toggleFullscreen();
    return 1;
}

void showWindow(int showCommand) {
    ShowWindow(mainWindow, showCommand);
    paintWanted = 1;
    UpdateWindow(mainWindow);
}

int32_t isFullscreen() { return fullscreen; }

void toggleFullscreen() {
    if (mainWindow == nullptr) return;
    if (!fullscreen) {
        GetWindowRect(mainWindow, &windowedRect);
        MONITORINFO info = {};
        info.cbSize = sizeof info;
        GetMonitorInfoW(MonitorFromWindow(mainWindow, MONITOR_DEFAULTTONEAREST), &info);
        const RECT screen = info.rcMonitor;
        fullscreen = 1;
        SetWindowLongPtrW(mainWindow, GWL_STYLE, FULLSCREEN_STYLE | WS_VISIBLE);
        SetWindowPos(mainWindow, HWND_TOP, screen.left, screen.top, screen.right - screen.left,
                     screen.bottom - screen.top, SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    } else {
        fullscreen = 0;
        SetWindowLongPtrW(mainWindow, GWL_STYLE, WINDOW_STYLE | WS_VISIBLE);
        SetWindowPos(mainWindow, nullptr, windowedRect.left, windowedRect.top,
                     windowedRect.right - windowedRect.left, windowedRect.bottom - windowedRect.top,
                     SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
    }
    surroundDrawn = 0;
    paintWanted = 1;
    InvalidateRect(mainWindow, nullptr, FALSE);
}

// The window at scale with its corner where it is, when it fits the work area there.
static int32_t resizeWindow(int32_t scale) {
    RECT now;
    GetWindowRect(mainWindow, &now);
    RECT client = {0, 0, 0, 0};
    ClientToScreen(mainWindow, reinterpret_cast<POINT*>(&client));
    RECT rect = frameAround(client.left, client.top, clientSizeAt(scale));
    const LONG dx = now.left - rect.left;
    const LONG dy = now.top - rect.top;
    OffsetRect(&rect, dx, dy);
    const RECT work = workAreaAt({now.left, now.top});
    if (!inside(&work, &rect) && scale > windowScale) {
        return 0;
    }
    windowScale = scale;
    SetWindowPos(mainWindow, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
    surroundDrawn = 0;
    paintWanted = 1;
    InvalidateRect(mainWindow, nullptr, FALSE);
    return 1;
}

void keepClientSize() {
    if (mainWindow != nullptr && !fullscreen) resizeWindow(windowScale);
}

int32_t zoomWindow(int32_t step) {
    const int32_t scale = windowScale + step;
    if (fullscreen || scale < 1 || scale > SETTINGS_SCALE_MAX || !resizeWindow(scale)) {
        return 0;
    }
    return scale;
}

void setStripInWindow(int32_t on) {
    if (classicWindow) return;
    bareWindow = !on;
    if (fullscreen) {
        paintWanted = 1;
        return;
    }
    resizeWindow(windowScale);
}

int32_t windowPlace(int32_t* x, int32_t* y) {
    if (mainWindow == nullptr || fullscreen || IsIconic(mainWindow)) {
        return 0;
    }
    RECT rect;
    GetWindowRect(mainWindow, &rect);
    *x = rect.left;
    *y = rect.top;
    return 1;
}

void closeWindow() {
    backBuffer = {nullptr, 0, 0, 0};
    spriteSheet = {nullptr, 0, 0, 0};
    freeBitmap(&sheetBitmap);
    if (backSection != nullptr) DeleteObject(backSection);
    backSection = nullptr;
    if (surroundDc != nullptr) DeleteDC(surroundDc);
    surroundDc = nullptr;
    if (surroundSection != nullptr) DeleteObject(surroundSection);
    surroundSection = nullptr;
    surround = {nullptr, 0, 0, 0};
}

static LARGE_INTEGER frameLogStart;

void showBackBuffer() {
    pictureChanged = 1;
    presentFrame();
}

void setFullscreenScaling(int32_t mode) {
    fillHeight = mode == SCALING_FILL;
    surroundDrawn = 0;
    paintWanted = 1;
    refreshWindow();
}

void arenaPointOf(int32_t x, int32_t y, int32_t* arenaX, int32_t* arenaY) {
    *arenaX = -1;
    *arenaY = -1;
    RECT client;
    if (mainWindow == nullptr || !GetClientRect(mainWindow, &client)) return;
    POINT arena;
    int32_t side = 0;
    placeArena(client.right, client.bottom, &arena, &side);
    if (side <= 0 || x < arena.x || y < arena.y) return;
    *arenaX = static_cast<int32_t>(static_cast<int64_t>(x - arena.x) * ARENA_SIZE / side);
    *arenaY = static_cast<int32_t>(static_cast<int64_t>(y - arena.y) * ARENA_SIZE / side);
}

void startFrameLog(const char* path) {
    frameLogPath = path;
    QueryPerformanceCounter(&frameLogStart);
}

void writeFrameLog() {
    if (frameLogPath == nullptr) return;
    FILE* file = std::fopen(frameLogPath, "w");
    if (file == nullptr) return;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::fprintf(file, "frequency %lld\n", static_cast<long long>(frequency.QuadPart));
    std::fprintf(file, "start %lld\n", static_cast<long long>(frameLogStart.QuadPart));
    for (int32_t i = 0; i < frameLogCount; i++) {
        std::fprintf(file, "%lld\n", static_cast<long long>(frameLog[i].QuadPart));
    }
    std::fclose(file);
}
