// Enemy kinds: hit points and draws when placed, each kind's movement with its draws and branches,
// and the kind-1 enemy's late child.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "game/enemies.h"
#include "game/game.h"
#include "game/pools.h"
#include "game/random.h"
#include "platform/headless/headless.h"
#include "tests/rules/generator_model.h"

namespace {

// Tests start from reset rules with the player at 116,116. The tests that pass 116, 116 to
// modelUpdate rely on this, and a test that calls resetRules itself has to place the player again
// if its enemies chase.
class RulesEnemies : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        player.x = 116;
        player.y = 116;
    }
};

// Counts over the whole pool rather than up to enemyTop, so an enemy placed in any slot is
// noticed.
int32_t activeEnemies() {
    int32_t n = 0;
    for (const Actor& enemy : enemies) n += enemy.active ? 1 : 0;
    return n;
}

// What one update of an enemy should do, read from the kind rules, wall and frame included.
Actor modelUpdate(Actor e, int32_t px, int32_t py, int32_t lvl, Model* g) {
    // The draws here must come in the same order as the game's, since the callers compare the
    // generator state afterwards as well as the actor. Swapping two draws changes the result even
    // where their ranges are equal.
    switch (e.kind) {
    case 0:
        e.dx = g->below(11) - 5;
        e.dy = g->below(11) - 5;
        // From level 8 a second pair of draws is added before the move, so each axis can shift by
        // -10..10 instead of -5..5 and the update takes four draws instead of two.
        if (lvl > 7) {
            e.dx += g->below(11) - 5;
            e.dy += g->below(11) - 5;
        }
        e.x += e.dx;
        e.y += e.dy;
        break;
    case 1:
        e.counter += 1;
        e.x += e.dx;
        e.y += e.dy;
        break;
    case 2:
        // The change of -4..4 builds on the velocity kept from the last update and is held to the
        // limit before the move: 15 + 4 becomes 15, and the enemy moves by 15, not 19.
        e.dx = std::clamp(e.dx + g->below(9) - 4, -15, 15);
        e.dy = std::clamp(e.dy + g->below(9) - 4, -15, 15);
        e.x += e.dx;
        e.y += e.dy;
        break;
    case 3:
        // Two separate tests, not an else: the second sees the x the first has just changed. From
        // 115 with the player at 116, a step of 3 or 4 lands on 118 or 119, so a step back is
        // drawn too; with the vertical jitter that makes three draws.
        if (e.x < px) e.x += 3 + g->below(2);
        if (e.x > px) e.x -= 3 + g->below(2);
        e.dy = g->below(11) - 5;
        e.y += e.dy;
        break;
    default: {
        // Kind 4 steps 3..7 towards the player and kind 5 steps 1..2. For kind 5 at 115 with the
        // player at 116, a step of 1 lands level and draws no more, while a step of 2 overshoots
        // and draws a step back, so the number of draws depends on the values.
        int32_t bound = e.kind == 4 ? 5 : 2;
        int32_t base = e.kind == 4 ? 3 : 1;
        if (e.x < px) e.x += base + g->below(bound);
        if (e.x > px) e.x -= base + g->below(bound);
        if (e.y < py) e.y += base + g->below(bound);
        if (e.y > py) e.y -= base + g->below(bound);
        if (e.kind == 5) {
            e.dx = g->below(11) - 5;
            e.dy = g->below(11) - 5;
            e.x += e.dx;
            e.y += e.dy;
        }
        break;
    }
    }
    // The velocity is turned round after the move, so it takes effect on the next update. Kind 1
    // at 228 moving by 8 reaches 236, is put back to 232 and leaves with -8. Landing exactly on 0
    // or 232 does not count as a hit.
    bool bounce = e.kind == 1 || e.kind == 2;
    if (e.x < 0) {
        e.x = 0;
        if (bounce) e.dx = -e.dx;
    }
    if (e.y < 0) {
        e.y = 0;
        if (bounce) e.dy = -e.dy;
    }
    if (e.x > 232) {
        e.x = 232;
        if (bounce) e.dx = -e.dx;
    }
    if (e.y > 232) {
        e.y = 232;
        if (bounce) e.dy = -e.dy;
    }
    // Any frame other than 0 goes back to 0, so a starting frame of 2 gives 0, not 3.
    e.frame = e.frame == 0 ? 1 : 0;
    return e;
}

