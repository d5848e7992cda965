// Test only: a virtual controller inside the game, driven through the FIFO that
// KARVOLD_TEST_VIRTUAL_PAD names; without that variable none of this does anything.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/sdl/sdl_platform.h"

static int commandFd = -1;
static SDL_Joystick* virtualPad = nullptr;
static char pending[256];
static size_t pendingUsed = 0;

void openTestPad() {
    const char* path = SDL_getenv("KARVOLD_TEST_VIRTUAL_PAD");
    if (path == nullptr || path[0] == '\0') return;
    commandFd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

static void attach() {
    if (virtualPad != nullptr) return;
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "karvold test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) virtualPad = SDL_JoystickOpen(index);
}

static void detach() {
    if (virtualPad == nullptr) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(virtualPad);
    for (int i = 0; i < SDL_NumJoysticks(); i++) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(virtualPad);
    virtualPad = nullptr;
}

// "attach", "detach", "button NAME 0|1" or "axis NAME VALUE", with SDL's names of buttons and
// axes ("a", "start", "dpdown", "leftx").
static void runCommand(char* line) {
    char name[32];
    int value = 0;
    if (std::strcmp(line, "attach") == 0) {
        attach();
    } else if (std::strcmp(line, "detach") == 0) {
        detach();
    } else if (virtualPad == nullptr) {
        return;
    } else if (std::sscanf(line, "button %31s %d", name, &value) == 2) {
        SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name);
        if (button != SDL_CONTROLLER_BUTTON_INVALID) {
            SDL_JoystickSetVirtualButton(virtualPad, button, value ? SDL_PRESSED : SDL_RELEASED);
            // Each line its own event: a press and its release in one read stay two changes.
            SDL_JoystickUpdate();
        }
    } else if (std::sscanf(line, "axis %31s %d", name, &value) == 2) {
        SDL_GameControllerAxis axis = SDL_GameControllerGetAxisFromString(name);
        if (axis != SDL_CONTROLLER_AXIS_INVALID) {
            SDL_JoystickSetVirtualAxis(virtualPad, axis, static_cast<Sint16>(value));
            SDL_JoystickUpdate();
        }
    }
}

void pollTestPad() {
    if (commandFd < 0) return;
    ssize_t n = read(commandFd, pending + pendingUsed, sizeof pending - 1 - pendingUsed);
    if (n <= 0) return;
    pendingUsed += static_cast<size_t>(n);
    pending[pendingUsed] = '\0';
    char* start = pending;
    char* end = nullptr;
    while ((end = std::strchr(start, '\n')) != nullptr) {
        *end = '\0';
        runCommand(start);
        start = end + 1;
    }
    pendingUsed = std::strlen(start);
    std::memmove(pending, start, pendingUsed);
    if (pendingUsed == sizeof pending - 1) pendingUsed = 0;  // a line too long for a command
}
