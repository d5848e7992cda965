// Recordings: the script of key events and ticks a game was played with, after a header that
// names it. Their text is written here and read here, by every user (the simulator, the window's
// --replay, the table's check and demo, --verify, the page), from a file or from memory, with
// the one set of rules and caps below.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/script.h"

// The version of the rules this game plays. A recording names the rules it was made with
// ("# rules 1"); one without that line was made before it was written, with rules 1.
constexpr int32_t RULES_VERSION = 1;
// The most a recording may hold: its size in bytes, and the ticks of its tick lines together
// (about 97 hours of play at the original pace). A recording past either is not whole: a few
// "tick 2147483647" lines could otherwise keep a core busy for hours.
constexpr size_t RECORDING_BYTES_MAX = 16u << 20;
constexpr int64_t RECORDING_TICKS_MAX = 10000000;

// The header of a recording that starts from hiScoreAtStart at the game speed speed (per cent),
// into text (size bytes); returns its length.
int32_t formatRecordingHeader(char* text, size_t size, int32_t hiScoreAtStart, int32_t speed);
// The line of a slot-changing key event ("down left\n"), for a keyboard key (INPUT_KEY_LEFT ...
// INPUT_KEY_ESCAPE), into text (size bytes). Returns 0, writing nothing, for any other key.
int32_t formatKeyLine(char* text, size_t size, int32_t keyboardKey, int32_t down);

// How openRecordingRun and openRecordingText take a text (flags, or-ed).
enum RecordingOpen : int32_t {
    RECORDING_NEEDS_HEADER = 0,  // the first line is the recording header, else it is refused
    RECORDING_OR_SCRIPT = 1,     // a script without the header is taken too (no cut last line)
};

// What takeRecordingLine made of a line.
enum RecordingLine : int32_t {
    RECORDING_LINE_BAD = 0,  // the recording is refused: problem says why
    RECORDING_LINE_OK = 1,   // the line's command is in *command (SCRIPT_NOTHING for a comment)
    RECORDING_LINE_CUT = 2,  // the last line, cut off by a kill or a full disk: left out, and the
                             // recording ends before it (problem says what did not parse)
};

// What nextRecordingTick found.
enum RecordingStep : int32_t {
    RECORDING_BROKEN = -1,  // a line no recording holds, a cap passed, or the end before the close
    RECORDING_CLOSED = 0,   // the recorded close (down escape): the recording is whole
    RECORDING_TICK = 1,     // a tick is due: the caller runs it
};

constexpr size_t RECORDING_PROBLEM_SIZE = SCRIPT_MESSAGE_SIZE + 64;
constexpr size_t RECORDING_PATH_SIZE = 4096;
// Room for a few lines of a file at a time, the longest line included.
constexpr size_t RECORDING_BUFFER_SIZE = 4 * SCRIPT_LINE_BUFFER;

// One recording being read, from a file (fd, read into buffer) or from memory (text, length).
struct RecordingRun {
    int32_t fileOpen;  // fd is open (a run that was never opened, all zero, is closed)
    int fd;
    char path[RECORDING_PATH_SIZE];
    char buffer[RECORDING_BUFFER_SIZE];
    size_t bufferEnd;   // bytes of the file in buffer
    int32_t fileEnded;  // buffer holds the file's last bytes
    const char* text;
    size_t length;
    size_t at;           // where the next line of the text or buffer starts
    size_t taken;        // bytes of the lines taken so far, for the size cap
    int32_t flags;       // RecordingOpen
    int32_t hooks;       // karvold-sim's test hooks are taken (its own scripts may hold them)
    int32_t recording;   // the first line was the recording header
    int32_t inHeader;    // 1 until the first line that is not a comment or blank
    int32_t hasHiScore;  // the header's "# hiscore V" was read
    int32_t hiScore;     // its V, 0 without one
    int32_t speed;       // the header's "# speed N" where the game has that speed, else 100
    int32_t cut;         // the cut last line was met
    int64_t cutLine;     // its number
    int64_t line;        // lines read so far: the number of the last one
    int64_t ticks;       // ticks of the tick lines read so far
    int32_t ticksLeft;   // more ticks of the tick line last read
    int32_t pending;     // a RecordingLine read while the header was read, not yet played
    int32_t refused;     // the header itself is refused (not a recording's, or other rules)
    ScriptCommand pendingCommand;
    char problem[RECORDING_PROBLEM_SIZE];  // what is wrong, without the line's number
};

// Opens the recording at path as every game file is opened (a regular file only, never a wait
// on a FIFO or a device) and reads its header, up to the first key or tick line. Returns 0 with
// the reason in run->problem (and run->line the line at fault, 0 for the file itself) when it
// cannot be opened, is larger than RECORDING_BYTES_MAX, has no header, or its header is refused
// (rules of another version); nothing is open then. A bad line after the header is met by
// checkRecordingRun or nextRecordingTick: the recording is then not whole.
int32_t openRecordingRun(RecordingRun* run, const char* path, int32_t flags = 0);
// The same for a recording in memory (length bytes, no terminator needed); text must stay as it
// is until the run is closed.
int32_t openRecordingText(RecordingRun* run, const char* text, size_t length, int32_t flags = 0);
// Reads an open recording through to its end, then goes back to where openRecordingRun left it.
// Returns 1 when it plays (run->cut says whether a cut last line will be left out, run->cutLine
// which, run->problem then what did not parse), or 0 with the line at fault in run->line and the
// reason in run->problem; the run stays open either way.
int32_t checkRecordingRun(RecordingRun* run);
// Applies the key lines up to the next tick (through the key map, as the window's keys go; Escape
// going up changes nothing), and says whether a tick is due, or the recording ended (whole or
// not: run->line and run->problem say why not).
int32_t nextRecordingTick(RecordingRun* run);
void closeRecordingRun(RecordingRun* run);

// For a reader that takes the lines itself (karvold-sim, which reads scripts as they come):
// before the first line of a recording; hooks says whether the test hooks are taken.
void startRecordingLines(RecordingRun* run, int32_t hooks);
// Takes the next line (text, cut into words in place; ended: whether it had its line end).
// Returns a RecordingLine.
int32_t takeRecordingLine(RecordingRun* run, char* text, int32_t ended, ScriptCommand* command);
