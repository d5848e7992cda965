// The browser page: the rules driven from the page's steps (an animation frame, or a timer when a
// tick falls due), paced against its clock, each step saying when the next is due so that the
// page rests in between; keys, controllers and the touch pad into the key slots; the picture, the
// strip, the title, the cues and the high score through the page's own JavaScript (web_lib.js).
// Entry points are called by it.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "draw/strip.h"
#include "game/game.h"
#include "game/platform.h"
#include "game/pools.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "input/pad.h"
#include "platform/shared/bitmap.h"
#include "platform/shared/cue_caps.h"
#include "platform/web/web_platform.h"
#include "shell/settings.h"
#include "shell/shell.h"
#include "shell/shell_platform.h"
#include "storage/game_files.h"
#include "storage/hiscore.h"
#include "storage/top_table.h"

// The files the page fetched before the start, by number: the sheet, the title, the cues.
constexpr int32_t FILE_SHEET = 0;
constexpr int32_t FILE_TITLE = 1;
constexpr int32_t FILE_FIRST_CUE = 2;
constexpr int32_t FILE_DEMO = FILE_FIRST_CUE + CUE_COUNT;
constexpr int32_t FILE_COUNT = FILE_DEMO + 1;

// Ticks one animation frame may run: at 60 frames a second one at most is due, but a slow or
// busy page catches up this many, and a page that fell further behind (a hidden tab, a pause)
// starts again from now instead of racing.
constexpr int32_t MAX_TICKS_PER_FRAME = 4;
// As fast as the page can: ticks run for this long in each animation frame.
constexpr double MAX_SPEED_BUDGET_MS = 24.0;
// Controllers read at once.
constexpr int32_t PAD_MAX = 4;
// Tick costs kept for the measuring script.
constexpr int32_t COST_MAX = 16384;

static uint8_t* files[FILE_COUNT];
static int32_t fileLengths[FILE_COUNT];

// How often a connected controller is read while nothing else is due, and the strip looked at
// while the shell may change it without an event (a notice's time).
constexpr double PAD_POLL_MS = 16.0;
constexpr double STATUS_POLL_MS = 100.0;

// Two canvases: the arena at one pixel a pixel, and the strip's text block at one pixel a font
// pixel. The page scales both and draws the dim frame around the arena itself.
static uint32_t backPixels[ARENA_SIZE * ARENA_SIZE];
static uint8_t canvasPixels[ARENA_SIZE * ARENA_SIZE * 4];
// The picture last put on the canvas.
static uint32_t shownPixels[ARENA_SIZE * ARENA_SIZE];
static int32_t shownOnce = 0;
static StripPicture strip;
static uint8_t stripPixels[STRIP_PICTURE_WIDTH * STRIP_PICTURE_HEIGHT * 4];
static char stripShown[STRIP_TEXT_SIZE];
static Bitmap sheet;
static int32_t pictureChanged = 0;
// The strip under the arena on the canvas (the STATUS STRIP option, F5).
static int32_t stripOn = 1;

// Where the page puts the strip: the space it measured (its own units), with the arena's place
// and scale in it; until the page says otherwise, the window's strip under a framed arena.
struct PageLayout {
    int32_t width;
    int32_t height;
    int32_t arenaX;
    int32_t arenaY;
    int32_t arenaScale;
};
static PageLayout pageLayout = {ARENA_SIZE + 2, ARENA_SIZE + 2 + 2 * STRIP_LINE_ROWS, 1, 1, 1};
static StripLayout stripLayout;
static int32_t stripLaidOut = 0;

static char caption[CAPTION_SIZE] = "karvold";
static int32_t started = 0;
static int32_t active = 0;
static int32_t maxSpeed = 0;
static int32_t tracing = 0;
static int32_t replayOver = 0;
static int32_t ticksRun = 0;
static int32_t wasOver = 0;
static int32_t touchScreen = 0;
static int32_t padsConnected = 0;
// The page's own settings, given before the start: kept by the page, not the shell.
static int32_t mutedAtStart = 0;
static int32_t calmAtStart = 0;
// Set while game frames follow each other: cleared on the title screen, while paused and
// without the focus, so that the next game frame starts from the time it runs.
static int32_t framesRunning = 0;

// The game's clock: the page cannot sleep, so the frame wait sets this forward at once and the
// animation frames run each tick when the page's clock reaches the time it was due.
static uint32_t gameClock = 0;

static int32_t measuring = 0;
static double costs[COST_MAX];
static int32_t costCount = 0;

// The keys held down now, by name, with the action each one stands for.
constexpr int32_t HELD_MAX = 16;
struct HeldKey {
    char name[KEY_NAME_SIZE];
    int32_t action;
};
static HeldKey held[HELD_MAX];
static PadState pads[PAD_MAX];

