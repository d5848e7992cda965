// The player's key bindings: which keys, by their names, stand for each game action, and the key
// setup that changes them. Key names are plain strings (the platform's names for its keys,
// compared without regard to case); nothing here knows a platform.
#pragma once
#include <cstdint>

// The game's actions. The diagonals press two directions, released together.
enum Action : int32_t {
    ACTION_UP,
    ACTION_DOWN,
    ACTION_LEFT,
    ACTION_RIGHT,
    ACTION_FIRE,
    ACTION_START,
    ACTION_UP_LEFT,
    ACTION_UP_RIGHT,
    ACTION_DOWN_LEFT,
    ACTION_DOWN_RIGHT,
    ACTION_COUNT,
};
// The actions the key setup walks through, in this order: the first ones of the list.
constexpr int32_t SETUP_ACTION_COUNT = ACTION_START + 1;
constexpr int32_t BINDING_KEYS_MAX = 4;
constexpr int32_t KEY_NAME_SIZE = 32;
// The keys of one action: up to BINDING_KEYS_MAX names, the rest empty.
struct ActionKeys {
    int32_t count;
    char names[BINDING_KEYS_MAX][KEY_NAME_SIZE];
};
struct Bindings {
    ActionKeys actions[ACTION_COUNT];
};

// The bindings in force.
extern Bindings bindings;

// The action's word in the settings file ("up", "up-left", ...) and in messages ("UP",
// "UP-LEFT", ...).
const char* actionName(int32_t action);
const char* actionLabel(int32_t action);
// Arrows, W A S D and the numpad's 8 4 6 2 move, its 7 9 1 3 are the diagonals; Z, Return,
// the numpad's 0 and Enter fire; Space starts (and fires, as its keyboard key does).
void defaultBindings(Bindings* out);
// Whether the action's keys hold keyName.
int32_t actionHolds(const ActionKeys* own, const char* keyName);
// The action keyName is bound to, or -1.
int32_t boundAction(const Bindings* table, const char* keyName);
// The input keys (input/keys.h) whose writes the action makes: its keyboard key, or for a
// diagonal its two arrows. Returns how many were written to out (2 at most).
int32_t actionInputKeys(int32_t action, int32_t* out);
// The window's own keys, never bound to an action: Escape, P, M, F11, -, =, F2 to F5 and
// Backspace (the key setup's own).
int32_t reservedKey(const char* keyName);
// The keys that only change what other keys mean: Shift, Ctrl, Alt, GUI, AltGr (ModeSwitch) and
// the lock keys. The key setup waits past them (they come with Alt+F4 or Ctrl+Q); the settings
// file may still name one.
int32_t modifierKey(const char* keyName);
// Whether the settings file can hold keyName as one of an action's keys: not empty, shorter
// than KEY_NAME_SIZE, no comma (the keys' separator, as in "Keypad ,"), no blank at either end
// (trimmed away) and no control character.
int32_t storableKeyName(const char* keyName);
// Reads "Name, Name, ..." (at most BINDING_KEYS_MAX names; an empty text is no key) into *out.
// Returns 0 for anything else (too many or too long names, an empty name, a reserved key, one
// name twice).
int32_t parseActionKeys(const char* text, ActionKeys* out);
// The keys as the settings file writes them: "Name, Name".
void formatActionKeys(const ActionKeys* own, char* out, int32_t size);
// Whether keyName is bound to another action than except.
int32_t boundElsewhere(const Bindings* table, const char* keyName, int32_t except);

// The key setup: it walks through the first SETUP_ACTION_COUNT actions of bindings.
enum SetupStep : int32_t {
    SETUP_BOUND,      // the key was added to the action (first, the oldest dropped beyond four)
    SETUP_KEPT,       // Escape: the action keeps the keys it had when its turn came
    SETUP_CLEARED,    // Backspace: the action has no key now; its turn goes on
    SETUP_RESERVED,   // the key is the window's: refused, the turn goes on
    SETUP_TAKEN,      // the key is bound to another action (*other): refused, the turn goes on
    SETUP_UNSAVABLE,  // the settings file cannot hold the key's name: refused, the turn goes on
    SETUP_WAITING,    // a modifier or lock key: nothing changes, the turn waits for a key
};
// Starts the setup at its first action.
void startKeySetup();
// Non-zero while the setup runs; the action whose turn it is, or -1 when it does not.
int32_t keySetupRunning();
int32_t keySetupAction();
// A key press in the setup: keyName is the key's name, or nullptr for Escape, or "" for
// Backspace. Returns a SetupStep; *other is the action holding a taken key. After SETUP_BOUND
// and SETUP_KEPT the turn passes on, and after the last action the setup ends.
int32_t keySetupPress(const char* keyName, int32_t* other);
// Ends the setup at once (the window closed, lost its focus): the current action gets back the
// keys it had when its turn came.
void cancelKeySetup();
