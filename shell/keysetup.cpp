// The key setup and the button setup: each asks in the strip for the actions' keys (or a
// controller's buttons) in turn, showing what is bound now, refuses what cannot be bound, and
// saves what changed at its end; and the controller's button bindings in force.
#include <cstdio>
#include <cstring>

#include "input/bindings.h"
#include "input/keys.h"
#include "shell/shell.h"
#include "shell/shell_parts.h"
#include "shell/shell_platform.h"

static int32_t actionOfButton(const Bindings* buttons, int32_t inputKey) {
    const char* name = buttonName(inputKey);
    if (name == nullptr) return -1;
    int32_t action = boundAction(buttons, name);
    return action < SETUP_ACTION_COUNT ? action : -1;
}

int32_t buttonAction(int32_t inputKey) {
    return actionOfButton(&shellSettingsInForce()->buttons, inputKey);
}

int32_t defaultButtonAction(int32_t inputKey) {
    static Bindings defaults;
    static int32_t made = 0;
    if (!made) defaultButtons(&defaults);
    made = 1;
    return actionOfButton(&defaults, inputKey);
}

// The keys (or buttons) of one action as the strip lists them: "LEFT, A, KEYPAD 4".
void listBound(const ActionKeys* own, char* out, size_t size) {
    out[0] = '\0';
    size_t used = 0;
    for (int32_t i = 0; i < own->count && used + 1 < size; i++) {
        int n = std::snprintf(out + used, size - used, "%s%s", i > 0 ? ", " : "", own->names[i]);
        if (n < 0) break;
        used += static_cast<size_t>(n);
    }
    upperCase(out);
    if (own->count == 0) std::snprintf(out, size, "NONE");
}

// The key setup runs on input/bindings' own; the button setup is this file's.
static int32_t buttonTurn = -1;
static Bindings beforeSetup;

int32_t keySetupOpen() { return keySetupRunning(); }
int32_t buttonSetupOpen() { return buttonTurn >= 0; }
int32_t shellSetupRunning() { return keySetupRunning() || buttonTurn >= 0; }

// The question for the action whose turn it is, with what it has now; after a refusal or a
// clear, what happened stands in front of a shorter question, until the next key.
static void askForAction(const char* said) {
    const int32_t buttons = buttonTurn >= 0;
    const int32_t action = buttons ? buttonTurn : keySetupAction();
    const Bindings* table = buttons ? &shellSettingsInForce()->buttons : &bindings;
    char now[64];
    listBound(&table->actions[action], now, sizeof now);
    char text[STATUS_HOOK_SIZE];
    const char* what = buttons ? "BUTTON" : "KEY";
    if (said[0] != '\0') {
        std::snprintf(text, sizeof text, "%.40s - PRESS A %s FOR %s", said, what,
                      actionLabel(action));
    } else if (!shellArcadeOn()) {
        // The original's window asks as it always has (its title is all it has).
        std::snprintf(text, sizeof text, "PRESS A KEY FOR %s (ESCAPE: KEEP, BACKSPACE: CLEAR)",
                      actionLabel(action));
    } else {
        std::snprintf(text, sizeof text, "PRESS A %s FOR %s (NOW %.20s)", what, actionLabel(action),
                      now);
    }
    setPrompt(text);
    redrawMenu();
}

void openKeySetup() {
    if (shellSetupRunning()) return;
    // Nothing stays held across the change of keys: a key-up after it may stand for another
    // action.
    releaseRulesKeys();
    beforeSetup = bindings;
    startKeySetup();
    askForAction("");
}

void openButtonSetup() {
    if (shellSetupRunning()) return;
    releaseRulesKeys();
    beforeSetup = shellSettingsInForce()->buttons;
    buttonTurn = 0;
    askForAction("");
}

// The summary at the end: what every action the setup walked has now.
static void summarise(const Bindings* table, const char* done) {
    char text[STATUS_HOOK_SIZE];
    int32_t used = std::snprintf(text, sizeof text, "%s:", done);
    for (int32_t action = 0; action < SETUP_ACTION_COUNT && used < STATUS_HOOK_SIZE; action++) {
        const ActionKeys* own = &table->actions[action];
        char first[KEY_NAME_SIZE];
        std::snprintf(first, sizeof first, "%s", own->count > 0 ? own->names[0] : "-");
        upperCase(first);
        int n = std::snprintf(text + used, sizeof text - static_cast<size_t>(used), " %s", first);
        if (n < 0) break;
        used += n;
    }
    shellNotice(done);
    shellNotice(text);
}

static void finishSetup(int32_t buttons) {
    setPrompt(nullptr);
    Settings* s = shellSettingsInForce();
    const Bindings* now = buttons ? &s->buttons : &bindings;
    uint32_t changed = 0;
    for (int32_t action = 0; action < (buttons ? SETUP_ACTION_COUNT : ACTION_COUNT); action++) {
        if (std::memcmp(&beforeSetup.actions[action], &now->actions[action], sizeof(ActionKeys)) !=
            0) {
            changed |= settingBit((buttons ? SETTING_BUTTONS : SETTING_KEYS) + action);
        }
    }
    if (!buttons) s->keys = bindings;
    buttonTurn = -1;
    summarise(now, buttons ? "BUTTONS SET" : "KEYS SET");
    saveChangedSettings(changed);
    redrawMenu();
    shellStatusChanged();
}

static void upper(const char* name, char* out, size_t size) {
    std::snprintf(out, size, "%.24s", name);
    upperCase(out);
}

