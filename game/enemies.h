// The six enemy kinds: placing one, and moving all of them each frame.
#pragma once
#include <cstdint>

// The six kinds, named after the creatures the sprite sheet draws for them.
enum EnemyKind : int32_t {
    ENEMY_BEETLE = 0,  // wanders at random
    ENEMY_POD = 1,     // bounces diagonally, releases a jelly when old and children when destroyed
    ENEMY_JELLY = 2,   // drifts, its speed changing at random
    ENEMY_SAUCER = 3,  // tracks the player sideways, jitters up and down
    ENEMY_BAT = 4,     // chases the player fast
    ENEMY_BRUTE = 5,   // armoured, slow and tough; the rows of every tenth level
};
constexpr int32_t ENEMY_KIND_COUNT = 6;
// A pod releases its jelly child at this age.
constexpr int32_t RELEASE_AGE = 445;

// Places one enemy of kind at (x, y); noScore non-zero means destroying it scores nothing.
// A full pool drops it silently.
void spawnEnemy(int32_t kind, int32_t x, int32_t y, int32_t noScore);
// Moves every active enemy by the rule of its kind.
void updateEnemies();
