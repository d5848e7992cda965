// The game's settings as the settings file keeps them: what each one is, its default, reading
// the file with a warning for each bad value, and writing back the settings changed in the game.
// Pure C++: every front end with a file system can use it.
#pragma once
#include <cstdint>

#include "game/game_speed.h"
#include "input/bindings.h"

constexpr int32_t SETTINGS_SCALE_AUTO = 0;
// No scale chosen (the file names none): the window takes 2 where that fits the screen, else 1.
constexpr int32_t SETTINGS_SCALE_DEFAULT = -1;
constexpr int32_t SETTINGS_SCALE_MAX = 8;
constexpr int32_t VOLUME_MAX = 100;
constexpr int32_t VOLUME_STEP = 10;
// Room for the world table's address (http:// or https://), terminator included.
constexpr int32_t SETTINGS_SERVER_SIZE = 160;

enum SettingId : int32_t {
    SETTING_SCALE,
    SETTING_FULLSCREEN,
    SETTING_WINDOW,
    SETTING_MUTED,
    SETTING_VOLUME,
    SETTING_STATUS_STRIP,
    SETTING_CLASSIC,
    SETTING_SPEED,
    SETTING_CALM_FLASHES,
    SETTING_SCALING,
    SETTING_FOCUS_PAUSE,
    SETTING_ATTRACT,
    SETTING_SERVER,
    SETTING_KEYS,  // SETTING_KEYS + action: the keys of each action
    // SETTING_BUTTONS + action: a controller's buttons of each action the setup walks through
    SETTING_BUTTONS = SETTING_KEYS + ACTION_COUNT,
    SETTING_COUNT = SETTING_BUTTONS + SETUP_ACTION_COUNT,
};
static_assert(SETTING_COUNT <= 32, "a set of settings is 32 bits");

// How fullscreen scales the arena.
enum Scaling : int32_t {
    SCALING_WHOLE,  // the largest whole multiple that fits
    SCALING_FILL,   // the screen's height, square pixels kept, letterboxed
};

// A set of settings, bit 1 << SettingId each.
inline uint32_t settingBit(int32_t id) { return 1u << static_cast<uint32_t>(id); }

struct Settings {
    int32_t scale;       // 1..SETTINGS_SCALE_MAX, SETTINGS_SCALE_AUTO; SETTINGS_SCALE_DEFAULT
    int32_t fullscreen;  // 0
    int32_t placed;      // non-zero when windowX, windowY say where the window was; 0
    int32_t windowX;
    int32_t windowY;
    int32_t muted;                      // 0
    int32_t volume;                     // 0..VOLUME_MAX; VOLUME_MAX
    int32_t statusStrip;                // 1
    int32_t classic;                    // 0
    int32_t speed;                      // one of SPEEDS; 100
    int32_t calmFlashes;                // 0
    int32_t scaling;                    // SCALING_WHOLE
    int32_t focusPause;                 // 1: the game stands still without the focus
    int32_t attract;                    // 1: the idle title shows the table and a demo
    char server[SETTINGS_SERVER_SIZE];  // the world table's address; "" (none: nothing is sent)
    Bindings keys;                      // defaultBindings
    Bindings buttons;                   // defaultButtons: a controller's button names (the first
                                        // SETUP_ACTION_COUNT actions)
};

// The controller's buttons by default: the d-pad moves, A, B and X fire, Start starts.
void defaultButtons(Bindings* out);
// Whether name is a controller button the game knows ("A", "START", "DPAD UP"; any case).
int32_t knownButtonName(const char* name);

// Every setting at its default.
void defaultSettings(Settings* out);
// The - and = keys' step: VOLUME_STEP down or up, within 0..VOLUME_MAX; a volume the file set
// between the steps goes to the step on that side (75 down is 70, up 80).
int32_t stepVolume(int32_t volume, int32_t up);
// Whether the platform knows a key by this name. Each front end defines it (the link chooses).
int32_t knownKeyName(const char* name);

// The file that loadSettings reads and saveSettings writes from now on; nullptr for none.
// Returns 0 when the path is too long to use (then there is none).
int32_t useSettingsFile(const char* path);
// The file useSettingsFile chose, or nullptr for none.
const char* settingsFileInUse();
// 1 when path is a name a save of the settings file settings gives its temporary file: beside
// it, or beside the file its link leads to (by the folder's device and inode). A game that
// writes such a name loses it to the next save, which clears leftovers.
int32_t isSettingsTemporaryName(const char* settings, const char* path);
// Reads the settings file into *out: each setting from the last line that names it, the default
// for what is missing. A bad value (and a key the platform does not know, a window key, a key
// two actions name) gets one line on standard error with the file and the line and leaves the
// default; the line stays in the file as it is. Returns 0, after a line on standard error, when
// the file is there but cannot be read (or is too large, not text or not a regular file): the
// defaults are used then and the file is never written.
int32_t loadSettings(Settings* out);
// The first line of the file the last loadSettings warned of (1-based), 0 when none.
int32_t settingsBadLine();
// Writes the settings of changed (settingBit each) as *settings holds them into the file as it
// stands now; every other line stays. A failure gets one line on standard error, once a run.
// Returns 1 when the file holds them, 0 when it was left alone (or there is no file).
int32_t saveSettings(const Settings* settings, uint32_t changed);
// After saveSettings returned 0: "cannot save the settings to 'FILE': REASON" when a save was
// tried and failed, "" when there was nothing to write (no file, one kept as it is, no change).
const char* settingsSaveProblem();
