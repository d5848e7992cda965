// The window game's settings: the file chosen and read at start with the options laid over it,
// the changes the player makes saved as they happen (the shell says which), and SDL's keys
// looked up in the bindings.
#include <SDL.h>

#include <cstdio>
#include <cstring>

#include <cerrno>
#include "draw/frame.h"

#include "input/bindings.h"
#include "input/keys.h"
#include "platform/sdl/sdl_options.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/settings.h"
#include "shell/shell_platform.h"

static Settings inForce;
// The usual file's folder is made at the first save; one named by --config must be there.
static int32_t makeFolder = 0;
static const char* settingsPath = nullptr;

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

int32_t shellSaveSettings(const Settings* settings, uint32_t changed, int32_t* error) {
    *error = 0;
    if (settingsPath == nullptr) return 1;  // --no-config: nothing is kept, as asked
    errno = 0;
    if (makeFolder && !makeFolderOf(settingsPath)) {
        *error = errno;  // the save below fails too and says so
    }
    errno = 0;
    if (saveSettings(settings, changed)) return 1;
    if (settingsSaveProblem()[0] == '\0') return 1;  // nothing to write: nothing lost
    if (*error == 0) *error = errno;
    return 0;
}

void settingChanged(int32_t id) {
    int32_t error = 0;
    shellSaveSettings(&inForce, settingBit(id), &error);
}

void closeSettings() {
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
const char* keyNameOf(const SDL_Keysym* keysym) {
    const char* name = SDL_GetKeyName(keysym->sym);
    if (name == nullptr || name[0] == '\0') name = SDL_GetScancodeName(keysym->scancode);
    return name != nullptr ? name : "";
}

int32_t boundActionOf(const SDL_Keysym* keysym) {
    int32_t action = boundAction(&bindings, keyNameOf(keysym));
    if (action < 0) action = boundAction(&bindings, SDL_GetScancodeName(keysym->scancode));
    return action;
}
