// The actor pools, their top indices, and the arena geometry every mover shares.
#include "game/pools.h"

// Keeps the fixed actor pools and the box geometry for movement and hits. Taking a slot raises the
// pool's top index but does not mark the record active: the caller must do that, or the next take
// returns the same slot. Scans run down from the top, so it must cover every active record.
Actor player;
Actor shots[SHOT_CAPACITY];
Actor enemies[ENEMY_CAPACITY];
Actor blasts[BLAST_CAPACITY];

int32_t shotTop = -1;
int32_t enemyTop = -1;
int32_t blastTop = -1;

int32_t findFreeSlot(const Actor* pool, int32_t capacity) {
    for (int32_t i = 0; i < capacity; i++) {
        if (pool[i].active == 0) {
            return i;
        }
    }
    return capacity;
}

int32_t takeFreeSlot(const Actor* pool, int32_t capacity, int32_t* top) {
    int32_t slot = findFreeSlot(pool, capacity);
    // Without the capacity test a full pool would push the top one past the last record.
    if (slot != capacity && slot > *top) *top = slot;
    return slot;
}

void clearActor(Actor* actor) { *actor = Actor{}; }

void clearPool(Actor* pool, int32_t capacity) {
    for (int32_t i = 0; i < capacity; i++) {
        clearActor(&pool[i]);
    }
}

int32_t keepInArena(Actor* actor, int32_t size, int32_t bounce) {
    int32_t crossed = 0;
    // Each test works on what the tests before it left.
    if (actor->x < 0) {
        actor->x = 0;
        if (bounce) actor->dx = -actor->dx;
        crossed = 1;
    }
    if (actor->y < 0) {
        actor->y = 0;
        if (bounce) actor->dy = -actor->dy;
        crossed = 1;
    }
    // A 24-wide box at x 240 ends at 264 and is set to 232; ending at exactly 256 is no crossing.
    if (actor->x + size > ARENA_SIZE) {
        actor->x = ARENA_SIZE - size;
        if (bounce) actor->dx = -actor->dx;
        crossed = 1;
    }
    if (actor->y + size > ARENA_SIZE) {
        actor->y = ARENA_SIZE - size;
        if (bounce) actor->dy = -actor->dy;
        crossed = 1;
    }
    return crossed;
}

int32_t boxesOverlap(const Actor* a, const Actor* b, int32_t sizeA, int32_t sizeB) {
    // For 24-wide boxes at x 0 and 24, the first test is 24 > 24, so they only touch.
    return a->x + sizeA > b->x && a->y + sizeA > b->y && b->x + sizeB > a->x && b->y + sizeB > a->y;
}

int32_t findEnemyTouching(const Actor* actor, int32_t size) {
    for (int32_t i = enemyTop; i >= 0; i--) {
        if (enemies[i].active && boxesOverlap(&enemies[i], actor, ENEMY_SIZE, size)) {
            return i;
        }
    }
    return ENEMY_CAPACITY;
}
