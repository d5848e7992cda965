// karvold-sim: the game rules without a window, driven by a script, one JSON trace line a tick.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "draw/frame.h"
#include "draw/strip.h"
#include "game/game.h"
#include "game/levels.h"
#include "game/pools.h"
#include "game/random.h"
#include "game/recording.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/headless/headless.h"
#include "shell/status_words.h"
#include "storage/hiscore.h"
#include "tools/sim/frames.h"

// The trace is built in one buffer and written in large blocks: formatting, not the rules, is
// what a long replay spends its time on. Room for a whole trace line is made before it is
// written, so the writers below need no checks of their own. They take and return the write
// position: a position kept in memory would be reloaded after every byte written.
static char out[1 << 16];
static size_t outUsed = 0;
// Far more than the longest line: 50 enemies, 50 blasts, 4 shots, 32 cues, an escaped caption.
constexpr size_t MAX_TRACE_LINE = 1 << 14;

// The trace or a frame could not be written: one message, and the run ends with status 1.
static void failOutput(const char* message) {
    std::fprintf(stderr, "karvold-sim: %s\n", message);
    std::exit(1);
}

static void traceFailed() {
    char message[256];
    std::snprintf(message, sizeof message, "cannot write the trace: %s", std::strerror(errno));
    failOutput(message);
}

static void flushTrace();
static void frameFailed(const FrameFailure& failure);

// Writes out the trace so far once every frame queued before it is written: a frame that could
// not be written ends the run at its own tick, as it would have with the frames written in turn.
static void flushOut() {
    FrameFailure failure;
    if (!finishFrames(&failure)) frameFailed(failure);
    size_t written = std::fwrite(out, 1, outUsed, stdout);
    size_t wanted = outUsed;
    outUsed = 0;
    if (written != wanted) traceFailed();
}

// Hands everything so far to standard output, so that a failing write shows at once.
static void flushTrace() {
    flushOut();
    if (std::fflush(stdout) != 0) traceFailed();
}

// A frame could not be written: the ticks before it stand, and the run ends there.
static void frameFailed(const FrameFailure& failure) {
    outUsed = failure.traceMark;
    flushTrace();
    char message[FRAME_PATH_SIZE + 160];
    std::snprintf(message, sizeof message, "cannot write the frame %s: %s", failure.path,
                  failure.reason);
    failOutput(message);
}

static void makeRoomForLine() {
    if (outUsed + MAX_TRACE_LINE > sizeof out) flushOut();
}

// A string literal: its length is known when the call is compiled.
template <size_t N>
static char* put(char* at, const char (&text)[N]) {
    std::memcpy(at, text, N - 1);
    return at + N - 1;
}

static char* putChar(char* at, char c) {
    *at = c;
    return at + 1;
}

// The decimal text of every value from -999 to 999, its length in the last byte: most numbers
// in a trace are small, and one eight-byte copy writes each of them.
constexpr int32_t SMALL_LIMIT = 999;
struct SmallNumbers {
    char text[2 * SMALL_LIMIT + 1][8];
};

constexpr SmallNumbers makeSmallNumbers() {
    SmallNumbers table{};
    for (int32_t value = -SMALL_LIMIT; value <= SMALL_LIMIT; value++) {
        char* text = table.text[value + SMALL_LIMIT];
        int32_t n = 0;
        if (value < 0) text[n++] = '-';
        const int32_t magnitude = value < 0 ? -value : value;
        if (magnitude >= 100) text[n++] = static_cast<char>('0' + magnitude / 100);
        if (magnitude >= 10) text[n++] = static_cast<char>('0' + magnitude / 10 % 10);
        text[n++] = static_cast<char>('0' + magnitude % 10);
        text[7] = static_cast<char>(n);
    }
    return table;
}

static constexpr SmallNumbers SMALL_NUMBERS = makeSmallNumbers();

template <typename Integer>
__attribute__((noinline)) static char* putLargeInt(char* at, Integer value) {
    return std::to_chars(at, out + sizeof out, value).ptr;
}

