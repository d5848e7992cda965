// The Windows game: the command line of the Linux game, start-up, the message loop that runs
// the ticks while the window is active and the game is not paused, the window's own keys,
// controllers and sound, and the close.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/sdl/sdl_options.h"
#include "platform/shared/settings.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_platform.h"
#include "storage/hiscore.h"
#include "storage/top_table.h"

static int32_t appActive = 0;
static int32_t paused = 0;
static int32_t escapeArmed = 0;
static int32_t bareWindow = 0;
static int32_t replayEnded = 0;
static int32_t closed = 0;

static Settings inForce;
static const char* settingsPath = nullptr;
static int32_t makeFolder = 0;
static int32_t startX = 0;
static int32_t startY = 0;

// The settings file chosen and read, with the command line laid over it for this run.
static void openSettings(const Options* options) {
    const char* path = nullptr;
    if (!options->noConfig) {
        path = options->configPath != nullptr ? options->configPath : settingsFile();
        makeFolder = options->configPath == nullptr;
    }
    if (!useSettingsFile(path)) {
        std::fprintf(stderr, "karvold: the settings file's name is too long; nothing is kept\n");
    } else {
        settingsPath = path;
    }
    loadSettings(&inForce);
    bindings = inForce.keys;
    if (options->scaleGiven) inForce.scale = options->scale;
    if (options->fullscreen) inForce.fullscreen = 1;
    if (options->classic) inForce.classic = 1;
    if (options->speed != 0) inForce.speed = options->speed;
    if (options->calmFlashes) inForce.calmFlashes = 1;
    calmFlashes = inForce.calmFlashes;
}

static void settingChanged(int32_t id) {
    if (settingsPath == nullptr) return;
    if (makeFolder) makeOwnFolder();  // a failure shows as a failed save
    saveSettings(&inForce, settingBit(id));
}

// The start key's name for the strip's words, upper case.
static void showSettingsInStrip(int32_t speed) {
    char startKey[KEY_NAME_SIZE] = "";
    if (bindings.actions[ACTION_START].count > 0) {
        std::snprintf(startKey, sizeof startKey, "%s", bindings.actions[ACTION_START].names[0]);
        for (char* c = startKey; *c != '\0'; c++) {
            if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
        }
    }
    showSettingsInWords(speed, startKey);
}

