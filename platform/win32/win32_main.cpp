// The Windows game: the command line of the Linux game, start-up, the message loop that runs
// the ticks while the shell lets the rules run, the window's own keys as the shell's commands,
// controllers and sound, and the close.
#include <windows.h>
// After windows.h, which they need.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/sdl/sdl_options.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/shell_platform.h"
#include "storage/hiscore.h"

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
    // The original's window for this run: its size, place and fullscreen are the command line's
    // alone (the volume and the keys stay the player's).
    if (options->classic) {
        if (!options->scaleGiven) inForce.scale = SETTINGS_SCALE_DEFAULT;
        inForce.fullscreen = options->fullscreen;
        inForce.placed = 0;
    }
    calmFlashes = inForce.calmFlashes;
}

int32_t shellSaveSettings(const Settings* settings, uint32_t changed, int32_t* error) {
    *error = 0;
    if (settingsPath == nullptr) return 1;  // --no-config: nothing is kept, as asked
    errno = 0;
    if (makeFolder && !makeOwnFolder()) {
        *error = errno;  // the save below fails too and says so
    }
    errno = 0;
    if (saveSettings(settings, changed)) return 1;
    if (settingsSaveProblem()[0] == '\0') return 1;  // nothing to write: nothing lost
    if (*error == 0) *error = errno;
    return 0;
}

void requestClose() {
    if (mainWindow != nullptr) PostMessageW(mainWindow, WM_CLOSE, 0, 0);
}

// Saves the high score (not after a replay), the window's place when the player moved it, ends
// the recording, and stops the ticks.
static void onClose() {
    if (closed) return;
    closed = 1;
    shellClose();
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
        int32_t error = 0;
        shellSaveSettings(&inForce, settingBit(SETTING_WINDOW), &error);
    }
    finishRecording();
    closeSound();
}

static int32_t held(int virtualKey) { return (GetKeyState(virtualKey) & 0x8000) != 0; }

// The window's own keys as the shell's commands, none of which touches a key slot: F11 and
// Alt+Enter switch fullscreen, P pauses, M mutes, - and = step the volume, F3 the game speed,
// F4 calm flashes, F5 the strip, Ctrl+= and Ctrl+- the window's size, F1 the help, F2 (K on the
// title, while no action has it) the key setup, Escape pauses or closes. Returns 1 when the key
// was one of them.
static int32_t handleWindowKey(WPARAM key, LPARAM flags, int32_t alt) {
    const int32_t ctrl = held(VK_CONTROL);
    const int32_t plain = !alt && !ctrl && !held(VK_LWIN) && !held(VK_RWIN);
    if ((key == VK_F11 && plain) || (key == VK_RETURN && alt && !ctrl)) {
        return shellCommand(SHELL_FULLSCREEN);
    }
    if (ctrl && !alt && (key == VK_OEM_PLUS || key == VK_ADD)) {
        return shellCommand(SHELL_ZOOM_IN);
    }
    if (ctrl && !alt && (key == VK_OEM_MINUS || key == VK_SUBTRACT)) {
        return shellCommand(SHELL_ZOOM_OUT);
    }
    struct WindowKey {
        WPARAM key;
        int32_t command;
    };
    static const WindowKey PLAIN_KEYS[] = {
        {'P', SHELL_PAUSE},
        {'M', SHELL_MUTE},
        {VK_OEM_MINUS, SHELL_VOLUME_DOWN},
        {VK_OEM_PLUS, SHELL_VOLUME_UP},
        {VK_F3, SHELL_SPEED},
        {VK_F4, SHELL_CALM},
        {VK_F5, SHELL_STRIP},
        {VK_F1, SHELL_HELP},
    };
    for (const WindowKey& windowKey : PLAIN_KEYS) {
        if (key == windowKey.key && plain) return shellCommand(windowKey.command);
    }
    const char* name = keyNameOfMessage(key, flags);
    const int32_t setupKey =
        key == VK_F2 ||
        (key == 'K' && !playing && (name == nullptr || boundAction(&bindings, name) < 0));
    if (setupKey && plain && shellCommand(SHELL_KEY_SETUP)) {
        return 1;
    }
    if (key == VK_ESCAPE && !alt) {
        return shellCommand(SHELL_ESCAPE);
    }
    return 0;
}

// While a setup runs every key press goes to it, by its name: the modifier keys are refused,
// the lock keys and F2 wait on. Returns 1 when taken.
static int32_t handleSetupKey(WPARAM key, LPARAM flags, int32_t down) {
    if (!shellSetupRunning()) return 0;
    if (!down || (flags & (1 << 30)) != 0) return 1;
    int32_t kind = SETUP_KEY_PLAIN;
    if (key == VK_ESCAPE) {
        kind = SETUP_KEY_ESCAPE;
    } else if (key == VK_BACK) {
        kind = SETUP_KEY_BACKSPACE;
    } else if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU || key == VK_LWIN ||
               key == VK_RWIN) {
        kind = SETUP_KEY_MODIFIER;
    } else if (key == VK_F2 || key == VK_NUMLOCK || key == VK_CAPITAL || key == VK_SCROLL) {
        kind = SETUP_KEY_IGNORED;
    }
    const char* name = keyNameOfMessage(key, flags);
    return shellSetupKey(name != nullptr ? name : "", kind);
}