// Decimal, the same text as printf's %d and %u: small values from the table, others through
// std::to_chars (two digits a step).
template <typename Integer>
static inline char* putInt(char* at, Integer value) {
    static_assert(sizeof(Integer) < sizeof(int64_t) || std::is_signed<Integer>::value,
                  "every value must fit in int64_t");
    // One unsigned comparison: -999..999 maps to 0..1998, everything else above it.
    const uint64_t index = static_cast<uint64_t>(static_cast<int64_t>(value) + SMALL_LIMIT);
    if (index <= 2 * SMALL_LIMIT) {
        const char* text = SMALL_NUMBERS.text[index];
        std::memcpy(at, text, 8);
        return at + text[7];
    }
    return putLargeInt(at, value);
}

// "name":value, and the comma after it.
template <size_t N, typename Integer>
static char* putField(char* at, const char (&name)[N], Integer value) {
    at = putChar(at, '"');
    at = put(at, name);
    at = put(at, "\":");
    at = putInt(at, value);
    return putChar(at, ',');
}

static char* putString(char* at, const char* text) {
    at = putChar(at, '"');
    for (const char* c = text; *c != '\0'; c++) {
        unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\') {
            at = putChar(at, '\\');
            at = putChar(at, *c);
        } else if (u < 0x20) {
            static const char hex[] = "0123456789abcdef";
            at = put(at, "\\u00");
            at = putChar(at, hex[u >> 4]);
            at = putChar(at, hex[u & 15]);
        } else {
            at = putChar(at, *c);
        }
    }
    return putChar(at, '"');
}

// Values separated by commas: v0,v1,...
template <typename Integer>
static char* putValues(char* at, const Integer* values, size_t count) {
    for (size_t i = 0; i < count; i++) {
        at = putChar(putInt(at, values[i]), ',');
    }
    return count > 0 ? at - 1 : at;
}

// One array row of a trace list: [v0,v1,...], preceded by a comma unless it is the first. The
// row's length is known when the call is compiled, so its loop is laid out whole.
template <size_t N>
static char* putRow(char* at, const int32_t (&values)[N], int32_t* first) {
    if (!*first) at = putChar(at, ',');
    *first = 0;
    at = putChar(at, '[');
#pragma GCC unroll 16
    for (size_t i = 0; i < N; i++) {
        at = putChar(putInt(at, values[i]), ',');
    }
    at[-1] = ']';
    return at;
}

static char* putLists(char* at) {
    int32_t first = 1;
    at = put(at, "\"enemies\":[");
    for (int32_t i = 0; i <= enemyTop; i++) {
        const Actor* e = &enemies[i];
        if (!e->active) continue;
        const int32_t row[] = {i,     e->kind,      e->x,       e->y,    e->dx,
                               e->dy, e->hitPoints, e->counter, e->frame};
        at = putRow(at, row, &first);
    }
    first = 1;
    at = put(at, "],\"shots\":[");
    for (int32_t i = 0; i <= shotTop; i++) {
        const Actor* s = &shots[i];
        if (!s->active) continue;
        const int32_t row[] = {i, s->x, s->y, s->dx, s->dy, s->frame};
        at = putRow(at, row, &first);
    }
    first = 1;
    at = put(at, "],\"blasts\":[");
    for (int32_t i = 0; i <= blastTop; i++) {
        const Actor* b = &blasts[i];
        if (!b->active) continue;
        const int32_t row[] = {i, b->x, b->y, b->frame};
        at = putRow(at, row, &first);
    }
    return put(at, "],");
}

