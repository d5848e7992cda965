// karvold-sim: the game rules without a window, driven by a script, one JSON trace line a tick.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draw/frame.h"
#include "draw/png.h"
#include "game/game.h"
#include "game/levels.h"
#include "game/pools.h"
#include "game/random.h"
#include "input/keys.h"
#include "platform/headless.h"
#include "storage/hiscore.h"

constexpr int32_t MAX_LINE = 4096;
constexpr int32_t MAX_WORDS = 4;

// The trace is built in one buffer and written in large blocks: formatting, not the rules, is
// what a long replay spends its time on. Room for a whole trace line is made before it is
// written, so the writers below need no checks of their own.
static char out[1 << 16];
static size_t outUsed = 0;
// Far more than the longest line: 50 enemies, 50 blasts, 4 shots, 32 cues, an escaped caption.
constexpr size_t MAX_TRACE_LINE = 1 << 14;

static void flushOut() {
    std::fwrite(out, 1, outUsed, stdout);
    outUsed = 0;
}

static void makeRoomForLine() {
    if (outUsed + MAX_TRACE_LINE > sizeof out) flushOut();
}

static void put(const char* text) {
    size_t n = std::strlen(text);
    std::memcpy(out + outUsed, text, n);
    outUsed += n;
}

static void putChar(char c) { out[outUsed++] = c; }

static void putInt(int64_t value) {
    char digits[24];
    int n = 0;
    uint64_t magnitude =
        value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) out[outUsed++] = '-';
    while (n > 0) out[outUsed++] = digits[--n];
}

static void putField(const char* name, int64_t value) {
    putChar('"');
    put(name);
    put("\":");
    putInt(value);
    putChar(',');
}

static void putString(const char* text) {
    putChar('"');
    for (const char* c = text; *c != '\0'; c++) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\') {
            putChar('\\');
            putChar(*c);
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            put("\\u00");
            putChar(hex[u >> 4]);
            putChar(hex[u & 15]);
        } else {
            putChar(*c);
        }
    }
    putChar('"');
}

// One array row of a trace list: [v0,v1,...], preceded by a comma unless it is the first.
static void putRow(const int64_t* values, size_t count, int32_t* first) {
    if (!*first) putChar(',');
    *first = 0;
    putChar('[');
    for (size_t i = 0; i < count; i++) {
        if (i) putChar(',');
        putInt(values[i]);
    }
    putChar(']');
}

static void putLists() {
    int32_t first = 1;
    put("\"enemies\":[");
    for (int32_t i = 0; i <= enemyTop; i++) {
        const Actor* e = &enemies[i];
        if (!e->active) continue;
        const int64_t row[] = {i,     e->kind,      e->x,       e->y,    e->dx,
                               e->dy, e->hitPoints, e->counter, e->frame};
        putRow(row, sizeof row / sizeof row[0], &first);
    }
    first = 1;
    put("],\"shots\":[");
    for (int32_t i = 0; i <= shotTop; i++) {
        const Actor* s = &shots[i];
        if (!s->active) continue;
        const int64_t row[] = {i, s->x, s->y, s->dx, s->dy, s->frame};
        putRow(row, sizeof row / sizeof row[0], &first);
    }
    first = 1;
    put("],\"blasts\":[");
    for (int32_t i = 0; i <= blastTop; i++) {
        const Actor* b = &blasts[i];
        if (!b->active) continue;
        const int64_t row[] = {i, b->x, b->y, b->frame};
        putRow(row, sizeof row / sizeof row[0], &first);
    }
    put("],");
}

