// The key bindings by name, their defaults, the window's own keys and the key setup.
#include "input/bindings.h"

#include <cstdio>
#include <cstring>

#include "input/keys.h"

// Keeps the key names bound to each action, looks keys up in that table, reads and writes an
// action's keys as text, and runs the key setup that edits the table one action at a time. Every
// comparison of names goes through sameName, so letter case never makes two keys of one. The setup
// works directly on bindings: startKeySetup opens the first turn, keySetupPress changes the keys
// and passes the turn on, and cancelKeySetup stops it. The table is all zero, with no key bound,
// until it is filled.
Bindings bindings;

// One row of ACTIONS, which is indexed by the Action value, so the rows must stay in the order of
// that enum. Only the first inputKeyCount input keys count, and the defaults end at the first
// nullptr or after BINDING_KEYS_MAX names.
struct ActionInfo {
    const char* name;
    const char* label;
    int32_t inputKeys[2];
    int32_t inputKeyCount;
    const char* defaults[BINDING_KEYS_MAX];
};

// Fire's keyboard key is Z and start's is Space, so a key bound to start fires too, as Space
// does; a diagonal makes the writes of its two arrows.
static const ActionInfo ACTIONS[ACTION_COUNT] = {
    {"up", "UP", {INPUT_KEY_UP, 0}, 1, {"Up", "W", "Keypad 8", nullptr}},
    {"down", "DOWN", {INPUT_KEY_DOWN, 0}, 1, {"Down", "S", "Keypad 2", nullptr}},
    {"left", "LEFT", {INPUT_KEY_LEFT, 0}, 1, {"Left", "A", "Keypad 4", nullptr}},
    {"right", "RIGHT", {INPUT_KEY_RIGHT, 0}, 1, {"Right", "D", "Keypad 6", nullptr}},
    {"fire", "FIRE", {INPUT_KEY_Z, 0}, 1, {"Z", "Return", "Keypad 0", "Keypad Enter"}},
    {"start", "START", {INPUT_KEY_SPACE, 0}, 1, {"Space", nullptr, nullptr, nullptr}},
    {"up-left",
     "UP-LEFT",
     {INPUT_KEY_UP, INPUT_KEY_LEFT},
     2,
     {"Keypad 7", nullptr, nullptr, nullptr}},
    {"up-right",
     "UP-RIGHT",
     {INPUT_KEY_UP, INPUT_KEY_RIGHT},
     2,
     {"Keypad 9", nullptr, nullptr, nullptr}},
    {"down-left",
     "DOWN-LEFT",
     {INPUT_KEY_DOWN, INPUT_KEY_LEFT},
     2,
     {"Keypad 1", nullptr, nullptr, nullptr}},
    {"down-right",
     "DOWN-RIGHT",
     {INPUT_KEY_DOWN, INPUT_KEY_RIGHT},
     2,
     {"Keypad 3", nullptr, nullptr, nullptr}},
};

// Both parseActionKeys and keySetupPress refuse these; defaultBindings does not check, so no
// default may be one of them.
static const char* const RESERVED_KEYS[] = {"Escape", "P",  "M",  "F11", "-",        "=",
                                            "F2",     "F3", "F4", "F5",  "Backspace"};

static const char* const MODIFIER_KEYS[] = {
    "Left Shift", "Right Shift", "Left Ctrl", "Right Ctrl", "Left Alt", "Right Alt", "Left GUI",
    "Right GUI",  "ModeSwitch",  "AltGr",     "Numlock",    "CapsLock", "ScrollLock"};

static int32_t validAction(int32_t action) { return action >= 0 && action < ACTION_COUNT; }

// A number out of range gives an empty string rather than nullptr, so the result can be printed as
// it is.
const char* actionName(int32_t action) { return validAction(action) ? ACTIONS[action].name : ""; }

const char* actionLabel(int32_t action) { return validAction(action) ? ACTIONS[action].label : ""; }

// Key names compare without regard to ASCII case: "Keypad 8" and "keypad 8" are one key.
static int32_t sameName(const char* a, const char* b) {
    // A shorter name differs at its terminator ("F1" against "F11" compares '\0' with '1'), so the
    // loop never reads past the end of either.
    for (;; a++, b++) {
        char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
        char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
        if (x != y) return 0;
        if (x == '\0') return 1;
    }
}

// Slots from count on are not looked at, so an empty keyName does not match the unused ones.
int32_t actionHolds(const ActionKeys* own, const char* keyName) {
    for (int32_t i = 0; i < own->count; i++) {
        if (sameName(own->names[i], keyName)) return 1;
    }
    return 0;
}

void defaultBindings(Bindings* out) {
    std::memset(out, 0, sizeof *out);
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        ActionKeys* own = &out->actions[action];
        for (const char* name : ACTIONS[action].defaults) {
            // Fire fills all four places and has no nullptr; there the loop ends with the array.
            if (name == nullptr) break;
            std::snprintf(own->names[own->count++], KEY_NAME_SIZE, "%s", name);
        }
    }
}

// If two actions hold the key, the one with the lower number is returned.
int32_t boundAction(const Bindings* table, const char* keyName) {
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        if (actionHolds(&table->actions[action], keyName)) return action;
    }
    return -1;
}

int32_t actionInputKeys(int32_t action, int32_t* out) {
    if (!validAction(action)) return 0;
    for (int32_t i = 0; i < ACTIONS[action].inputKeyCount; i++) {
        out[i] = ACTIONS[action].inputKeys[i];
    }
    return ACTIONS[action].inputKeyCount;
}

int32_t reservedKey(const char* keyName) {
    for (const char* reserved : RESERVED_KEYS) {
        if (sameName(reserved, keyName)) return 1;
    }
    return 0;
}

