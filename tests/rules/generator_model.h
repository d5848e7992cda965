// The tests' own copy of the game's generator, to predict draws and count them.
#pragma once
#include <cstdint>

struct Model {
    uint32_t state;
    int32_t draws;
    int32_t below(int32_t n) {
        state = state * 214013u + 2531011u;
        draws++;
        return static_cast<int32_t>((state >> 16) & 0x7FFFu) % n;
    }
};
