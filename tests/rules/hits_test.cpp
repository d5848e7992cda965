// Hits: the order of a destruction's consequences, children, bonus lives, touches, blasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/hits.h"
#include "game/platform.h"
#include "game/player.h"
#include "game/pools.h"
#include "platform/headless/headless.h"

namespace {

// Fixture that starts each test at level 1 with the rules, the headless platform and the player
// reset. Tests then fill the pools by hand, call the game function once or more and read the
// globals it leaves. Since all of that state is global, a test that loops over cases has to repeat
// the resets itself.
class RulesHits : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        level = 1;
        resetPlayer();
    }
};

// An enemy placed directly, as if set up earlier in the level (counted in enemiesLeft).
void placeEnemy(int32_t slot, int32_t kind, int32_t x, int32_t y, int32_t hp, int32_t counter) {
    // The initialiser is positional: active, kind, x, y, four zeros, hit points, counter, frame.
    // Reordering the fields of Actor would silently give these values other meanings.
    enemies[slot] = Actor{1, kind, x, y, 0, 0, 0, 0, hp, counter, 0};
    if (slot > enemyTop) enemyTop = slot;
    // Counts every call, even one that overwrites a filled slot, so a test that reuses a slot or
    // wants an unseen extra enemy sets enemiesLeft by hand afterwards.
    enemiesLeft++;
}

// Places a live shot without firing it. The tests aim by putting it 4 to 10 units past the enemy's
// x and y, which counts as a strike. Like enemyTop, shotTop is only ever raised here, so slots can
// be filled in any order.
void placeShot(int32_t slot, int32_t x, int32_t y) {
    shots[slot] = Actor{1, 1, x, y, 14, 0, 0, 0, 0, 0, 0};
    if (slot > shotTop) shotTop = slot;
}

// The cues played so far, in order. The count can run past the record's capacity, so the copy
// stops at whichever is smaller. Comparing the whole list also catches a cue too many.
std::vector<int32_t> cues() {
    return std::vector<int32_t>(headlessCues,
                                headlessCues + std::min(headlessCueCount, HEADLESS_CUE_RECORD));
}

// Scans the full capacity rather than stopping at the pool's top, so an actor left active above
// the top is counted too.
int32_t activeCount(const Actor* pool, int32_t capacity) {
    int32_t n = 0;
    for (int32_t i = 0; i < capacity; i++) n += pool[i].active ? 1 : 0;
    return n;
}

// Two separate lives are earned from 0: one because 32 + 1 = 33 is a multiple of 33, and one
// because the last enemy's destruction clears the level and starts the countdown of 40.
TEST_F(RulesHits, LastEnemyAt32GivesTwoLives) {
    score = 32;
    placeEnemy(0, 0, 20, 20, 1, 0);
    placeShot(0, 28, 28);
    resolveHits();
    EXPECT_EQ(score, 33);
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(enemiesLeft, 0);
    EXPECT_EQ(clearCountdown, 40);
    EXPECT_EQ(captionDirty, 1);
    EXPECT_EQ(enemies[0].active, 0);
    EXPECT_EQ(shots[0].active, 0);
    EXPECT_EQ(blasts[0].active, 1);
    // The blast takes the enemy's position, 20, and not the shot's, 28.
    EXPECT_EQ(blasts[0].x, 20);
    EXPECT_EQ(blasts[0].y, 20);
    EXPECT_EQ(blasts[0].frame, 0);
    EXPECT_EQ(blastTop, 0);
    EXPECT_EQ(cues(), std::vector<int32_t>{CUE_KILL});
}

// One destruction and its result. A non-zero noScore goes into the enemy's counter and means that
// the destruction gives no point.
struct BonusCase {
    int32_t score, noScore, wantScore, wantLives;
};

