// The one reader of recordings, from a file or from memory, and the writer of their header.
#include "game/recording.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/game_speed.h"
#include "input/keys.h"
#include "storage/file_ops.h"
#include "storage/game_files.h"

#ifndef KARVOLD_VERSION
#error "KARVOLD_VERSION is set by the build"
#endif

int32_t formatRecordingHeader(char* text, size_t size, int32_t hiScoreAtStart, int32_t speed) {
    return std::snprintf(text, size,
                         "# karvold " KARVOLD_VERSION
                         " recording\n"
                         "# hiscore %d\n"
                         "# speed %d\n"
                         "# rules %d\n"
                         "# Replay: karvold --replay FILE, or karvold-sim FILE beside a "
                         "karv_s.dat that holds the hiscore above.\n",
                         hiScoreAtStart, speed, RULES_VERSION);
}

int32_t formatKeyLine(char* text, size_t size, int32_t keyboardKey, int32_t down) {
    const char* word = scriptKeyWord(keyboardKey);
    if (word == nullptr) return 0;
    std::snprintf(text, size, "%s %s\n", down ? "down" : "up", word);
    return 1;
}

static const char TOO_LARGE[] = "larger than 16 MiB, the most a recording holds";
static_assert(RECORDING_BYTES_MAX == 16u << 20, "TOO_LARGE names the cap");

static int32_t refuse(RecordingRun* run, const char* why) {
    std::snprintf(run->problem, sizeof run->problem, "%s", why);
    return RECORDING_LINE_BAD;
}

// comment (a header line after its '#') without its leading blanks, when its first word is word;
// nullptr otherwise.
static const char* afterWord(const char* comment, const char* word) {
    const char* c = comment + std::strspn(comment, " \t");
    const size_t n = std::strlen(word);
    if (std::strncmp(c, word, n) != 0 || (c[n] != ' ' && c[n] != '\t' && c[n] != '\0')) {
        return nullptr;
    }
    return c + n + std::strspn(c + n, " \t");
}

// "# rules N": the recording's rules are this game's, else it is refused saying whose they are.
static int32_t checkRules(RecordingRun* run, const char* value) {
    char word[24];
    std::snprintf(word, sizeof word, "%s", value);
    size_t length = std::strlen(word);
    while (length > 0 && (word[length - 1] == ' ' || word[length - 1] == '\t'))
        word[--length] = '\0';
    int32_t version = 0;
    const int32_t number = parseWholeNumber(word, 0, 999999, &version);
    if (number && version == RULES_VERSION) return RECORDING_LINE_OK;
    run->refused = 1;
    if (number) {
        std::snprintf(run->problem, sizeof run->problem,
                      "made with rules %d; this game replays rules %d", version, RULES_VERSION);
        return RECORDING_LINE_BAD;
    }
    for (char* c = word; *c != '\0'; c++) {
        if (*c < 0x20 || *c > 0x7E) *c = '?';  // the message goes to a terminal
    }
    std::snprintf(run->problem, sizeof run->problem,
                  "made with rules '%s', not a version; this game replays rules %d", word,
                  RULES_VERSION);
    return RECORDING_LINE_BAD;
}

// A comment of the header: "# hiscore V" is the high score the game started from, "# speed N"
// the pace it was played at, "# rules N" the rules it was played by. Any other comment, and
// every comment after the header, is only a comment.
static int32_t takeHeaderComment(RecordingRun* run, char* comment) {
    const char* value = afterWord(comment, "rules");
    if (value != nullptr) return checkRules(run, value);
    int32_t speed = 0;
    value = afterWord(comment, "speed");
    if (value != nullptr && parseSpeed(value, &speed)) run->speed = speed;
    ScriptCommand command;
    char message[SCRIPT_MESSAGE_SIZE];
    if (parseScriptLine(comment, &command, message) && command.kind == SCRIPT_HISCORE) {
        run->hiScore = command.value;
        run->hasHiScore = 1;
    }
    return RECORDING_LINE_OK;
}