static void putTrace(int64_t tickNumber) {
    makeRoomForLine();
    char* at = out + outUsed;
    at = putChar(at, '{');
    at = putField(at, "tick", tickNumber);
    at = putField(at, "playing", playing);
    at = putField(at, "level", level);
    at = putField(at, "score", score);
    at = putField(at, "hiScore", hiScore);
    at = putField(at, "lives", lives);
    at = putField(at, "enemiesLeft", enemiesLeft);
    at = putField(at, "clearCountdown", clearCountdown);
    at = putField(at, "gameOver", gameOver);
    at = putField(at, "gameOverCountdown", gameOverCountdown);
    at = putField(at, "titlePending", titlePending);
    at = putField(at, "rng", randomState);
    at = put(at, "\"keys\":[");
    for (int32_t i = 0; i < KEY_SLOT_COUNT; i++) {
        if (i) at = putChar(at, ',');
        at = putChar(at, '[');
        at = putInt(at, keys[i].held);
        at = putChar(at, ',');
        at = putInt(at, keys[i].pressed);
        at = putChar(at, ']');
    }
    at = put(at, "],\"player\":{");
    at = putField(at, "x", player.x);
    at = putField(at, "y", player.y);
    at = putField(at, "dx", player.dx);
    at = putField(at, "dy", player.dy);
    at = putField(at, "faceX", player.faceX);
    at = putField(at, "faceY", player.faceY);
    at = putField(at, "counter", player.counter);
    at = put(at, "\"frame\":");
    at = putInt(at, player.frame);
    at = put(at, "},\"tops\":[");
    const int32_t tops[] = {shotTop, enemyTop, blastTop};
    at = putValues(at, tops, 3);
    at = put(at, "],");
    at = putLists(at);
    at = put(at, "\"cues\":[");
    int32_t kept = headlessCueCount < HEADLESS_CUE_RECORD ? headlessCueCount : HEADLESS_CUE_RECORD;
    at = putValues(at, headlessCues, static_cast<size_t>(kept));
    at = put(at, "],\"caption\":");
    at = putString(at, headlessCaption());
    at = putChar(at, ',');
    at = putField(at, "titles", headlessTitleCount);
    at--;  // the comma after the last field
    at = put(at, "}\n");
    outUsed = static_cast<size_t>(at - out);
}

static const char* framesDir = nullptr;
static int32_t stripFrames = 0;  // --strip: the frames are the window's pictures, strip and all
static int64_t ticksRun = 0;
// Set when the script's first line is a recording's header: it is replayed as the window's
// --replay plays it, saving nothing, its lines read by the recordings' own reader (a last line
// cut short is left out, the caps and the rules version hold); the test hooks still run.
static int32_t recording = 0;
static RecordingRun reader;

static void fail(int64_t line, const char* message) {
    flushTrace();
    if (line > 0) {
        std::fprintf(stderr, "karvold-sim: %lld: %s\n", static_cast<long long>(line), message);
    } else {
        std::fprintf(stderr, "karvold-sim: %s\n", message);
    }
    std::exit(2);
}

// The window's close: the high score is saved (not at the end of a recording, which is
// someone's game played again), and the run ends. A save that fails is a failed output.
static void closeGame() {
    flushTrace();  // first: a trace or frame that cannot be written ends the run before the save
    if (!recording && !closeSession()) failOutput(hiScoreSaveProblem());
    flushTrace();
    std::exit(0);
}

// The window's picture at scale 1 (--strip): the arena and below it the status strip, with the
// caption and the state words of a focused game that nobody paused, a replay when the script is
// a recording.
static const Surface* windowPicture() {
    constexpr int32_t HEIGHT = ARENA_SIZE + STRIP_WINDOW_ROWS;
    static uint32_t pixels[ARENA_SIZE * HEIGHT];
    static Surface picture = {pixels, ARENA_SIZE, HEIGHT, ARENA_SIZE};
    static StripPicture strip;
    for (int32_t y = 0; y < ARENA_SIZE; y++) {
        std::memcpy(pixels + y * ARENA_SIZE, backBuffer.pixels + y * backBuffer.pitch,
                    ARENA_SIZE * sizeof *pixels);
    }
    StatusFacts facts = {};
    facts.replay = recording;
    char text[STRIP_TEXT_SIZE];
    composeStripText(headlessCaption(), &facts, text, sizeof text);
    drawArenaSurround(&picture, 0, 0, 1, text, &strip);
    return &picture;
}

// Queues this tick's picture for the frame writers; its trace line is the next one written.
static void writeFrame() {
    char path[FRAME_PATH_SIZE];
    int n = std::snprintf(path, sizeof path, "%s/tick-%06lld.png", framesDir,
                          static_cast<long long>(ticksRun));
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        char message[FRAME_PATH_SIZE + 32];
        std::snprintf(message, sizeof message, "cannot write the frame %s", path);
        flushTrace();  // the ticks before it stand
        failOutput(message);
    }
    queueFrame(path, stripFrames ? windowPicture() : &backBuffer, outUsed);
}

static void runTicks(int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        headlessClearRecord();
        tick();
        ticksRun++;
        if (framesDir != nullptr) writeFrame();
        putTrace(ticksRun);
    }
}