void requestClose() {
    if (mainWindow != nullptr) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

// Saves the high score (not after a replay), the window's place when it moved, ends the
// recording, and stops the ticks.
static void onClose() {
    if (closed) return;
    closed = 1;
    if (!replaying()) {
        makeOwnFolder();  // a failure shows as a failed save, with its reason
        if (!closeSession()) {
            std::fprintf(stderr, "karvold: %s\n", hiScoreSaveProblem());
        }
    }
    int32_t x = 0;
    int32_t y = 0;
    if (!inForce.classic && windowPlace(&x, &y) && (x != startX || y != startY)) {
        inForce.placed = 1;
        inForce.windowX = x;
        inForce.windowY = y;
        settingChanged(SETTING_WINDOW);
    }
    finishRecording();
    closeSound();
    appActive = 0;
}

static void setPaused(int32_t on) {
    paused = on != 0;
    if (!paused && escapeArmed) {
        escapeArmed = 0;
        showEscapeArmed(0);
    }
    showPaused(paused);
}

// Escape in a game (playing, not over, no replay, not the bare window): the first pauses and
// asks for another, which closes. Anywhere else it closes at once.
static void onEscape() {
    if (!bareWindow && !escapeArmed && appActive && playing && !gameOver && !replaying()) {
        escapeArmed = 1;
        showEscapeArmed(1);
        setPaused(1);
        return;
    }
    requestClose();
}

static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

static void stepSpeed() {
    if (replaying() || !titleIdle()) {
        showNotice(replaying() ? "SPEED: NOT IN A REPLAY" : "SPEED: ON THE TITLE");
        return;
    }
    if (recordingToFile()) {
        showNotice("SPEED: NOT WHILE RECORDING");
        return;
    }
    const int32_t next = nextSpeed(inForce.speed);
    inForce.speed = next;
    framePeriodMs = speedPeriodMs(next);
    showSettingsInStrip(next);
    char text[24];
    std::snprintf(text, sizeof text, "SPEED %d", static_cast<int>(next));
    showNotice(text);
    settingChanged(SETTING_SPEED);
}

static int32_t held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// The window's own keys, none of which touches a key slot. Returns 1 when the key was one.
static int32_t handleWindowKey(WPARAM key, LPARAM flags, int32_t alt) {
    const int32_t ctrl = held(VK_CONTROL);
    const int32_t plain = !alt && !ctrl && !held(VK_LWIN) && !held(VK_RWIN);
    if ((key == VK_F11 && plain) || (key == VK_RETURN && alt && !ctrl)) {
        toggleFullscreen();
        inForce.fullscreen = isFullscreen();
        settingChanged(SETTING_FULLSCREEN);
        return 1;
    }
    if (key == 'P' && plain) {
        setPaused(!paused);
        return 1;
    }
    if (key == 'M' && plain) {
        inForce.muted = !inForce.muted;
        setSoundMuted(inForce.muted);
        showNotice(inForce.muted ? "MUTED" : "SOUND ON");
        settingChanged(SETTING_MUTED);
        return 1;
    }
    const int32_t minus = key == VK_OEM_MINUS || key == VK_SUBTRACT;
    const int32_t equals = key == VK_OEM_PLUS || key == VK_ADD;
    if ((key == VK_OEM_MINUS || key == VK_OEM_PLUS) && plain) {
        inForce.volume = stepVolume(inForce.volume, key == VK_OEM_PLUS);
        setSoundVolume(inForce.volume);
        char text[24];
        std::snprintf(text, sizeof text, "VOLUME %d", static_cast<int>(inForce.volume));
        showNotice(text);
        settingChanged(SETTING_VOLUME);
        return 1;
    }
    if (key == VK_F3 && plain) {
        stepSpeed();
        return 1;
    }
    if (key == VK_F4 && plain) {
        inForce.calmFlashes = !inForce.calmFlashes;
        calmFlashes = inForce.calmFlashes;
        showNotice(calmFlashes ? "CALM FLASHES ON" : "CALM FLASHES OFF");
        settingChanged(SETTING_CALM_FLASHES);
        return 1;
    }
    if (key == VK_F5 && plain && !inForce.classic) {
        inForce.statusStrip = !inForce.statusStrip;
        bareWindow = !inForce.statusStrip;
        setStripInWindow(inForce.statusStrip);
        settingChanged(SETTING_STATUS_STRIP);
        return 1;
    }
    if (ctrl && !alt && (minus || equals)) {
        const int32_t scale = zoomWindow(equals ? 1 : -1);
        if (scale > 0) {
            inForce.scale = scale;
            settingChanged(SETTING_SCALE);
        }
        return 1;
    }
    if (key == VK_ESCAPE && !alt) {
        onEscape();
        return 1;
    }
    (void)flags;
    return 0;
}

static void onKey(WPARAM key, LPARAM flags, int32_t down, int32_t alt) {
    const int32_t repeat = (flags & (1 << 30)) != 0;
    if (down && !repeat && handleWindowKey(key, flags, alt)) {
        return;
    }
    // Alt combinations and repeats belong to the desktop; a release always goes through, and
    // while paused only releases do, as if the window had no focus.
    if (down && (repeat || alt || paused)) {
        return;
    }
    if (key == VK_ESCAPE) return;
    handleGameKey(key, flags, down);
}

static void onFocus(int32_t active) {
    appActive = active;
    if (!active) {
        releaseKeys();
        releasePads();
    }
    showFocusLost(!active);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        paintWindow(dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // the paint covers the whole client area
    case WM_ACTIVATEAPP:
        onFocus(wParam != 0);
        return 0;
    case WM_KILLFOCUS:
        if (appActive) onFocus(0);
        return 0;
    case WM_SETFOCUS:
        if (!appActive) onFocus(1);
        return 0;
    case WM_KEYDOWN:
    case WM_KEYUP:
        onKey(wParam, lParam, message == WM_KEYDOWN, 0);
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
        if (wParam == VK_F4) break;  // Alt+F4 closes, as everywhere
        onKey(wParam, lParam, message == WM_SYSKEYDOWN, (lParam & (1 << 29)) != 0);
        return 0;
    case WM_SYSCHAR:
        return 0;  // no beep for Alt+Enter
    case WM_LBUTTONDOWN:
        if (escapeArmed) setPaused(0);
        return 0;
    case WM_DPICHANGED:
        // Every pixel stays a whole block: only the frame follows the monitor's scale.
        keepClientSize();
        return 0;
    case WM_CLOSE:
        onClose();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static uint32_t titleTickDue = 0;

static uint32_t titleWait() {
    if (!replaying() || playing != 0) {
        return 0;
    }
    const uint32_t left = titleTickDue - readClock();
    return left <= static_cast<uint32_t>(framePeriodMs) ? left : 0;
}

static int32_t tickDue() {
    if (replaying()) {
        if (titleIdle()) skipReplayTicks();
        if (titleWait() != 0) return 0;
        const int32_t due = nextReplayTick();
        if (!due && !replayEnded) {
            replayEnded = 1;
            showReplayEnded();
        }
        return due;
    }
    return !titleIdle();
}

static void runTick() {
    if (playing == 0) {
        titleTickDue = readClock() + static_cast<uint32_t>(framePeriodMs);
    }
    tick();
    recordTick();
}

// While idle the loop wakes now and then: for a controller's buttons, a notice that runs out.
constexpr DWORD IDLE_WAKE_MS = 100;
constexpr DWORD PAD_WAKE_MS = 16;

// One message per pass; a tick only when none is waiting; otherwise a wait for the next.
static int32_t runLoop() {
    MSG message;
    for (;;) {
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                return static_cast<int32_t>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        if (closed) continue;
        const int32_t ticking = appActive && !paused;
        const int32_t padsThere = pollPads(ticking);
        refreshWindow();
        if (ticking && tickDue()) {
            runTick();
            continue;
        }
        DWORD wait = padsThere ? PAD_WAKE_MS : IDLE_WAKE_MS;
        const uint32_t title = titleWait();
        if (title > 0 && title < wait) wait = title;
        waitForMessage(wait);
    }
}

// The command line as the C runtime's narrow strings, argv[0] the program.
static char** narrowArguments(int* count) {
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), count);
    if (wide == nullptr) {
        *count = 0;
        return nullptr;
    }
    char** out = static_cast<char**>(std::calloc(static_cast<size_t>(*count) + 1, sizeof(char*)));
    for (int i = 0; out != nullptr && i < *count; i++) {
        int n = WideCharToMultiByte(CP_ACP, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
        out[i] = static_cast<char*>(std::calloc(static_cast<size_t>(n > 0 ? n : 1), 1));
        if (out[i] != nullptr && n > 0) {
            WideCharToMultiByte(CP_ACP, 0, wide[i], -1, out[i], n, nullptr, nullptr);
        }
    }
    LocalFree(wide);
    return out;
}

// --replay-top N: game N of the top-ten table beside the high score, replayed as --replay plays
// a file.
static int32_t replayTableGame(int32_t entry) {
    TopTable table;
    char path[HISCORE_PATH_SIZE];
    if (loadTopTable(&table) != TOP_READ || entry < 1 || entry > table.count) {
        std::fprintf(stderr, "karvold: the top-ten table has no game %d\n", entry);
        return 0;
    }
    const TopEntry* game = &table.entries[entry - 1];
    if (game->recording == TOP_NO_RECORDING ||
        !topRecordingPath(game->recording, path, sizeof path)) {
        std::fprintf(stderr, "karvold: game %d of the top-ten table kept no recording\n", entry);
        return 0;
    }
    return openReplay(path);
}

static int32_t startGame(HINSTANCE instance, int showCommand, const Options* options) {
    bareWindow = inForce.classic || !inForce.statusStrip;
    if (options->recordPath != nullptr && !openRecording(options->recordPath)) {
        return 1;
    }
    if (options->replayPath != nullptr && !openReplay(options->replayPath)) {
        abandonRecording();
        return 2;
    }
    if (options->replayTop != 0 && !replayTableGame(options->replayTop)) {
        return 2;
    }
    openClock();
    if (!openWindow(instance, &inForce) || !initSession()) {
        abandonRecording();
        return 1;
    }
    if (replaying()) startReplay();
    const int32_t speed = replaying() ? replaySpeed() : inForce.speed;
    framePeriodMs = speedPeriodMs(speed);
    showSettingsInStrip(speed);
    openPads();
    openSound();  // without a device the game runs silent
    setSoundMuted(inForce.muted);
    setSoundVolume(inForce.volume);
    showWindow(showCommand);
    windowPlace(&startX, &startY);
    startRecording(hiScore, speed);
    runLoop();
    writeFrameLog();
    closeWindow();
    closeClock();
    return 0;
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    _set_error_mode(_OUT_TO_STDERR);  // an assert prints, never waits on a dialog
    startFrameLog(std::getenv("KARVOLD_FRAME_LOG"));
    openMessages();
    int argc = 0;
    char** argv = narrowArguments(&argc);
    Options options;
    int32_t status = 0;
    if (argv == nullptr || !parseOptions(argc, argv, &options, &status)) {
        closeMessages();
        return argv == nullptr ? 1 : status;
    }
    if (!chooseFolders(options.data)) {
        closeMessages();
        return 1;
    }
    openSettings(&options);
    if (options.help) {
        status = printHelp();
        closeMessages();
        return status;
    }
    status = startGame(instance, showCommand, &options);
    closeMessages();
    return status;
}
