// Collisions and their consequences: blasts, hit points, score, bonus lives, clears, game over.
#include "game/hits.h"

#include <cstdio>

#include "game/enemies.h"
#include "game/platform.h"
#include "game/player.h"
#include "game/pools.h"

constexpr int32_t ONE_CHILD_LEVEL = 10;
constexpr int32_t TWO_CHILDREN_LEVEL = 20;

void updateBlasts() {
    for (int32_t i = blastTop; i >= 0; i--) {
        Actor* blast = &blasts[i];
        if (!blast->active) continue;
        blast->frame += 1;
        if (blast->frame > BLAST_LAST_FRAME) blast->active = 0;
    }
}

void spawnBlast(int32_t x, int32_t y) {
    int32_t slot = takeFreeSlot(blasts, BLAST_CAPACITY, &blastTop);
    if (slot == BLAST_CAPACITY) return;
    Actor* blast = &blasts[slot];
    blast->x = x;
    blast->y = y;
    blast->active = 1;
    blast->frame = 0;
}

static void endGame() {
    gameOver = 1;
    player.frame = PLAYER_FRAME_DEAD;
    if (score > hiScore) hiScore = score;
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "LEVEL:%d SCORE:%d HI-SCORE:%d", level, score, hiScore);
    setCaption(text);
    gameOverCountdown = GAME_OVER_COUNTDOWN;
}

static void touchPlayer() {
    if (player.counter > 0) return;  // the shield still holds
    if (findEnemyTouching(&player, PLAYER_SIZE) == ENEMY_CAPACITY) return;
    playCue(CUE_OUCH);
    if (lives != 0) {
        lives = addWrapping(lives, -1);
        resetPlayer();
        captionDirty = 1;
    } else {
        endGame();
    }
}

// The order matters: children are placed while the dying enemy still holds its slot, and they
// are counted in before it is counted out, so the level cannot clear on that destruction.
static void destroyEnemy(Actor* enemy) {
    playCue(CUE_KILL);
    if (enemy->kind == ENEMY_POD && level >= ONE_CHILD_LEVEL) {
        spawnEnemy(ENEMY_JELLY, enemy->x, enemy->y, 0);
        if (level >= TWO_CHILDREN_LEVEL) spawnEnemy(ENEMY_JELLY, enemy->x, enemy->y, 0);
    }
    enemy->active = 0;
    if (enemy->counter == 0) score = addWrapping(score, 1);
    // Tested after every destruction, scoring or not.
    if (score % BONUS_LIFE_SCORE == 0) lives = addWrapping(lives, 1);
    captionDirty = 1;
    enemiesLeft -= 1;
    if (enemiesLeft == 0) {
        clearCountdown = LEVEL_CLEAR_COUNTDOWN;
        lives = addWrapping(lives, 1);
    }
}

static void strikeWithShots() {
    for (int32_t i = shotTop; i >= 0; i--) {
        Actor* shot = &shots[i];
        if (!shot->active) continue;
        int32_t hit = findEnemyTouching(shot, SHOT_SIZE);
        if (hit == ENEMY_CAPACITY) continue;
        Actor* enemy = &enemies[hit];
        shot->active = 0;
        spawnBlast(enemy->x, enemy->y);
        enemy->hitPoints -= 1;
        if (enemy->hitPoints > 0) {
            playCue(CUE_HIT);
            continue;
        }
        destroyEnemy(enemy);
    }
}

void resolveHits() {
    touchPlayer();
    // Shots are settled even in the frame that ends the game.
    strikeWithShots();
}