struct SpawnCase {
    int32_t kind, level, draws;
};

TEST_F(RulesEnemies, SpawnSetsHitPointsAndVelocityWithTheKindsDraws) {
    // The levels sit on both sides of the steps in the hit point rules: kind 0 has 1 at level 8, 2
    // at levels 9 and 17, and 3 at level 18.
    const SpawnCase cases[] = {
        {0, 1, 0},  {0, 8, 0},  {0, 9, 0}, {0, 17, 0}, {0, 18, 0}, {0, 100, 0}, {1, 3, 2},
        {1, 12, 2}, {1, 40, 2}, {2, 5, 0}, {3, 1, 1},  {3, 15, 1}, {3, 16, 1},  {3, 60, 1},
        {4, 7, 0},  {5, 1, 1},  {5, 6, 1}, {5, 7, 1},  {5, 50, 1},
    };
    for (const SpawnCase& c : cases) {
        for (uint32_t seed = 1; seed <= 12; seed++) {
            resetRules();
            level = c.level;
            enemiesLeft = 4;
            seedRandom(seed);
            // The model starts from the game's seed and repeats the draws expected of spawnEnemy,
            // so equal states at the end mean that the game drew as the model did.
            Model g{seed, 0};
            spawnEnemy(c.kind, 50, 60, 0);
            SCOPED_TRACE(::testing::Message()
                         << "kind " << c.kind << " level " << c.level << " seed " << seed);
            int32_t hp = 1, dx = 0, dy = 0;
            switch (c.kind) {
            case 0:
                hp = c.level / 9 + 1;
                break;
            case 1:
                // The sign for x is drawn before the sign for y; the other order would swap the
                // two on seeds where they differ.
                dx = g.below(2) != 0 ? 8 : -8;
                dy = g.below(2) != 0 ? 8 : -8;
                break;
            case 3:
                // The division comes after the draw. At level 60 the draw is 0..59, which adds
                // 0..3 and gives 2 to 5 hit points.
                hp = 2 + g.below(c.level) / 15;
                break;
            case 5:
                hp = 2 + g.below(c.level) / 6;
                break;
            default:
                break;
            }
            // This holds the model to the table; the next check holds the game to the model.
            ASSERT_EQ(g.draws, c.draws);
            EXPECT_EQ(randomState, g.state);
            const Actor& e = enemies[0];
            EXPECT_EQ(e.active, 1);
            EXPECT_EQ(e.kind, c.kind);
            EXPECT_EQ(e.x, 50);
            EXPECT_EQ(e.y, 60);
            EXPECT_EQ(e.hitPoints, hp);
            EXPECT_EQ(e.dx, dx);
            EXPECT_EQ(e.dy, dy);
            EXPECT_EQ(e.counter, 0);
            EXPECT_EQ(e.frame, 0);
            EXPECT_EQ(enemyTop, 0);
            EXPECT_EQ(enemiesLeft, 5);
        }
    }
}

// No seed is set because the result must not depend on the draw: at level 15 the largest draw is
// 14, and 14 / 15 is 0; for kind 5 at level 6 it is 5 / 6, also 0.
TEST_F(RulesEnemies, ShortRangeKindsGetTwoHitPointsAtLowLevels) {
    for (int32_t lvl = 1; lvl <= 15; lvl++) {
        level = lvl;
        // Emptying the pool makes the next enemy land in slot 0 again, where the check looks.
        clearPool(enemies, ENEMY_CAPACITY);
        spawnEnemy(3, 0, 0, 0);
        EXPECT_EQ(enemies[0].hitPoints, 2) << "kind 3 level " << lvl;
    }
    for (int32_t lvl = 1; lvl <= 6; lvl++) {
        level = lvl;
        clearPool(enemies, ENEMY_CAPACITY);
        spawnEnemy(5, 0, 0, 0);
        EXPECT_EQ(enemies[0].hitPoints, 2) << "kind 5 level " << lvl;
    }
}

