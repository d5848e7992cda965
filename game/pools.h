// The actor pools with their top indices, and the arena geometry they share.
#pragma once
#include <cstdint>

#include "game/game.h"

constexpr int32_t SHOT_CAPACITY = 4;
constexpr int32_t ENEMY_CAPACITY = 50;
constexpr int32_t BLAST_CAPACITY = 50;

constexpr int32_t PLAYER_SIZE = 24;
constexpr int32_t ENEMY_SIZE = 24;
constexpr int32_t SHOT_SIZE = 8;
constexpr int32_t BLAST_SIZE = 24;

extern Actor player;
extern Actor shots[SHOT_CAPACITY];
extern Actor enemies[ENEMY_CAPACITY];
extern Actor blasts[BLAST_CAPACITY];

// Highest slot of each pool ever taken since program start; -1 before the first. Never lowered.
extern int32_t shotTop;
extern int32_t enemyTop;
extern int32_t blastTop;

// Index of the lowest inactive record, or capacity (the pool's NO_SLOT) when all are active.
int32_t findFreeSlot(const Actor* pool, int32_t capacity);
// Takes the lowest free slot for a new record: raises *top to it when it is higher and returns
// it. A full pool returns capacity and changes nothing; the caller then gives up silently. The
// record's old fields are left for the caller to set.
int32_t takeFreeSlot(const Actor* pool, int32_t capacity, int32_t* top);
// Sets every field of one record to 0.
void clearActor(Actor* actor);
// Sets every field of every record to 0; the pool's top index is left alone.
void clearPool(Actor* pool, int32_t capacity);
// Clamps the square box into the arena (left, top, right, bottom, in that order), negating the
// velocity of each wall crossed when bounce is non-zero. Returns 1 if any wall was crossed.
int32_t keepInArena(Actor* actor, int32_t size, int32_t bounce);
// 1 when the square boxes of the given sizes at a's and b's positions overlap (edges do not count).
int32_t boxesOverlap(const Actor* a, const Actor* b, int32_t sizeA, int32_t sizeB);
// Highest-index active enemy overlapping the box, or ENEMY_CAPACITY when there is none.
int32_t findEnemyTouching(const Actor* actor, int32_t size);
