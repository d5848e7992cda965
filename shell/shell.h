// The shell around the rules: everything a player touches that is neither the rules nor an
// operating system. The front end turns its input into the calls below (keys already through
// the player's key bindings, window keys as commands, the pointer in arena pixels) and keeps
// time and draws; the shell owns the menus, the options, the key and button setup, the help,
// the initials entry, the top-ten table screens, the attract cycle and its demo, the table's
// replays, the Escape and pause rules, the strip's words and notices, the game speed and the
// game recorded in memory. It changes nothing the rules see in a game that is played.
#pragma once
#include <cstddef>
#include <cstdint>

#include "shell/settings.h"

// How the front end starts the shell, once the rules' session is up.
struct ShellSetup {
    Settings* settings;  // the settings in force (the front end keeps them; the shell changes them)
    int32_t replay;      // --replay: a recording drives the rules, the keys never reach them
    int32_t speed;       // the game speed this run plays at (per cent)
    int32_t fullscreen;  // the window starts in fullscreen
    int32_t noTable;     // no files to keep a table in (the page): no table, initials or demo
};
void initShell(const ShellSetup* setup);

// The window's own keys and what the front end knows of the window, as commands.
enum ShellCommand : int32_t {
    SHELL_ESCAPE,       // Escape: back in a menu, the pause menu in a game, else the close
    SHELL_PAUSE,        // P
    SHELL_MUTE,         // M
    SHELL_VOLUME_DOWN,  // -
    SHELL_VOLUME_UP,    // =
    SHELL_SPEED,        // F3: the next game speed, on the title only
    SHELL_CALM,         // F4: calm flashes on and off
    SHELL_STRIP,        // F5: the status strip on and off
    SHELL_FULLSCREEN,   // F11, Alt+Enter
    SHELL_ZOOM_IN,      // Ctrl+=
    SHELL_ZOOM_OUT,     // Ctrl+-
    SHELL_KEY_SETUP,    // F2 (and K on the title, where no action has it)
    SHELL_HELP,         // F1
    SHELL_FOCUS_GAINED,
    SHELL_FOCUS_LOST,
};
// Returns 1 when the command was taken (it always is but for SHELL_KEY_SETUP while the arcade
// or a replay has the window).
int32_t shellCommand(int32_t command);

// A key event of the game's keys: inputKey is a keyboard key as the bindings made it (the
// action's keyboard key, INPUT_KEY_OTHER for a key no action has) or a controller's button or
// stick direction (input/keys.h). The menus, the setup, the initials and the attract screens
// take it first; what they leave goes through the controller's button bindings and the key map
// into the key slots, and is recorded. Key-ups of the slots always go through.
void shellKey(int32_t inputKey, int32_t down);
// While the key or button setup runs, every key press goes to it first: keyName the platform's
// name of the key (what the settings file writes), kind a SetupKeyKind. Returns 1 when the
// setup took it (and then nothing else sees it).
enum SetupKeyKind : int32_t {
    SETUP_KEY_PLAIN,
    SETUP_KEY_ESCAPE,     // keeps the action's keys
    SETUP_KEY_BACKSPACE,  // clears them
    SETUP_KEY_MODIFIER,   // Shift, Ctrl, Alt, GUI: refused
    SETUP_KEY_IGNORED,    // lock keys, F2: the setup waits on
};
int32_t shellSetupKey(const char* keyName, int32_t kind);
// The pointer at (x, y) in the arena's pixels (either may be outside 0..255), pressed (clicked
// non-zero) or only moved. Returns 1 when a menu took it.
int32_t shellPointer(int32_t x, int32_t y, int32_t clicked);

// The page on a touch screen: the strip's words name its buttons, not keys.
void shellSetTouch(int32_t on);
// Whether the player paused the game (P, or a first Escape).
int32_t shellPaused();
// Whether the key setup or the button setup runs.
int32_t shellSetupRunning();
// Whether the rules may tick now (the focus, or no pause on losing it; no pause, no setup, no
// menu over the game).
int32_t shellRulesMayRun();
// Non-zero while the shell has the window (initials, the table, a demo or a replay, a screen
// of the menus): the loop then calls shellStep instead of running the rules' ticks.
int32_t shellBusy();
// One pass of the shell while busy: a demo's or replay's tick (returns 1), or its timeouts
// (returns 0: the loop may wait for an event).
int32_t shellStep();
// On the idle title, the rules ticking not: after 10 s the table; the table's recordings are
// checked a slice at a time behind it. Returns 1 while checks are left (come back at once).
int32_t shellIdle();
// Runs one tick of the rules, with what goes around it: the game's recording in memory (from
// the tick that starts a game), the recording file, the initials entry after a lost game.
void shellTick();
// At the close, before the high score is saved: an entry in progress keeps "???", a demo puts
// the title back, a setup cut short keeps what it set.
void shellClose();

// The strip's text (the rules' caption and the state words) and the window's title.
void shellStripText(const char* caption, char* out, int32_t size);
void shellWindowTitle(const char* caption, char* out, int32_t size);
// Whether a menu, the setup or a notice may change the strip without an event: the front end
// then looks again now and then.
int32_t shellStatusTimed();
// A notice for a few seconds ("NO SOUND DEVICE"); notices queue, one after the other.
void shellNotice(const char* text);
// Another copy of the game (another tab of the page) changed the top-ten table in the folder:
// it is read again, and drawn again when it is shown.
void shellTableChanged();
// The entry (0 the best) chosen on the table while it is shown, else -1.
int32_t shellTableChoice();
// --replay ran out: its last frame stands.
void shellReplayEnded();
// Whether the shell's features are off (--classic, --replay): the original's title then.
int32_t shellArcadeOn();

// --replay-top N: the path of entry N's recording into path; 0 after one line on standard
// error when there is no such entry or it kept no recording.
int32_t topRecordingOf(int32_t entry, char* path, size_t size);

// Set while the arcade checks a table game's recording through the rules behind the title: the
// rules' captions, pictures and cues then go nowhere.
extern int32_t rulesUnseen;