TEST_F(RulesHits, BonusLifeFollowsEveryDestructionThatLeavesAMultipleOf33) {
    // The multiple of 33 is looked for after the point is added: 32 becomes 33 and earns a life,
    // while 33 becomes 34 and does not. With noScore set the score stands still, so 33, 66 and
    // even 0 earn a life without a point.
    const BonusCase cases[] = {
        {32, 0, 33, 1}, {33, 1, 33, 1}, {0, 1, 0, 1},   {33, 0, 34, 0},
        {5, 0, 6, 0},   {5, 1, 5, 0},   {65, 0, 66, 1}, {66, 7, 66, 1},
    };
    for (const BonusCase& c : cases) {
        resetRules();
        // Level 3 is below 10, so the destroyed kind 1 enemy releases no children and enemiesLeft
        // goes from 2 to exactly 1.
        level = 3;
        resetPlayer();
        score = c.score;
        placeEnemy(4, 1, 60, 60, 1, c.noScore);
        placeEnemy(1, 0, 200, 30, 1, 0);  // keeps the level going
        placeShot(2, 66, 66);
        resolveHits();
        SCOPED_TRACE(::testing::Message() << "score " << c.score << " noScore " << c.noScore);
        EXPECT_EQ(score, c.wantScore);
        EXPECT_EQ(lives, c.wantLives);
        EXPECT_EQ(enemiesLeft, 1);
        // The level must not clear here, or the life given for clearing would be mixed up with the
        // bonus life under test.
        EXPECT_EQ(clearCountdown, 0);
        EXPECT_EQ(captionDirty, 1);
    }
}

// The score never leaves 33, so each no-score destruction finds the same multiple again and pays
// again. The third enemy is out of reach and keeps the level from clearing.
TEST_F(RulesHits, EveryNoScoreDestructionAt33AddsAnotherLife) {
    score = 33;
    placeEnemy(0, 1, 40, 40, 1, 3);
    placeEnemy(1, 1, 140, 40, 1, 3);
    placeEnemy(2, 0, 200, 200, 1, 0);
    placeShot(0, 48, 48);
    resolveHits();
    EXPECT_EQ(lives, 1);
    // Slot 0 can be filled again because the first strike used up its shot.
    placeShot(0, 148, 48);
    resolveHits();
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(score, 33);
    EXPECT_EQ(enemiesLeft, 1);
}

// A level and the number of children a destroyed kind 1 enemy should release there.
struct ChildCase {
    int32_t level, children;
};

TEST_F(RulesHits, DestroyedKindOneReleasesChildrenFromLevelTen) {
    // The cases sit on both sides of each step: none at 9, one from 10 to 19, two from 20, and
    // still two at 47.
    const ChildCase cases[] = {{9, 0}, {10, 1}, {19, 1}, {20, 2}, {47, 2}};
    for (const ChildCase& c : cases) {
        resetRules();
        // The cues are compared in each case, so the headless record must be emptied as well;
        // otherwise the kills of earlier cases would still be in it.
        headlessReset();
        level = c.level;
        resetPlayer();
        placeEnemy(0, 4, 200, 200, 1, 0);
        placeEnemy(2, 4, 200, 30, 1, 0);
        // Counter 7 makes this a no-score enemy, which is why the score stays 0 below.
        placeEnemy(3, 1, 40, 40, 1, 7);
        placeShot(0, 48, 48);
        resolveHits();
        SCOPED_TRACE(::testing::Message() << "level " << c.level);
        EXPECT_EQ(enemies[3].active, 0);
        EXPECT_EQ(enemiesLeft, 3 + c.children - 1);
        EXPECT_EQ(score, 0);
        // Lowest free slots other than the dying enemy's own: 1, then 4.
        const int32_t slots[] = {1, 4};
        for (int32_t i = 0; i < 2; i++) {
            const Actor& child = enemies[slots[i]];
            if (i < c.children) {
                EXPECT_EQ(child.active, 1);
                EXPECT_EQ(child.kind, 2);
                EXPECT_EQ(child.x, 40);
                EXPECT_EQ(child.y, 40);
                // A child starts with counter 0, so destroying it does give a point even when its
                // parent gave none.
                EXPECT_EQ(child.counter, 0);
                EXPECT_EQ(child.hitPoints, 1);
            } else {
                EXPECT_EQ(child.active, 0);
            }
        }
        // The top is already 3 from the parent. A first child in slot 1 leaves it there; only a
        // second one, in slot 4, raises it.
        EXPECT_EQ(enemyTop, c.children == 2 ? 4 : 3);
        EXPECT_EQ(cues(), std::vector<int32_t>{CUE_KILL});
    }
}

// Children join the count before the level is judged clear: at level 10 one enemy goes and one
// arrives, so enemiesLeft ends at 1 and no countdown starts.
TEST_F(RulesHits, LastEnemyBeingKindOneClearsOnlyWithoutChildren) {
    const ChildCase cases[] = {{9, 0}, {10, 1}};
    for (const ChildCase& c : cases) {
        resetRules();
        level = c.level;
        resetPlayer();
        placeEnemy(6, 1, 40, 40, 1, 2);
        placeShot(3, 44, 44);
        resolveHits();
        SCOPED_TRACE(::testing::Message() << "level " << c.level);
        EXPECT_EQ(enemiesLeft, c.children);
        EXPECT_EQ(clearCountdown, c.children == 0 ? 40 : 0);
        // Score 0 is a multiple of 33: the bonus test adds one; the clear adds another.
        EXPECT_EQ(lives, c.children == 0 ? 2 : 1);
    }
}

