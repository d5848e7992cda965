// Rule states put aside and back.
#include "game/replay.h"

#include <cstring>

#include "game/random.h"

// Copies the global variables the rules run on into a RulesState and back, so that another game
// can run on the same globals in between. The two functions mirror each other, and the eleven
// plain values are matched by position alone: a value added or moved in one list must move in the
// other too.
void saveRulesState(RulesState* state) {
    const int32_t values[11] = {level,        score,          hiScore,     lives,
                                enemiesLeft,  clearCountdown, gameOver,    gameOverCountdown,
                                captionDirty, playing,        titlePending};
    std::memcpy(state->values, values, sizeof values);
    state->clock[0] = framePeriodMs;
    state->clock[1] = lastFrameTime;
    state->player = player;
    // The whole array goes, not just the slots up to shotTop, so sizeof shots must equal the size
    // of state->shots.
    std::memcpy(state->shots, shots, sizeof shots);
    std::memcpy(state->enemies, enemies, sizeof enemies);
    std::memcpy(state->blasts, blasts, sizeof blasts);
    state->tops[0] = shotTop;
    state->tops[1] = enemyTop;
    state->tops[2] = blastTop;
    std::memcpy(state->keys, keys, sizeof keys);
    state->randomState = randomState;
}

void restoreRulesState(const RulesState* state) {
    // The indices follow the order of the list in saveRulesState.
    const int32_t* v = state->values;
    level = v[0];
    score = v[1];
    hiScore = v[2];
    lives = v[3];
    enemiesLeft = v[4];
    clearCountdown = v[5];
    gameOver = v[6];
    gameOverCountdown = v[7];
    captionDirty = v[8];
    playing = v[9];
    titlePending = v[10];
    framePeriodMs = state->clock[0];
    lastFrameTime = state->clock[1];
    player = state->player;
    std::memcpy(shots, state->shots, sizeof shots);
    std::memcpy(enemies, state->enemies, sizeof enemies);
    std::memcpy(blasts, state->blasts, sizeof blasts);
    shotTop = state->tops[0];
    enemyTop = state->tops[1];
    blastTop = state->tops[2];
    std::memcpy(keys, state->keys, sizeof keys);
    randomState = state->randomState;
}