int32_t buttonSetupPress(int32_t inputKey) {
    if (buttonTurn < 0) return 0;
    Bindings* table = &shellSettingsInForce()->buttons;
    ActionKeys* own = &table->actions[buttonTurn];
    const char* name = buttonName(inputKey);
    char said[48] = "";
    if (inputKey == INPUT_KEY_PAD_BACK) {
        *own = beforeSetup.actions[buttonTurn];  // keeps what it had when its turn came
        buttonTurn++;
    } else if (name == nullptr) {
        std::snprintf(said, sizeof said, "NOT A BUTTON");  // the stick steers, always
    } else {
        const int32_t other = boundAction(table, name);
        if (other >= 0 && other != buttonTurn) {
            std::snprintf(said, sizeof said, "%s IS FOR %s", name, actionLabel(other));
        } else {
            if (!actionHolds(own, name)) {
                if (own->count == BINDING_KEYS_MAX) {
                    std::memmove(own->names[1], own->names[0],
                                 sizeof own->names[0] * (BINDING_KEYS_MAX - 1));
                    own->count--;
                } else {
                    std::memmove(own->names[1], own->names[0],
                                 sizeof own->names[0] * static_cast<size_t>(own->count));
                }
                std::snprintf(own->names[0], KEY_NAME_SIZE, "%s", name);
                own->count++;
            }
            buttonTurn++;
        }
    }
    if (buttonTurn >= SETUP_ACTION_COUNT) {
        finishSetup(1);
    } else {
        askForAction(said);
    }
    return 1;
}

int32_t shellSetupKey(const char* keyName, int32_t kind) {
    if (buttonTurn >= 0) {
        if (kind == SETUP_KEY_ESCAPE) return buttonSetupPress(INPUT_KEY_PAD_BACK);
        if (kind == SETUP_KEY_BACKSPACE) {
            shellSettingsInForce()->buttons.actions[buttonTurn] = ActionKeys{};
            char said[48];
            std::snprintf(said, sizeof said, "%s HAS NO BUTTON", actionLabel(buttonTurn));
            askForAction(said);
        }
        return 1;  // the keyboard binds no button
    }
    if (!keySetupRunning()) return 0;
    if (kind == SETUP_KEY_IGNORED) return 1;
    char name[32];
    upper(keyName != nullptr ? keyName : "", name, sizeof name);
    char said[48] = "";
    const int32_t action = keySetupAction();
    if (kind == SETUP_KEY_MODIFIER) {
        // Shift, Ctrl, Alt and the logo keys change other keys (and Alt+F4 closes the window).
        std::snprintf(said, sizeof said, "%s IS A MODIFIER", name);
    } else if (kind == SETUP_KEY_PLAIN && (keyName == nullptr || keyName[0] == '\0')) {
        return 1;  // a key the platform has no name for cannot be kept: the question stands
    } else {
        const char* pressed = kind == SETUP_KEY_ESCAPE      ? nullptr
                              : kind == SETUP_KEY_BACKSPACE ? ""
                                                            : keyName;
        int32_t other = -1;
        const int32_t step = keySetupPress(pressed, &other);
        if (step == SETUP_WAITING) return 1;  // a lock key: the question stands as it was
        if (step == SETUP_UNSAVABLE) {
            // The file separates an action's keys by commas: such a name could not be read back.
            std::snprintf(said, sizeof said, "%s CANNOT BE SAVED", name);
        } else if (step == SETUP_CLEARED) {
            std::snprintf(said, sizeof said, "%s HAS NO KEY", actionLabel(action));
        } else if (step == SETUP_RESERVED) {
            std::snprintf(said, sizeof said, "%s IS THE WINDOW'S", name);
        } else if (step == SETUP_TAKEN) {
            std::snprintf(said, sizeof said, "%s IS FOR %s", name, actionLabel(other));
        } else if (step != SETUP_BOUND && step != SETUP_KEPT) {
            std::snprintf(said, sizeof said, "%s CANNOT BE BOUND", name);
        }
    }
    if (keySetupRunning()) {
        askForAction(said);
    } else {
        finishSetup(0);
    }
    return 1;
}

void closeSetups() {
    if (keySetupRunning()) {
        cancelKeySetup();
        finishSetup(0);
    }
    if (buttonTurn >= 0) {
        shellSettingsInForce()->buttons.actions[buttonTurn] = beforeSetup.actions[buttonTurn];
        finishSetup(1);
    }
}

// Puts every key and button back as the game comes ("DEFAULTS" on the keys screen).
void restoreDefaultBindings() {
    Settings* s = shellSettingsInForce();
    releaseRulesKeys();
    uint32_t changed = 0;
    Bindings keysBefore = bindings;
    Bindings buttonsBefore = s->buttons;
    defaultBindings(&bindings);
    defaultButtons(&s->buttons);
    s->keys = bindings;
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        if (std::memcmp(&keysBefore.actions[action], &bindings.actions[action],
                        sizeof(ActionKeys)) != 0) {
            changed |= settingBit(SETTING_KEYS + action);
        }
        if (action < SETUP_ACTION_COUNT &&
            std::memcmp(&buttonsBefore.actions[action], &s->buttons.actions[action],
                        sizeof(ActionKeys)) != 0) {
            changed |= settingBit(SETTING_BUTTONS + action);
        }
    }
    shellNotice("KEYS AND BUTTONS AS THEY CAME");
    saveChangedSettings(changed);
}
