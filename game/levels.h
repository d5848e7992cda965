// Level set-up: every level laid out from the generator seeded with its number.
#pragma once
#include <cstdint>

// Advances level, reseeds the generator, empties the pools and lays the new level out.
void startLevel();
// Places n enemies of random kinds at random positions.
void spawnRandomEnemies(int32_t n);
