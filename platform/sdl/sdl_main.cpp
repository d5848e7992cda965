// The SDL window game: the command line, start-up, the event loop that feeds the key slots and
// runs the ticks while the window has the focus and the game is not paused, the window's own
// keys, and the close.
#include <SDL.h>
#include <errno.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/sdl/sdl_options.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/sdl/sdl_sound.h"
#include "platform/sdl/sdl_world.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "storage/hiscore.h"

// Set once a replay has run out; its last frame stands until the close.
static int32_t replayEnded = 0;

// Set by SIGHUP (the terminal closed, a logout), which SDL does not turn into a quit as it does
// SIGINT and SIGTERM; the loop closes the game when it sees it.
static volatile std::sig_atomic_t hangUp = 0;

static void onHangUp(int) { hangUp = 1; }

// Unless the game was started to ignore hang-ups (nohup), one closes it as SIGTERM does.
static void catchHangUp() {
    struct sigaction old;
    if (sigaction(SIGHUP, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = onHangUp;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

// Creates the hidden window, the surfaces and the session, opens the sound, and shows the
// window. Returns 0 at the first step that fails; nothing has been shown then.
static int32_t initWindow(const Options* options) {
    const Settings* settings = playerSettings();
    if (!openVideo(settings, options->data != nullptr)) {
        return 0;
    }
    if (settings->placed) {
        placeWindowAt(settings->windowX, settings->windowY);  // not when off every screen
    }
    if (!initSession()) {
        return 0;
    }
    if (replaying()) {
        startReplay();
    }
    // Only the time between ticks changes with the speed: a replay runs at its recording's.
    int32_t speed = replaying() ? replaySpeed() : settings->speed;
    framePeriodMs = speedPeriodMs(speed);
    // The original window's title stands still, as the original's did: the shell knows.
    const ShellSetup setup = {playerSettings(), replaying(), speed, settings->fullscreen, 0};
    initShell(&setup);
    openControllers();
    if (!openSound()) shellNotice("NO SOUND DEVICE");  // the game runs silent
    setSoundMuted(settings->muted);
    setSoundVolume(settings->volume);
    showWindow();
    startRecording(hiScore, speed);  // only now: a start that failed has left the file as it was
    return 1;
}

// Saves the high score (not after a replay, which is another's game), ends the recording, drops
// the surfaces, silences the sound and stops the ticks.
static void onClose() {
    shellClose();
    worldStop();
    if (!replaying()) {
        makeHiScoreFolder();  // a failure shows as a failed save, with its reason
        if (!closeSession()) {
            // The game was closed as asked, so the status stays 0; the lost best is said.
            std::fprintf(stderr, "karvold: %s\n", hiScoreSaveProblem());
        }
    }
    closeSettings();
    finishRecording();
    closeVideo();
    closeSound();
}

static void handleWindowEvent(const SDL_WindowEvent* window) {
    switch (window->event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        shellCommand(SHELL_FOCUS_GAINED);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        // SDL lets go of the keys itself; the controllers' keys are let go of here.
        releaseControllers();
        shellCommand(SHELL_FOCUS_LOST);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        paintWindow();
        break;
    default:
        break;
    }
}

// On the title screen with no fresh Space press a tick changes nothing, and only an event can
// change that: the loop then waits for one instead of spinning.
static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

// The window's own keys as the shell's commands, none of which touches a key slot: F11 and
// Alt+Enter switch fullscreen, P pauses and resumes, M mutes and unmutes, - and = step the
// volume, F3 the game speed (on the title), F4 calm flashes, F5 the status strip, Ctrl+= and
// Ctrl+- the window's size, F1 the help, F2 (K on the title) the key setup, Escape pauses or
// closes. Other Alt, Ctrl or GUI combinations are the desktop's. Returns 1 when the key was
// one of them.
static int32_t handleWindowKey(const SDL_KeyboardEvent* key) {
    if (key->type != SDL_KEYDOWN || key->repeat != 0) {
        return 0;
    }
    SDL_Keycode sym = key->keysym.sym;
    Uint16 mod = key->keysym.mod;
    int32_t plain = (mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) == 0;
    int32_t altOnly = (mod & KMOD_ALT) != 0 && (mod & (KMOD_CTRL | KMOD_GUI)) == 0;
    int32_t ctrlOnly = (mod & KMOD_CTRL) != 0 && (mod & (KMOD_ALT | KMOD_GUI)) == 0;
    int32_t enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    if ((sym == SDLK_F11 && plain) || (enter && altOnly)) {
        // The Enter of Alt+Enter latches no slot: it never reaches the key map, which would drop
        // it anyway for its Alt, and the key-up that follows only releases.
        return shellCommand(SHELL_FULLSCREEN);
    }
    if (ctrlOnly && (sym == SDLK_EQUALS || sym == SDLK_PLUS || sym == SDLK_KP_PLUS)) {
        return shellCommand(SHELL_ZOOM_IN);
    }
    if (ctrlOnly && (sym == SDLK_MINUS || sym == SDLK_KP_MINUS)) {
        return shellCommand(SHELL_ZOOM_OUT);
    }
    struct WindowKey {
        SDL_Keycode sym;
        int32_t command;
    };
    static const WindowKey PLAIN_KEYS[] = {
        {SDLK_p, SHELL_PAUSE},          {SDLK_m, SHELL_MUTE},   {SDLK_MINUS, SHELL_VOLUME_DOWN},
        {SDLK_EQUALS, SHELL_VOLUME_UP}, {SDLK_F3, SHELL_SPEED}, {SDLK_F4, SHELL_CALM},
        {SDLK_F5, SHELL_STRIP},         {SDLK_F1, SHELL_HELP},
    };
    for (const WindowKey& windowKey : PLAIN_KEYS) {
        if (sym == windowKey.sym && plain) return shellCommand(windowKey.command);
    }
    // F2 opens the key setup whatever is bound; K too on the title, while it is no action's.
    int32_t setupKey =
        sym == SDLK_F2 || (sym == SDLK_k && !playing && boundActionOf(&key->keysym) < 0);
    if (setupKey && plain && shellCommand(SHELL_KEY_SETUP)) {
        return 1;
    }
    if (sym == SDLK_ESCAPE && (mod & KMOD_ALT) == 0) {
        return shellCommand(SHELL_ESCAPE);
    }
    return 0;
}

// While a setup runs every key goes to it, by its name: the modifier keys are refused, the
// lock keys (a tool may press Num Lock for a keypad key) and F2 wait on. Returns 1 when taken.
static int32_t handleSetupKey(const SDL_KeyboardEvent* key) {
    if (!shellSetupRunning()) return 0;
    if (key->type != SDL_KEYDOWN || key->repeat != 0) return 1;
    const SDL_Keycode sym = key->keysym.sym;
    int32_t kind = SETUP_KEY_PLAIN;
    if (sym == SDLK_ESCAPE) {
        kind = SETUP_KEY_ESCAPE;
    } else if (sym == SDLK_BACKSPACE) {
        kind = SETUP_KEY_BACKSPACE;
    } else if (sym == SDLK_LSHIFT || sym == SDLK_RSHIFT || sym == SDLK_LCTRL || sym == SDLK_RCTRL ||
               sym == SDLK_LALT || sym == SDLK_RALT || sym == SDLK_LGUI || sym == SDLK_RGUI ||
               sym == SDLK_MODE) {
        kind = SETUP_KEY_MODIFIER;
    } else if (sym == SDLK_F2 || sym == SDLK_NUMLOCKCLEAR || sym == SDLK_CAPSLOCK ||
               sym == SDLK_SCROLLLOCK) {
        kind = SETUP_KEY_IGNORED;
    }
    return shellSetupKey(keyNameOf(&key->keysym), kind);
}

// A mouse button or motion, in the arena's pixels, for the menus.
static void handlePointer(int x, int y, int32_t clicked) {
    int32_t arenaX = 0;
    int32_t arenaY = 0;
    arenaPointOf(x, y, &arenaX, &arenaY);
    shellPointer(arenaX, arenaY, clicked);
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
        if (handleSetupKey(&event->key) || handleWindowKey(&event->key)) {
            return 1;
        }
        handleKey(&event->key);
        return 1;
    case SDL_MOUSEBUTTONDOWN:
        if (event->button.button == SDL_BUTTON_LEFT) {
            handlePointer(event->button.x, event->button.y, 1);
        }
        return 1;
    case SDL_MOUSEMOTION:
        handlePointer(event->motion.x, event->motion.y, 0);
        return 1;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYDEVICEADDED:
        // Paused, the shell drops a controller's presses as it drops the keyboard's.
        handleControllerEvent(event);
        return 1;
    default:
        return 1;
    }
}

// A replayed tick on the title screen runs one frame period after the one before: the rules
// do not wait there, and a live title only ticks after a key, so a recording of nothing but
// title ticks would otherwise keep a core busy for as long as it lasts.
static uint32_t titleTickDue = 0;

// Milliseconds until the next replayed title tick may run; 0 when it may run now.
static uint32_t titleWait() {
    if (!replaying() || playing != 0) {
        return 0;
    }
    const uint32_t left = titleTickDue - readClock();
    return left <= static_cast<uint32_t>(framePeriodMs) ? left : 0;
}

// Whether a tick should run now that the game may tick: the recording's next tick in a replay;
// otherwise any tick but an idle one on the title screen.
static int32_t tickDue() {
    if (replaying()) {
        if (titleIdle()) {
            // The rest of this tick line changes nothing, as the ticks the live title does not
            // run; the next line (a key, perhaps Space) is played at once.
            skipReplayTicks();
        }
        if (titleWait() != 0) return 0;
        int32_t due = nextReplayTick();
        if (!due && !replayEnded) {
            replayEnded = 1;
            shellReplayEnded();
        }
        return due;
    }
    return !titleIdle();
}

// Runs one tick, the shell recording it and doing what goes around it.
static void runTick() {
    if (playing == 0) {
        titleTickDue = readClock() + static_cast<uint32_t>(framePeriodMs);
    }
    shellTick();
}

// While idle the loop still wakes now and then: a SIGTERM that lands just before the wait
// begins would otherwise sit unnoticed until some other event came.
constexpr int IDLE_WAKE_MS = 100;

// How long the loop may sleep waiting for an event: until the next replayed title tick.
static int idleWait() {
    const uint32_t title = titleWait();
    return title > 0 && title < static_cast<uint32_t>(IDLE_WAKE_MS) ? static_cast<int>(title)
                                                                    : IDLE_WAKE_MS;
}

// One event per pass; a tick only when none is waiting; while inactive, paused or idle on the
// title screen, the thread sleeps until the next event.
static void runLoop() {
    SDL_Event event;
    for (;;) {
        pollTestPad();
        char worldNotice[WORLD_NOTICE_SIZE];
        if (worldTakeNotice(worldNotice, sizeof worldNotice)) shellNotice(worldNotice);
        if (hangUp) {
            onClose();
            return;
        }
        if (SDL_PollEvent(&event)) {
            if (!handleEvent(&event)) {
                return;
            }
            refreshWindow();
        } else if (shellBusy()) {
            if (!shellStep() && SDL_WaitEventTimeout(&event, IDLE_WAKE_MS) &&
                !handleEvent(&event)) {
                return;
            }
            refreshWindow();
        } else if (shellRulesMayRun() && tickDue()) {
            runTick();
        } else {
            const int wait = shellIdle() ? 0 : idleWait();
            if (SDL_WaitEventTimeout(&event, wait) && !handleEvent(&event)) {
                return;
            }
            refreshWindow();  // a notice may have run out meanwhile
        }
    }
}

// --data must name a folder: one line when it does not.
static int32_t dataFolderUsable(const char* folder) {
    if (folder == nullptr) {
        return 1;
    }
    struct stat info;
    if (stat(folder, &info) != 0) {
        std::fprintf(stderr, "karvold: the data folder '%.200s' %s\n", folder,
                     errno == ENOENT ? "does not exist" : std::strerror(errno));
        return 0;
    }
    if (!S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "karvold: the data folder '%.200s' is not a folder\n", folder);
        return 0;
    }
    return 1;
}

// The window's class (X11 WM_CLASS, Wayland app id) is the application id, which names the
// desktop entry: the desktop matches the window to its entry and icon by it (SDL would take the
// program's file name). A launcher's own class wins. The name the sound server and the
// screen-saver inhibitor show is the game's own.
static void nameApplication() {
    SDL_setenv("SDL_VIDEO_X11_WMCLASS", KARVOLD_APP_ID, 0);
    SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", KARVOLD_APP_ID, 0);
    SDL_SetHint(SDL_HINT_APP_NAME, "karvold");
}

int main(int argc, char** argv) {
    Options options;
    int32_t exitStatus = 0;
    // Before anything opens: --help, --version and a bad command line need no display.
    if (!parseOptions(argc, argv, &options, &exitStatus)) {
        return exitStatus;
    }
    // The folders first: the settings file of a portable game is beside its files, and the
    // help shows the keys as bound.
    int32_t foldersChosen = chooseFolders(options.data);
    // A settings save rewrites its file whole: never one of the game's other files.
    if (foldersChosen && options.configPath != nullptr && !mayKeepSettingsIn(options.configPath)) {
        std::fprintf(stderr,
                     "karvold: cannot keep the settings in '%s': it is one of the game's "
                     "own files\n",
                     options.configPath);
        return 1;
    }
    openSettings(&options);
    if (options.help) {
        return printHelp();
    }
    catchHangUp();
    // Before any window: a run asked to be recorded is never silently unrecorded, and a replay
    // that cannot be read is a bad argument, as for karvold-sim. The folders come first, so
    // that the recording can be told apart from the game's own files.
    if (!foldersChosen || !dataFolderUsable(options.data)) {
        return 1;
    }
    if (options.recordPath != nullptr && !openRecording(options.recordPath)) {
        return 1;
    }
    if (options.replayPath != nullptr && !openReplay(options.replayPath)) {
        abandonRecording();
        return 2;
    }
    // The table lives beside the high score, which the folders above have found.
    char topPath[HISCORE_PATH_SIZE];
    if (options.replayTop != 0 &&
        (!topRecordingOf(options.replayTop, topPath, sizeof topPath) || !openReplay(topPath))) {
        return 2;
    }
    startFrameLog(std::getenv("KARVOLD_FRAME_LOG"));
    nameApplication();  // before SDL_Init
    if (!initWindow(&options)) {
        abandonRecording();
        SDL_Quit();
        return 1;
    }
    // The world table only when the player named one; a replay or the classic window, which keep
    // no table, send nothing.
    const char* server = options.server != nullptr ? options.server : playerSettings()->server;
    if (server[0] != '\0' && !replaying() && !playerSettings()->classic) {
        char queue[HISCORE_PATH_SIZE];
        makeHiScoreFolder();
        if (hiScoreFolderPath(queue, "world-queue")) worldStart(server, queue);
    }
    runLoop();
    writeFrameLog();
    closeControllers();
    SDL_DestroyWindow(mainWindow);
    mainWindow = nullptr;
    SDL_Quit();
    return 0;
}
