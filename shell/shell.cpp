// The shell's core: the responder that takes each input before the rules' key slots, the
// window's own keys as commands (pause, Escape, sound, speed, size), the strip's facts and the
// queue of notices, and the tick with what goes around it.
#include "shell/shell.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "draw/frame.h"
#include "game/game.h"
#include "game/platform.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "shell/shell_parts.h"
#include "shell/shell_platform.h"

static Settings* inForce = nullptr;
static Settings fallback;
static int32_t replayRun = 0;
// The player's pause (P, or a first Escape), the first Escape standing (the next closes), the
// window's focus, and whether the shell's features are on (not --classic, not --replay).
static int32_t paused = 0;
static int32_t escapeArmed = 0;
static int32_t focused = 1;
static int32_t featuresOn = 0;
static int32_t speedNow = 100;
static StatusFacts facts;
// Set once the strip has said that a save failed: as the line on standard error, once a run.
static int32_t saveFailureShown = 0;

// Notices wait their turn; each stands NOTICE_MS from when it first shows.
constexpr int32_t NOTICE_QUEUE = 4;
constexpr uint32_t NOTICE_MS = 2500;
static char notices[NOTICE_QUEUE][STATUS_HOOK_SIZE];
static int32_t noticeCount = 0;
static int32_t noticeShowing = 0;
static uint32_t noticeSince = 0;

Settings* shellSettingsInForce() { return inForce != nullptr ? inForce : &fallback; }
int32_t playSpeed() { return speedNow; }
int32_t gamePaused() { return paused; }
int32_t shellPaused() { return paused; }
int32_t shellArcadeOn() { return featuresOn; }

void upperCase(char* text) {
    for (char* c = text; *c != '\0'; c++) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
}

// What the strip says of the settings: the speed, and the start key as bound.
static void settingsInWords() {
    facts.speed = speedNow;
    facts.startKey[0] = '\0';
    if (bindings.actions[ACTION_START].count > 0) {
        std::snprintf(facts.startKey, sizeof facts.startKey, "%s",
                      bindings.actions[ACTION_START].names[0]);
        upperCase(facts.startKey);
    }
}

// The window without its strip (--classic, or status-strip = no), where no question could be
// seen: Escape closes at once, as in the original.
static int32_t bareWindow() {
    const Settings* s = shellSettingsInForce();
    return s->classic || !s->statusStrip;
}

void initShell(const ShellSetup* setup) {
    inForce = setup->settings;
    replayRun = setup->replay;
    speedNow = setup->speed;
    featuresOn = !setup->replay && !inForce->classic;
    paused = 0;
    escapeArmed = 0;
    focused = 1;
    noticeCount = 0;
    noticeShowing = 0;
    saveFailureShown = 0;
    std::memset(&facts, 0, sizeof facts);
    facts.replay = setup->replay;
    facts.fullscreen = setup->fullscreen;
    settingsInWords();
    openArcade(featuresOn, speedNow, !setup->noTable);
    openMenus(featuresOn);
    const int32_t badLine = settingsBadLine();
    if (badLine > 0) {
        char text[STATUS_HOOK_SIZE];
        std::snprintf(text, sizeof text, "SETTINGS LINE %d IGNORED", static_cast<int>(badLine));
        shellNotice(text);
    }
}

const char* failureWords(int32_t error) {
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM:
        return "FOLDER READ-ONLY";
    case ENOSPC:
    case EDQUOT:
        return "DISK FULL";
    case ENOTDIR:
    case ENOENT:
        return "NO FOLDER";
    default:
        return "CANNOT WRITE";
    }
}

void saveChangedSettings(uint32_t changed) {
    int32_t error = 0;
    if (changed != 0 && !shellSaveSettings(shellSettingsInForce(), changed, &error) &&
        !saveFailureShown) {
        saveFailureShown = 1;
        char text[STATUS_HOOK_SIZE];
        std::snprintf(text, sizeof text, "SETTINGS NOT SAVED: %s", failureWords(error));
        shellNotice(text);
    }
}

