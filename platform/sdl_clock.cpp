// The millisecond clock and the naps of the frame pacing.
#include <SDL.h>

#include <time.h>

#include "game/platform.h"

uint32_t readClock() { return SDL_GetTicks(); }

void sleepMs(uint32_t ms) {
    if (ms > 0) {
        SDL_Delay(ms);
        return;
    }
    // A nap well under the clock's millisecond, for the last stretch of the frame wait.
    struct timespec nap = {0, 100 * 1000};
    nanosleep(&nap, nullptr);
}