int32_t takeRecordingLine(RecordingRun* run, char* text, int32_t ended, ScriptCommand* command) {
    run->line++;
    run->taken += std::strlen(text) + (ended ? 1 : 0);
    *command = ScriptCommand{SCRIPT_NOTHING, INPUT_KEY_OTHER, 0, 0};
    if (run->taken > RECORDING_BYTES_MAX) return refuse(run, TOO_LARGE);
    if (text[0] == '#') return run->inHeader ? takeHeaderComment(run, text + 1) : RECORDING_LINE_OK;
    if (!parseScriptLine(text, command, run->problem)) {
        return run->recording && !ended ? RECORDING_LINE_CUT : RECORDING_LINE_BAD;
    }
    if (command->kind == SCRIPT_NOTHING) return RECORDING_LINE_OK;
    if (command->kind != SCRIPT_KEY && command->kind != SCRIPT_TICK && !run->hooks) {
        const char* word = text + std::strspn(text, " \t");  // cut at its end by the parse
        std::snprintf(run->problem, sizeof run->problem,
                      "'%.32s' is a test hook of karvold-sim, not part of a recording", word);
        return RECORDING_LINE_BAD;
    }
    if (command->kind == SCRIPT_TICK) {
        if (command->value > RECORDING_TICKS_MAX - run->ticks) {
            std::snprintf(run->problem, sizeof run->problem,
                          "more than %lld ticks, the most a recording holds",
                          static_cast<long long>(RECORDING_TICKS_MAX));
            return RECORDING_LINE_BAD;
        }
        run->ticks += command->value;
    }
    run->inHeader = 0;
    return RECORDING_LINE_OK;
}

static void resetRun(RecordingRun* run) {
    run->at = 0;
    run->taken = 0;
    run->recording = 0;
    run->inHeader = 1;
    run->hasHiScore = 0;
    run->hiScore = 0;
    run->speed = 100;
    run->cut = 0;
    run->cutLine = 0;
    run->line = 0;
    run->ticks = 0;
    run->ticksLeft = 0;
    run->pending = RECORDING_LINE_OK;
    run->refused = 0;
    run->pendingCommand = ScriptCommand{SCRIPT_NOTHING, INPUT_KEY_OTHER, 0, 0};
    run->problem[0] = '\0';
}

static void startRun(RecordingRun* run, int32_t flags);

void startRecordingLines(RecordingRun* run, int32_t hooks) {
    startRun(run, RECORDING_NEEDS_HEADER);
    run->hooks = hooks;
    run->recording = 1;
}

// What readLine found besides a RecordingLine: no more lines.
constexpr int32_t RECORDING_LINE_END = -1;
// What cutLine and nextFileLine find besides a ScriptRead: the line goes on past the bytes at
// hand; the file cannot be read.
constexpr int32_t LINE_GOES_ON = -3;
constexpr int32_t LINE_UNREADABLE = -4;

// The line that starts at start (available bytes; atEnd: nothing follows them) into line
// (SCRIPT_LINE_BUFFER bytes), without its "\n" or "\r\n"; *used says how many bytes it took.
// Returns a ScriptRead, or LINE_GOES_ON.
static int32_t cutLine(const char* start, size_t available, int32_t atEnd, char* line,
                       int32_t* ended, size_t* used) {
    if (available == 0 && atEnd) return SCRIPT_READ_END;
    const char* end = static_cast<const char*>(std::memchr(start, '\n', available));
    if (end == nullptr && !atEnd) {
        return available > SCRIPT_LINE_MAX + 1 ? SCRIPT_READ_TOO_LONG : LINE_GOES_ON;
    }
    size_t length = end != nullptr ? static_cast<size_t>(end - start) : available;
    *ended = end != nullptr;
    *used = length + (end != nullptr ? 1 : 0);
    if (length > 0 && start[length - 1] == '\r') length--;
    if (length > SCRIPT_LINE_MAX) return SCRIPT_READ_TOO_LONG;
    if (std::memchr(start, '\0', length) != nullptr) return SCRIPT_READ_NUL;
    std::memcpy(line, start, length);
    line[length] = '\0';
    return SCRIPT_READ_LINE;
}