void shellNotice(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    // A notice already waiting is not said twice; a full queue drops its oldest waiting one.
    for (int32_t i = 0; i < noticeCount; i++) {
        if (std::strcmp(notices[i], text) == 0) {
            if (i == 0) noticeSince = readClock();  // said again: it stands longer
            return;
        }
    }
    if (noticeCount == NOTICE_QUEUE) {
        std::memmove(notices[1], notices[2], sizeof notices[0] * (NOTICE_QUEUE - 2));
        noticeCount--;
    }
    std::snprintf(notices[noticeCount], sizeof notices[0], "%s", text);
    noticeCount++;
    if (noticeCount == 1) {
        noticeShowing = 0;
    } else if (noticeShowing) {
        // A newer notice cuts the one standing short, but not before it was there a moment.
        const uint32_t shortest = NOTICE_MS / 3;
        if (readClock() - noticeSince < NOTICE_MS - shortest)
            noticeSince = readClock() - (NOTICE_MS - shortest);
    }
    shellStatusChanged();
}

// The queue's first notice into the facts, the one whose time is up gone.
static void advanceNotices() {
    const uint32_t now = readClock();
    if (noticeCount > 0 && noticeShowing && now - noticeSince >= NOTICE_MS) {
        std::memmove(notices[0], notices[1], sizeof notices[0] * (NOTICE_QUEUE - 1));
        noticeCount--;
        noticeShowing = 0;
    }
    std::snprintf(facts.notice, sizeof facts.notice, "%s", noticeCount > 0 ? notices[0] : "");
    if (noticeCount > 0 && !noticeShowing && noticeShown(&facts)) {
        noticeShowing = 1;  // its time runs only while it is seen
        noticeSince = now;
    }
}

void shellSetTouch(int32_t on) { facts.touch = on != 0; }

int32_t shellStatusTimed() { return noticeCount > 0 || arcadeBusy(); }

void setPrompt(const char* text) {
    std::snprintf(facts.prompt, sizeof facts.prompt, "%s", text != nullptr ? text : "");
    shellStatusChanged();
}

void shellStripText(const char* caption, char* out, int32_t size) {
    advanceNotices();
    composeStripText(caption, &facts, out, size);
}

void shellWindowTitle(const char* caption, char* out, int32_t size) {
    composeWindowTitle(caption, &facts, out, size);
    // The window without a strip has only its title for the key setup's question.
    if (bareWindow() && !facts.fullscreen && shellSetupRunning() && size > 0) {
        std::snprintf(out, static_cast<size_t>(size), "%s", facts.prompt);
    }
}

void shellTableChanged() { arcadeTableChanged(); }

int32_t shellTableChoice() { return arcadeTableChoice(); }

void shellReplayEnded() {
    facts.replayEnded = 1;
    shellStatusChanged();
}

void rulesKey(int32_t inputKey, int32_t down) {
    if (replayRun) return;  // the recording drives the game
    KeySlot before[KEY_SLOT_COUNT];
    std::memcpy(before, keys, sizeof keys);
    applyKeyMap(inputKey, down);
    // What changed no slot changed nothing the rules can see: a replay needs only the rest.
    if (std::memcmp(before, keys, sizeof keys) != 0) {
        const int32_t keyboardKey = keyboardKeyOf(inputKey);
        shellRecordKey(keyboardKey, down);
        gameRecordKey(keyboardKey, down);
    }
}

void releaseRulesKeys() {
    static const int32_t KEYBOARD[] = {INPUT_KEY_ENTER, INPUT_KEY_SPACE, INPUT_KEY_LEFT,
                                       INPUT_KEY_UP,    INPUT_KEY_RIGHT, INPUT_KEY_DOWN,
                                       INPUT_KEY_Z};
    for (int32_t key : KEYBOARD) rulesKey(key, 0);
}

// A controller's button or stick through its bindings: a button on its default action makes
// its own writes (A and B as Z, X as Enter, Start as Space), one bound elsewhere its new
// action's; the stick always steers.
static void padKey(int32_t inputKey, int32_t down) {
    if (inputKey >= INPUT_KEY_STICK_LEFT) {
        rulesKey(inputKey, down);
        return;
    }
    int32_t action = buttonAction(inputKey);
    if (action >= 0 && action == defaultButtonAction(inputKey)) {
        rulesKey(inputKey, down);
        return;
    }
    int32_t inputKeys[2];
    int32_t count = actionInputKeys(action, inputKeys);
    for (int32_t i = 0; i < count; i++) rulesKey(inputKeys[i], down);
}

static void onEscape();

