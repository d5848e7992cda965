// The recording format's text, for every front end that writes or reads one: the header, and
// which lines a recording may hold.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/script.h"

// The header of a recording that starts from hiScoreAtStart at the game speed speed (per cent),
// into text (size bytes); returns its length.
int32_t formatRecordingHeader(char* text, size_t size, int32_t hiScoreAtStart, int32_t speed);
// The line of a slot-changing key event ("down left\n"), for a keyboard key (INPUT_KEY_LEFT ...
// INPUT_KEY_ESCAPE), into text (size bytes). Returns 0, writing nothing, for any other key.
int32_t formatKeyLine(char* text, size_t size, int32_t keyboardKey, int32_t down);

// Whether comment (a header line after its '#') is "speed N" with a speed the game has; N goes
// to *speed.
int32_t parseSpeedComment(const char* comment, int32_t* speed);

// What a replay learns of a recording's lines, as they are checked in turn.
struct RecordingCheck {
    int32_t inHeader;    // 1 until the first key or tick line
    int32_t hasHiScore;  // the header's "# hiscore V" was read
    int32_t hiScore;     // its V
    int32_t speed;       // the header's "# speed N" where the game has that speed, else 100
    int32_t lineParsed;  // the last line checked was a script line (a test hook too): a line
                         // that is not, at a recording's end without a line end, was cut off
};

// Before the first line.
void startRecordingCheck(RecordingCheck* check);
// Checks one line (cut into words in place). Returns 1 with *command holding it (SCRIPT_NOTHING
// for a comment or a blank line), or 0 with what is wrong in message (SCRIPT_MESSAGE_SIZE
// bytes): a line that is no script line, or a test hook, which no recording holds.
int32_t checkRecordingLine(char* text, RecordingCheck* check, ScriptCommand* command,
                           char* message);

// One line of a checked recording during its replay: a key line goes to the key map, a comment
// or a blank line changes nothing. Returns N for "tick N" (the ticks it stands for), 0 for a
// line to go on from, and -1 for the recorded close (Escape going down) or a line that no longer
// parses (the file changed since the check): the replay has ended then.
int32_t replayLine(char* text);
