// Collisions and what follows from them: blasts, hit points, score, lives, level clear, game over.
#pragma once
#include <cstdint>

constexpr int32_t BLAST_LAST_FRAME = 3;
constexpr int32_t BONUS_LIFE_SCORE = 33;

// Ages every blast by one frame; a blast past its last picture is freed.
void updateBlasts();
// Starts a blast with its top-left corner at (x, y), if a blast slot is free.
void spawnBlast(int32_t x, int32_t y);
// The player against the enemies, then each shot against the enemies.
void resolveHits();
