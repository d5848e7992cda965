// The game's own random generator: the classic multiply-add generator, 15-bit results.
#pragma once
#include <cstdint>

extern uint32_t randomState;

// Sets the generator's state; the game does so only at the start of each level.
void seedRandom(uint32_t seed);

// One draw: 0..32767.
inline int32_t randomNext() {
    randomState = randomState * 214013u + 2531011u;
    return static_cast<int32_t>((randomState >> 16) & 0x7FFFu);
}

// One draw modulo n, 0..n-1; n must be positive. Inline so that the constant bounds of the
// enemy moves compile to a multiply rather than a division: the level-50 frame makes 300 draws.
inline int32_t randomBelow(int32_t n) { return randomNext() % n; }