void shellKey(int32_t inputKey, int32_t down) {
    const int32_t pad = inputKey >= INPUT_KEY_PAD_A && inputKey < INPUT_KEY_COUNT;
    // A controller's Back in a game opens the pause menu, as Escape does (with Start held it
    // closes the game, which the front end sees to).
    if (down && inputKey == INPUT_KEY_PAD_BACK && featuresOn && menuOpen() == MENU_NONE &&
        !paused && playing && !gameOver && !shellSetupRunning()) {
        onEscape();
        return;
    }
    if (down && buttonSetupOpen() && pad) {
        buttonSetupPress(inputKey);
        return;
    }
    if (down && shellSetupRunning()) return;  // the setup takes the keyboard's keys by name
    if (down && menuTakesKey(inputKey)) return;
    if (!replayRun && arcadeTakesKey(inputKey, down)) return;
    // While paused only key-ups go through, as if the window had no focus: nothing is left
    // held, and no press waits for the game to resume.
    if (down && paused) return;
    if (pad) {
        padKey(inputKey, down);
    } else if (inputKey != INPUT_KEY_OTHER) {
        rulesKey(inputKey, down);
    }
}

int32_t shellPointer(int32_t x, int32_t y, int32_t clicked) {
    if (menuPointer(x, y, clicked)) return 1;
    // A click plays on after a first Escape (a pause by P waits for P).
    if (clicked && escapeArmed) {
        playOn();
        return 1;
    }
    return 0;
}

static void setPaused(int32_t on) {
    paused = on != 0;
    facts.paused = paused;
    if (!paused) {
        // Playing on also takes back a first Escape and the menu over the game.
        escapeArmed = 0;
        facts.escapeArmed = 0;
        closeMenus();
    }
    shellStatusChanged();
}

void playOn() { setPaused(0); }

// Escape: back in a menu; in a game (playing, not over, no replay; not in the bare window) the
// first opens the pause menu and asks for another, which closes. Anywhere else it closes at
// once (but where it only ends the initials entry or the attract cycle).
static void onEscape() {
    if (menuTakesEscape() || arcadeTakesEscape()) return;
    if (!bareWindow() && !escapeArmed && focused && playing && !gameOver && !replayRun) {
        escapeArmed = 1;
        facts.escapeArmed = 1;
        setPaused(1);
        if (featuresOn) openPauseMenu();
        return;
    }
    shellRequestClose();
}

// On the title screen with no fresh Space press a tick changes nothing.
static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

void shellStepSpeed() {
    if (replayRun || arcadeBusy() || !titleIdle()) {
        shellNotice(replayRun ? "SPEED: NOT IN A REPLAY" : "SPEED: ON THE TITLE");
        return;
    }
    // The recording --record writes has said its speed at the start, for every game in it.
    if (shellRecordingToFile()) {
        shellNotice("SPEED: NOT WHILE RECORDING");
        return;
    }
    Settings* s = shellSettingsInForce();
    const int32_t next = nextSpeed(s->speed);
    s->speed = next;
    speedNow = next;
    framePeriodMs = speedPeriodMs(next);
    setArcadeSpeed(next);
    settingsInWords();
    char text[24];
    std::snprintf(text, sizeof text, "SPEED %d", static_cast<int>(next));
    shellNotice(text);
    saveChangedSettings(settingBit(SETTING_SPEED));
}

void shellStepVolume(int32_t up) {
    Settings* s = shellSettingsInForce();
    s->volume = stepVolume(s->volume, up);
    shellSetSound(s->muted, s->volume);
    char text[24];
    std::snprintf(text, sizeof text, "VOLUME %d", static_cast<int>(s->volume));
    shellNotice(text);
    saveChangedSettings(settingBit(SETTING_VOLUME));
}

void shellToggleMute() {
    Settings* s = shellSettingsInForce();
    s->muted = !s->muted;
    shellSetSound(s->muted, s->volume);
    shellNotice(s->muted ? "MUTED" : "SOUND ON");
    saveChangedSettings(settingBit(SETTING_MUTED));
}

void shellToggleCalm() {
    Settings* s = shellSettingsInForce();
    s->calmFlashes = !s->calmFlashes;
    calmFlashes = s->calmFlashes;
    shellNotice(calmFlashes ? "CALM FLASHES ON" : "CALM FLASHES OFF");
    saveChangedSettings(settingBit(SETTING_CALM_FLASHES));
}