static void onKey(WPARAM key, LPARAM flags, int32_t down, int32_t alt) {
    const int32_t repeat = (flags & (1 << 30)) != 0;
    if (handleSetupKey(key, flags, down)) {
        return;
    }
    if (down && !repeat && handleWindowKey(key, flags, alt)) {
        return;
    }
    // Alt combinations and repeats belong to the desktop; a release always goes through.
    if ((down && (repeat || alt)) || key == VK_ESCAPE) {
        return;
    }
    handleGameKey(key, flags, down);
}

static void onFocus(int32_t active) {
    if (!active) {
        releaseKeys();
        releasePads();
    }
    shellCommand(active ? SHELL_FOCUS_GAINED : SHELL_FOCUS_LOST);
}

static void onPointer(LPARAM where, int32_t clicked) {
    int32_t x = 0;
    int32_t y = 0;
    arenaPointOf(static_cast<int16_t>(LOWORD(where)), static_cast<int16_t>(HIWORD(where)), &x, &y);
    shellPointer(x, y, clicked);
}

static int32_t focused = 0;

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
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        const int32_t active = message == WM_ACTIVATEAPP ? wParam != 0 : message == WM_SETFOCUS;
        if (active != focused) {
            focused = active;
            onFocus(active);
        }
        return 0;
    }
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
        onPointer(lParam, 1);
        return 0;
    case WM_MOUSEMOVE:
        onPointer(lParam, 0);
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

static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

static uint32_t titleTickDue = 0;

static uint32_t titleWait() {
    if (!replaying() || playing != 0) {
        return 0;
    }
    const uint32_t left = titleTickDue - readClock();
    return left <= static_cast<uint32_t>(framePeriodMs) ? left : 0;
}

// Whether a tick should run now that the rules may run: the recording's next tick in a replay;
// otherwise any tick but an idle one on the title screen.
static int32_t tickDue() {
    if (replaying()) {
        if (titleIdle()) skipReplayTicks();
        if (titleWait() != 0) return 0;
        const int32_t due = nextReplayTick();
        if (!due && !replayEnded) {
            replayEnded = 1;
            shellReplayEnded();
        }
        return due;
    }
    return !titleIdle();
}

static void runTick() {
    if (playing == 0) {
        titleTickDue = readClock() + static_cast<uint32_t>(framePeriodMs);
    }
    shellTick();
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
        if (closed) {
            waitForMessage(IDLE_WAKE_MS);
            continue;
        }
        const int32_t padsThere = pollPads();
        refreshWindow();
        DWORD wait = padsThere ? PAD_WAKE_MS : IDLE_WAKE_MS;
        if (shellBusy()) {
            if (shellStep()) continue;
        } else if (shellRulesMayRun() && tickDue()) {
            runTick();
            continue;
        } else if (shellIdle()) {
            wait = 0;
        }
        const uint32_t title = titleWait();
        if (title > 0 && title < wait) wait = title;
        if (wait > 0) waitForMessage(wait);
    }
}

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

static int32_t startGame(HINSTANCE instance, int showCommand, const Options* options) {
    if (options->recordPath != nullptr && !openRecording(options->recordPath)) {
        return 1;
    }
    if (options->replayPath != nullptr && !openReplay(options->replayPath)) {
        abandonRecording();
        return 2;
    }
    // The table lives beside the high score, which the folders have found.
    char topPath[HISCORE_PATH_SIZE];
    if (options->replayTop != 0 &&
        (!topRecordingOf(options->replayTop, topPath, sizeof topPath) || !openReplay(topPath))) {
        return 2;
    }
    openClock();
    if (!openWindow(instance, &inForce) || !initSession()) {
        abandonRecording();
        return 1;
    }
    if (replaying()) startReplay();
    // Only the time between ticks changes with the speed: a replay runs at its recording's.
    const int32_t speed = replaying() ? replaySpeed() : inForce.speed;
    framePeriodMs = speedPeriodMs(speed);
    const ShellSetup setup = {&inForce, replaying(), speed, inForce.fullscreen, 0};
    initShell(&setup);
    openPads();
    showWindow(showCommand);
    // After the window: the cues' decoding and the device's opening do not hold up its first
    // frame (the title waits for the focus anyway), and a cue can only come once it ticks.
    if (!openSound()) shellNotice("NO SOUND DEVICE");  // the game runs silent
    setSoundMuted(inForce.muted);
    setSoundVolume(inForce.volume);
    windowPlace(&startX, &startY);
    startRecording(hiScore, speed);  // only now: a start that failed has left the file as it was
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
    // A settings save rewrites its file whole: never one of the game's other files.
    if (options.configPath != nullptr && !mayKeepSettingsIn(options.configPath)) {
        std::fprintf(stderr,
                     "karvold: cannot keep the settings in '%s': it is one of the game's own "
                     "files\n",
                     options.configPath);
        closeMessages();
        return 1;
    }
    openSettings(&options);
    if (options.help) {
        status = printHelp();
        closeMessages();
        return status;
    }
    status = dataFolderUsable(options.data) ? startGame(instance, showCommand, &options) : 1;
    closeMessages();
    return status;
}
