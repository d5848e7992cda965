// The six enemy kinds: how each is placed and how each moves.
#include "game/enemies.h"

#include "game/pools.h"
#include "game/random.h"

void spawnEnemy(int32_t kind, int32_t x, int32_t y, int32_t noScore) {
    int32_t slot = takeFreeSlot(enemies, ENEMY_CAPACITY, &enemyTop);
    if (slot == ENEMY_CAPACITY) return;
    Actor* enemy = &enemies[slot];
    clearActor(enemy);
    enemy->counter = noScore;
    enemy->kind = kind;
    enemy->x = x;
    enemy->y = y;
    enemy->dx = 0;
    enemy->dy = 0;
    switch (kind) {
    case ENEMY_BEETLE:
        enemy->hitPoints = level / 9 + 1;
        break;
    case ENEMY_POD:
        enemy->hitPoints = 1;
        enemy->dx = randomBelow(2) != 0 ? 8 : -8;
        enemy->dy = randomBelow(2) != 0 ? 8 : -8;
        break;
    case ENEMY_SAUCER:
        enemy->hitPoints = 2 + randomBelow(level) / 15;
        break;
    case ENEMY_BRUTE:
        enemy->hitPoints = 2 + randomBelow(level) / 6;
        break;
    default:  // jelly and bat
        enemy->hitPoints = 1;
        break;
    }
    enemy->active = 1;
    enemiesLeft += 1;
}

static int32_t clampSpeed(int32_t v) {
    if (v > 15) return 15;
    if (v < -15) return -15;
    return v;
}

// Steps toward the player on one axis; the overshoot test reads the position just moved to,
// so an enemy one or two pixels short comes back in the same update.
static void stepToward(int32_t* position, int32_t target, int32_t base, int32_t spread) {
    if (*position < target) *position += base + randomBelow(spread);
    if (*position > target) *position -= base + randomBelow(spread);
}

static void moveByKind(Actor* enemy) {
    switch (enemy->kind) {
    case ENEMY_BEETLE:
        enemy->dx = randomBelow(11) - 5;
        enemy->dy = randomBelow(11) - 5;
        if (level > 7) {
            enemy->dx += randomBelow(11) - 5;
            enemy->dy += randomBelow(11) - 5;
        }
        enemy->x += enemy->dx;
        enemy->y += enemy->dy;
        break;
    case ENEMY_POD: {
        int32_t age = enemy->counter;
        enemy->counter = addWrapping(enemy->counter, 1);
        if (age == RELEASE_AGE) spawnEnemy(ENEMY_JELLY, enemy->x, enemy->y, 1);
        enemy->x += enemy->dx;
        enemy->y += enemy->dy;
        break;
    }
    case ENEMY_JELLY:
        enemy->dx += randomBelow(9) - 4;
        enemy->dy += randomBelow(9) - 4;
        enemy->dx = clampSpeed(enemy->dx);
        enemy->dy = clampSpeed(enemy->dy);
        enemy->x += enemy->dx;
        enemy->y += enemy->dy;
        break;
    case ENEMY_SAUCER:
        stepToward(&enemy->x, player.x, 3, 2);
        enemy->dy = randomBelow(11) - 5;
        enemy->y += enemy->dy;
        break;
    case ENEMY_BAT:
        stepToward(&enemy->x, player.x, 3, 5);
        stepToward(&enemy->y, player.y, 3, 5);
        break;
    case ENEMY_BRUTE:
        stepToward(&enemy->x, player.x, 1, 2);
        stepToward(&enemy->y, player.y, 1, 2);
        enemy->dx = randomBelow(11) - 5;
        enemy->dy = randomBelow(11) - 5;
        enemy->x += enemy->dx;
        enemy->y += enemy->dy;
        break;
    default:
        break;
    }
}

void updateEnemies() {
    // The top is read once: an enemy spawned above it during the pass waits for the next frame.
    for (int32_t i = enemyTop; i >= 0; i--) {
        Actor* enemy = &enemies[i];
        if (!enemy->active) continue;
        moveByKind(enemy);
        int32_t bounce = enemy->kind == ENEMY_POD || enemy->kind == ENEMY_JELLY;
        keepInArena(enemy, ENEMY_SIZE, bounce);
        enemy->frame = enemy->frame == 0 ? 1 : 0;
    }
}
