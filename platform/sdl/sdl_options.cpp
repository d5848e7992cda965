// The window game's command line: the parse, the help text and the version.
#include "platform/sdl/sdl_options.h"

#include <cstdio>
#include <cstring>

#include "input/bindings.h"
#include "shell/settings.h"

// Every option, one line each: printed by --help and after a bad command line.
static const char USAGE[] =
    "usage: karvold [OPTION]...\n"
    "Plays karvold in a window. The game's files come from the working directory when it\n"
    "holds karv.bmp (a portable game, its high score beside them), else from the installed\n"
    "data folder; the high score then lives in ${XDG_DATA_HOME:-~/.local/share}/karvold, the\n"
    "settings (karvold.cfg) in ${XDG_CONFIG_HOME:-~/.config}/karvold. Without --scale the\n"
    "window opens at twice the arena's size where that fits the screen.\n"
    "\n"
    "Options:\n"
    "  --scale N        show the 256 x 256 arena N times as large, N from 1 to 8\n"
    "  --scale auto     the largest scale whose window fits the screen\n"
    "  --fullscreen     start in fullscreen\n"
    "  --classic        the original's window: 256 x 256 at (100, 80), no status strip\n"
    "  --data DIR       read the game's files from DIR\n"
    "  --config FILE    read and write the settings in FILE instead of karvold.cfg\n"
    "  --no-config      neither read nor write a settings file\n"
    "  --speed PERCENT  the game's speed: 100 (default), 80 or 60\n"
    "  --calm-flashes   draw the shield and the blasts as outlines, not filled white\n"
    "  --server URL     send games that make the table to the world table at URL\n"
    "  --record FILE    write the game as it is played to FILE, a script karvold-sim replays\n"
    "  --replay FILE    play the recording FILE in the window; the keys then only close it\n"
    "  --replay-top N   play game N (1 to 10) of the top-ten table, as --replay does\n"
    "  --help           print this help and exit\n"
    "  --version        print the version and exit\n";

// The window's own keys, after the game's keys as they are bound.
static const char WINDOW_KEYS[] =
    "  P                         pause and resume\n"
    "  M                         mute and unmute the sounds\n"
    "  -, =                      sound volume down and up, in steps of 10\n"
    "  Ctrl+-, Ctrl+=            window one scale smaller or larger\n"
    "  F11, Alt+Enter            fullscreen on and off\n"
    "  F1                        help: every key and button as bound now\n"
    "  F2, K                     key setup: the keys of each action (K on the title only)\n"
    "  F3                        game speed 100, 80, 60 (on the title; saved)\n"
    "  F4                        calm flashes on and off (saved)\n"
    "  F5                        the status strip below the arena on and off (saved)\n"
    "  Escape                    pause menu in a game (again: quit); back in a menu; quit\n"
    "The title's menu (PLAY, TOP TEN, OPTIONS, KEYS, HELP, QUIT) takes the arrows and fire,\n"
    "a controller's d-pad and A (B goes back), or the mouse; Space starts a game at once.\n";

// Starts with an empty line because printHelp() writes it straight after WINDOW_KEYS. Unlike the
// key lines above those, nothing here is filled in from the bindings.
static const char CONTROLLER[] =
    "\n"
    "Controller:\n"
    "  d-pad, left stick  move, also diagonally\n"
    "  A, B, X            fire\n"
    "  Start              start a game on the title screen; fire in play\n"
    "  Back               the pause menu in a game (B or Back returns, Start resumes)\n"
    "  Back with Start    quit (the high score is kept)\n"
    "The buttons of each action can be chosen in KEYS, SET BUTTONS.\n";

// What the command line asks for besides the options themselves.
enum Request : int32_t {
    // The starting value in parseOptions(), and what remains when neither --help nor --version was
    // given.
    REQUEST_PLAY,
    REQUEST_HELP,
    REQUEST_VERSION,
};

// Prints the one line about a bad command line, then the usage, to standard error. Returns 0.
static int32_t reject(const char* what, const char* arg) {
    // The usage goes to standard error with the message, so standard output carries only text that
    // was asked for. The fixed result 0 lets a caller report and fail in one return statement.
    std::fprintf(stderr, "karvold: %s '%s'\n%s", what, arg, USAGE);
    return 0;
}