// F5: the strip below the arena on or off; the original window (--classic) has none.
void shellToggleStrip() {
    Settings* s = shellSettingsInForce();
    if (s->classic) return;
    s->statusStrip = !s->statusStrip;
    shellSetStrip(s->statusStrip);
    saveChangedSettings(settingBit(SETTING_STATUS_STRIP));
}

void shellToggleFullscreen() {
    Settings* s = shellSettingsInForce();
    s->fullscreen = shellSetFullscreen(!facts.fullscreen);
    facts.fullscreen = s->fullscreen;
    saveChangedSettings(settingBit(SETTING_FULLSCREEN));
    shellStatusChanged();
}

// Ctrl+= and Ctrl+-: at the limit the strip says why nothing changed.
void shellStepSize(int32_t step) {
    int32_t scale = shellZoom(step);
    if (scale > 0) {
        shellSettingsInForce()->scale = scale;
        saveChangedSettings(settingBit(SETTING_SCALE));
        return;
    }
    shellNotice(facts.fullscreen ? "SIZE: NOT IN FULLSCREEN"
                : step > 0       ? "SIZE: THE LARGEST THAT FITS"
                                 : "SIZE: THE SMALLEST");
}

int32_t shellCommand(int32_t command) {
    switch (command) {
    case SHELL_ESCAPE:
        onEscape();
        return 1;
    case SHELL_PAUSE:
        setPaused(!paused);
        return 1;
    case SHELL_MUTE:
        shellToggleMute();
        return 1;
    case SHELL_VOLUME_DOWN:
    case SHELL_VOLUME_UP:
        shellStepVolume(command == SHELL_VOLUME_UP);
        return 1;
    case SHELL_SPEED:
        shellStepSpeed();
        return 1;
    case SHELL_CALM:
        shellToggleCalm();
        return 1;
    case SHELL_STRIP:
        shellToggleStrip();
        return 1;
    case SHELL_FULLSCREEN:
        shellToggleFullscreen();
        return 1;
    case SHELL_ZOOM_IN:
    case SHELL_ZOOM_OUT:
        shellStepSize(command == SHELL_ZOOM_IN ? 1 : -1);
        return 1;
    case SHELL_KEY_SETUP:
        // Not while the arcade has the window (initials, the table, a demo): its prompt stands.
        if (replayRun || arcadeBusy()) return 0;
        openKeySetup();
        return 1;
    case SHELL_HELP:
        if (!featuresOn || arcadeBusy() || (playing && !gameOver && !paused)) {
            if (featuresOn && playing && !gameOver && !paused && !bareWindow()) {
                // In a game the help opens over the paused game, as the pause menu does.
                onEscape();
                openHelp();
            }
            return 1;
        }
        openHelp();
        return 1;
    case SHELL_FOCUS_GAINED:
        focused = 1;
        facts.focusLost = 0;
        shellStatusChanged();
        return 1;
    case SHELL_FOCUS_LOST:
        // Without the focus the game stands still, unless the player asked it not to.
        focused = !shellSettingsInForce()->focusPause;
        facts.focusLost = !focused;
        shellStatusChanged();
        return 1;
    default:
        return 0;
    }
}

static int32_t running() { return focused && !paused && !shellSetupRunning(); }

int32_t shellRulesMayRun() { return running() && menuOpen() == 0; }

int32_t shellBusy() { return running() && arcadeBusy(); }

int32_t shellStep() { return arcadeStep(); }

int32_t shellIdle() { return arcadeIdle(running() && menuOpen() == 0); }

void shellTick() {
    const int32_t wasOver = gameOver;
    const int32_t titleDue = playing == 0 && titlePending != 0;
    if (playing == 0 && keys[KEY_START].pressed) arcadeGameStarting();
    tick();
    shellRecordTick();
    gameRecordTick();
    if (playing && gameOver && !wasOver) {
        // A new best that the close will not be able to keep is said now, while it can be.
        int32_t error = 0;
        if (featuresOn && score > 0 && score >= hiScore && !shellScoreSavable(&error)) {
            char text[STATUS_HOOK_SIZE];
            std::snprintf(text, sizeof text, "SCORE NOT SAVED: %s", failureWords(error));
            shellNotice(text);
        }
        arcadeGameOver();
    }
    if (titleDue && playing == 0) drawTitleMenu();  // the title picture is in the back buffer now
}

void shellClose() {
    closeSetups();
    closeMenus();
    arcadeClose();
}
