// The proof of a submitted game: its recording replayed through the rules from a clean start,
// within caps on ticks and on work.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/recording.h"

enum VerifyState : int32_t {
    VERIFY_REJECTED = 0,
    VERIFY_VERIFIED = 1,
};

// The kind of fault, the line and the reader's own words.
constexpr size_t VERIFY_REASON_SIZE = RECORDING_PROBLEM_SIZE + 64;

struct VerifyCaps {
    int64_t maxTicks;   // more ticks than this are refused (RECORDING_TICKS_MAX, 10,000,000)
    int64_t maxWorkMs;  // a replay that takes longer than this is refused (2,000)
};

struct VerifyResult {
    int32_t state;  // VERIFY_VERIFIED only for a whole recording whose game is over at its close
    int32_t score;  // what the replay reached, whatever the recording says
    int32_t level;
    int64_t ticks;  // ticks replayed
    int32_t speed;  // the header's speed (per cent), 100 without one
    int32_t hiScore;
    int32_t rules;                    // the header's rules version, 1 without one
    char reason[VERIFY_REASON_SIZE];  // why it was rejected; empty when verified
};

// Replays the recording in bytes (length bytes) and fills *result. Returns result->state. The
// rules are one set of globals, so replays on several threads take turns (a lock inside).
int32_t verifyRecording(const char* bytes, size_t length, const VerifyCaps* caps,
                        VerifyResult* result);

// The default caps.
VerifyCaps defaultVerifyCaps();