// Whether argv[*index] is the option name, given as "name VALUE" or "name=VALUE". When it is,
// *value is its value (nullptr when none follows) and *index has moved past a separate value.
static int32_t matchWithValue(int argc, char** argv, int* index, const char* name,
                              const char** value) {
    const char* arg = argv[*index];
    size_t length = std::strlen(name);
    // Only the start is compared here; the character after the name then decides. For the name
    // "--replay", the argument "--replay-top" gets past this test but has '-' next and is turned
    // down below, so the order of the tests in readArguments() does not matter.
    if (std::strncmp(arg, name, length) != 0) {
        return 0;
    }
    // For "--scale=3" the value points at the "3" inside the argument itself. "--scale=" yields an
    // empty string, not nullptr, so an option that needs text has to test for both.
    if (arg[length] == '=') {
        *value = arg + length + 1;
        return 1;
    }
    if (arg[length] != '\0') {
        return 0;
    }
    *value = nullptr;
    // The next argument is taken whatever it looks like, even when it begins with '-'. At the end
    // of the line *index stays put and *value stays nullptr, which the caller reports as a missing
    // value.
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
    // Two digits at most keep the sum below 100, so it cannot overflow. A leading zero is
    // accepted: "03" gives 0 * 10 + 3 = 3.
    if (length == 0 || length > 2) {
        return 0;
    }
    for (size_t i = 0; i < length; i++) {
        if (text[i] < '0' || text[i] > '9') {
            return 0;
        }
        value = value * 10 + (text[i] - '0');
    }
    // "0" and "00" pass the digit test and are refused here. *scale is written only once the value
    // is known to be in range.
    if (value < 1 || value > SCALE_MAX) {
        return 0;
    }
    *scale = value;
    return 1;
}

// Reads the whole command line into *options and *request. Returns 0 after reject().
static int32_t readArguments(int argc, char** argv, Options* options, int32_t* request) {
    // matchWithValue() may move i past a separate value, so one pass can use up two arguments. arg
    // still points at the option itself, which is why the messages about a missing value can name
    // it.
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char* value = nullptr;
        if (std::strcmp(arg, "--help") == 0) {
            *request = REQUEST_HELP;
        } else if (std::strcmp(arg, "--version") == 0) {
            // --help wins over --version in whichever order the two are typed.
            if (*request != REQUEST_HELP) *request = REQUEST_VERSION;
        } else if (std::strcmp(arg, "--fullscreen") == 0) {
            options->fullscreen = 1;
        } else if (std::strcmp(arg, "--classic") == 0) {
            options->classic = 1;
        } else if (std::strcmp(arg, "--no-config") == 0) {
            options->noConfig = 1;
        } else if (std::strcmp(arg, "--calm-flashes") == 0) {
            options->calmFlashes = 1;
        } else if (matchWithValue(argc, argv, &i, "--scale", &value)) {
            if (value == nullptr) return reject("a value is missing after", arg);
            if (!parseScale(value, &options->scale)) return reject("bad --scale value", value);
            // Tells a typed "--scale 1" from the default scale, which is also 1.
            options->scaleGiven = 1;
        } else if (matchWithValue(argc, argv, &i, "--speed", &value)) {
            if (value == nullptr) return reject("a value is missing after", arg);
            if (!parseSpeed(value, &options->speed)) return reject("bad --speed value", value);
        } else if (matchWithValue(argc, argv, &i, "--config", &value)) {
            if (value == nullptr || value[0] == '\0') return reject("a file is missing after", arg);
            options->configPath = value;
        } else if (matchWithValue(argc, argv, &i, "--data", &value)) {
            if (value == nullptr || value[0] == '\0') {
                return reject("a folder is missing after", arg);
            }
            options->data = value;
        } else if (matchWithValue(argc, argv, &i, "--server", &value)) {
            // Just the beginning of the address is checked, in lower case. A value with another
            // beginning is refused with the same message as no value at all.
            if (value == nullptr || (std::strncmp(value, "http://", 7) != 0 &&
                                     std::strncmp(value, "https://", 8) != 0)) {
                return reject("an http:// or https:// address is missing after", arg);
            }
            options->server = value;
        } else if (matchWithValue(argc, argv, &i, "--record", &value)) {
            if (value == nullptr) return reject("a file is missing after", arg);
            options->recordPath = value;
        } else if (matchWithValue(argc, argv, &i, "--replay", &value)) {
            if (value == nullptr) return reject("a file is missing after", arg);
            options->replayPath = value;
        } else if (matchWithValue(argc, argv, &i, "--replay-top", &value)) {
            if (value == nullptr) return reject("a number is missing after", arg);
            // Lets through "1" to "9" and "10". "07" fails on its first character, "12" on its
            // second, and "20" because a second character is allowed only after '1'. An empty
            // value fails on value[0], before value[1] would be read.
            if (std::strlen(value) > 2 || value[0] < '1' || value[0] > '9' ||
                (value[1] != '\0' && (value[0] != '1' || value[1] != '0'))) {
                return reject("bad --replay-top value (1 to 10)", value);
            }
            // The only two-character value left is "10"; otherwise the digit is the number, so "7"
            // gives 7. The result is never 0, which therefore can stand for an option that was not
            // given.
            options->replayTop = value[1] != '\0' ? 10 : value[0] - '0';
        } else if (arg[0] == '-') {
            return reject("unknown option", arg);
        } else {
            return reject("unexpected argument", arg);
        }
    }
    // The pairs that exclude each other are checked after the loop, when every option has been
    // read, so their order on the command line makes no difference.
    if (options->recordPath != nullptr &&
        (options->replayPath != nullptr || options->replayTop != 0)) {
        return reject("--record cannot go with", options->replayTop ? "--replay-top" : "--replay");
    }
    if (options->replayPath != nullptr && options->replayTop != 0) {
        return reject("--replay cannot go with", "--replay-top");
    }
    if (options->configPath != nullptr && options->noConfig) {
        return reject("--config cannot go with", "--no-config");
    }
    return 1;
}

