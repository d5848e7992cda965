// The game state, the frame tick with its 35 ms pacing, and the waits between levels and games.
#include <cstdio>

#include "game/enemies.h"
#include "game/game.h"
#include "game/hits.h"
#include "game/levels.h"
#include "game/platform.h"
#include "game/player.h"
#include "game/pools.h"
#include "game/random.h"
#include "input/keys.h"
#include "storage/hiscore.h"

int32_t level = 0;
int32_t score = 0;
int32_t hiScore = 0;
int32_t lives = 0;
int32_t enemiesLeft = 0;
int32_t clearCountdown = 0;
int32_t gameOver = 0;
int32_t gameOverCountdown = 0;
int32_t captionDirty = 0;
int32_t playing = 0;
int32_t titlePending = 1;
uint32_t framePeriodMs = FRAME_PERIOD_MS;
uint32_t lastFrameTime = 0;

// Waits until framePeriodMs have passed since lastFrameTime. The end condition is the plain
// unsigned one: a clock below lastFrameTime (it wrapped), or a period end that wrapped past
// 2^32 - 1, ends the wait at once. One sleep to the instant the condition comes true saves the
// core; the condition is read again on the clock after it, so a sleep that wakes early or late
// cannot change when the wait ends or what lastFrameTime becomes.
static void waitForFramePeriod() {
    const uint32_t end = lastFrameTime + framePeriodMs;
    uint32_t now = readClock();
    while (now < end && now >= lastFrameTime) {
        sleepUntil(end);
        now = readClock();
    }
    lastFrameTime = now;
}

void tick() {
    if (playing) {
        if (stepFrame()) renderFrame();
        presentFrame();
        waitForFramePeriod();
        return;
    }
    // The title screen neither presents nor waits.
    if (titlePending) {
        showTitle();
        titlePending = 0;
    }
    if (keys[KEY_START].pressed) {
        clearPressed();
        startNewGame();
    }
}

int32_t stepFrame() {
    if (gameOver) {
        gameOverCountdown = addWrapping(gameOverCountdown, -1);
        if (gameOverCountdown > 0) return 0;
        // Only a key that is down now counts here, not an earlier press.
        if (keys[KEY_START].held == 0) return 0;
        clearPressed();
        showTitle();
        playing = 0;
        return 0;
    }
    if (clearCountdown > 0) {
        if (clearCountdown == 2) playCue(CUE_CLEAR);
        if (clearCountdown == 1) {
            if (keys[KEY_START].held || keys[KEY_FIRE].held) {
                clearCountdown = 0;
                startLevel();
            }
            return 0;
        }
        clearCountdown -= 1;
    }
    updatePlayer();
    updateEnemies();
    updateShots();
    updateBlasts();
    resolveHits();
    // gameOver is read again: the frame that ends the game keeps the game-over caption.
    if (gameOver == 0 && captionDirty) {
        showStatus();
        captionDirty = 0;
    }
    return 1;
}

void startNewGame() { startGameOnLevel(1); }

void startGameOnLevel(int32_t first) {
    lives = 0;
    score = 0;
    level = addWrapping(first, -1);
    gameOver = 0;
    startLevel();
    playing = 1;
}

int32_t initSession() {
    hiScore = loadHiScore();
    if (hiScore > 0) {
        char text[CAPTION_SIZE];
        std::snprintf(text, sizeof text, "HI-SCORE:%d", hiScore);
        setCaption(text);
    }
    clearKeys();
    return 1;
}

int32_t closeSession() { return saveHiScore(hiScore); }

void showStatus() {
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "LEVEL:%d SCORE:%d LIFE:%d", level, score, lives);
    setCaption(text);
}

void resetRules() {
    level = 0;
    score = 0;
    hiScore = 0;
    lives = 0;
    enemiesLeft = 0;
    clearCountdown = 0;
    gameOver = 0;
    gameOverCountdown = 0;
    captionDirty = 0;
    playing = 0;
    titlePending = 1;
    framePeriodMs = FRAME_PERIOD_MS;
    lastFrameTime = 0;
    clearActor(&player);
    clearPool(shots, SHOT_CAPACITY);
    clearPool(enemies, ENEMY_CAPACITY);
    clearPool(blasts, BLAST_CAPACITY);
    shotTop = -1;
    enemyTop = -1;
    blastTop = -1;
    clearKeys();
    seedRandom(0);
}