// Shots are handled from the highest slot down. Shot 1 destroys the parent in slot 5, whose child
// appears at the same place in slot 0, and shot 0, handled next in the same call, destroys that
// child. Only the child gives a point, as the parent's counter is 3.
TEST_F(RulesHits, LowerShotCanStrikeAChildPlacedAMomentBefore) {
    level = 10;
    placeEnemy(5, 1, 60, 60, 1, 3);
    placeShot(1, 68, 68);
    placeShot(0, 68, 68);
    resolveHits();
    EXPECT_EQ(shots[1].active, 0);
    EXPECT_EQ(shots[0].active, 0);
    EXPECT_EQ(enemies[0].kind, 2);
    EXPECT_EQ(enemies[0].active, 0);  // the child, in slot 0, struck by the lower shot
    EXPECT_EQ(score, 1);
    EXPECT_EQ(enemiesLeft, 0);
    EXPECT_EQ(clearCountdown, 40);
    EXPECT_EQ(lives, 2);  // 0 after the first destruction is a multiple of 33; then the clear
    EXPECT_EQ(cues(), (std::vector<int32_t>{CUE_KILL, CUE_KILL}));
    EXPECT_EQ(activeCount(blasts, BLAST_CAPACITY), 2);
}

// Three hit points use up shots 3, 2 and 1 in that order. The strike that destroys plays CUE_KILL
// in place of CUE_HIT, and the single point is for the destruction, not for each strike.
TEST_F(RulesHits, EachStrikeTakesOneHitPointWithABlastAndACue) {
    placeEnemy(0, 3, 20, 20, 3, 0);
    enemiesLeft = 2;  // another enemy elsewhere keeps the level going
    for (int32_t slot = 3; slot >= 0; slot--) placeShot(slot, 28, 28);
    resolveHits();
    EXPECT_EQ(cues(), (std::vector<int32_t>{CUE_HIT, CUE_HIT, CUE_KILL}));
    EXPECT_EQ(shots[3].active, 0);
    EXPECT_EQ(shots[2].active, 0);
    EXPECT_EQ(shots[1].active, 0);
    EXPECT_EQ(shots[0].active, 1);  // nothing left to strike: flies on
    EXPECT_EQ(enemies[0].hitPoints, 0);
    EXPECT_EQ(score, 1);
    EXPECT_EQ(captionDirty, 1);
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(blasts[i].active, 1);
        EXPECT_EQ(blasts[i].x, 20);
        EXPECT_EQ(blasts[i].y, 20);
    }
    EXPECT_EQ(blastTop, 2);
}

// Lives stay at 0 although score 0 is a multiple of 33: the bonus is considered on a destruction,
// not on a mere strike.
TEST_F(RulesHits, AStrikeThatDoesNotDestroyLeavesScoreAndCaptionAlone) {
    placeEnemy(0, 0, 20, 20, 2, 0);
    placeShot(0, 28, 28);
    resolveHits();
    EXPECT_EQ(enemies[0].active, 1);
    EXPECT_EQ(enemies[0].hitPoints, 1);
    EXPECT_EQ(captionDirty, 0);
    EXPECT_EQ(score, 0);
    EXPECT_EQ(lives, 0);
    EXPECT_EQ(enemiesLeft, 1);
}

// Shot 1 overlaps the enemies in slots 1 and 2 and takes the higher one, leaving the other to shot
// 0. Slot 4 is higher still but out of reach, so it is passed over and keeps the level going.
TEST_F(RulesHits, ShotsTakeTheHighestEnemyFromTheHighestShotDown) {
    placeEnemy(1, 0, 22, 22, 1, 0);
    placeEnemy(2, 0, 20, 20, 1, 0);
    placeEnemy(4, 0, 150, 20, 1, 0);
    placeShot(1, 30, 30);
    placeShot(0, 30, 30);
    resolveHits();
    EXPECT_EQ(enemies[2].active, 0);
    EXPECT_EQ(enemies[1].active, 0);
    EXPECT_EQ(blasts[0].x, 20);  // the higher shot struck slot 2 first
    EXPECT_EQ(blasts[1].x, 22);
    EXPECT_EQ(score, 2);
}