int32_t modifierKey(const char* keyName) {
    for (const char* modifier : MODIFIER_KEYS) {
        if (sameName(modifier, keyName)) return 1;
    }
    return 0;
}

int32_t storableKeyName(const char* keyName) {
    const size_t length = std::strlen(keyName);
    // The longest name is 31 bytes, which leaves one for the terminator.
    if (length == 0 || length >= static_cast<size_t>(KEY_NAME_SIZE)) return 0;
    // Only spaces need a look here, since a tab is refused below as a control character.
    if (keyName[0] == ' ' || keyName[length - 1] == ' ') return 0;
    for (const char* c = keyName; *c != '\0'; c++) {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not turn negative and pass
        // for control characters.
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == ',' || u < 0x20 || u == 0x7f) return 0;
    }
    return 1;
}

// On a return of 0, *out may already hold the names read before the bad one, so it must not be
// used then.
int32_t parseActionKeys(const char* text, ActionKeys* out) {
    std::memset(out, 0, sizeof *out);
    const char* c = text;
    while (*c == ' ' || *c == '\t') c++;
    if (*c == '\0') return 1;  // no key at all
    for (;;) {
        while (*c == ' ' || *c == '\t') c++;
        const char* end = std::strchr(c, ',');
        if (end == nullptr) end = c + std::strlen(c);
        const char* last = end;
        while (last > c && (last[-1] == ' ' || last[-1] == '\t')) last--;
        size_t length = static_cast<size_t>(last - c);
        // The count is tested before names[count] is written. A trailing comma is refused too:
        // after "Up," the next name has length 0.
        if (length == 0 || length >= static_cast<size_t>(KEY_NAME_SIZE) ||
            out->count == BINDING_KEYS_MAX) {
            return 0;
        }
        char* name = out->names[out->count];
        std::memcpy(name, c, length);
        name[length] = '\0';
        // The new name is not counted yet, so actionHolds compares it only with the earlier ones
        // and not with itself.
        if (reservedKey(name) || actionHolds(out, name)) return 0;
        out->count++;
        if (*end == '\0') return 1;
        c = end + 1;
    }
}

// Needs a size of at least 1. For Up and W, used goes from 2 to 5 ("Up, W").
void formatActionKeys(const ActionKeys* own, char* out, int32_t size) {
    int32_t used = 0;
    out[0] = '\0';
    for (int32_t i = 0; i < own->count && used < size; i++) {
        int n = std::snprintf(out + used, static_cast<size_t>(size - used), "%s%s",
                              i > 0 ? ", " : "", own->names[i]);
        if (n < 0) return;
        // snprintf returns the length it wanted, so when the text is cut used reaches size or more
        // and the loop ends, with out still terminated.
        used += n;
    }
}

int32_t boundElsewhere(const Bindings* table, const char* keyName, int32_t except) {
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        if (action != except && actionHolds(&table->actions[action], keyName)) return 1;
    }
    return 0;
}

// The setup's turn, -1 when it is not running, and the keys the action had when it came.
static int32_t setupAction = -1;
static ActionKeys keysBefore;

// Passing on from ACTION_START (5) gives 6, which is SETUP_ACTION_COUNT, so setupAction becomes -1
// and the setup is over.
static void beginTurn(int32_t action) {
    setupAction = action < SETUP_ACTION_COUNT ? action : -1;
    if (setupAction >= 0) keysBefore = bindings.actions[setupAction];
}

void startKeySetup() { beginTurn(0); }

int32_t keySetupRunning() { return setupAction >= 0; }

int32_t keySetupAction() { return setupAction; }

int32_t keySetupPress(const char* keyName, int32_t* other) {
    *other = -1;
    if (setupAction < 0) return SETUP_KEPT;
    ActionKeys* own = &bindings.actions[setupAction];
    // nullptr must be handled before the first character is read below. The restore also undoes a
    // Backspace made earlier in the same turn.
    if (keyName == nullptr) {
        *own = keysBefore;
        beginTurn(setupAction + 1);
        return SETUP_KEPT;
    }
    if (keyName[0] == '\0') {
        // keysBefore is left alone, so Escape or a cancel can still bring the keys back.
        std::memset(own, 0, sizeof *own);
        return SETUP_CLEARED;
    }
    if (modifierKey(keyName)) return SETUP_WAITING;
    if (reservedKey(keyName)) return SETUP_RESERVED;
    if (!storableKeyName(keyName)) return SETUP_UNSAVABLE;
    int32_t holder = boundAction(&bindings, keyName);
    // A key this action already has is let through; it then only moves to the front.
    if (holder >= 0 && holder != setupAction) {
        *other = holder;
        return SETUP_TAKEN;
    }
    // The new key goes first; one already there moves up, and a fifth drops the oldest.
    ActionKeys updated;
    // Built apart from *own, whose names are still being read while the new list is filled.
    std::memset(&updated, 0, sizeof updated);
    std::snprintf(updated.names[updated.count++], KEY_NAME_SIZE, "%s", keyName);
    for (int32_t i = 0; i < own->count && updated.count < BINDING_KEYS_MAX; i++) {
        // Skipping the pressed key keeps it from being listed twice: with Up, W, Keypad 8,
        // pressing W gives W, Up, Keypad 8.
        if (!sameName(own->names[i], keyName)) {
            std::memcpy(updated.names[updated.count++], own->names[i], KEY_NAME_SIZE);
        }
    }
    *own = updated;
    beginTurn(setupAction + 1);
    return SETUP_BOUND;
}

// Turns already finished keep their new keys. The test keeps -1 from being used as an index.
void cancelKeySetup() {
    if (setupAction >= 0) bindings.actions[setupAction] = keysBefore;
    setupAction = -1;
}