uint32_t readClock() { return gameClock; }

void sleepUntil(uint32_t clockValue) {
    if (static_cast<int32_t>(clockValue - gameClock) > 0) {
        gameClock = clockValue;
    }
}

void playCue(int32_t cue) {
    if (cue >= 0 && cue < CUE_COUNT) {
        webPlayCue(cue);
    }
}

// The settings in force on the page: the defaults, with the keys localStorage holds.
static Settings pageSettings;

const char* pageCaption() { return caption; }

void showPageCaption() {
    char text[CAPTION_SIZE + 16];
    shellWindowTitle(caption, text, sizeof text);
    webSetTitle(text);
}

void setCaption(const char* text) {
    if (rulesUnseen) return;
    std::snprintf(caption, sizeof caption, "%s", text);
    showPageCaption();
}

// The title is decoded afresh at every showing, as the window reads its file afresh.
void showTitle() {
    Bitmap picture;
    if (readBitmapMemory(files[FILE_TITLE], fileLengths[FILE_TITLE], &picture)) {
        copyPicture(&picture.surface);
        freeBitmap(&picture);
    }
    presentFrame();
}

void presentFrame() {
    if (!rulesUnseen) pictureChanged = 1;
}

void renderFrame() {
    clearBackBuffer();
    drawFrame();
}

// count pixels 0x00RRGGBB into RGBA bytes.
static void toRgba(const uint32_t* pixels, int32_t count, uint8_t* out) {
    for (int32_t i = 0; i < count; i++) {
        const uint32_t p = pixels[i];
        out[i * 4] = static_cast<uint8_t>(p >> 16);
        out[i * 4 + 1] = static_cast<uint8_t>(p >> 8);
        out[i * 4 + 2] = static_cast<uint8_t>(p);
        out[i * 4 + 3] = 255;
    }
}

// The strip's text block, laid out in the page's space, to its canvas: only when the text or
// the layout changed what it shows.
static void paintStrip(const char* text) {
    // The STATUS STRIP option off: no strip; on again, it is laid out afresh.
    if (!stripOn) {
        if (stripLaidOut) webPresentStrip(nullptr, 0, 0, 0, 0, 0);
        stripLaidOut = 0;
        return;
    }
    if (stripLaidOut && std::strcmp(text, stripShown) == 0) return;
    std::snprintf(stripShown, sizeof stripShown, "%s", text);
    webSetStatus(text);
    const PageLayout& at = pageLayout;
    stripLayout = layoutStrip(text, at.width, at.height, at.arenaX, at.arenaY, at.arenaScale);
    const int32_t fresh = !stripLaidOut;
    stripLaidOut = 1;
    if (stripLayout.place == STRIP_NOWHERE || stripLayout.width <= 0) {
        webPresentStrip(nullptr, 0, 0, 0, 0, 0);
        return;
    }
    if (!updateStripPicture(&strip, text, &stripLayout) && !fresh) return;
    const int32_t width = stripLayout.width;
    const int32_t height = stripLayout.height;
    for (int32_t y = 0; y < height; y++) {
        toRgba(strip.pixels + y * STRIP_PICTURE_WIDTH, width, stripPixels + y * width * 4);
    }
    webPresentStrip(stripPixels, width, height, stripLayout.x, stripLayout.y,
                    stripLayout.fontScale);
}

// The picture goes to the canvas only when a tick changed it (once an animation frame, however
// many ticks ran in it), the strip when its text changed.
static void paintCanvas() {
    char text[STRIP_TEXT_SIZE];
    shellStripText(caption, text, sizeof text);
    paintStrip(text);
    if (!pictureChanged) return;
    pictureChanged = 0;
    // The waits of a game (a cleared level, the game over) present the same picture each tick.
    if (shownOnce && std::memcmp(shownPixels, backPixels, sizeof backPixels) == 0) return;
    std::memcpy(shownPixels, backPixels, sizeof backPixels);
    shownOnce = 1;
    toRgba(backPixels, ARENA_SIZE * ARENA_SIZE, canvasPixels);
    webPresent(canvasPixels, ARENA_SIZE, ARENA_SIZE);
}

void setPageStrip(int32_t on) { stripOn = on; }

