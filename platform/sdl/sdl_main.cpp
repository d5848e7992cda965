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
#include "platform/shared/settings.h"
#include "storage/hiscore.h"

// Set while the window has the keyboard focus; ticks run only then.
static int32_t appActive = 0;
// Set by P: no tick runs, as without the focus, until P again.
static int32_t paused = 0;
// Set by a first Escape in a game, which pauses it as P does: the next Escape closes, P or a
// click plays on.
static int32_t escapeArmed = 0;
// The window without its strip (--classic, or status-strip = no), where no question could be
// seen: Escape closes at once, as in the original.
static int32_t bareWindow = 0;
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
    showSettingsInStrip(speed);
    // The original window's title stands still, as the original's did.
    openArcade(!replaying() && !settings->classic, speed);
    openControllers();
    openSound();  // without a device the game runs silent
    setSoundMuted(settings->muted);
    setSoundVolume(settings->volume);
    showWindow();
    startRecording(hiScore, speed);  // only now: a start that failed has left the file as it was
    return 1;
}

// Saves the high score (not after a replay, which is another's game), ends the recording, drops
// the surfaces, silences the sound and stops the ticks.
static void onClose() {
    arcadeClose();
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
    appActive = 0;
}

static void handleWindowEvent(const SDL_WindowEvent* window) {
    switch (window->event) {
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        appActive = 1;
        showFocusLost(0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
    case SDL_WINDOWEVENT_MINIMIZED:
        // SDL lets go of the keys itself; the controllers' keys are let go of here.
        releaseControllers();
        appActive = 0;
        showFocusLost(1);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        paintWindow();
        break;
    default:
        break;
    }
}

// Pauses (non-zero) or plays on; playing on also takes back a first Escape.
static void setPaused(int32_t on) {
    paused = on != 0;
    if (!paused && escapeArmed) {
        escapeArmed = 0;
        showEscapeArmed(0);
    }
    showPaused(paused);
}

// Escape in a game (playing, not over, no replay; not in the bare window): the first pauses
// the game as P does and asks for another, which closes. Anywhere else it closes at once (but
// where the arcade takes it to end the initials entry or the attract cycle).
static void onEscape() {
    if (arcadeTakesEscape()) {
        return;  // it only ended the initials entry or the attract cycle
    }
    if (!bareWindow && !escapeArmed && appActive && playing && !gameOver && !replaying()) {
        escapeArmed = 1;
        showEscapeArmed(1);
        setPaused(1);
        return;
    }
    requestClose();
}

// On the title screen with no fresh Space press a tick changes nothing, and only an event can
// change that: the loop then waits for one instead of spinning.
static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

// F3: the next of the game speeds, only on the title, where no game has begun: a recording's
// header states one speed for its whole game, and so does the table's entry.
static void stepSpeed(Settings* settings) {
    if (replaying() || arcadeBusy() || !titleIdle()) {
        showNotice(replaying() ? "SPEED: NOT IN A REPLAY" : "SPEED: ON THE TITLE");
        return;
    }
    // The recording --record writes has said its speed at the start, for every game in it.
    if (recordingToFile()) {
        showNotice("SPEED: NOT WHILE RECORDING");
        return;
    }
    int32_t next = nextSpeed(settings->speed);
    settings->speed = next;
    framePeriodMs = speedPeriodMs(next);
    setArcadeSpeed(next);
    showSettingsInStrip(next);
    char text[24];
    std::snprintf(text, sizeof text, "SPEED %d", static_cast<int>(next));
    showNotice(text);
    settingChanged(SETTING_SPEED);
}

// F5: the strip below the arena on or off; the original window (--classic) has none.
static void toggleStrip(Settings* settings) {
    if (settings->classic) return;
    settings->statusStrip = !settings->statusStrip;
    bareWindow = !settings->statusStrip;
    setStripInWindow(settings->statusStrip);
    settingChanged(SETTING_STATUS_STRIP);
}

// The window's own keys, none of which touches a key slot: F11 and Alt+Enter switch fullscreen,
// P pauses and resumes, M mutes and unmutes, F3 steps the game speed (on the title), F4 turns
// calm flashes on and off, F5 the status strip, Escape pauses or closes. Other Alt, Ctrl or GUI
// combinations are the desktop's. Returns 1 when the key was one of them.
static int32_t handleWindowKey(const SDL_KeyboardEvent* key) {
    if (key->type != SDL_KEYDOWN || key->repeat != 0) {
        return 0;
    }
    SDL_Keycode sym = key->keysym.sym;
    Uint16 mod = key->keysym.mod;
    int32_t plain = (mod & (KMOD_ALT | KMOD_CTRL | KMOD_GUI)) == 0;
    int32_t altOnly = (mod & KMOD_ALT) != 0 && (mod & (KMOD_CTRL | KMOD_GUI)) == 0;
    int32_t enter = sym == SDLK_RETURN || sym == SDLK_KP_ENTER;
    if ((sym == SDLK_F11 && plain) || (enter && altOnly)) {
        // The Enter of Alt+Enter latches no slot: it never reaches the key map, which would drop
        // it anyway for its Alt, and the key-up that follows only releases.
        toggleFullscreen();
        playerSettings()->fullscreen =
            (SDL_GetWindowFlags(mainWindow) & SDL_WINDOW_FULLSCREEN) != 0;
        settingChanged(SETTING_FULLSCREEN);
        return 1;
    }
    if (sym == SDLK_p && plain) {
        setPaused(!paused);
        return 1;
    }
    Settings* settings = playerSettings();
    if (sym == SDLK_m && plain) {
        settings->muted = !settings->muted;
        setSoundMuted(settings->muted);
        showNotice(settings->muted ? "MUTED" : "SOUND ON");
        settingChanged(SETTING_MUTED);
        return 1;
    }
    if ((sym == SDLK_MINUS || sym == SDLK_EQUALS) && plain) {
        settings->volume = stepVolume(settings->volume, sym == SDLK_EQUALS);
        setSoundVolume(settings->volume);
        char text[24];
        std::snprintf(text, sizeof text, "VOLUME %d", static_cast<int>(settings->volume));
        showNotice(text);
        settingChanged(SETTING_VOLUME);
        return 1;
    }
    if (sym == SDLK_F3 && plain) {
        stepSpeed(settings);
        return 1;
    }
    if (sym == SDLK_F4 && plain) {
        settings->calmFlashes = !settings->calmFlashes;
        calmFlashes = settings->calmFlashes;
        showNotice(calmFlashes ? "CALM FLASHES ON" : "CALM FLASHES OFF");
        settingChanged(SETTING_CALM_FLASHES);
        return 1;
    }
    if (sym == SDLK_F5 && plain) {
        toggleStrip(settings);
        return 1;
    }
    int32_t ctrlOnly = (mod & KMOD_CTRL) != 0 && (mod & (KMOD_ALT | KMOD_GUI)) == 0;
    if (ctrlOnly && (sym == SDLK_EQUALS || sym == SDLK_PLUS || sym == SDLK_KP_PLUS ||
                     sym == SDLK_MINUS || sym == SDLK_KP_MINUS)) {
        int32_t larger = sym == SDLK_EQUALS || sym == SDLK_PLUS || sym == SDLK_KP_PLUS;
        int32_t scale = zoomWindow(larger ? 1 : -1);
        if (scale > 0) {
            settings->scale = scale;
            settingChanged(SETTING_SCALE);
        }
        return 1;
    }
    // F2 opens the key setup whatever is bound; K too on the title, while it is no action's.
    // Not while the arcade has the window (initials, the table, a demo): its prompt stands.
    int32_t setupKey =
        sym == SDLK_F2 || (sym == SDLK_k && !playing && boundActionOf(&key->keysym) < 0);
    if (setupKey && plain && !replaying() && !arcadeBusy()) {
        openKeySetup();
        return 1;
    }
    if (sym == SDLK_ESCAPE && (mod & KMOD_ALT) == 0) {
        onEscape();
        return 1;
    }
    return 0;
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
        // While paused only key-ups go through, as if the window had no focus: nothing is left
        // held, and no press waits for the game to resume.
        if (paused && event->type == SDL_KEYDOWN) {
            return 1;
        }
        handleKey(&event->key);
        return 1;
    case SDL_MOUSEBUTTONDOWN:
        // A click plays on after a first Escape (a pause by P waits for P).
        if (escapeArmed) setPaused(0);
        return 1;
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED:
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
    case SDL_CONTROLLERAXISMOTION:
    case SDL_JOYDEVICEADDED:
        // Paused, a controller's presses are dropped as the keyboard's are.
        handleControllerEvent(event, !paused && !keySetupRunning());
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
            showReplayEnded();
        }
        return due;
    }
    return !titleIdle();
}

