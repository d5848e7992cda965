// One game frame on level 50 with four shots in flight and a dozen blasts showing: the whole
// frame (the rules, then the drawing with the real sprite sheet) and the rules alone beside it.
// Each batch of frames starts again from the same snapshot.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>

#include "game/game.h"
#include "game/hits.h"
#include "game/levels.h"
#include "game/platform.h"
#include "game/player.h"
#include "game/pools.h"
#include "game/random.h"
#include "platform/headless/headless.h"

struct Snapshot {
    Actor player;
    Actor shots[SHOT_CAPACITY];
    Actor enemies[ENEMY_CAPACITY];
    Actor blasts[BLAST_CAPACITY];
    int32_t tops[3];
    int32_t values[8];
    uint32_t random;
};

static Snapshot take() {
    Snapshot s;
    s.player = player;
    std::memcpy(s.shots, shots, sizeof shots);
    std::memcpy(s.enemies, enemies, sizeof enemies);
    std::memcpy(s.blasts, blasts, sizeof blasts);
    s.tops[0] = shotTop;
    s.tops[1] = enemyTop;
    s.tops[2] = blastTop;
    const int32_t values[8] = {
        level,       score, lives, enemiesLeft, clearCountdown, gameOver, gameOverCountdown,
        captionDirty};
    std::memcpy(s.values, values, sizeof values);
    s.random = randomState;
    return s;
}

static void restore(const Snapshot& s) {
    player = s.player;
    std::memcpy(shots, s.shots, sizeof shots);
    std::memcpy(enemies, s.enemies, sizeof enemies);
    std::memcpy(blasts, s.blasts, sizeof blasts);
    shotTop = s.tops[0];
    enemyTop = s.tops[1];
    blastTop = s.tops[2];
    level = s.values[0];
    score = s.values[1];
    lives = s.values[2];
    enemiesLeft = s.values[3];
    clearCountdown = s.values[4];
    gameOver = s.values[5];
    gameOverCountdown = s.values[6];
    captionDirty = s.values[7];
    randomState = s.random;
}

static Snapshot fullLevel() {
    resetRules();
    headlessReset();
    level = 49;
    startLevel();
    playing = 1;
    lives = 1000;
    // Four shots in four directions, and a dozen blasts in mid-play.
    const int32_t faces[4][2] = {{13, 0}, {-13, 0}, {0, 13}, {13, -13}};
    for (const auto& face : faces) {
        player.faceX = face[0];
        player.faceY = face[1];
        fireShot();
    }
    for (int32_t i = 0; i < 12; i++) spawnBlast(20 * i, 100);
    return take();
}

// Blasts last three drawn frames and the shots are still in flight after three moves, so every
// frame of a batch draws all of them.
constexpr int32_t BATCH = 3;

// Runs frames from the snapshot; drawn says whether each is also drawn onto the back buffer.
static void runFrames(benchmark::State& state, int32_t drawn) {
    const Snapshot start = fullLevel();
    // The built game files hold the sprite sheet the frames are drawn with.
    if (drawn && (chdir(KARVOLD_GAME_FILES_DIR) != 0 || !headlessEnableFrames())) {
        state.SkipWithError("cannot read karv.bmp in " KARVOLD_GAME_FILES_DIR);
        return;
    }
    int32_t left = 0;
    for (auto _ : state) {
        if (left == 0) {
            state.PauseTiming();
            restore(start);
            headlessClearRecord();
            left = BATCH;
            state.ResumeTiming();
        }
        if (stepFrame() && drawn) renderFrame();
        left--;
    }
    benchmark::DoNotOptimize(randomState);
}

// The frame as the game plays it: the rules, then the drawing.
static void BM_FrameLevel50(benchmark::State& state) { runFrames(state, 1); }
BENCHMARK(BM_FrameLevel50);

static void BM_RulesLevel50(benchmark::State& state) { runFrames(state, 0); }
BENCHMARK(BM_RulesLevel50);

BENCHMARK_MAIN();
