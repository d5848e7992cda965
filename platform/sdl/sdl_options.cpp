// The window game's command line: the parse, the help text and the version.
#include "platform/sdl/sdl_options.h"

#include <cstdio>
#include <cstring>

// Every option, one line each: printed by --help and after a bad command line.
static const char USAGE[] =
    "usage: karvold [OPTION]...\n"
    "Plays karvold in a window. The game's files come from the working directory when it\n"
    "holds karv.bmp (a portable game, its high score beside them), else from the installed\n"
    "data folder; the high score then lives in ${XDG_DATA_HOME:-~/.local/share}/karvold.\n"
    "Without --scale the window opens at twice the arena's size where that fits the screen.\n"
    "\n"
    "Options:\n"
    "  --scale N        show the 256 x 256 arena N times as large, N from 1 to 8\n"
    "  --scale auto     the largest scale whose window fits the screen\n"
    "  --fullscreen     start in fullscreen\n"
    "  --classic        the original's window: 256 x 256 at (100, 80), no status strip\n"
    "  --data DIR       read the game's files from DIR\n"
    "  --record FILE    write the game as it is played to FILE, a script karvold-sim replays\n"
    "  --replay FILE    play the recording FILE in the window; the keys then only close it\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n";

static const char KEYS[] =
    "\n"
    "Keys:\n"
    "  cursor keys      move, also diagonally\n"
    "  Z, Enter, Space  fire\n"
    "  Space            start a game on the title screen\n"
    "  P                pause and resume\n"
    "  M                mute and unmute the sounds\n"
    "  F11, Alt+Enter   fullscreen on and off\n"
    "  Escape           pause a game (Escape again quits); elsewhere quit at once\n";

static const char CONTROLLER[] =
    "\n"
    "Controller:\n"
    "  d-pad, left stick  move, also diagonally\n"
    "  A, B, X            fire\n"
    "  Start              start a game on the title screen; fire in play\n"
    "  Back with Start    quit (the high score is kept)\n";

// What the command line asks for besides the options themselves.
enum Request : int32_t {
    REQUEST_PLAY,
    REQUEST_HELP,
    REQUEST_VERSION,
};

// Prints the one line about a bad command line, then the usage, to standard error. Returns 0.
static int32_t reject(const char* what, const char* arg) {
    std::fprintf(stderr, "karvold: %s '%s'\n%s", what, arg, USAGE);
    return 0;
}

// Whether argv[*index] is the option name, given as "name VALUE" or "name=VALUE". When it is,
// *value is its value (nullptr when none follows) and *index has moved past a separate value.
static int32_t matchWithValue(int argc, char** argv, int* index, const char* name,
                              const char** value) {
    const char* arg = argv[*index];
    size_t length = std::strlen(name);
    if (std::strncmp(arg, name, length) != 0) {
        return 0;
    }
    if (arg[length] == '=') {
        *value = arg + length + 1;
        return 1;
    }
    if (arg[length] != '\0') {
        return 0;
    }
    *value = nullptr;
    if (*index + 1 < argc) {
        *index += 1;
        *value = argv[*index];
    }
    return 1;
}

// "auto" or a whole number 1..SCALE_MAX. Returns 0 for anything else.
static int32_t parseScale(const char* text, int32_t* scale) {
    if (std::strcmp(text, "auto") == 0) {
        *scale = SCALE_AUTO;
        return 1;
    }
    int32_t value = 0;
    size_t length = std::strlen(text);
    if (length == 0 || length > 2) {
        return 0;
    }
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > SCALE_MAX) {
        return 0;
    }
    *scale = value;
    return 1;
}

// Reads the whole command line into *options and *request. Returns 0 after reject().
static int32_t readArguments(int argc, char** argv, Options* options, int32_t* request) {
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char* value = nullptr;
        if (std::strcmp(arg, "--help") == 0) {
            *request = REQUEST_HELP;
        } else if (std::strcmp(arg, "--version") == 0) {
            if (*request != REQUEST_HELP) *request = REQUEST_VERSION;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            options->fullscreen = 1;
        } else if (std::strcmp(arg, "--classic") == 0) {
            options->classic = 1;
        } else if (matchWithValue(argc, argv, &i, "--scale", &value)) {
            if (value == nullptr) return reject("a value is missing after", arg);
            if (!parseScale(value, &options->scale)) return reject("bad --scale value", value);
        } else if (matchWithValue(argc, argv, &i, "--data", &value)) {
            if (value == nullptr || value[0] == '\0') {
                return reject("a folder is missing after", arg);
            }
            options->data = value;
        } else if (matchWithValue(argc, argv, &i, "--record", &value)) {
            if (value == nullptr) return reject("a file is missing after", arg);
            options->recordPath = value;
        } else if (matchWithValue(argc, argv, &i, "--replay", &value)) {
            if (value == nullptr) return reject("a file is missing after", arg);
            options->replayPath = value;
        } else if (arg[0] == '-') {
            return reject("unknown option", arg);
        } else {
            return reject("unexpected argument", arg);
        }
    }
    if (options->recordPath != nullptr && options->replayPath != nullptr) {
        return reject("--record cannot go with", "--replay");
    }
    return 1;
}

// Standard output may be a closed pipe or a full disk: that is a failure, not a help shown.
static int32_t finishOutput() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "karvold: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

int32_t parseOptions(int argc, char** argv, Options* options, int32_t* exitStatus) {
    options->scale = SCALE_DEFAULT;
    options->fullscreen = 0;
    options->classic = 0;
    options->data = nullptr;
    options->recordPath = nullptr;
    options->replayPath = nullptr;
    int32_t request = REQUEST_PLAY;
    // The whole line is read first, so a bad option is reported even beside --help.
    if (!readArguments(argc, argv, options, &request)) {
        *exitStatus = 2;
        return 0;
    }
    if (request == REQUEST_HELP) {
        std::fputs(USAGE, stdout);
        std::fputs(KEYS, stdout);
        std::fputs(CONTROLLER, stdout);
        *exitStatus = finishOutput();
        return 0;
    }
    if (request == REQUEST_VERSION) {
        std::fputs("karvold " KARVOLD_VERSION "\n", stdout);
        *exitStatus = finishOutput();
        return 0;
    }
    return 1;
}
