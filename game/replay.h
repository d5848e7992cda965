// Whole rule states kept aside and put back, and a recording played through the rules: what the
// demo, the table's replays and the proof of a score (karvold-sim --verify) run on.
#pragma once
#include <cstdint>
#include <cstdio>

#include "game/game.h"
#include "game/pools.h"
#include "input/keys.h"
#include "input/script.h"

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

// What nextRecordingTick found.
enum RecordingStep : int32_t {
    RECORDING_BROKEN = -1,  // a line that is not a recording's, or the end before the close
    RECORDING_CLOSED = 0,   // the recorded close (down escape): the recording is whole
    RECORDING_TICK = 1,     // a tick is due: the caller runs it
};

struct RecordingRun {
    FILE* file;
    int64_t line;
    int32_t ticksLeft;  // more ticks of the tick line last read
    int32_t hiScore;    // the header's "# hiscore V", 0 without one
    int32_t speed;      // the header's "# speed N", the game speed in percent; 100 without one
    char problem[SCRIPT_MESSAGE_SIZE + 32];
};

// Opens a recording (a script whose first line is the header "# karvold VERSION recording" and
// whose other lines are key events, ticks and comments) and reads its header. Returns 0, with
// the reason in run->problem, when it cannot be opened or has no header; nothing is open then.
int32_t openRecordingRun(RecordingRun* run, const char* path);
// Applies the key lines up to the next tick (through the key map, as the window's keys go), and
// says whether a tick is due, or the recording ended (whole or not, run->problem says why).
int32_t nextRecordingTick(RecordingRun* run);
void closeRecordingRun(RecordingRun* run);
