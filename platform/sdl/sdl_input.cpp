// Keyboard events into the key slots through feedKey, the way in that recordings see.
#include <SDL.h>

#include <cstring>

#include "input/keys.h"
#include "platform/sdl/sdl_platform.h"

// A close asked for by a key (the closing Escape, a controller's Back with Start) goes the way
// the close box does: through a quit event in the queue, handled between ticks.
void requestClose() {
    SDL_Event quit;
    SDL_zero(quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
}

static int32_t inputKeyOf(SDL_Keycode sym) {
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return INPUT_KEY_ENTER;
    case SDLK_SPACE:
        return INPUT_KEY_SPACE;
    case SDLK_LEFT:
        return INPUT_KEY_LEFT;
    case SDLK_UP:
        return INPUT_KEY_UP;
    case SDLK_RIGHT:
        return INPUT_KEY_RIGHT;
    case SDLK_DOWN:
        return INPUT_KEY_DOWN;
    case SDLK_z:
        return INPUT_KEY_Z;
    case SDLK_ESCAPE:
        return INPUT_KEY_ESCAPE;
    default:
        return INPUT_KEY_OTHER;
    }
}

void handleKey(const SDL_KeyboardEvent* key) {
    int32_t down = key->type == SDL_KEYDOWN ? 1 : 0;
    if (down && (key->repeat != 0 || (key->keysym.mod & KMOD_ALT) != 0)) {
        // Alt combinations belong to the desktop. A release always goes through, even with
        // Alt down, so no slot is left held after its key has come up.
        return;
    }
    int32_t inputKey = inputKeyOf(key->keysym.sym);
    if (inputKey == INPUT_KEY_ESCAPE) {
        return;  // the window's own key (sdl_main.cpp): pause first in a game, or close
    }
    feedKey(inputKey, down);
}

void feedKey(int32_t inputKey, int32_t down) {
    if (replaying()) {
        return;
    }
    KeySlot before[KEY_SLOT_COUNT];
    std::memcpy(before, keys, sizeof keys);
    applyKeyMap(inputKey, down);
    // What changed no slot changed nothing the rules can see: a replay needs only the rest.
    if (std::memcmp(before, keys, sizeof keys) != 0) {
        recordKey(keyboardKeyOf(inputKey), down);
    }
}