// R: the chosen entry's recording on the table, else the game's own.
static void offerChosenOrOwn() {
    const int32_t chosen = shellTableChoice();
    char path[HISCORE_PATH_SIZE];
    if (chosen < 0) {
        offerRecording();
        return;
    }
    if (!topRecordingOf(chosen + 1, path, sizeof path)) {
        webSay("karvold: this game of the table kept no recording");
        return;
    }
    // A kept recording is TOP_RECORDING_MAX bytes at most; the room is the heap's, for a moment.
    FILE* file = std::fopen(path, "rb");
    long size = -1;
    if (file != nullptr && std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    char* text = size > 0 && static_cast<size_t>(size) <= TOP_RECORDING_MAX
                     ? static_cast<char*>(std::malloc(static_cast<size_t>(size)))
                     : nullptr;
    size_t length = 0;
    if (text != nullptr && std::fseek(file, 0, SEEK_SET) == 0) {
        length = std::fread(text, 1, static_cast<size_t>(size), file);
    }
    if (file != nullptr) std::fclose(file);
    if (length == 0) {
        char said[HISCORE_PATH_SIZE + 80];
        std::snprintf(said, sizeof said,
                      "karvold: the recording of this game of the table, %s, cannot be read", path);
        webSay(said);
    } else {
        char name[32];
        std::snprintf(name, sizeof name, "karvold-top-%d.rec", static_cast<int>(chosen + 1));
        webOfferFile(name, text, static_cast<int32_t>(length));
    }
    std::free(text);
}

// The table as a file for the player (the folder's karv_top.txt as it stands).
static void offerTable() {
    TopTable table;
    static char text[TOP_TEXT_SIZE];
    const int32_t state = loadTopTable(&table);
    const size_t length = state == TOP_UNUSABLE ? 0 : formatTopTable(&table, text, sizeof text);
    if (length == 0) {
        webSay("karvold: the top-ten table cannot be read, so there is nothing to export");
        return;
    }
    webOfferFile("karv_top.txt", text, static_cast<int32_t>(length));
}

// The one way into the key slots: the shell, which hands the key map what it leaves (nothing
// in a replay) and records what changed a slot.
static void feedKey(int32_t inputKey, int32_t down) {
    if (replaying()) return;
    shellKey(inputKey, down);
}

// The page's names of keys as the bindings name them (SDL's names, which the settings file and
// the window's key setup use); the page sends KeyboardEvent.key, or .code for the numpad.
struct KeyName {
    const char* page;
    const char* binding;
};
static const KeyName KEY_NAMES[] = {
    {"ArrowUp", "Up"},
    {"ArrowDown", "Down"},
    {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},
    {" ", "Space"},
    {"Spacebar", "Space"},
    {"Enter", "Return"},
    {"NumpadEnter", "Keypad Enter"},
    {"Backspace", "Backspace"},
    {"Tab", "Tab"},
    {"Numpad0", "Keypad 0"},
    {"Numpad1", "Keypad 1"},
    {"Numpad2", "Keypad 2"},
    {"Numpad3", "Keypad 3"},
    {"Numpad4", "Keypad 4"},
    {"Numpad5", "Keypad 5"},
    {"Numpad6", "Keypad 6"},
    {"Numpad7", "Keypad 7"},
    {"Numpad8", "Keypad 8"},
    {"Numpad9", "Keypad 9"},
};

// The bindings' name of a page key: a single character as its capital, the others from the
// table; "" for a key the bindings cannot name.
static void bindingName(const char* page, char* out, size_t size) {
    for (const KeyName& key : KEY_NAMES) {
        if (std::strcmp(page, key.page) == 0) {
            std::snprintf(out, size, "%s", key.binding);
            return;
        }
    }
    out[0] = '\0';
    if (page[0] != '\0' && page[1] == '\0') {
        const char c = page[0];
        std::snprintf(out, size, "%c", c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
}

static void feedPadChanges(const PadChange* changes, int32_t count) {
    // Paused, the shell drops a controller's presses as it drops the keyboard's.
    for (int32_t i = 0; i < count; i++) {
        // A press is the player's gesture: the page may start the sound.
        if (changes[i].down) webPadPressed();
        feedKey(changes[i].inputKey, changes[i].down);
    }
}

// Feeds the key slots for an action's key going down or up: a diagonal's two arrows together.
static void feedAction(int32_t action, int32_t down) {
    int32_t inputKeys[2];
    const int32_t count = actionInputKeys(action, inputKeys);
    for (int32_t i = 0; i < count; i++) feedKey(inputKeys[i], down);
}

// Lets go of every key and every controller button: the page lost the focus.
static void releaseEverything() {
    for (HeldKey& key : held) {
        if (key.name[0] != '\0') {
            key.name[0] = '\0';
            feedAction(key.action, 0);
        }
    }
    PadChange changes[PAD_CHANGES_MAX];
    for (PadState& pad : pads) {
        feedPadChanges(changes, releasePad(&pad, changes));
    }
}

// The page's own keys, as the shell's commands.
struct PageKey {
    const char* name;
    int32_t command;
};
static const PageKey PAGE_KEYS[] = {
    {"P", SHELL_PAUSE},       {"M", SHELL_MUTE},        {"F1", SHELL_HELP},
    {"F2", SHELL_KEY_SETUP},  {"F3", SHELL_SPEED},      {"F4", SHELL_CALM},
    {"Escape", SHELL_ESCAPE}, {"-", SHELL_VOLUME_DOWN}, {"=", SHELL_VOLUME_UP},
};

// While the key setup runs a key press goes to it, by its bindings' name.
static int32_t setupKey(const char* page, const char* name, int32_t down, int32_t flags) {
    if (!shellSetupRunning()) return 0;
    if (!down || (flags & WEB_KEY_REPEAT) != 0) return 1;
    int32_t kind = SETUP_KEY_PLAIN;
    if (std::strcmp(page, "Escape") == 0) kind = SETUP_KEY_ESCAPE;
    if (std::strcmp(page, "Backspace") == 0) kind = SETUP_KEY_BACKSPACE;
    if (std::strcmp(page, "Shift") == 0 || std::strcmp(page, "Control") == 0 ||
        std::strcmp(page, "Alt") == 0 || std::strcmp(page, "Meta") == 0) {
        kind = SETUP_KEY_MODIFIER;
    }
    if (std::strcmp(page, "F2") == 0 || std::strcmp(page, "NumLock") == 0 ||
        std::strcmp(page, "CapsLock") == 0) {
        kind = SETUP_KEY_IGNORED;
    }
    return shellSetupKey(kind == SETUP_KEY_MODIFIER ? page : name, kind);
}

// The page's own keys first (P, M, and R where no action has it, which never reach a key
// slot), then the bound keys. Repeats and combinations with Alt, Ctrl or Meta belong to the
// browser; a release always goes through. Paused, presses start nothing. Escape has no window
// to close here.
static void handleKey(const char* page, int32_t down, int32_t flags) {
    const int32_t plain = (flags & (WEB_KEY_REPEAT | WEB_KEY_MODIFIED)) == 0;
    char name[KEY_NAME_SIZE];
    bindingName(page, name, sizeof name);
    if (setupKey(page, name, down, flags)) return;
    const int32_t action = name[0] != '\0' ? boundAction(&bindings, name) : -1;
    if (action < 0 || reservedKey(name)) {
        for (const PageKey& key : PAGE_KEYS) {
            const char* own = key.name[1] != '\0' ? page : name;
            if (down && plain && std::strcmp(own, key.name) == 0 && shellCommand(key.command)) {
                return;
            }
        }
        if (down && plain && std::strcmp(name, "R") == 0) {
            offerChosenOrOwn();
        } else if (plain && !replaying()) {
            shellKey(INPUT_KEY_OTHER, down);  // any key ends the attract cycle
        }
        return;
    }
    if (down && !plain) return;
    // Each held key is remembered by its action, so that its release lets go of what it held.
    int32_t slot = -1;
    for (int32_t i = 0; i < HELD_MAX; i++) {
        if (std::strcmp(held[i].name, name) == 0) slot = i;
    }
    if (!down) {
        if (slot < 0) return;
        held[slot].name[0] = '\0';
        feedAction(held[slot].action, 0);
        return;
    }
    if (slot >= 0) return;
    for (int32_t i = 0; i < HELD_MAX; i++) {
        if (held[i].name[0] == '\0') {
            std::snprintf(held[i].name, sizeof held[i].name, "%s", name);
            held[i].action = action;
            feedAction(action, 1);
            return;
        }
    }
}

static void handleEvents() {
    char name[32];
    int32_t down = 0;
    int32_t flags = 0;
    int32_t kind = 0;
    while ((kind = webNextEvent(name, sizeof name, &down, &flags)) != WEB_EVENT_NONE) {
        if (kind == WEB_EVENT_KEY) {
            handleKey(name, down, flags);
        } else if (kind == WEB_EVENT_ACTIVE) {
            if (!down) releaseEverything();
            active = down;
            shellCommand(down ? SHELL_FOCUS_GAINED : SHELL_FOCUS_LOST);
        } else if (kind == WEB_EVENT_SAVE) {
            offerRecording();
        } else if (kind == WEB_EVENT_PAUSE) {
            shellCommand(SHELL_PAUSE);
        } else if (kind == WEB_EVENT_MUTE) {
            shellCommand(SHELL_MUTE);
        } else if (kind == WEB_EVENT_POINTER) {
            int x = 0;
            int y = 0;
            if (std::sscanf(name, "%d %d", &x, &y) == 2 && !replaying()) shellPointer(x, y, down);
        } else if (kind == WEB_EVENT_EXPORT) {
            offerTable();
        }
    }
}

// The standard mapping's buttons, as the window game's controller map reads them.
struct PadButtonMap {
    int32_t button;
    int32_t inputKey;
};
static const PadButtonMap PAD_BUTTONS[] = {
    {0, INPUT_KEY_PAD_A},     {1, INPUT_KEY_PAD_B},     {2, INPUT_KEY_PAD_X},
    {9, INPUT_KEY_PAD_START}, {8, INPUT_KEY_PAD_BACK},  {12, INPUT_KEY_PAD_UP},
    {13, INPUT_KEY_PAD_DOWN}, {14, INPUT_KEY_PAD_LEFT}, {15, INPUT_KEY_PAD_RIGHT},
};

static void pollPads() {
    if (emscripten_sample_gamepad_data() != EMSCRIPTEN_RESULT_SUCCESS) return;
    const int32_t count = emscripten_get_num_gamepads();
    PadChange changes[PAD_CHANGES_MAX];
    for (int32_t i = 0; i < PAD_MAX; i++) {
        EmscriptenGamepadEvent state;
        if (i >= count || emscripten_get_gamepad_status(i, &state) != EMSCRIPTEN_RESULT_SUCCESS ||
            !state.connected || std::strcmp(state.mapping, "standard") != 0) {
            feedPadChanges(changes, releasePad(&pads[i], changes));
            continue;
        }
        for (const PadButtonMap& map : PAD_BUTTONS) {
            if (map.button < state.numButtons) {
                feedPadChanges(changes,
                               padButton(&pads[i], map.inputKey,
                                         state.digitalButton[map.button] ? 1 : 0, changes));
            }
        }
        for (int32_t axis = 0; axis < 2 && axis < state.numAxes; axis++) {
            const double position = std::fmax(-1.0, std::fmin(1.0, state.axis[axis])) * 32767.0;
            feedPadChanges(changes, padStick(&pads[i], axis == 0 ? PAD_AXIS_X : PAD_AXIS_Y,
                                             static_cast<int32_t>(position), changes));
        }
    }
}

static int32_t titleIdle() {
    return playing == 0 && titlePending == 0 && keys[KEY_START].pressed == 0;
}

// One tick with what follows it: the recording, the trace, the high score at a game's end.
static void runTick() {
    const double start = measuring ? emscripten_get_now() : 0.0;
    // The ticks that run the rules and draw (not the title, not a wait).
    const int32_t frameTick = playing && !gameOver && clearCountdown != 1;
    shellTick();
    if (measuring && frameTick && costCount < COST_MAX) {
        costs[costCount++] = emscripten_get_now() - start;
    }
    ticksRun++;
    if (tracing) webTraceTick(caption);
    if (gameOver && !wasOver && !replaying()) webStoreHiScore(hiScore);
    wasOver = gameOver;
}

// Runs the ticks whose time has come by now (ms on the page's clock); returns 1 when it stopped
// with work still due (the most a frame runs, an as-fast-as-it-goes replay's time, the shell's
// own steps or checks).
static int32_t runTicks(double now) {
    const uint32_t real = static_cast<uint32_t>(static_cast<int64_t>(std::floor(now)));
    const int32_t behindMax = MAX_TICKS_PER_FRAME * static_cast<int32_t>(framePeriodMs);
    // Between games the clock follows the page's, so that the shell's waits (the idle title,
    // the table shown, the initials' timeout) pass; a game's first frame starts from it anyway.
    if (!playing && !replaying() && static_cast<int32_t>(real - gameClock) > 0) gameClock = real;
    for (int32_t n = 0; maxSpeed || n < MAX_TICKS_PER_FRAME; n++) {
        if (maxSpeed) {
            if (emscripten_get_now() - now > MAX_SPEED_BUDGET_MS) return 1;
        } else if (playing) {
            // The first frame of a game or after a pause, or one far behind (a busy page), starts
            // from now; otherwise the next tick waits for its time.
            if (!framesRunning || static_cast<int32_t>(real - lastFrameTime) > behindMax) {
                gameClock = real;
            } else if (static_cast<int32_t>(real - lastFrameTime) < 0) {
                return 0;
            }
        }
        if (replaying()) {
            if (replayOver) return 0;
            if (!nextReplayTick()) {
                replayOver = 1;
                shellReplayEnded();
                paintCanvas();
                webReplayEnded(caption, nullptr);
                return 0;
            }
        } else if (shellBusy()) {
            // The shell has the page (a menu's screen, the table): its own step, no rules' tick.
            if (!shellStep()) return 0;
            continue;
        } else if (!shellRulesMayRun() || titleIdle()) {
            return shellIdle();
        }
        framesRunning = playing;
        runTick();
    }
    return 1;
}

// The earlier of two due times, -1 standing for never.
static double earlier(double a, double b) {
    if (a < 0.0) return b;
    if (b < 0.0) return a;
    return a < b ? a : b;
}

// When the page next has something to do (ms on its clock), -1 for nothing until an event: the
// page then asks for no animation frame at all (the idle title, a pause, a hidden page, a
// replay that has ended). more: the last frame stopped with ticks still due.
// How often the shell's own times (the idle title, the table shown, the initials) are looked at
// while nothing else is due.
constexpr double SHELL_POLL_MS = 250.0;
constexpr double TITLE_REST_MS = 10050.0;

static double nextDue(double now, int32_t more) {
    double due = -1.0;
    if (active && !shellPaused()) {
        if (more) {
            due = now;
        } else if (replaying()) {
            if (!replayOver) due = playing ? static_cast<double>(lastFrameTime) : now;
        } else if (shellBusy() && playing && !gameOver) {
            due = static_cast<double>(lastFrameTime);  // a demo or a table's replay
        } else if (shellBusy() || !shellRulesMayRun()) {
            // A menu's screen or a menu over the game: its events move it; the table and the
            // initials have their own times.
            if (shellBusy()) due = now + SHELL_POLL_MS;
        } else if (playing) {
            due = static_cast<double>(lastFrameTime);
        } else if (!titleIdle()) {
            due = now;
        } else {
            // The idle title rests until the attract cycle's time (the shell's 10 s of an idle
            // title) has come.
            due = now + TITLE_REST_MS;
        }
    }
    // A notice's time, a menu's: the strip may change without an event.
    if (shellStatusTimed()) due = earlier(due, now + STATUS_POLL_MS);
    // Controllers send no events for their buttons: read while one is connected.
    if (active && padsConnected > 0) due = earlier(due, now + PAD_POLL_MS);
    return due;
}

// The keys an earlier page kept: each action's keys in into replaced by what localStorage's
// "karvold.keys.ACTION" holds ("Up, W"), as the settings file holds them. A value that is not
// keys, or names a key another action has, is said once and left out. Returns the settings laid.
static uint32_t loadOldKeys(Bindings* into) {
    uint32_t laid = 0;
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        char text[BINDING_KEYS_MAX * KEY_NAME_SIZE + 16];
        ActionKeys stored = {};
        if (!webReadKeys(actionName(action), text, sizeof text)) continue;
        int32_t taken = 0;
        const int32_t parsed = parseActionKeys(text, &stored);
        for (int32_t i = 0; parsed && i < stored.count; i++) {
            taken = taken || boundElsewhere(into, stored.names[i], action);
        }
        if (!parsed || taken) {
            char message[256];
            std::snprintf(message, sizeof message,
                          "karvold: the stored keys for %s are left out: '%.64s' %s",
                          actionName(action), text,
                          parsed ? "names a key of another action" : "are not keys");
            webSay(message);
            continue;
        }
        into->actions[action] = stored;
        laid |= settingBit(SETTING_KEYS + action);
    }
    return laid;
}

// The settings: the page's settings file as the window reads its own; a page that has none yet
// takes the keys an earlier page kept in localStorage, and keeps them in the file from now on.
static void loadPageSettings() {
    char path[HISCORE_PATH_SIZE];
    std::snprintf(path, sizeof path, "%s/karvold.cfg", PAGE_FOLDER);
    useSettingsFile(path);
    FILE* kept = std::fopen(path, "rb");
    if (kept != nullptr) std::fclose(kept);
    loadSettings(&pageSettings);
    if (kept == nullptr) {
        const uint32_t laid = loadOldKeys(&pageSettings.keys);
        if (laid != 0 && saveSettings(&pageSettings, laid)) webSyncFiles();
    }
    bindings = pageSettings.keys;
    calmFlashes = pageSettings.calmFlashes;
}

// Another tab saved the settings: this tab takes them between its games.
static void settingsArrived() {
    if (shellSetupRunning()) return;
    loadSettings(&pageSettings);
    bindings = pageSettings.keys;
    calmFlashes = pageSettings.calmFlashes;
    shellSetSound(pageSettings.muted, pageSettings.volume);
    setPageStrip(pageSettings.statusStrip);
    webSetScaling(pageSettings.scaling == SCALING_FILL);
    showPageCaption();
}

void pageBackToTitle() {
    if (replaying()) return;
    shellClose();
    if (shellPaused()) shellCommand(SHELL_PAUSE);
    webStoreHiScore(hiScore);
    closeSession();  // the folder's karv_s.dat, read by the fresh session
    releaseEverything();
    resetRules();
    setCaption("karvold");  // as a page that was just opened reads
    initSession();
    startRecording(hiScore);
    webSay("karvold: a page cannot close its tab; back to the title");
}

extern "C" {

// A cue file handed over, checked, for the page's sound.
static void loadCue(int32_t cue) {
    const int32_t at = FILE_FIRST_CUE + cue;
    if (files[at] != nullptr && cueFileIsSane(files[at], static_cast<size_t>(fileLengths[at]))) {
        webLoadCue(cue, files[at], fileLengths[at]);
    }
}

// The page hands over the files it fetched (malloc'd here by the page; kept for the run): the
// pictures before the start, the cues before or after it.
EMSCRIPTEN_KEEPALIVE void webGiveFile(int32_t which, uint8_t* bytes, int32_t length) {
    if (which >= 0 && which < FILE_COUNT) {
        files[which] = bytes;
        fileLengths[which] = length;
        if (started && which >= FILE_FIRST_CUE) loadCue(which - FILE_FIRST_CUE);
    }
    // The shipped demo goes where the attract cycle opens it (shellGameFile).
    if (which == FILE_DEMO) {
        mkdir(PAGE_GAME_FOLDER, 0700);
        FILE* demo = std::fopen(shellGameFile(DEMO_FILE), "wb");
        if (demo != nullptr) {
            std::fwrite(bytes, 1, static_cast<size_t>(length), demo);
            std::fclose(demo);
        }
    }
}

// A recording to replay instead of a game, before webStart; 0 when it was refused.
EMSCRIPTEN_KEEPALIVE int32_t webGiveReplay(const char* name, const char* text, int32_t length,
                                           int32_t asFastAsPossible) {
    maxSpeed = asFastAsPossible;
    return openReplay(name, text, length);
}

// Test and measuring hooks: a caption a tick, the cost of each tick.
EMSCRIPTEN_KEEPALIVE void webTrace(int32_t captions, int32_t costsToo) {
    tracing = captions;
    measuring = costsToo;
}

// The start: the sheet (without it nothing starts, as the window's), the cues, the session.
// Returns 0 after a line for the player when the sheet cannot be read.
EMSCRIPTEN_KEEPALIVE int32_t webStart(int32_t hasFocus) {
    backBuffer = Surface{backPixels, ARENA_SIZE, ARENA_SIZE, ARENA_SIZE};
    if (!readBitmapMemory(files[FILE_SHEET], fileLengths[FILE_SHEET], &sheet)) {
        webSay("karvold: cannot read karv.bmp");
        return 0;
    }
    spriteSheet = sheet.surface;
    for (int32_t cue = 0; cue < CUE_COUNT; cue++) loadCue(cue);
    setHiScoreFolder(PAGE_FOLDER);
    webOpenFiles(PAGE_FOLDER);
    loadPageSettings();
    initSession();
    if (replaying()) startReplay();
    // The sound and the flashes as the page keeps them.
    pageSettings.muted = mutedAtStart;
    pageSettings.calmFlashes = calmAtStart;
    calmFlashes = calmAtStart;
    // The shell around the rules: the menus, the options, the table with its initials and
    // replays, the attract cycle and its demo, the pause and Escape, the strip's words.
    const ShellSetup setup = {&pageSettings, replaying(), 100, 0, 0};
    initShell(&setup);
    shellSetTouch(touchScreen);
    shellSetSound(pageSettings.muted, pageSettings.volume);
    setPageStrip(pageSettings.statusStrip);
    webSetScaling(pageSettings.scaling == SCALING_FILL);
    if (!hasFocus) shellCommand(SHELL_FOCUS_LOST);
    startRecording(hiScore);
    for (PadState& pad : pads) clearPad(&pad);
    active = hasFocus;
    started = 1;
    // The canvas stays as the page drew it until the first tick shows the title.
    return 1;
}

// One animation frame at now (ms on the page's clock): events, controllers, due ticks, picture.
// Returns when the next frame is due (see nextDue), -1 when none is.
EMSCRIPTEN_KEEPALIVE double webFrame(double now) {
    if (!started) return -1.0;
    const int32_t arrived = replaying() ? 0 : webFilesArrived();
    if ((arrived & WEB_ARRIVED_TABLE) != 0) shellTableChanged();
    if ((arrived & WEB_ARRIVED_SETTINGS) != 0) settingsArrived();
    handleEvents();
    if (active && padsConnected > 0) pollPads();
    int32_t more = 0;
    if (active && !shellPaused()) {
        more = runTicks(now);
    } else {
        framesRunning = 0;
    }
    paintCanvas();
    // Files change between games (the initials, the menus, an import); a game in progress
    // writes none but through the settings, whose save keeps them itself.
    if (!playing || gameOver || shellBusy()) webSyncFiles();
    return nextDue(now, more);
}

// The page's own settings before the start: a touch screen (the words name the pad's buttons),
// the sound muted as the player left it, calm flashes (chosen, or asked for by the system's
// reduced motion).
EMSCRIPTEN_KEEPALIVE void webSettings(int32_t touch, int32_t muted, int32_t calm) {
    touchScreen = touch != 0;
    mutedAtStart = muted != 0;
    calmAtStart = calm != 0;
}

// The page's space for the strip changed: width x height of its units, the arena at (arenaX,
// arenaY) arenaScale units a pixel. The strip is laid out again at the next frame.
EMSCRIPTEN_KEEPALIVE void webLayout(int32_t width, int32_t height, int32_t arenaX, int32_t arenaY,
                                    int32_t arenaScale) {
    if (width < 1 || height < 1 || arenaScale < 1) return;
    pageLayout = PageLayout{width, height, arenaX, arenaY, arenaScale};
    stripLaidOut = 0;
}

// How many controllers the browser says are connected: read only while one is.
EMSCRIPTEN_KEEPALIVE void webPadsConnected(int32_t count) {
    padsConnected = count;
    if (count == 0) {
        PadChange changes[PAD_CHANGES_MAX];
        for (PadState& pad : pads) feedPadChanges(changes, releasePad(&pad, changes));
    }
}

// Another tab stored a high score. Taken on the title only (a game's caption and a recording's
// header stay what the game started from), and never lower: the title shows it, and the
// recording starts again from it so that it replays as played.
EMSCRIPTEN_KEEPALIVE int32_t webOtherHiScore(int32_t value) {
    if (!started || replaying() || playing || value <= hiScore) return 0;
    hiScore = value;
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "HI-SCORE:%d", hiScore);
    setCaption(text);
    startRecording(hiScore);
    return 1;
}

// The page is being hidden or left: the high score is stored now (not after a replay, which is
// another's game).
EMSCRIPTEN_KEEPALIVE void webHidden() {
    if (started && !replaying()) webStoreHiScore(hiScore);
    if (started) webSyncFiles();
}

// A top-ten table the player chose to bring in (length bytes of text): read as the folder's own
// is read, and each game it holds that this table lacks added as a game is (without its
// recording, which stays with the file's own table). Returns 0, after a line for the player,
// when it is not a table; nothing is changed then.
EMSCRIPTEN_KEEPALIVE int32_t webImportTable(const char* text, int32_t length) {
    TopTable imported;
    if (!started || length < 0 || !parseTopTable(text, static_cast<size_t>(length), &imported)) {
        webSay("karvold: that file is not a top-ten table; the table is left as it is");
        return 0;
    }
    TopTable table;
    if (loadTopTable(&table) == TOP_UNUSABLE) {
        webSay("karvold: the page's own top-ten table cannot be read; nothing is imported");
        return 0;
    }
    int32_t added = 0;
    for (int32_t i = 0; i < imported.count; i++) {
        TopEntry entry = imported.entries[i];
        int32_t known = 0;
        for (int32_t j = 0; j < table.count && !known; j++) {
            const TopEntry* e = &table.entries[j];
            known = e->score == entry.score && e->level == entry.level && e->speed == entry.speed &&
                    std::strcmp(e->initials, entry.initials) == 0 &&
                    std::strcmp(e->date, entry.date) == 0;
        }
        if (known) continue;
        entry.recording = TOP_NO_RECORDING;
        if (saveTopEntry(&entry, nullptr, 0, &table)) {
            added++;
        } else if (topSaveProblem()[0] != '\0') {
            webSay(topSaveProblem());
            break;
        }
    }
    webSyncFiles();
    shellTableChanged();
    char said[96];
    std::snprintf(said, sizeof said, "karvold: %d game%s of the file went on the table",
                  static_cast<int>(added), added == 1 ? "" : "s");
    webSay(said);
    return 1;
}

// What the tests look at.
EMSCRIPTEN_KEEPALIVE int32_t webProbe(int32_t what) {
    switch (what) {
    case 0:
        return player.x;
    case 1:
        return player.y;
    case 2:
        return ticksRun;
    case 3:
        return playing;
    case 4:
        return hiScore;
    case 5:
        return shellPaused();
    case 6:
        return active;
    case 7:
        return static_cast<int32_t>(framePeriodMs);
    case 8:
        return calmFlashes;
    case 9:
        return pageSettings.muted;
    case 10: {
        // The key slots held, slot k as bit k.
        int32_t bits = 0;
        for (int32_t k = 0; k < KEY_SLOT_COUNT; k++) bits |= keys[k].held ? 1 << k : 0;
        return bits;
    }
    case 11:
        return shellBusy();
    default:
        return 0;
    }
}

// For the measuring script and the tests only (a page opened with &measure=ticks): a game started
// on level, as the simulator's test hook starts one, so that a full arena's ticks are timed and a
// game ends soon. 0 otherwise.
EMSCRIPTEN_KEEPALIVE int32_t webMeasureLevel(int32_t first) {
    if (!measuring || replaying() || first < 1) return 0;
    startGameOnLevel(first);
    return 1;
}

EMSCRIPTEN_KEEPALIVE int32_t webCostCount() { return costCount; }
EMSCRIPTEN_KEEPALIVE double webCost(int32_t i) { return i >= 0 && i < costCount ? costs[i] : 0.0; }
}

int main() {
    // Everything starts from the page's calls; the runtime stays for them.
    return 0;
}