// Both enemies overlap the player, but the first touch restarts the shield counter at 22, and a
// running shield makes the other touch harmless. Losing a life leaves enemies and shots as they
// were.
TEST_F(RulesHits, TwoEnemiesTouchingCostOneLife) {
    lives = 2;
    // A reset player starts shielded, so a test that wants a touch to count must first set the
    // counter to 0.
    player.counter = 0;
    player.x = 116;
    player.y = 116;
    player.frame = 1;
    placeEnemy(0, 4, 110, 110, 1, 0);
    placeEnemy(3, 4, 120, 120, 1, 0);
    placeShot(2, 10, 200);  // in flight elsewhere
    resolveHits();
    EXPECT_EQ(lives, 1);
    EXPECT_EQ(cues(), std::vector<int32_t>{CUE_OUCH});
    EXPECT_EQ(player.x, 116);
    EXPECT_EQ(player.y, 116);
    EXPECT_EQ(player.counter, 22);
    EXPECT_EQ(player.frame, 0);
    EXPECT_EQ(captionDirty, 1);
    EXPECT_EQ(gameOver, 0);
    EXPECT_EQ(enemies[0].active, 1);
    EXPECT_EQ(enemies[3].active, 1);
    EXPECT_EQ(enemies[3].hitPoints, 1);
    EXPECT_EQ(shots[2].active, 1);
    EXPECT_EQ(shots[2].x, 10);
}

TEST_F(RulesHits, ShieldMakesTouchesHarmless) {
    lives = 2;
    // 1 is the smallest running shield. It still protects, and resolveHits does not count it down.
    player.counter = 1;
    placeEnemy(0, 4, 116, 116, 1, 0);
    resolveHits();
    EXPECT_EQ(lives, 2);
    EXPECT_EQ(headlessCueCount, 0);
    EXPECT_EQ(captionDirty, 0);
    EXPECT_EQ(player.counter, 1);
}

// The caption doubles as the trace text that names a failing case.
struct GameOverCase {
    int32_t score, hiScore, wantHiScore;
    const char* caption;
};

TEST_F(RulesHits, TouchWithNoSpareLifeEndsTheGame) {
    // The high score becomes the larger of the two: 5 beats 3, a tie changes nothing, 2 leaves 7
    // alone, 0 replaces -1, and the largest 32-bit value survives.
    const GameOverCase cases[] = {
        {5, 3, 5, "LEVEL:4 SCORE:5 HI-SCORE:5"},
        {3, 3, 3, "LEVEL:4 SCORE:3 HI-SCORE:3"},
        {2, 7, 7, "LEVEL:4 SCORE:2 HI-SCORE:7"},
        {0, -1, 0, "LEVEL:4 SCORE:0 HI-SCORE:0"},
        {0, 2147483647, 2147483647, "LEVEL:4 SCORE:0 HI-SCORE:2147483647"},
    };
    for (const GameOverCase& c : cases) {
        resetRules();
        headlessReset();
        level = 4;
        resetPlayer();
        player.counter = 0;
        player.x = 50;
        player.y = 60;
        player.frame = 1;
        score = c.score;
        hiScore = c.hiScore;
        placeEnemy(0, 4, 50, 60, 1, 0);
        resolveHits();
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(gameOver, 1);
        EXPECT_EQ(gameOverCountdown, 30);
        EXPECT_EQ(player.frame, 3);
        EXPECT_EQ(player.x, 50);  // not reset
        EXPECT_EQ(player.counter, 0);
        EXPECT_EQ(hiScore, c.wantHiScore);
        EXPECT_EQ(lives, 0);
        // The final caption has already been written during the call, so no redraw is left
        // pending.
        EXPECT_EQ(captionDirty, 0);
        EXPECT_EQ(std::string(headlessCaption()), c.caption);
        EXPECT_EQ(cues(), std::vector<int32_t>{CUE_OUCH});
    }
}

// The touch is settled before the shots. The game ends with score 4, which becomes the high score
// and goes into the caption; then the shot destroys enemy 1 and makes the score 5. Only
// captionDirty records that the caption is now behind.
TEST_F(RulesHits, ShotsOfTheLastFrameStillCountButNotForTheHighScore) {
    score = 4;
    hiScore = 0;
    player.counter = 0;
    placeEnemy(0, 4, 116, 116, 1, 0);
    placeEnemy(1, 0, 20, 20, 1, 0);
    placeEnemy(2, 0, 200, 200, 1, 0);
    placeShot(3, 28, 28);
    resolveHits();
    EXPECT_EQ(gameOver, 1);
    EXPECT_EQ(score, 5);
    EXPECT_EQ(hiScore, 4);
    EXPECT_EQ(std::string(headlessCaption()), "LEVEL:1 SCORE:4 HI-SCORE:4");
    EXPECT_EQ(captionDirty, 1);
    EXPECT_EQ(enemiesLeft, 2);
    EXPECT_EQ(cues(), (std::vector<int32_t>{CUE_OUCH, CUE_KILL}));
}

