// The game's own random generator: state * 214013 + 2531011, 15 bits out of the high half.
#include "game/random.h"

uint32_t randomState = 0;

void seedRandom(uint32_t seed) {
    randomState = seed;
}

int32_t randomNext() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7FFFu);
}

int32_t randomBelow(int32_t n) {
    return randomNext() % n;
}
