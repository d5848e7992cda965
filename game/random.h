// The game's own random generator: the classic multiply-add generator, 15-bit results.
#pragma once
#include <cstdint>

extern uint32_t randomState;

// Sets the generator's state; the game does so only at the start of each level.
void seedRandom(uint32_t seed);
// One draw: 0..32767.
int32_t randomNext();
// One draw modulo n, 0..n-1; n must be positive.
int32_t randomBelow(int32_t n);