TEST_F(RulesHits, FullBlastPoolStillSettlesTheStrike) {
    // Every slot is marked with position 5 and frame 1, so a new blast, which would bring position
    // 20 and frame 0, could not overwrite one unnoticed.
    for (Actor& blast : blasts) blast = Actor{1, 0, 5, 5, 0, 0, 0, 0, 0, 0, 1};
    blastTop = 49;
    placeEnemy(0, 0, 20, 20, 1, 0);
    enemiesLeft = 2;
    placeShot(0, 28, 28);
    resolveHits();
    for (const Actor& blast : blasts) {
        EXPECT_EQ(blast.x, 5);
        EXPECT_EQ(blast.frame, 1);
    }
    EXPECT_EQ(enemies[0].active, 0);
    EXPECT_EQ(score, 1);
    EXPECT_EQ(cues(), std::vector<int32_t>{CUE_KILL});
}

TEST_F(RulesHits, FullEnemyPoolDropsTheChildrenAndCountsTheDestruction) {
    level = 20;
    for (int32_t i = 0; i < ENEMY_CAPACITY; i++) placeEnemy(i, 4, 200, 200, 1, 0);
    // Replaces the enemy already in slot 10, which counts it twice; the next line puts the count
    // back to the 50 that are really there.
    placeEnemy(10, 1, 40, 40, 1, 5);
    enemiesLeft = 50;
    placeShot(0, 48, 48);
    resolveHits();
    // Level 20 would release two children, but no slot is free, and the dying enemy's own slot is
    // not offered to them. The count therefore only drops by one.
    EXPECT_EQ(enemiesLeft, 49);
    EXPECT_EQ(activeCount(enemies, ENEMY_CAPACITY), 49);
    EXPECT_EQ(enemies[10].active, 0);
}

// Slot 0 is taken, so the blast goes to slot 1, and blastTop stays at 2 because a lower slot does
// not reduce it. Frame 0 comes from the spawn, three updates show 1 to 3, and the fourth frees the
// slot. With the pool full, a further spawn leaves the top alone.
TEST_F(RulesHits, ABlastShowsFourPicturesThenGoes) {
    blasts[0].active = 1;
    blastTop = 2;
    spawnBlast(30, 40);
    ASSERT_EQ(blasts[1].active, 1);
    EXPECT_EQ(blasts[1].x, 30);
    EXPECT_EQ(blasts[1].y, 40);
    EXPECT_EQ(blasts[1].frame, 0);
    EXPECT_EQ(blastTop, 2);
    for (int32_t frame = 1; frame <= 3; frame++) {
        updateBlasts();
        EXPECT_EQ(blasts[1].active, 1);
        EXPECT_EQ(blasts[1].frame, frame);
    }
    updateBlasts();
    EXPECT_EQ(blasts[1].active, 0);
    for (int32_t i = 0; i < BLAST_CAPACITY; i++) blasts[i].active = 1;
    spawnBlast(1, 1);
    EXPECT_EQ(blastTop, 2);
}

}  // namespace

namespace {

// The score and lives hooks can set any 32-bit value; the next point or life wraps around as
// 32-bit arithmetic does instead of overflowing.
TEST_F(RulesHits, ScoreAndLivesWrapAtTheEndOfTheRange) {
    score = INT32_MAX;
    lives = INT32_MAX;
    placeEnemy(0, 0, 20, 20, 1, 0);
    // Keeps the level from clearing on the first strike, so that lives can be seen to stay
    // unchanged until the second.
    placeEnemy(1, 0, 120, 20, 1, 0);
    placeShot(0, 28, 28);
    resolveHits();
    EXPECT_EQ(score, INT32_MIN);
    EXPECT_EQ(lives, INT32_MAX);  // INT32_MIN is no multiple of 33 (it leaves -2)

    score = -34;  // the next point makes -33, a multiple of 33
    placeShot(0, 128, 28);
    resolveHits();
    EXPECT_EQ(score, -33);
    // One bonus life for -33 and one for clearing the level: both wrap past INT32_MAX.
    EXPECT_EQ(lives, INT32_MIN + 1);
}

}  // namespace