// The next line of the file, read into the buffer as it is needed. Returns a ScriptRead, or
// LINE_UNREADABLE.
static int32_t nextFileLine(RecordingRun* run, char* line, int32_t* ended) {
    for (;;) {
        size_t used = 0;
        const int32_t read = cutLine(run->buffer + run->at, run->bufferEnd - run->at,
                                     run->fileEnded, line, ended, &used);
        if (read != LINE_GOES_ON) {
            run->at += used;
            return read;
        }
        // Whatever is left goes to the front, and the file fills the rest.
        const size_t left = run->bufferEnd - run->at;
        std::memmove(run->buffer, run->buffer + run->at, left);
        run->at = 0;
        size_t got = 0;
        const size_t room = sizeof run->buffer - left;
        if (!readFully(run->fd, run->buffer + left, room, &got)) return LINE_UNREADABLE;
        run->bufferEnd = left + got;
        run->fileEnded = got < room;
    }
}

// Reads and takes the next line from the file or the text. Returns a RecordingLine, or
// RECORDING_LINE_END.
static int32_t readLine(RecordingRun* run, ScriptCommand* command) {
    static char line[SCRIPT_LINE_BUFFER];
    int32_t ended = 0;
    int32_t read = SCRIPT_READ_END;
    if (run->fileOpen) {
        read = nextFileLine(run, line, &ended);
        if (read == LINE_UNREADABLE) {
            run->line++;
            return refuse(run, "cannot be read");
        }
    } else {
        size_t used = 0;
        read = cutLine(run->text + run->at, run->length - run->at, 1, line, &ended, &used);
        run->at += used;
    }
    if (read == SCRIPT_READ_END) return RECORDING_LINE_END;
    if (read != SCRIPT_READ_LINE) {
        run->line++;
        return refuse(run, scriptReadProblem(read));
    }
    if (run->line == 0) {
        run->recording = isRecordingHeader(line);
        if (!run->recording && !(run->flags & RECORDING_OR_SCRIPT)) {
            run->refused = 1;
            run->line++;
            return refuse(run, "not a recording (no recording header)");
        }
    }
    return takeRecordingLine(run, line, ended, command);
}

// From the start: the header up to the first key or tick line, which is kept for the first
// nextRecordingTick (a bad one too). 0 when the header itself is refused.
static int32_t readHeader(RecordingRun* run) {
    resetRun(run);
    for (;;) {
        ScriptCommand command;
        const int32_t read = readLine(run, &command);
        if (read == RECORDING_LINE_BAD && run->refused) return 0;
        if (read == RECORDING_LINE_OK && command.kind == SCRIPT_NOTHING && run->inHeader) continue;
        run->pending = read;
        run->pendingCommand = command;
        return 1;
    }
}

static void closeFile(RecordingRun* run) {
    if (run->fileOpen) fileClose(run->fd);
    run->fileOpen = 0;
    run->fd = -1;
}

// Opens run->path as every game file is opened. 0 with the reason in run->problem.
static int32_t openFile(RecordingRun* run) {
    int64_t size = 0;
    errno = 0;
    const GameFileState state = openGameFile(run->path, &run->fd, &size);
    run->fileOpen = state == GAME_FILE_OPEN;
    if (state != GAME_FILE_OPEN) {
        run->fd = -1;
        // A name that is there but no regular file is never opened, and leaves errno alone.
        std::snprintf(
            run->problem, sizeof run->problem, "%s",
            state == GAME_FILE_MISSING && errno == 0 ? "not a regular file" : std::strerror(errno));
        return 0;
    }
    if (size > static_cast<int64_t>(RECORDING_BYTES_MAX)) {
        closeFile(run);
        return refuse(run, TOO_LARGE);
    }
    run->at = 0;
    run->bufferEnd = 0;
    run->fileEnded = 0;
    return 1;
}