TEST_F(RulesEnemies, SpawnTakesTheLowestFreeSlotAndKeepsNoScore) {
    level = 3;
    enemies[0].active = 1;
    enemies[2].active = 1;
    enemyTop = 2;
    // The last argument ends up in the counter. Slot 1 lies below enemyTop, so filling it must
    // leave enemyTop at 2; the next spawn finds only slot 3 onwards free and raises it.
    spawnEnemy(2, 10, 20, 1);
    EXPECT_EQ(enemies[1].active, 1);
    EXPECT_EQ(enemies[1].counter, 1);
    EXPECT_EQ(enemyTop, 2);
    spawnEnemy(4, 10, 20, 0);
    EXPECT_EQ(enemies[3].active, 1);
    EXPECT_EQ(enemyTop, 3);
    EXPECT_EQ(enemiesLeft, 2);
}

TEST_F(RulesEnemies, SpawnIntoAFullPoolLeavesNoTrace) {
    level = 30;
    for (Actor& enemy : enemies) enemy.active = 1;
    enemyTop = 49;
    enemiesLeft = 50;
    // Kinds 1, 3 and 5 draw when placed, so an unchanged state shows that a full pool is noticed
    // before any draw is made.
    seedRandom(5);
    for (int32_t kind = 0; kind < ENEMY_KIND_COUNT; kind++) spawnEnemy(kind, 1, 2, 0);
    EXPECT_EQ(randomState, 5u);
    EXPECT_EQ(enemiesLeft, 50);
    EXPECT_EQ(enemyTop, 49);
}

struct MoveCase {
    int32_t kind, level, x, y, dx, dy, frame, px, py;
    int32_t draws;  // -1 where the count depends on the values drawn
};

