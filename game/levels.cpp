// Level set-up: every level laid out afresh from the generator seeded with its number.
#include "game/levels.h"

#include "game/enemies.h"
#include "game/player.h"
#include "game/pools.h"
#include "game/random.h"
#include "input/keys.h"

constexpr int32_t CORNER = ARENA_SIZE - ENEMY_SIZE;  // 232
constexpr int32_t SCATTER_MARGIN = 12;
constexpr int32_t SCATTER_RANGE = 208;
constexpr int32_t CORNER_LEVEL = 12;

void startLevel() {
    level = addWrapping(level, 1);
    // The only seeding in the game: level n always begins the same way.
    seedRandom(static_cast<uint32_t>(level));
    clearPool(enemies, ENEMY_CAPACITY);
    clearPool(blasts, BLAST_CAPACITY);
    clearPool(shots, SHOT_CAPACITY);
    clearPressed();
    resetPlayer();
    clearCountdown = 0;
    enemiesLeft = 0;
    captionDirty = 1;

    if (level % 10 != 0) {
        int32_t count = level / 3 + 3;
        spawnRandomEnemies(count > ENEMY_CAPACITY ? ENEMY_CAPACITY : count);
    } else {
        // Two rows of brutes along the top and bottom walls, filled alternately.
        int32_t columns = level / 2;
        int32_t step = CORNER / columns;
        for (int32_t i = 0; i < columns; i++) {
            // Once the pool is full every later spawn, the corners' too, is dropped without a
            // draw or a count, so stopping here changes nothing; it spares a huge level a pass
            // of level / 2 columns.
            if (findFreeSlot(enemies, ENEMY_CAPACITY) == ENEMY_CAPACITY) break;
            spawnEnemy(ENEMY_BRUTE, i * step, 0, 0);
            spawnEnemy(ENEMY_BRUTE, i * step, CORNER, 0);
        }
    }
    if (level >= CORNER_LEVEL) {
        spawnEnemy(ENEMY_POD, 0, 0, 0);
        spawnEnemy(ENEMY_POD, 0, CORNER, 0);
        spawnEnemy(ENEMY_POD, CORNER, 0, 0);
        spawnEnemy(ENEMY_POD, CORNER, CORNER, 0);
    }
}

void spawnRandomEnemies(int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        // Kind, x and y are drawn in this order, then the kind's own draws in spawnEnemy.
        int32_t kind = randomBelow(level < ENEMY_KIND_COUNT ? level : ENEMY_KIND_COUNT);
        int32_t x = randomBelow(SCATTER_RANGE) + SCATTER_MARGIN;
        int32_t y = randomBelow(SCATTER_RANGE) + SCATTER_MARGIN;
        spawnEnemy(kind, x, y, 0);
    }
}
