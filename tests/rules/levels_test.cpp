// Level set-up: the two layouts, the corner enemies, the pool limit and the order of draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "game/game.h"
#include "game/levels.h"
#include "game/pools.h"
#include "game/random.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "tests/rules/generator_model.h"

namespace {

// The layout a level should get, slot by slot, predicted with the test's own generator.
struct Layout {
    // Filled from slot 0 upwards; the rest stay zeroed.
    Actor slots[ENEMY_CAPACITY];
    // Both the number of enemies placed and the slot the next one takes.
    int32_t count;
    // Generator state after the last draw, which exposes an extra or missing draw even when the
    // enemies agree.
    uint32_t finalState;
};

void modelSpawn(Layout* out, Model* g, int32_t lvl, int32_t kind, int32_t x, int32_t y) {
    // Returns before drawing anything: an enemy that finds the pool full must not advance the
    // generator.
    if (out->count == ENEMY_CAPACITY) return;
    Actor e{};
    e.active = 1;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.hitPoints = 1;
    // Whole-number division, so the points step up every nine levels: 1 at level 8, 2 at level 9,
    // 3 at level 20.
    if (kind == 0) e.hitPoints = lvl / 9 + 1;
    if (kind == 1) {
        // Two draws, dx before dy. Swapping them would give different directions from the same
        // state.
        e.dx = g->below(2) != 0 ? 8 : -8;
        e.dy = g->below(2) != 0 ? 8 : -8;
    }
    if (kind == 3) e.hitPoints = 2 + g->below(lvl) / 15;
    // At level 10 the draw is 0 to 9, so this gives 2 or 3 hit points.
    if (kind == 5) e.hitPoints = 2 + g->below(lvl) / 6;
    out->slots[out->count++] = e;
}

// Replays the set-up of one level. The order of the draws is part of the prediction, because each
// draw depends on those before it. lvl must be at least 1: 0 would take the two-row branch and
// divide by zero columns.
Layout modelLayout(int32_t lvl) {
    Layout out{};
    Model g{static_cast<uint32_t>(lvl), 0};
    if (lvl % 10 != 0) {
        // Level 1 gives 3 enemies and level 131 gives 43 + 3 = 46; from 141 on the result is held
        // at 50.
        int32_t n = std::min(lvl / 3 + 3, 50);
        for (int32_t i = 0; i < n; i++) {
            int32_t kind = g.below(std::min(lvl, 6));
            // Drawn in separate statements because C++ does not fix the order in which function
            // arguments are evaluated.
            int32_t x = g.below(208) + 12;
            int32_t y = g.below(208) + 12;
            modelSpawn(&out, &g, lvl, kind, x, y);
        }
    } else {
        int32_t columns = lvl / 2;
        int32_t step = 232 / columns;
        for (int32_t i = 0; i < columns; i++) {
            modelSpawn(&out, &g, lvl, 5, i * step, 0);
            modelSpawn(&out, &g, lvl, 5, i * step, 232);
        }
    }
    // The corner enemies come last, so they get only the slots the layout left: at level 132 it
    // places 47 and three corners fit.
    if (lvl >= 12) {
        modelSpawn(&out, &g, lvl, 1, 0, 0);
        modelSpawn(&out, &g, lvl, 1, 0, 232);
        modelSpawn(&out, &g, lvl, 1, 232, 0);
        modelSpawn(&out, &g, lvl, 1, 232, 232);
    }
    out.finalState = g.state;
    return out;
}

class RulesLevels : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
    }
};

// startLevel moves on to the next level before laying it out, so level is set to one less.
void layOut(int32_t lvl) {
    level = lvl - 1;
    startLevel();
}

int32_t cornerEnemies() {
    int32_t n = 0;
    for (const Actor& e : enemies) {
        // Position alone is not enough: two-row levels also put kind 5 enemies at x 0 with y 0 or
        // 232.
        bool corner = (e.x == 0 || e.x == 232) && (e.y == 0 || e.y == 232);
        n += (e.active && e.kind == 1 && corner) ? 1 : 0;
    }
    return n;
}

// Expected counts, split into the enemies of the layout itself and the corner enemies that still
// found room.
struct LayoutCase {
    int32_t level, placedByLayout, corners;
};

TEST_F(RulesLevels, WorkedLayoutsHaveTheirCountsKindsAndPlaces) {
    // Beside ordinary levels, the table follows the pool limit: 131 fills it exactly with 46 + 4,
    // then 132, 135 and 138 lose one corner enemy after another, and 141 has none.
    const LayoutCase cases[] = {
        {1, 3, 0},    {2, 3, 0},    {6, 5, 0},    {9, 6, 0},    {10, 10, 0},  {11, 6, 0},
        {12, 7, 4},   {20, 20, 4},  {40, 40, 4},  {50, 50, 0},  {60, 50, 0},  {131, 46, 4},
        {132, 47, 3}, {135, 48, 2}, {138, 49, 1}, {141, 50, 0}, {144, 50, 0},
    };
    for (const LayoutCase& c : cases) {
        resetRules();
        layOut(c.level);
        SCOPED_TRACE(::testing::Message() << "level " << c.level);
        ASSERT_EQ(level, c.level);
        EXPECT_EQ(enemiesLeft, c.placedByLayout + c.corners);
        EXPECT_EQ(cornerEnemies(), c.corners);
        Layout want = modelLayout(c.level);
        ASSERT_EQ(want.count, c.placedByLayout + c.corners);
        for (int32_t i = 0; i < ENEMY_CAPACITY; i++) {
            if (i < want.count) {
                // Compares whole actors, so fields the set-up should leave at zero are checked as
                // well.
                EXPECT_EQ(0, std::memcmp(&enemies[i], &want.slots[i], sizeof(Actor)))
                    << "slot " << i << ": kind " << enemies[i].kind << " at " << enemies[i].x << ","
                    << enemies[i].y << " hp " << enemies[i].hitPoints << "; want kind "
                    << want.slots[i].kind << " at " << want.slots[i].x << "," << want.slots[i].y
                    << " hp " << want.slots[i].hitPoints;
            } else {
                EXPECT_EQ(enemies[i].active, 0) << "slot " << i;
            }
        }
        EXPECT_EQ(randomState, want.finalState) << "the set-up made other draws";
        int32_t kinds = c.level % 10 != 0 ? std::min(c.level, 6) : 6;
        for (int32_t i = 0; i < c.placedByLayout; i++) {
            EXPECT_LT(enemies[i].kind, kinds);
            if (c.level % 10 != 0) {
                EXPECT_GE(enemies[i].x, 12);
                // The largest draw is 207, and 207 + 12 = 219.
                EXPECT_LE(enemies[i].x, 219);
                EXPECT_GE(enemies[i].y, 12);
                EXPECT_LE(enemies[i].y, 219);
            }
        }
    }
}