TEST_F(RulesEnemies, EachKindMovesByItsRuleWithItsDraws) {
    const MoveCase cases[] = {
        {0, 7, 100, 100, 0, 0, 0, 116, 116, 2},
        {0, 8, 100, 100, 0, 0, 1, 116, 116, 4},
        {0, 8, 2, 229, 0, 0, 0, 116, 116, 4},    // near walls: put back, no rebound
        {1, 4, 0, 100, -8, 8, 0, 116, 116, 0},   // rebounds off the left wall
        {1, 4, 228, 228, 8, 8, 1, 116, 116, 0},  // rebounds off a corner
        {1, 4, 50, 50, 8, -8, 2, 116, 116, 0},
        {2, 4, 100, 100, 0, 0, 0, 116, 116, 2},
        {2, 4, 100, 100, 15, -15, 0, 116, 116, 2},  // held within -15..15
        {2, 4, 225, 3, 15, -15, 0, 116, 116, 2},    // rebound right after the hold
        {3, 9, 100, 100, 0, 0, 0, 116, 116, 2},     // left of the player
        {3, 9, 115, 100, 0, 0, 0, 116, 116, 3},     // one left: overshoots and comes back
        {3, 9, 114, 100, 0, 0, 0, 116, 116, 3},
        {3, 9, 116, 100, 0, 0, 0, 116, 116, 1},  // level with the player
        {3, 9, 140, 0, 0, 0, 0, 116, 116, 2},    // right of it, jitter at the top wall
        {4, 9, 116, 116, 0, 0, 0, 116, 116, 0},  // level on both axes: still, no draw
        {4, 9, 100, 116, 0, 0, 0, 116, 116, 1},
        {4, 9, 116, 140, 0, 0, 0, 116, 116, 1},
        {4, 9, 115, 115, 0, 0, 0, 116, 116, 4},  // overshoots on both axes
        {4, 9, 150, 80, 0, 0, 0, 116, 116, 2},
        {4, 9, 0, 232, 0, 0, 0, 0, 232, 0},
        {5, 9, 116, 116, 0, 0, 0, 116, 116, 2},  // level: only the jitter draws
        {5, 9, 100, 130, 0, 0, 0, 116, 116, 4},
        {5, 9, 115, 116, 0, 0, 0, 116, 116, -1},
        {5, 9, 1, 231, 0, 0, 0, 0, 232, -1},
    };
    for (const MoveCase& c : cases) {
        for (uint32_t seed = 1; seed <= 16; seed++) {
            resetRules();
            level = c.level;
            player.x = c.px;
            player.y = c.py;
            Actor e{1, c.kind, c.x, c.y, c.dx, c.dy, 0, 0, 1, 0, c.frame};
            // Written straight into the slot instead of through spawnEnemy, so that the case sets
            // velocity and frame itself and no draw is used up before the update.
            enemies[0] = e;
            enemyTop = 0;
            seedRandom(seed);
            Model g{seed, 0};
            Actor want = modelUpdate(e, c.px, c.py, c.level, &g);
            updateEnemies();
            SCOPED_TRACE(::testing::Message()
                         << "kind " << c.kind << " at " << c.x << "," << c.y << " seed " << seed);
            if (c.draws >= 0) {
                ASSERT_EQ(g.draws, c.draws);
            }
            EXPECT_EQ(randomState, g.state);
            // Compares the whole actor, so a field that the kind's rule should leave alone is
            // checked too.
            EXPECT_EQ(0, std::memcmp(&enemies[0], &want, sizeof want))
                << "got " << enemies[0].x << "," << enemies[0].y << " d " << enemies[0].dx << ","
                << enemies[0].dy << " want " << want.x << "," << want.y << " d " << want.dx << ","
                << want.dy;
            EXPECT_EQ(activeEnemies(), 1);
        }
    }
}

// Velocity carries over between updates, so without the hold four changes of 4 would already take
// it to 16.
TEST_F(RulesEnemies, DriftStaysWithinFifteenAndInsideTheArena) {
    level = 3;
    enemies[0] = Actor{1, 2, 116, 116, 0, 0, 0, 0, 1, 0, 0};
    enemyTop = 0;
    seedRandom(3);
    for (int32_t i = 0; i < 2000; i++) {
        updateEnemies();
        ASSERT_LE(std::abs(enemies[0].dx), 15);
        ASSERT_LE(std::abs(enemies[0].dy), 15);
        ASSERT_GE(enemies[0].x, 0);
        ASSERT_LE(enemies[0].x, 232);
        ASSERT_GE(enemies[0].y, 0);
        ASSERT_LE(enemies[0].y, 232);
    }
}

TEST_F(RulesEnemies, PassVisitsTheHighestSlotFirst) {
    level = 9;
    enemies[0] = Actor{1, 0, 50, 50, 0, 0, 0, 0, 1, 0, 0};
    enemies[3] = Actor{1, 2, 150, 150, 0, 0, 0, 0, 1, 0, 0};
    enemyTop = 3;
    seedRandom(42);
    Model g{42, 0};
    // Both enemies draw from one sequence, so the model runs slot 3 first, taking two draws, and
    // then slot 0, taking four. Both must be worked out before updateEnemies overwrites the slots.
    Actor want3 = modelUpdate(enemies[3], 116, 116, 9, &g);
    Actor want0 = modelUpdate(enemies[0], 116, 116, 9, &g);
    updateEnemies();
    EXPECT_EQ(0, std::memcmp(&enemies[3], &want3, sizeof want3));
    EXPECT_EQ(0, std::memcmp(&enemies[0], &want0, sizeof want0));
    EXPECT_EQ(randomState, g.state);
}

