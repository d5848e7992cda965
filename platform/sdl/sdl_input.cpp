// Keyboard events through the bindings into the shell, which hands the rules what it leaves.
#include <SDL.h>

#include "input/bindings.h"
#include "input/keys.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/shell.h"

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
    // and released together); a key no action has touches nothing but the attract cycle.
    int32_t inputKeys[2];
    int32_t count = actionInputKeys(boundActionOf(&key->keysym), inputKeys);
    if (count == 0) {
        shellKey(INPUT_KEY_OTHER, down);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        shellKey(inputKeys[i], down);
    }
}
