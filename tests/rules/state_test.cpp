// The tick: title screen, new game, frame pacing, the level-cleared and game-over waits, caption.
#include <gtest/gtest.h>

#include <string>

#include "game/enemies.h"
#include "game/game.h"
#include "game/platform.h"
#include "game/player.h"
#include "game/pools.h"
#include "input/keys.h"
#include "platform/headless/headless.h"

namespace {

class RulesState : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
    }
};

int32_t cueCount(int32_t cue) {
    int32_t n = 0;
    for (int32_t i = 0; i < headlessCueCount && i < HEADLESS_CUE_RECORD; i++) {
        n += headlessCues[i] == cue ? 1 : 0;
    }
    return n;
}

// The way a player starts: the title tick, then a fresh Space, released again.
void startGameFromTitle() {
    tick();
    applyKeyMap(INPUT_KEY_SPACE, 1);
    tick();
    applyKeyMap(INPUT_KEY_SPACE, 0);
}

// Replaces the level's enemies with one, far from the player.
void onlyEnemy(int32_t kind, int32_t x, int32_t y) {
    clearPool(enemies, ENEMY_CAPACITY);
    enemies[0] = Actor{1, kind, x, y, 0, 0, 0, 0, 1, 0, 0};
    if (enemyTop < 0) enemyTop = 0;
    enemiesLeft = 1;
}

// A still shot placed over a point; updateShots moves it by nothing.
void stillShot(int32_t x, int32_t y) {
    shots[0] = Actor{1, 1, x, y, 0, 0, 0, 0, 0, 0, 0};
    if (shotTop < 0) shotTop = 0;
}

TEST_F(RulesState, TitleShowsOnceAndOnlyAFreshSpaceStartsAGame) {
    tick();
    tick();
    tick();
    EXPECT_EQ(headlessTitleCount, 1);
    EXPECT_EQ(titlePending, 0);
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(headlessClock, 0u);  // the title neither waits nor reads the clock
    EXPECT_EQ(lastFrameTime, 0u);

    applyKeyMap(INPUT_KEY_Z, 1);
    applyKeyMap(INPUT_KEY_ENTER, 1);
    tick();
    EXPECT_EQ(playing, 0);
    applyKeyMap(INPUT_KEY_Z, 0);
    applyKeyMap(INPUT_KEY_ENTER, 0);

    applyKeyMap(INPUT_KEY_SPACE, 1);
    tick();
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(enemiesLeft, 3);
    EXPECT_EQ(keys[KEY_START].pressed, 0);
    EXPECT_EQ(keys[KEY_FIRE].pressed, 0);
    EXPECT_EQ(player.counter, 22);  // no frame in the starting tick
    EXPECT_EQ(headlessClock, 0u);
    EXPECT_EQ(std::string(headlessCaption()), "karvold");

    tick();  // first frame: the Space press fires nothing
    for (const Actor& shot : shots) EXPECT_EQ(shot.active, 0);
    EXPECT_EQ(cueCount(CUE_SHOT), 0);
    EXPECT_EQ(player.counter, 21);
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:0 LIFE:0");
    EXPECT_EQ(captionDirty, 0);
    EXPECT_EQ(headlessTitleCount, 1);
}

TEST_F(RulesState, CaptionIsRewrittenOnlyWhenDirty) {
    startGameFromTitle();
    tick();
    setCaption("elsewhere");
    tick();
    EXPECT_EQ(std::string(headlessCaption()), "elsewhere");
    score = 12;
    lives = 3;
    captionDirty = 1;
    tick();
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:12 LIFE:3");
    showStatus();
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:12 LIFE:3");
}

struct PaceCase {
    uint32_t clock, last, wantLast;
};

