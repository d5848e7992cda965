// Whole rule states kept aside and put back: what the demo, the table's replays and its check
// run on beside the title (the recordings themselves are read by game/recording.h).
#pragma once
#include <cstdint>

#include "game/game.h"
#include "game/pools.h"
#include "game/recording.h"
#include "input/keys.h"

// Everything the rules read or write, as resetRules lists it.
struct RulesState {
    int32_t values[11];
    uint32_t clock[2];
    Actor player;
    Actor shots[SHOT_CAPACITY];
    Actor enemies[ENEMY_CAPACITY];
    Actor blasts[BLAST_CAPACITY];
    int32_t tops[3];
    KeySlot keys[KEY_SLOT_COUNT];
    uint32_t randomState;
};

// Copies the rules' whole state into *state, and back.
void saveRulesState(RulesState* state);
void restoreRulesState(const RulesState* state);