// Runs one tick and records it; a game that starts in it is recorded in memory too, and one
// lost in it may make the table.
static void runTick() {
    const int32_t wasOver = gameOver;
    if (playing == 0) {
        titleTickDue = readClock() + static_cast<uint32_t>(framePeriodMs);
        if (keys[KEY_START].pressed) arcadeGameStarting();
    }
    tick();
    recordTick();
    if (playing && gameOver && !wasOver) {
        arcadeGameOver();
    }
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
        if (hangUp) {
            onClose();
            return;
        }
        if (SDL_PollEvent(&event)) {
            if (!handleEvent(&event)) {
                return;
            }
            refreshWindow();
        } else if (appActive && !paused && !keySetupRunning() && arcadeBusy()) {
            if (!arcadeStep() && SDL_WaitEventTimeout(&event, IDLE_WAKE_MS) &&
                !handleEvent(&event)) {
                return;
            }
            refreshWindow();
        } else if (appActive && !paused && !keySetupRunning() && tickDue()) {
            runTick();
        } else {
            const int wait =
                arcadeIdle(appActive && !paused && !keySetupRunning()) ? 0 : idleWait();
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
    bareWindow = playerSettings()->classic || !playerSettings()->statusStrip;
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
    if (options.replayTop != 0) {
        showPrompt("REPLAY");
    }
    runLoop();
    writeFrameLog();
    closeControllers();
    SDL_DestroyWindow(mainWindow);
    mainWindow = nullptr;
    SDL_Quit();
    return 0;
}
