// The script language of key events and ticks: what karvold-sim reads, and what a recording of
// the window game holds.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum ScriptKind : int32_t {
    SCRIPT_NOTHING,  // a blank line or a comment
    SCRIPT_KEY,      // down KEY or up KEY: inputKey and down
    SCRIPT_TICK,     // tick [N]: value ticks, at least 1
    SCRIPT_LEVEL,    // the test hooks, with value: level N (N >= 1)
    SCRIPT_HISCORE,  // hiscore V
    SCRIPT_SCORE,    // score V
    SCRIPT_LIVES,    // lives V
};

struct ScriptCommand {
    int32_t kind;
    int32_t inputKey;
    int32_t down;
    int32_t value;
};

constexpr size_t SCRIPT_MESSAGE_SIZE = 128;
// Longest line, line end excluded, and the room readScriptLine needs for one.
constexpr size_t SCRIPT_LINE_MAX = 4096;
constexpr size_t SCRIPT_LINE_BUFFER = SCRIPT_LINE_MAX + 2;

enum ScriptRead : int32_t {
    SCRIPT_READ_END = 0,        // no more lines (or the file could not be read further)
    SCRIPT_READ_LINE = 1,       // text holds the next line
    SCRIPT_READ_TOO_LONG = -1,  // the next line is longer than SCRIPT_LINE_MAX
    SCRIPT_READ_NUL = -2,       // the next line holds a NUL byte
};

// Reads the next line into text (SCRIPT_LINE_BUFFER bytes), without its "\n" or "\r\n"; the
// last line may lack its line end. Returns a ScriptRead.
int32_t readScriptLine(FILE* file, char* text);
// The same; *ended says whether the line had its line end (0 for a last line cut short).
int32_t readScriptLineEnded(FILE* file, char* text, int32_t* ended);
// 1 when text, the first line of a script without its line end, is the header that --record
// writes ("# karvold VERSION recording"): the script is a recording. Its own rules: nothing is
// saved at its close, and a last line cut short by a kill or a full disk is left out.
int32_t isRecordingHeader(const char* text);
// What is wrong with a line that readScriptLine did not read (SCRIPT_READ_TOO_LONG or _NUL).
const char* scriptReadProblem(int32_t read);

// Reads one line, without its line end; text is cut into words in place. Returns 1 with the
// command in *command, or 0 with what is wrong in message (SCRIPT_MESSAGE_SIZE bytes).
int32_t parseScriptLine(char* text, ScriptCommand* command, char* message);
// The script's word for a keyboard key ("left", ..., "escape"); nullptr for any other key.
const char* scriptKeyWord(int32_t inputKey);