static void putTrace(int64_t tickNumber) {
    makeRoomForLine();
    putChar('{');
    putField("tick", tickNumber);
    putField("playing", playing);
    putField("level", level);
    putField("score", score);
    putField("hiScore", hiScore);
    putField("lives", lives);
    putField("enemiesLeft", enemiesLeft);
    putField("clearCountdown", clearCountdown);
    putField("gameOver", gameOver);
    putField("gameOverCountdown", gameOverCountdown);
    putField("titlePending", titlePending);
    putField("rng", randomState);
    put("\"keys\":[");
    for (int32_t i = 0; i < KEY_SLOT_COUNT; i++) {
        if (i) putChar(',');
        putChar('[');
        putInt(keys[i].held);
        putChar(',');
        putInt(keys[i].pressed);
        putChar(']');
    }
    put("],\"player\":{");
    putField("x", player.x);
    putField("y", player.y);
    putField("dx", player.dx);
    putField("dy", player.dy);
    putField("faceX", player.faceX);
    putField("faceY", player.faceY);
    putField("counter", player.counter);
    put("\"frame\":");
    putInt(player.frame);
    put("},\"tops\":[");
    putInt(shotTop);
    putChar(',');
    putInt(enemyTop);
    putChar(',');
    putInt(blastTop);
    put("],");
    putLists();
    put("\"cues\":[");
    int32_t kept = headlessCueCount < HEADLESS_CUE_RECORD ? headlessCueCount : HEADLESS_CUE_RECORD;
    for (int32_t i = 0; i < kept; i++) {
        if (i) putChar(',');
        putInt(headlessCues[i]);
    }
    put("],\"caption\":");
    putString(headlessCaption());
    putChar(',');
    putField("titles", headlessTitleCount);
    outUsed--;  // the comma after the last field
    put("}\n");
}

static const char* framesDir = nullptr;
static int64_t ticksRun = 0;

static void fail(int64_t line, const char* message) {
    flushOut();
    std::fflush(stdout);
    if (line > 0) {
        std::fprintf(stderr, "karvold-sim: %lld: %s\n", static_cast<long long>(line), message);
    } else {
        std::fprintf(stderr, "karvold-sim: %s\n", message);
    }
    std::exit(2);
}

// A decimal number, optionally negative, within signed 32-bit range; 0 when it is not one.
static int32_t parseNumber(const char* word, int32_t* value) {
    const char* c = word;
    int32_t negative = 0;
    if (*c == '-') {
        negative = 1;
        c++;
    }
    if (*c == '\0') return 0;
    int64_t magnitude = 0;
    for (; *c != '\0'; c++) {
        if (*c < '0' || *c > '9') return 0;
        magnitude = magnitude * 10 + (*c - '0');
        if (magnitude > 2147483648LL) return 0;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > 2147483647LL) return 0;
    *value = static_cast<int32_t>(result);
    return 1;
}

struct KeyWord {
    const char* word;
    int32_t inputKey;
};

static const KeyWord KEY_WORDS[] = {
    {"left", INPUT_KEY_LEFT},   {"right", INPUT_KEY_RIGHT},   {"up", INPUT_KEY_UP},
    {"down", INPUT_KEY_DOWN},   {"z", INPUT_KEY_Z},           {"enter", INPUT_KEY_ENTER},
    {"space", INPUT_KEY_SPACE}, {"escape", INPUT_KEY_ESCAPE},
};

static int32_t findKey(const char* word, int32_t* inputKey) {
    for (const KeyWord& key : KEY_WORDS) {
        if (std::strcmp(word, key.word) == 0) {
            *inputKey = key.inputKey;
            return 1;
        }
    }
    return 0;
}

// The window's close: the high score is saved, and the run ends.
static void closeGame() {
    closeSession();
    flushOut();
    std::fflush(stdout);
    std::exit(0);
}

static void writeFrame(int64_t line) {
    char path[4096];
    int n = std::snprintf(path, sizeof path, "%s/tick-%06lld.png", framesDir,
                          static_cast<long long>(ticksRun));
    if (n < 0 || static_cast<size_t>(n) >= sizeof path || !writePng(path, &backBuffer)) {
        char message[4200];
        std::snprintf(message, sizeof message, "cannot write %s", path);
        fail(line, message);
    }
}

static void runTicks(int32_t count, int64_t line) {
    for (int32_t i = 0; i < count; i++) {
        headlessClearRecord();
        tick();
        ticksRun++;
        if (framesDir != nullptr) writeFrame(line);
        putTrace(ticksRun);
    }
}