TEST_F(RulesState, PacingWaitsFromTheEndOfTheLastWait) {
    const PaceCase cases[] = {
        {1000u, 0u, 1000u},  // long since: at once
        {35u, 0u, 35u},
        {10u, 0u, 35u},  // polls up to the period
        {100u, 90u, 125u},
        {5u, 0xFFFFFFF0u, 5u},                    // clock wrapped below the last reading
        {0xFFFFFFF1u, 0xFFFFFFF0u, 0xFFFFFFF1u},  // the sum wraps: at once
        {0xFFFFFFE0u, 0xFFFFFFDFu, 0xFFFFFFE0u},
        {0xFFFFFFD0u, 0xFFFFFFC0u, 0xFFFFFFE3u},  // no wrap yet: a full wait
    };
    for (const PaceCase& c : cases) {
        resetRules();
        headlessReset();
        startNewGame();
        headlessClock = c.clock;
        lastFrameTime = c.last;
        tick();
        EXPECT_EQ(lastFrameTime, c.wantLast) << "clock " << c.clock << " last " << c.last;
    }
}

TEST_F(RulesState, TitleAndTheStartingTickLeaveTheFrameClockAlone) {
    headlessClock = 5000;
    lastFrameTime = 123;
    startGameFromTitle();
    EXPECT_EQ(lastFrameTime, 123u);
    EXPECT_EQ(headlessClock, 5000u);
    tick();  // the first frame's wait ends at once: 35 ms and more have passed
    EXPECT_EQ(lastFrameTime, 5000u);
    tick();
    EXPECT_EQ(lastFrameTime, 5035u);
}

// Destroys the level's last enemy in one tick and returns with the cue record cleared.
void clearLevelOne() {
    startGameFromTitle();
    onlyEnemy(0, 20, 20);
    stillShot(28, 28);
    player.counter = 1000;  // a frame that runs lowers it by one
    tick();
    ASSERT_EQ(clearCountdown, 40);
    ASSERT_EQ(score, 1);
    ASSERT_EQ(lives, 1);
    headlessClearRecord();
}

TEST_F(RulesState, LevelClearedRuns39FramesThenWaitsForAHeldKey) {
    clearLevelOne();
    for (int32_t t = 1; t <= 39; t++) {
        int32_t before = player.counter;
        tick();
        ASSERT_EQ(player.counter, before - 1) << "tick " << t << " runs a frame";
        ASSERT_EQ(cueCount(CUE_CLEAR), t >= 39 ? 1 : 0) << "tick " << t;
    }
    EXPECT_EQ(clearCountdown, 1);
    int32_t still = player.counter;
    applyKeyMap(INPUT_KEY_Z, 1);  // pressed and released: the wait looks only at held keys
    applyKeyMap(INPUT_KEY_Z, 0);
    for (int32_t t = 40; t <= 50; t++) tick();
    EXPECT_EQ(player.counter, still);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(clearCountdown, 1);
    EXPECT_EQ(cueCount(CUE_CLEAR), 1);
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:1 LIFE:1");
}

TEST_F(RulesState, AnyFireKeyHeldStartsTheNextLevelWithoutAFrame) {
    const int32_t inputKeys[] = {INPUT_KEY_Z, INPUT_KEY_ENTER, INPUT_KEY_SPACE};
    for (int32_t key : inputKeys) {
        resetRules();
        headlessReset();
        clearLevelOne();
        applyKeyMap(key, 1);  // held from the start of the countdown
        for (int32_t t = 1; t <= 39; t++) tick();
        ASSERT_EQ(level, 1) << "key " << key;
        ASSERT_EQ(clearCountdown, 1);
        tick();
        SCOPED_TRACE(::testing::Message() << "key " << key);
        EXPECT_EQ(level, 2);
        EXPECT_EQ(clearCountdown, 0);
        EXPECT_EQ(player.counter, 22);  // set up, no frame run
        EXPECT_EQ(enemiesLeft, 3);
        applyKeyMap(key, 0);
        tick();
        EXPECT_EQ(player.counter, 21);
        EXPECT_EQ(std::string(headlessCaption()), "LEVEL:2 SCORE:1 LIFE:1");
    }
}

// Loses the last life in one tick and returns with the cue record cleared.
void loseLastLife() {
    startGameFromTitle();
    onlyEnemy(4, 116, 116);  // level with the player: it stands still
    enemiesLeft = 2;
    player.counter = 0;
    tick();
    ASSERT_EQ(gameOver, 1);
    ASSERT_EQ(gameOverCountdown, 30);
    headlessClearRecord();
}