// Three enemies take three draws each: kind, x and y. The kind is drawn even though level 1 allows
// only kind 0.
TEST_F(RulesLevels, LevelOneMakesExactlyNineDraws) {
    layOut(1);
    Model g{1, 0};
    for (int32_t i = 0; i < 9; i++) g.below(2);
    EXPECT_EQ(randomState, g.state);
    for (int32_t i = 0; i < 3; i++) {
        EXPECT_EQ(enemies[i].kind, 0);
        EXPECT_EQ(enemies[i].hitPoints, 1);
    }
}

TEST_F(RulesLevels, TwoRowLevelsAlternateTopAndBottom) {
    layOut(10);
    // Level 10 has 5 columns, spaced 232 / 5 = 46 apart.
    const int32_t xs[] = {0, 46, 92, 138, 184};
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_EQ(enemies[2 * i].x, xs[i]);
        EXPECT_EQ(enemies[2 * i].y, 0);
        EXPECT_EQ(enemies[2 * i + 1].x, xs[i]);
        EXPECT_EQ(enemies[2 * i + 1].y, 232);
        EXPECT_EQ(enemies[2 * i].kind, 5);
    }
    resetRules();
    layOut(60);
    // Level 60 asks for 30 columns at 232 / 30 = 7 apart, but two enemies per column fill the pool
    // after 25. The last column is at 24 * 7 = 168 and no corner enemy fits.
    for (int32_t i = 0; i < 25; i++) {
        EXPECT_EQ(enemies[2 * i].x, 7 * i);
        EXPECT_EQ(enemies[2 * i + 1].x, 7 * i);
        EXPECT_EQ(enemies[2 * i + 1].y, 232);
    }
    EXPECT_EQ(enemies[48].x, 168);
    EXPECT_EQ(cornerEnemies(), 0);
}

TEST_F(RulesLevels, SameLevelTwiceGivesTheSameLayout) {
    layOut(13);
    Actor first[ENEMY_CAPACITY];
    std::memcpy(first, enemies, sizeof enemies);
    uint32_t state = randomState;
    // Disturbs the generator and one enemy, so the second layout can only match if the set-up
    // starts both afresh.
    for (int32_t i = 0; i < 5; i++) randomNext();
    enemies[2].x += 30;
    layOut(13);
    EXPECT_EQ(0, std::memcmp(first, enemies, sizeof enemies));
    EXPECT_EQ(randomState, state);
}

TEST_F(RulesLevels, SetUpClearsTheRestOfTheLevelAndKeepsTopsAndScore) {
    layOut(20);
    // 20 enemies in the two rows and 4 in the corners fill slots 0 to 23.
    ASSERT_EQ(enemyTop, 23);
    shots[2] = Actor{1, 1, 50, 50, 14, 0, 0, 0, 0, 0, 1};
    shotTop = 2;
    blasts[7] = Actor{1, 0, 10, 10, 0, 0, 0, 0, 0, 0, 2};
    blastTop = 7;
    keys[KEY_FIRE] = KeySlot{1, 1};
    keys[KEY_START] = KeySlot{0, 1};
    player.x = 3;
    player.counter = 0;
    player.frame = 3;
    clearCountdown = 5;
    captionDirty = 0;
    score = 77;
    lives = 4;
    level = 0;
    startLevel();
    EXPECT_EQ(level, 1);
    EXPECT_EQ(enemiesLeft, 3);
    // Emptying the pools does not lower their tops, even though level 1 uses only three slots.
    EXPECT_EQ(enemyTop, 23);
    EXPECT_EQ(shotTop, 2);
    EXPECT_EQ(blastTop, 7);
    for (const Actor& shot : shots) EXPECT_EQ(shot.active, 0);
    for (const Actor& blast : blasts) EXPECT_EQ(blast.active, 0);
    for (int32_t i = 3; i < ENEMY_CAPACITY; i++) EXPECT_EQ(enemies[i].active, 0);
    EXPECT_EQ(keys[KEY_FIRE].pressed, 0);
    EXPECT_EQ(keys[KEY_START].pressed, 0);
    // Only the latches are dropped; a key still held down stays held in the new level.
    EXPECT_EQ(keys[KEY_FIRE].held, 1);
    EXPECT_EQ(player.x, 116);
    EXPECT_EQ(player.counter, 22);
    EXPECT_EQ(player.frame, 0);
    EXPECT_EQ(clearCountdown, 0);
    EXPECT_EQ(captionDirty, 1);
    EXPECT_EQ(score, 77);
    EXPECT_EQ(lives, 4);
}

}  // namespace
