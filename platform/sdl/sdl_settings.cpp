// The window game's settings: the file chosen and read at start with the options laid over it,
// the changes the player makes saved as they happen, SDL's keys looked up in the bindings, and
// the key setup driven by the keyboard.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "draw/frame.h"
#include "input/bindings.h"
#include "input/keys.h"
#include "platform/sdl/sdl_options.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shared/settings.h"

static Settings inForce;
// The usual file's folder is made at the first save; one named by --config must be there.
static int32_t makeFolder = 0;
static const char* settingsPath = nullptr;
// The bindings as the setup found them, to save only the actions it changed.
static Bindings beforeSetup;
// The speed the game runs at, for the strip.
static int32_t frameSpeed = 100;

// SDL's name of a key (SDL_GetKeyName) or of a key's place (SDL_GetScancodeName) is a key.
int32_t knownKeyName(const char* name) {
    return SDL_GetScancodeFromName(name) != SDL_SCANCODE_UNKNOWN ||
           SDL_GetKeyFromName(name) != SDLK_UNKNOWN;
}

int32_t openSettings(const Options* options) {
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
    // The command line wins for this run; the file keeps its own values.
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
    return 1;
}

Settings* playerSettings() { return &inForce; }

// Set once the strip has said that a save failed: as the line on standard error, once a run.
static int32_t saveFailureShown = 0;

// Saves the settings of changed as inForce holds them.
static void saveChanged(uint32_t changed) {
    if (settingsPath == nullptr) return;
    if (makeFolder) makeFolderOf(settingsPath);  // a failure shows as a failed save
    if (!saveSettings(&inForce, changed) && settingsSaveProblem()[0] != '\0' && !saveFailureShown) {
        showNotice("SETTINGS NOT SAVED");
        saveFailureShown = 1;
    }
}

void settingChanged(int32_t id) { saveChanged(settingBit(id)); }

void closeSettings() {
    if (keySetupRunning()) {
        cancelKeySetup();
        finishKeySetup();
    }
    int x = 0;
    int y = 0;
    if (playerWindowPlace(&x, &y) &&
        !(inForce.placed && inForce.windowX == x && inForce.windowY == y)) {
        inForce.placed = 1;
        inForce.windowX = x;
        inForce.windowY = y;
        settingChanged(SETTING_WINDOW);
    }
}

// The key's name as the settings file writes it: SDL's name of the key, or of its place when the
// key has none.
static const char* keyNameOf(const SDL_Keysym* keysym) {
    const char* name = SDL_GetKeyName(keysym->sym);
    if (name == nullptr || name[0] == '\0') name = SDL_GetScancodeName(keysym->scancode);
    return name != nullptr ? name : "";
}

int32_t boundActionOf(const SDL_Keysym* keysym) {
    int32_t action = boundAction(&bindings, keyNameOf(keysym));
    if (action < 0) action = boundAction(&bindings, SDL_GetScancodeName(keysym->scancode));
    return action;
}

// Upper case for the status strip's words.
static void upperCase(char* text) {
    for (char* c = text; *c != '\0'; c++) {
        if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
    }
}

// The question for the action whose turn it is. After a refusal or a clear, what happened
// stands in front of a shorter question, until the next key: the prompt hides any notice.
static void promptForAction(const char* said) {
    char text[96];
    if (said[0] == '\0') {
        std::snprintf(text, sizeof text, "PRESS A KEY FOR %s (ESCAPE: KEEP, BACKSPACE: CLEAR)",
                      actionLabel(keySetupAction()));
    } else {
        std::snprintf(text, sizeof text, "%s - PRESS A KEY FOR %s", said,
                      actionLabel(keySetupAction()));
    }
    showPrompt(text);
}

void showSettingsInStrip(int32_t speed) {
    frameSpeed = speed;
    char startKey[KEY_NAME_SIZE] = "";
    if (bindings.actions[ACTION_START].count > 0) {
        std::snprintf(startKey, sizeof startKey, "%s", bindings.actions[ACTION_START].names[0]);
        upperCase(startKey);
    }
    showSettingsInWords(speed, startKey);
}

void openKeySetup() {
    if (keySetupRunning()) return;
    // Nothing stays held across the change of keys: a key-up after it may stand for another
    // action.
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        int32_t inputKeys[2];
        int32_t count = actionInputKeys(action, inputKeys);
        for (int32_t i = 0; i < count; i++) feedKey(inputKeys[i], 0);
    }
    beforeSetup = bindings;
    startKeySetup();
    promptForAction("");
}

void finishKeySetup() {
    showPrompt(nullptr);
    inForce.keys = bindings;
    showSettingsInStrip(frameSpeed);
    uint32_t changed = 0;
    for (int32_t action = 0; action < ACTION_COUNT; action++) {
        if (std::memcmp(&beforeSetup.actions[action], &bindings.actions[action],
                        sizeof(ActionKeys)) != 0) {
            changed |= settingBit(SETTING_KEYS + action);
        }
    }
    saveChanged(changed);
}

int32_t handleSetupKey(const SDL_KeyboardEvent* key) {
    if (!keySetupRunning()) return 0;
    SDL_Keycode sym = key->keysym.sym;
    if (key->type != SDL_KEYDOWN || key->repeat != 0 || sym == SDLK_F2) {
        return 1;
    }
    char name[KEY_NAME_SIZE + 32];
    std::snprintf(name, sizeof name, "%s", keyNameOf(&key->keysym));
    const char* pressed = name;
    if (sym == SDLK_ESCAPE) pressed = nullptr;
    if (sym == SDLK_BACKSPACE) pressed = "";
    // A key SDL has no name for cannot be kept; it is not Backspace either.
    if (pressed != nullptr && pressed[0] == '\0' && sym != SDLK_BACKSPACE) return 1;
    int32_t action = keySetupAction();
    int32_t other = -1;
    int32_t step = keySetupPress(pressed, &other);
    // Modifiers and the lock keys (Alt of Alt+F4, a tool's Num Lock for a keypad key): the
    // question stands as it was.
    if (step == SETUP_WAITING) return 1;
    char said[64] = "";
    upperCase(name);
    if (step == SETUP_UNSAVABLE) {
        std::snprintf(said, sizeof said, "%.24s CANNOT BE SAVED", name);
    } else if (step == SETUP_CLEARED) {
        std::snprintf(said, sizeof said, "%s HAS NO KEY", actionLabel(action));
    } else if (step == SETUP_RESERVED) {
        std::snprintf(said, sizeof said, "%.24s IS THE WINDOW'S", name);
    } else if (step == SETUP_TAKEN) {
        std::snprintf(said, sizeof said, "%.24s IS FOR %s", name, actionLabel(other));
    }
    if (keySetupRunning()) {
        promptForAction(said);
    } else {
        finishKeySetup();
        showNotice("KEYS SET");
    }
    return 1;
}