// Splits a line into words at spaces; returns the count, or MAX_WORDS + 1 when there are more.
static int32_t splitWords(char* text, char** words) {
    int32_t count = 0;
    char* c = text;
    while (*c != '\0') {
        while (*c == ' ' || *c == '\t') c++;
        if (*c == '\0') break;
        if (count == MAX_WORDS) return MAX_WORDS + 1;
        words[count++] = c;
        while (*c != '\0' && *c != ' ' && *c != '\t') c++;
        if (*c != '\0') *c++ = '\0';
    }
    return count;
}

static void runLine(char* text, int64_t line) {
    char* words[MAX_WORDS];
    int32_t count = splitWords(text, words);
    if (count == 0 || words[0][0] == '#') return;
    const char* command = words[0];
    char message[256];

    if (std::strcmp(command, "down") == 0 || std::strcmp(command, "up") == 0) {
        int32_t inputKey = 0;
        if (count != 2) fail(line, "expected one key after the command");
        if (!findKey(words[1], &inputKey)) {
            std::snprintf(message, sizeof message, "unknown key '%.64s'", words[1]);
            fail(line, message);
        }
        int32_t down = command[0] == 'd';
        if (inputKey == INPUT_KEY_ESCAPE) {
            if (down) closeGame();
            return;
        }
        applyKeyMap(inputKey, down);
        return;
    }

    int32_t value = 1;
    if (count > 2) fail(line, "too many words");
    if (count == 2 && !parseNumber(words[1], &value)) {
        std::snprintf(message, sizeof message, "not a signed 32-bit number: '%.64s'", words[1]);
        fail(line, message);
    }
    int32_t needsValue = std::strcmp(command, "tick") != 0;
    if (needsValue && count != 2) fail(line, "expected a number after the command");

    if (std::strcmp(command, "tick") == 0) {
        if (value < 1) fail(line, "tick count must be at least 1");
        runTicks(value, line);
    } else if (std::strcmp(command, "level") == 0) {
        if (value < 1) fail(line, "level must be at least 1");
        startGameOnLevel(value);
    } else if (std::strcmp(command, "hiscore") == 0) {
        hiScore = value;
    } else if (std::strcmp(command, "score") == 0) {
        score = value;
    } else if (std::strcmp(command, "lives") == 0) {
        lives = value;
    } else {
        std::snprintf(message, sizeof message, "unknown command '%.64s'", command);
        fail(line, message);
    }
}

static void usage(const char* message) {
    std::fprintf(stderr, "karvold-sim: %s\nusage: karvold-sim [--frames DIR] [SCRIPT]\n", message);
    std::exit(2);
}

int main(int argc, char** argv) {
    const char* scriptPath = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            if (i + 1 >= argc) usage("--frames needs a directory");
            framesDir = argv[++i];
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            char message[256];
            std::snprintf(message, sizeof message, "unknown option '%.64s'", argv[i]);
            usage(message);
        } else if (scriptPath == nullptr) {
            scriptPath = argv[i];
        } else {
            usage("more than one script");
        }
    }

    FILE* script = stdin;
    if (scriptPath != nullptr && std::strcmp(scriptPath, "-") != 0) {
        script = std::fopen(scriptPath, "r");
        if (script == nullptr) {
            char message[512];
            std::snprintf(message, sizeof message, "cannot open script '%.256s': %s", scriptPath,
                          std::strerror(errno));
            usage(message);
        }
    }
    if (framesDir != nullptr) {
        struct stat info;
        if (mkdir(framesDir, 0777) != 0 &&
            (stat(framesDir, &info) != 0 || !S_ISDIR(info.st_mode))) {
            usage("--frames: cannot make the directory");
        }
        if (!headlessEnableFrames()) usage("--frames: cannot read karv.bmp");
    }

    initSession();

    static char text[MAX_LINE + 2];
    int64_t line = 0;
    while (std::fgets(text, sizeof text, script) != nullptr) {
        line++;
        size_t n = std::strlen(text);
        if (n > 0 && text[n - 1] == '\n') {
            text[--n] = '\0';
        } else if (!std::feof(script)) {
            fail(line, "line too long");
        }
        if (n > 0 && text[n - 1] == '\r') text[--n] = '\0';
        runLine(text, line);
        // A driver that reads each trace line before it writes the next command needs it now.
        flushOut();
        std::fflush(stdout);
    }
    flushOut();
    std::fflush(stdout);
    return 0;
}