TEST_F(RulesEnemies, KindOneReleasesItsChildOnThe446thUpdateOnly) {
    level = 5;
    spawnEnemy(1, 100, 100, 0);
    int32_t placed = enemiesLeft;
    for (int32_t i = 0; i < 445; i++) updateEnemies();
    EXPECT_EQ(activeEnemies(), 1);
    EXPECT_EQ(enemies[0].counter, 445);
    // Position and generator state are saved just before the releasing update: the child must
    // appear at the old position, and neither the parent's move nor the placing may draw.
    int32_t atX = enemies[0].x, atY = enemies[0].y;
    uint32_t state = randomState;
    updateEnemies();
    ASSERT_EQ(activeEnemies(), 2);
    const Actor& child = enemies[1];
    EXPECT_EQ(child.kind, 2);
    EXPECT_EQ(child.x, atX);  // where the parent stood before this move
    EXPECT_EQ(child.y, atY);
    EXPECT_EQ(child.counter, 1);  // scores nothing
    EXPECT_EQ(child.hitPoints, 1);
    EXPECT_EQ(child.frame, 0);  // above the slot being moved: first moves next frame
    EXPECT_EQ(randomState, state);
    EXPECT_EQ(enemyTop, 1);
    EXPECT_EQ(enemiesLeft, placed + 1);
    EXPECT_EQ(enemies[0].counter, 446);
    for (int32_t i = 0; i < 200; i++) {
        // Clearing the child before each pass keeps its slot free, so a second release would show
        // up as a count of 2.
        enemies[1].active = 0;
        updateEnemies();
        ASSERT_EQ(activeEnemies(), 1) << "the count goes on past the release age";
    }
}

TEST_F(RulesEnemies, ChildInALowerSlotMovesInTheSamePass) {
    level = 5;
    // With the counter at 445 the next update releases the child, and slot 0 is the lowest free
    // one. The pass runs downwards, so it still reaches the child, whose two draws are the first
    // from the seed because the parent draws nothing.
    enemies[1] = Actor{1, 1, 100, 100, 8, -8, 0, 0, 1, 445, 0};
    enemyTop = 1;
    enemiesLeft = 1;
    seedRandom(11);
    Model g{11, 0};
    Actor childBefore{1, 2, 100, 100, 0, 0, 0, 0, 1, 1, 0};
    Actor wantChild = modelUpdate(childBefore, 116, 116, 5, &g);
    updateEnemies();
    EXPECT_EQ(enemies[1].x, 108);
    EXPECT_EQ(enemies[1].y, 92);
    EXPECT_EQ(0, std::memcmp(&enemies[0], &wantChild, sizeof wantChild));
    EXPECT_EQ(g.draws, 2);
    EXPECT_EQ(randomState, g.state);
    EXPECT_EQ(enemiesLeft, 2);
}

TEST_F(RulesEnemies, FullPoolAtReleaseLosesTheChildForGood) {
    level = 5;
    // Kind 4 level with the player neither moves nor draws, so these enemies only fill the pool.
    for (Actor& enemy : enemies) enemy = Actor{1, 4, 116, 116, 0, 0, 0, 0, 1, 0, 0};
    enemies[49] = Actor{1, 1, 100, 100, 8, 8, 0, 0, 1, 445, 0};
    enemyTop = 49;
    enemiesLeft = 50;
    updateEnemies();
    EXPECT_EQ(enemiesLeft, 50);
    // A slot comes free only after the release age has passed; the two further updates must not
    // make up for the lost child. Clearing the flag by hand leaves enemiesLeft alone, so it stays
    // at 50.
    enemies[10].active = 0;
    updateEnemies();
    updateEnemies();
    EXPECT_EQ(activeEnemies(), 49);
    EXPECT_EQ(enemiesLeft, 50);
}

}  // namespace
