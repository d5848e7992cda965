// The recording format's text, for every front end that writes or reads one: the header, and
// which lines a recording may hold.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/script.h"

// The header of a recording that starts from hiScoreAtStart, into text (size bytes); returns its
// length.
int32_t formatRecordingHeader(char* text, size_t size, int32_t hiScoreAtStart);

// What a replay learns of a recording's lines, as they are checked in turn.
struct RecordingCheck {
    int32_t inHeader;    // 1 until the first key or tick line
    int32_t hasHiScore;  // the header's "# hiscore V" was read
    int32_t hiScore;     // its V
};

// Before the first line.
void startRecordingCheck(RecordingCheck* check);
// Checks one line (cut into words in place). Returns 1 with *command holding it (SCRIPT_NOTHING
// for a comment or a blank line), or 0 with what is wrong in message (SCRIPT_MESSAGE_SIZE
// bytes): a line that is no script line, or a test hook, which no recording holds.
int32_t checkRecordingLine(char* text, RecordingCheck* check, ScriptCommand* command,
                           char* message);