// ended: whether the line had its line end.
static void runLine(char* text, int64_t line, int32_t ended) {
    ScriptCommand command;
    char message[SCRIPT_MESSAGE_SIZE];
    if (line == 1) {
        recording = isRecordingHeader(text);
        if (recording) startRecordingLines(&reader, 1);
    }
    if (recording) {
        const int32_t taken = takeRecordingLine(&reader, text, ended, &command);
        if (taken == RECORDING_LINE_CUT) {
            // A recording cut off by a kill or a full disk: what it holds up to here stands.
            flushTrace();
            std::fprintf(stderr,
                         "karvold-sim: %lld: the recording's last line is cut off (%s); replayed "
                         "up to the line before\n",
                         static_cast<long long>(line), reader.problem);
            std::exit(0);
        }
        if (taken != RECORDING_LINE_OK) fail(line, reader.problem);
    } else if (!parseScriptLine(text, &command, message)) {
        fail(line, message);
    }
    switch (command.kind) {
    case SCRIPT_KEY:
        if (command.inputKey == INPUT_KEY_ESCAPE) {
            if (command.down) closeGame();
            return;
        }
        applyKeyMap(command.inputKey, command.down);
        break;
    case SCRIPT_TICK:
        runTicks(command.value);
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

// What `karvold-sim --help` prints: the simulator's manual, since it has no page of its own.
static const char HELP[] =
    "usage: karvold-sim [--frames DIR [--strip]] [SCRIPT]\n"
    "       karvold-sim --verify RECORDING\n"
    "Runs karvold's game rules from a script, without a window or sound, and prints one JSON\n"
    "object per tick with the whole game state. SCRIPT is a file; without it, or with -, the\n"
    "script is read from standard input.\n"
    "\n"
    "  --frames DIR        also write each tick's picture as DIR/tick-NNNNNN.png, drawn with\n"
    "                      the karv.bmp and karv_t.bmp of the working directory (a name there\n"
    "                      that is not a regular file is a frame that cannot be written)\n"
    "  --strip             with --frames: write each frame as the window shows it at scale 1,\n"
    "                      256 x 275, the arena and below it the status strip (the caption\n"
    "                      and the state words of a game running focused, unpaused; REPLAY\n"
    "                      for a recording)\n"
    "  --verify RECORDING  play a recording through the rules alone, from its header's high\n"
    "                      score, and print one line with where it ended (status 0 when it\n"
    "                      is whole, 2 when not: a bad line, no close, or past a cap below)\n"
    "  --help              print this and exit\n"
    "\n"
    "Script lines (blank lines and lines starting with # are skipped):\n"
    "  down KEY, up KEY   a key going down or up: left, right, up, down, z, enter, space,\n"
    "                     escape (escape down closes the game: the high score is saved)\n"
    "  tick [N]           run N ticks (default 1), a trace line after each\n"
    "  level N, hiscore V, score V, lives V\n"
    "                     test hooks: start a game on level N, or set a value\n"
    "A recording of karvold --record (its first line is the header) replays as\n"
    "karvold --replay plays it: its escape saves nothing, and a cut last line that does not\n"
    "parse is left out with one warning. A recording holds at most %lld ticks and\n"
    "%lld MiB, and is made with the rules %d plays (its header's \"# rules N\", 1 without\n"
    "one); past a cap, or with other rules, it is refused at that line (status 2).\n"
    "\n"
    "The high score is read from and saved to karv_s.dat in the working directory.\n"
    "Exit status: 0 at the script's end or a close; 1 when the trace, a frame or the high\n"
    "score cannot be written (the reason on standard error); 2 for a bad command line, an\n"
    "unreadable script or a bad line (named on standard error).\n";

static void usage(const char* message) {
    std::fprintf(stderr,
                 "karvold-sim: %s\nusage: karvold-sim [--frames DIR [--strip]] [SCRIPT]\n"
                 "       karvold-sim --verify RECORDING\n",
                 message);
    std::exit(2);
}

// --verify: the recording from a clean start and the high score of its header, through the
// rules alone (no trace, nothing saved), and one line with where it ended. 0 when it is whole,
// 2 when it is not a recording or ends before its close.
static int verifyRecording(const char* path) {
    resetRules();
    headlessReset();
    static RecordingRun run;
    if (!openRecordingRun(&run, path)) {
        if (run.line > 0) {
            std::fprintf(stderr, "karvold-sim: '%.256s': line %lld: %s\n", path,
                         static_cast<long long>(run.line), run.problem);
        } else {
            std::fprintf(stderr, "karvold-sim: '%.256s': cannot be opened: %s\n", path,
                         run.problem);
        }
        return 2;
    }
    hiScore = run.hiScore;
    int64_t ticks = 0;
    int32_t step = RECORDING_TICK;
    while ((step = nextRecordingTick(&run)) == RECORDING_TICK) {
        tick();
        ticks++;
    }
    closeRecordingRun(&run);
    std::printf("score %d level %d ticks %lld ended %s\n", score, level,
                static_cast<long long>(ticks), gameOver ? "yes" : "no");
    if (std::fflush(stdout) != 0) failOutput("cannot write the result");
    if (step != RECORDING_CLOSED) {
        std::fprintf(stderr, "karvold-sim: '%.256s' is not whole: line %lld: %s\n", path,
                     static_cast<long long>(run.line), run.problem);
        return 2;
    }
    return 0;
}

int main(int argc, char** argv) {
    const char* scriptPath = nullptr;
    const char* verifyPath = nullptr;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::printf(HELP, static_cast<long long>(RECORDING_TICKS_MAX),
                        static_cast<long long>(RECORDING_BYTES_MAX >> 20), RULES_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        } else if (std::strcmp(argv[i], "--verify") == 0) {
            if (i + 1 >= argc) usage("--verify needs a recording");
            verifyPath = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0) {
            if (i + 1 >= argc) usage("--frames needs a directory");
            framesDir = argv[++i];
        } else if (std::strcmp(argv[i], "--strip") == 0) {
            stripFrames = 1;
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
    if (verifyPath != nullptr) {
        if (scriptPath != nullptr || framesDir != nullptr || stripFrames) {
            usage("--verify takes nothing else");
        }
        return verifyRecording(verifyPath);
    }

    FILE* script = stdin;
    if (scriptPath != nullptr && std::strcmp(scriptPath, "-") != 0) {
        script = std::fopen(scriptPath, "r");
        if (script == nullptr) {
            char message[512];
            std::snprintf(message, sizeof message, "cannot open the script '%.256s': %s",
                          scriptPath, std::strerror(errno));
            fail(0, message);
        }
    }
    if (stripFrames && framesDir == nullptr) usage("--strip goes with --frames");
    if (framesDir != nullptr) {
        struct stat info;
        if (mkdir(framesDir, 0777) != 0 &&
            (stat(framesDir, &info) != 0 || !S_ISDIR(info.st_mode))) {
            char message[512];
            std::snprintf(message, sizeof message,
                          "--frames: cannot make the directory '%.256s': %s", framesDir,
                          errno == EEXIST ? "not a directory" : std::strerror(errno));
            usage(message);
        }
        if (!headlessEnableFrames()) usage("--frames: cannot read karv.bmp");
        startFrameWriters();
    }

    initSession();

    static char text[SCRIPT_LINE_BUFFER];
    int64_t line = 0;
    // A driver that reads each trace line before it writes the next command needs it at once.
    // A script from a file has no such driver, nor has a trace into a file or /dev/null: their
    // trace goes out in large blocks. A pipe, a socket or a terminal may be read as it comes.
    struct stat scriptInfo, traceInfo;
    const int32_t traceWatched =
        isatty(fileno(stdout)) || (fstat(fileno(stdout), &traceInfo) == 0 &&
                                   (S_ISFIFO(traceInfo.st_mode) || S_ISSOCK(traceInfo.st_mode)));
    const int32_t inBlocks =
        !traceWatched || (fstat(fileno(script), &scriptInfo) == 0 && S_ISREG(scriptInfo.st_mode));
    int32_t read = 0;
    int32_t ended = 0;
    while ((read = readScriptLineEnded(script, text, &ended)) != SCRIPT_READ_END) {
        line++;
        if (read != SCRIPT_READ_LINE) fail(line, scriptReadProblem(read));
        runLine(text, line, ended);
        if (!inBlocks) flushTrace();
    }
    if (std::ferror(script)) {
        char message[512];
        std::snprintf(message, sizeof message, "cannot read the script '%.256s': %s",
                      script == stdin ? "-" : scriptPath, std::strerror(errno));
        fail(0, message);
    }
    flushTrace();
    return 0;
}
