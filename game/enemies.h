// The six enemy kinds: placing one, and moving all of them each frame.
#pragma once
#include <cstdint>

constexpr int32_t ENEMY_KIND_COUNT = 6;
// A kind-1 enemy releases its kind-2 child at this age.
constexpr int32_t RELEASE_AGE = 445;

// Places one enemy of kind at (x, y); noScore non-zero means destroying it scores nothing.
// A full pool drops it silently.
void spawnEnemy(int32_t kind, int32_t x, int32_t y, int32_t noScore);
// Moves every active enemy by the rule of its kind.
void updateEnemies();