TEST_F(RulesState, HeldSpaceLeavesGameOverOnThe30thTickAndTheTitleWantsAFreshPress) {
    hiScore = 9;
    loseLastLife();
    const std::string overCaption = "LEVEL:1 SCORE:0 HI-SCORE:9";
    EXPECT_EQ(std::string(headlessCaption()), overCaption);
    EXPECT_EQ(player.frame, 3);
    applyKeyMap(INPUT_KEY_SPACE, 1);
    for (int32_t t = 1; t <= 29; t++) {
        tick();
        ASSERT_EQ(playing, 1) << "tick " << t;
        ASSERT_EQ(gameOverCountdown, 30 - t);
    }
    EXPECT_EQ(player.frame, 3);
    EXPECT_EQ(headlessTitleCount, 0);
    tick();
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(headlessTitleCount, 1);
    EXPECT_EQ(keys[KEY_START].pressed, 0);
    EXPECT_EQ(keys[KEY_START].held, 1);
    EXPECT_EQ(gameOver, 1);                  // not cleared on the return to the title
    for (int32_t t = 0; t < 5; t++) tick();  // Space still held: no new game
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(headlessTitleCount, 1);
    EXPECT_EQ(std::string(headlessCaption()), overCaption);
    applyKeyMap(INPUT_KEY_SPACE, 0);
    applyKeyMap(INPUT_KEY_SPACE, 1);
    tick();
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(std::string(headlessCaption()), overCaption);
    applyKeyMap(INPUT_KEY_SPACE, 0);
    tick();
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:0 LIFE:0");
}

TEST_F(RulesState, GameOverHonoursOnlyAHeldSpace) {
    loseLastLife();
    applyKeyMap(INPUT_KEY_SPACE, 1);
    tick();
    applyKeyMap(INPUT_KEY_SPACE, 0);  // released long before the countdown ends
    applyKeyMap(INPUT_KEY_Z, 1);      // fire alone does not leave this wait
    for (int32_t t = 2; t <= 40; t++) tick();
    EXPECT_EQ(playing, 1);
    EXPECT_EQ(gameOverCountdown, -10);
    EXPECT_EQ(headlessTitleCount, 0);
    applyKeyMap(INPUT_KEY_SPACE, 1);
    tick();
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(headlessTitleCount, 1);
}

TEST_F(RulesState, GameOverWinsOverALevelClearedInTheSameFrame) {
    startGameFromTitle();
    onlyEnemy(4, 116, 116);
    stillShot(124, 124);
    player.counter = 0;
    tick();
    ASSERT_EQ(gameOver, 1);
    EXPECT_EQ(clearCountdown, 40);
    EXPECT_EQ(enemiesLeft, 0);
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:0 HI-SCORE:0");
    headlessClearRecord();
    applyKeyMap(INPUT_KEY_SPACE, 1);
    for (int32_t t = 1; t <= 30; t++) tick();
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(cueCount(CUE_CLEAR), 0);
}

// The player moves before the enemies in a frame, so a chaser aims at where the player stands
// now: a bat just right of the player's start turns right when the player steps past it.
TEST_F(RulesState, ChasersAimAtWhereThePlayerMovedThisFrame) {
    startGameFromTitle();
    onlyEnemy(ENEMY_BAT, PLAYER_START + 6, PLAYER_START);
    applyKeyMap(INPUT_KEY_RIGHT, 1);
    ASSERT_EQ(stepFrame(), 1);
    ASSERT_EQ(player.x, PLAYER_START + PLAYER_STEP);
    EXPECT_GT(enemies[0].x, PLAYER_START + 6) << "the bat chased the player's old position";
    EXPECT_EQ(enemies[0].y, PLAYER_START);
}

TEST_F(RulesState, ResetRulesRestoresProgramStart) {
    startGameFromTitle();
    tick();
    resetRules();
    EXPECT_EQ(playing, 0);
    EXPECT_EQ(titlePending, 1);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(lives, 0);
    EXPECT_EQ(enemyTop, -1);
    EXPECT_EQ(shotTop, -1);
    EXPECT_EQ(blastTop, -1);
    EXPECT_EQ(framePeriodMs, 35u);
    EXPECT_EQ(lastFrameTime, 0u);
    EXPECT_EQ(enemies[0].active, 0);
}

}  // namespace
