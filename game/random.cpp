// The generator's state; the draws themselves are inline in the header.
#include "game/random.h"

uint32_t randomState = 0;

void seedRandom(uint32_t seed) { randomState = seed; }