static void startRun(RecordingRun* run, int32_t flags) {
    run->fileOpen = 0;
    run->fd = -1;
    run->path[0] = '\0';
    run->text = nullptr;
    run->length = 0;
    run->flags = flags;
    run->hooks = 0;
    resetRun(run);
}

int32_t openRecordingRun(RecordingRun* run, const char* path, int32_t flags) {
    startRun(run, flags);
    if (std::strlen(path) >= sizeof run->path) return refuse(run, "the name is too long");
    std::snprintf(run->path, sizeof run->path, "%s", path);
    if (!openFile(run)) return 0;
    if (readHeader(run)) return 1;
    closeFile(run);
    return 0;
}

int32_t openRecordingText(RecordingRun* run, const char* text, size_t length, int32_t flags) {
    startRun(run, flags);
    if (length > RECORDING_BYTES_MAX) return refuse(run, TOO_LARGE);
    run->text = text;
    run->length = length;
    if (readHeader(run)) return 1;
    run->text = nullptr;
    return 0;
}

// Back to the start (a file is opened again), and through the header again.
static int32_t rewindRun(RecordingRun* run) {
    if (run->text == nullptr) {
        closeFile(run);
        if (!openFile(run)) return 0;
    }
    resetRun(run);
    return readHeader(run);
}

int32_t checkRecordingRun(RecordingRun* run) {
    int32_t read = run->pending;
    while (read == RECORDING_LINE_OK) {
        ScriptCommand command;
        read = readLine(run, &command);
    }
    if (read == RECORDING_LINE_BAD) return 0;
    const int32_t cut = read == RECORDING_LINE_CUT;
    char problem[RECORDING_PROBLEM_SIZE];
    const int64_t line = run->line;
    std::memcpy(problem, run->problem, sizeof problem);
    if (!rewindRun(run)) return 0;
    if (cut) {
        run->cut = 1;
        run->cutLine = line;
        std::memcpy(run->problem, problem, sizeof problem);
    }
    return 1;
}

static int32_t broken(RecordingRun* run, const char* why) {
    std::snprintf(run->problem, sizeof run->problem, "%s", why);
    return RECORDING_BROKEN;
}

int32_t nextRecordingTick(RecordingRun* run) {
    if (run->ticksLeft > 0) {
        run->ticksLeft--;
        return RECORDING_TICK;
    }
    if (!run->fileOpen && run->text == nullptr) return broken(run, "the recording is closed");
    for (;;) {
        ScriptCommand command = run->pendingCommand;
        int32_t read = run->pending;
        if (read == RECORDING_LINE_OK && command.kind == SCRIPT_NOTHING) {
            read = readLine(run, &command);
        }
        run->pendingCommand.kind = SCRIPT_NOTHING;
        run->pending = RECORDING_LINE_OK;
        if (read == RECORDING_LINE_END) {
            run->line++;
            return broken(run, "the recording ends before its close");
        }
        if (read == RECORDING_LINE_CUT) {
            run->cut = 1;
            run->cutLine = run->line;
            return broken(run, "the recording's last line is cut off");
        }
        if (read == RECORDING_LINE_BAD) {
            run->pending = RECORDING_LINE_BAD;  // and so it stays
            return RECORDING_BROKEN;
        }
        if (command.kind == SCRIPT_TICK) {
            run->ticksLeft = command.value - 1;
            return RECORDING_TICK;
        }
        if (command.kind != SCRIPT_KEY) continue;  // a comment or a blank line
        if (command.inputKey == INPUT_KEY_ESCAPE) {
            if (command.down) return RECORDING_CLOSED;  // the recorded close
            continue;
        }
        applyKeyMap(command.inputKey, command.down);
    }
}

void closeRecordingRun(RecordingRun* run) {
    closeFile(run);
    run->text = nullptr;
}
