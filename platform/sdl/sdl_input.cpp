// Keyboard events into the key slots through the bindings and feedKey, as recordings see them.
#include <SDL.h>

#include <cstring>

#include "input/bindings.h"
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

void handleKey(const SDL_KeyboardEvent* key) {
    int32_t down = key->type == SDL_KEYDOWN ? 1 : 0;
    if (down && (key->repeat != 0 || (key->keysym.mod & KMOD_ALT) != 0)) {
        // Alt combinations belong to the desktop. A release always goes through, even with
        // Alt down, so no slot is left held after its key has come up.
        return;
    }
    if (key->keysym.sym == SDLK_ESCAPE) {
        return;  // the window's own key (sdl_main.cpp): pause first in a game, or close
    }
    // A bound key makes the writes of its action's keyboard key (a diagonal's two arrows, pressed
    // and released together); a key no action has touches nothing.
    int32_t inputKeys[2];
    int32_t count = actionInputKeys(boundActionOf(&key->keysym), inputKeys);
    if (count == 0) {
        arcadeTakesKey(INPUT_KEY_OTHER, down);  // any key ends the attract cycle
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        feedKey(inputKeys[i], down);
    }
}

void feedKey(int32_t inputKey, int32_t down) {
    if (replaying() || arcadeTakesKey(inputKey, down)) {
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
