// Game controllers: plugged in and out at any time, their buttons and left stick into the slots.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>

#include "input/keys.h"
#include "input/pad.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/shell.h"
#include "storage/game_files.h"

// More controllers than this at once are left unopened.
constexpr int32_t PAD_CAPACITY = 16;

struct Pad {
    SDL_GameController* controller;  // nullptr for a free place
    SDL_JoystickID id;
    PadState state;
};

static Pad pads[PAD_CAPACITY];
static int32_t controllersOpen = 0;

static Pad* findPad(SDL_JoystickID id) {
    for (Pad& pad : pads) {
        if (pad.controller != nullptr && pad.id == id) return &pad;
    }
    return nullptr;
}

static void feedChanges(const PadChange* changes, int32_t count) {
    for (int32_t i = 0; i < count; i++) shellKey(changes[i].inputKey, changes[i].down);
}

// The mapping file's bytes, one more than the cap so that a longer file shows.
static char mappingBytes[CONTROLLER_FILE_MAX_BYTES + 1];

// Hands SDL the data folder's mapping file, opened as every game file is (a regular file only,
// never waiting on a FIFO) and read only within the caps; past them it is ignored, said once.
static void addMappingFile() {
    const char* path = gameFile("gamecontrollerdb.txt");
    int fd = -1;
    int64_t size = 0;
    const GameFileState state = openGameFile(path, &fd, &size);
    if (state == GAME_FILE_MISSING) return;
    const char* problem = state == GAME_FILE_UNREADABLE ? "cannot be read" : nullptr;
    size_t got = 0;
    if (problem == nullptr) {
        if (size > static_cast<int64_t>(CONTROLLER_FILE_MAX_BYTES)) {
            problem = "larger than 1 MB";  // a sparse file of gigabytes is never read
        } else if (!readFully(fd, mappingBytes, sizeof mappingBytes, &got)) {
            problem = "cannot be read";
        } else {
            problem = controllerFileProblem(mappingBytes, got);  // it may have grown meanwhile
        }
        close(fd);
    }
    if (problem != nullptr) {
        std::fprintf(stderr, "karvold: '%s' ignored: %s\n", path, problem);
        shellNotice("CONTROLLER FILE IGNORED");
        return;
    }
    SDL_GameControllerAddMappingsFromRW(SDL_RWFromConstMem(mappingBytes, static_cast<int>(got)), 1);
}

void openControllers() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    controllersOpen = 1;
    // SDL has read SDL_GAMECONTROLLERCONFIG itself; the data folder's file comes on top. A
    // device it maps is opened when its JOYDEVICEADDED event is handled.
    addMappingFile();
    openTestPad();
}

static void plugIn(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
    if (id < 0 || findPad(id) != nullptr) return;  // both added events of one device come here
    for (Pad& pad : pads) {
        if (pad.controller != nullptr) continue;
        pad.controller = SDL_GameControllerOpen(deviceIndex);
        if (pad.controller == nullptr) return;
        pad.id = id;
        clearPad(&pad.state);
        return;
    }
}

static void pullOut(SDL_JoystickID id) {
    Pad* pad = findPad(id);
    if (pad == nullptr) return;
    PadChange changes[PAD_CHANGES_MAX];
    feedChanges(changes, releasePad(&pad->state, changes));
    SDL_GameControllerClose(pad->controller);
    pad->controller = nullptr;
}

static int32_t padKeyOf(Uint8 button) {
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A:
        return INPUT_KEY_PAD_A;
    case SDL_CONTROLLER_BUTTON_B:
        return INPUT_KEY_PAD_B;
    case SDL_CONTROLLER_BUTTON_X:
        return INPUT_KEY_PAD_X;
    case SDL_CONTROLLER_BUTTON_START:
        return INPUT_KEY_PAD_START;
    case SDL_CONTROLLER_BUTTON_BACK:
        return INPUT_KEY_PAD_BACK;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return INPUT_KEY_PAD_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return INPUT_KEY_PAD_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return INPUT_KEY_PAD_RIGHT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return INPUT_KEY_PAD_DOWN;
    case SDL_CONTROLLER_BUTTON_Y:
        return INPUT_KEY_PAD_Y;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return INPUT_KEY_PAD_LEFT_SHOULDER;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return INPUT_KEY_PAD_RIGHT_SHOULDER;
    default:
        return INPUT_KEY_OTHER;
    }
}

static void handleButton(const SDL_ControllerButtonEvent* event) {
    Pad* pad = findPad(event->which);
    int32_t inputKey = padKeyOf(event->button);
    int32_t down = event->state == SDL_PRESSED;
    if (pad == nullptr || inputKey == INPUT_KEY_OTHER) return;
    if (padCloses(&pad->state, inputKey, down)) requestClose();  // while paused too, as Escape
    PadChange changes[PAD_CHANGES_MAX];
    feedChanges(changes, padButton(&pad->state, inputKey, down, changes));
}

static void handleAxis(const SDL_ControllerAxisEvent* event) {
    Pad* pad = findPad(event->which);
    int32_t axis = event->axis == SDL_CONTROLLER_AXIS_LEFTX   ? PAD_AXIS_X
                   : event->axis == SDL_CONTROLLER_AXIS_LEFTY ? PAD_AXIS_Y
                                                              : -1;
    if (pad == nullptr || axis < 0) return;
    PadChange changes[PAD_CHANGES_MAX];
    int32_t count = padStick(&pad->state, axis, event->value, changes);
    feedChanges(changes, count);
}

void handleControllerEvent(const SDL_Event* event) {
    switch (event->type) {
    case SDL_CONTROLLERDEVICEADDED:
        plugIn(event->cdevice.which);
        break;
    case SDL_JOYDEVICEADDED:
        plugIn(event->jdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        pullOut(event->cdevice.which);
        break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        handleButton(&event->cbutton);
        break;
    case SDL_CONTROLLERAXISMOTION:
        handleAxis(&event->caxis);
        break;
    default:
        break;
    }
}

void releaseControllers() {
    for (Pad& pad : pads) {
        if (pad.controller == nullptr) continue;
        PadChange changes[PAD_CHANGES_MAX];
        feedChanges(changes, releasePad(&pad.state, changes));
    }
}

void closeControllers() {
    for (Pad& pad : pads) {
        if (pad.controller != nullptr) SDL_GameControllerClose(pad.controller);
        pad.controller = nullptr;
    }
    if (controllersOpen) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    controllersOpen = 0;
}