// Standard output may be a closed pipe or a full disk: that is a failure, not a help shown.
static int32_t finishOutput() {
    // Output is buffered, so a failed write may show only at the flush; ferror() also catches one
    // that failed earlier. The result serves as the program's exit status.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "karvold: cannot write to standard output\n");
        return 1;
    }
    return 0;
}

// Returns 1 when main() should go on, and 0 when it should leave with *exitStatus, which is
// written only in that case: 2 for a bad command line, or the outcome of printing the version.
int32_t parseOptions(int argc, char** argv, Options* options, int32_t* exitStatus) {
    // readArguments() writes only the fields whose options were typed, so every default has to be
    // in place before it runs.
    options->scale = 1;
    options->scaleGiven = 0;
    options->fullscreen = 0;
    options->classic = 0;
    options->configPath = nullptr;
    options->noConfig = 0;
    options->speed = 0;
    options->calmFlashes = 0;
    options->server = nullptr;
    options->help = 0;
    options->data = nullptr;
    options->recordPath = nullptr;
    options->replayPath = nullptr;
    options->replayTop = 0;
    int32_t request = REQUEST_PLAY;
    // The whole line is read first, so a bad option is reported even beside --help.
    if (!readArguments(argc, argv, options, &request)) {
        *exitStatus = 2;
        return 0;
    }
    // The help is not printed here, because it lists the keys as bound: main() calls
    // openSettings() first and printHelp() after it.
    if (request == REQUEST_HELP) {
        options->help = 1;
        return 1;
    }
    if (request == REQUEST_VERSION) {
        std::fputs("karvold " KARVOLD_VERSION "\n", stdout);
        *exitStatus = finishOutput();
        return 0;
    }
    return 1;
}

// One line of the help's keys: what the action does, and its keys as bound ("no key" for none).
static void printActionKeys(const char* what, const int32_t* actions, int32_t count) {
    char line[256] = "";
    size_t used = 0;
    for (int32_t i = 0; i < count; i++) {
        const ActionKeys* own = &bindings.actions[actions[i]];
        for (int32_t k = 0; k < own->count; k++) {
            // The comma goes before every name but the first, across all the actions given: names
            // "A" and "B" make "A, B", with used going from 0 to 1 to 4.
            int n = std::snprintf(line + used, sizeof line - used, "%s%s", used > 0 ? ", " : "",
                                  own->names[k]);
            // snprintf() returns the length it needed, so a result equal to the room left means
            // the text was cut. With used at 250 there is room for 6: a six-character text does
            // not fit with its terminator. used then stays as it was, which keeps it below the
            // buffer's size and the room above zero.
            if (n < 0 || static_cast<size_t>(n) >= sizeof line - used) break;
            used += static_cast<size_t>(n);
        }
    }
    // The padding starts the description in the same column as in WINDOW_KEYS. A longer list of
    // keys is not cut but pushes its description to the right.
    std::printf("  %-24s  %s\n", used > 0 ? line : "(no key)", what);
}

// Reads the bindings, so the settings must have been opened before. main() returns the result as
// its exit status.
int32_t printHelp() {
    static const int32_t MOVES[] = {ACTION_UP, ACTION_DOWN, ACTION_LEFT, ACTION_RIGHT};
    static const int32_t DIAGONALS[] = {ACTION_UP_LEFT, ACTION_UP_RIGHT, ACTION_DOWN_LEFT,
                                        ACTION_DOWN_RIGHT};
    std::fputs(USAGE, stdout);
    std::fputs("\nKeys:\n", stdout);
    for (int32_t action : MOVES) {
        char what[32];
        std::snprintf(what, sizeof what, "move %s", actionName(action));
        // The address of the loop's own variable serves as a list of one action.
        printActionKeys(what, &action, 1);
    }
    // All four diagonals share one line, their keys joined in the order of the array.
    printActionKeys("move diagonally", DIAGONALS, 4);
    static const int32_t FIRE = ACTION_FIRE;
    static const int32_t START = ACTION_START;
    printActionKeys("fire", &FIRE, 1);
    printActionKeys("start a game on the title screen; fire in play", &START, 1);
    std::fputs(WINDOW_KEYS, stdout);
    std::fputs(CONTROLLER, stdout);
    return finishOutput();
}
