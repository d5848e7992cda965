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
#include "input/script.h"
#include "platform/headless.h"
#include "storage/hiscore.h"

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

static void runLine(char* text, int64_t line) {
    ScriptCommand command;
    char message[SCRIPT_MESSAGE_SIZE];
    if (!parseScriptLine(text, &command, message)) fail(line, message);
    switch (command.kind) {
    case SCRIPT_KEY:
        if (command.inputKey == INPUT_KEY_ESCAPE) {
            if (command.down) closeGame();
            return;
        }
        applyKeyMap(command.inputKey, command.down);
        break;
    case SCRIPT_TICK:
        runTicks(command.value, line);
        break;
    case SCRIPT_LEVEL:
        startGameOnLevel(command.value);
        break;
    case SCRIPT_HISCORE:
        hiScore = command.value;
        break;
    case SCRIPT_SCORE:
        score = command.value;
        break;
    case SCRIPT_LIVES:
        lives = command.value;
        break;
    default:
        break;  // a blank line or a comment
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

    static char text[SCRIPT_LINE_BUFFER];
    int64_t line = 0;
    int32_t read = 0;
    while ((read = readScriptLine(script, text)) != SCRIPT_READ_END) {
        line++;
        if (read == SCRIPT_READ_TOO_LONG) fail(line, "line too long");
        runLine(text, line);
        // A driver that reads each trace line before it writes the next command needs it now.
        flushOut();
        std::fflush(stdout);
    }
    flushOut();
    std::fflush(stdout);
    return 0;
}
