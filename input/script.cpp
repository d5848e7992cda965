// One reader of the script language, shared by the simulator and the window game's replay.
#include "input/script.h"

#include <cstdio>
#include <cstring>

#include "input/keys.h"

// Reads script lines and turns each into a ScriptCommand or a message naming what is wrong. The
// caller reads a line into its own buffer and hands it to parseScriptLine, which splits it in
// place, looks up the command word and then checks the argument. One key table serves both parsing
// and scriptKeyWord, so the two directions agree. A header test with isRecordingHeader has to come
// before parsing, since splitting cuts the text at its first space.
constexpr int32_t MAX_WORDS = 4;

struct KeyWord {
    const char* word;
    int32_t inputKey;
};

static const KeyWord KEY_WORDS[] = {
    {"left", INPUT_KEY_LEFT},   {"right", INPUT_KEY_RIGHT},   {"up", INPUT_KEY_UP},
    {"down", INPUT_KEY_DOWN},   {"z", INPUT_KEY_Z},           {"enter", INPUT_KEY_ENTER},
    {"space", INPUT_KEY_SPACE}, {"escape", INPUT_KEY_ESCAPE},
};

struct ValueCommand {
    const char* word;
    int32_t kind;
};

static const ValueCommand VALUE_COMMANDS[] = {
    {"tick", SCRIPT_TICK},   {"level", SCRIPT_LEVEL}, {"hiscore", SCRIPT_HISCORE},
    {"score", SCRIPT_SCORE}, {"lives", SCRIPT_LIVES},
};

const char* scriptKeyWord(int32_t inputKey) {
    for (const KeyWord& key : KEY_WORDS) {
        if (key.inputKey == inputKey) return key.word;
    }
    return nullptr;
}

static int32_t findKey(const char* word, int32_t* inputKey) {
    for (const KeyWord& key : KEY_WORDS) {
        // The match is exact and case-sensitive, so "Left" is an unknown key.
        if (std::strcmp(word, key.word) == 0) {
            *inputKey = key.inputKey;
            return 1;
        }
    }
    return 0;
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
        // Checked after every digit, so the 64-bit sum cannot overflow however long the word is.
        // 2147483648 itself passes here because "-2147483648" is valid; without the minus sign it
        // fails the check on result below.
        if (magnitude > 2147483648LL) return 0;
    }
    int64_t result = negative ? -magnitude : magnitude;
    if (result > 2147483647LL) return 0;
    *value = static_cast<int32_t>(result);
    return 1;
}

// Splits a line into words at spaces; returns the count, or MAX_WORDS + 1 when there are more.
static int32_t splitWords(char* text, char** words) {
    int32_t count = 0;
    char* c = text;
    while (*c != '\0') {
        while (*c == ' ' || *c == '\t') c++;
        if (*c == '\0') break;
        // The first four pointers are already set when a fifth word turns up, so the caller can
        // still read words[0].
        if (count == MAX_WORDS) return MAX_WORDS + 1;
        words[count++] = c;
        while (*c != '\0' && *c != ' ' && *c != '\t') c++;
        // The separator becomes the word's terminator. At the end of the text c stays on the NUL,
        // which stops the outer loop.
        if (*c != '\0') *c++ = '\0';
    }
    return count;
}

int32_t readScriptLine(FILE* file, char* text) {
    int32_t ended = 0;
    return readScriptLineEnded(file, text, &ended);
}

int32_t readScriptLineEnded(FILE* file, char* text, int32_t* ended) {
    *ended = 0;
    // The unlocked read takes no stream lock, so no other thread may use the file meanwhile. EOF
    // here means no line at all; EOF after some bytes still gives a last line, with *ended 0.
    int c = getc_unlocked(file);
    if (c == EOF) return SCRIPT_READ_END;
    size_t n = 0;
    // Byte by byte: a NUL inside the line would hide the rest of it from anything string-based.
    for (; c != EOF && c != '\n'; c = getc_unlocked(file)) {
        // On this return and the next, text has no terminator and the stream stands partway
        // through the line, so text must not be used as a string.
        if (c == '\0') return SCRIPT_READ_NUL;
        if (n == SCRIPT_LINE_MAX) return SCRIPT_READ_TOO_LONG;
        text[n++] = static_cast<char>(c);
    }
    if (n > 0 && text[n - 1] == '\r') n--;
    text[n] = '\0';
    *ended = c == '\n';
    return SCRIPT_READ_LINE;
}

int32_t isRecordingHeader(const char* text) {
    static const char HEAD[] = "# karvold ";
    static const char TAIL[] = " recording";
    const size_t length = std::strlen(text);
    // Strictly longer than both parts together (10 + 10), so at least one character stands between
    // them and they cannot overlap. It also keeps the tail pointer below from falling before the
    // start of text.
    return length > sizeof HEAD - 1 + sizeof TAIL - 1 &&
           std::strncmp(text, HEAD, sizeof HEAD - 1) == 0 &&
           std::strcmp(text + length - (sizeof TAIL - 1), TAIL) == 0;
}

const char* scriptReadProblem(int32_t read) {
    return read == SCRIPT_READ_NUL ? "a NUL byte in the line"
                                   : "line too long (more than 4096 characters)";
}

static int32_t reject(char* message, const char* text) {
    std::snprintf(message, SCRIPT_MESSAGE_SIZE, "%s", text);
    return 0;
}

// A word of the script as a message can show it: at most 40 characters, anything that is not
// printable ASCII written as \xHH, in quotes.
static void quoteWord(const char* word, char* quoted, size_t size) {
    size_t used = 0;
    quoted[used++] = '\'';
    // The 6 leaves room for the longest step, a four-character \xHH, plus the closing quote and
    // the NUL. A word full of escapes stops at this bound, before it reaches 40 characters.
    for (const char* c = word; *c != '\0' && used + 6 < size; c++) {
        unsigned char u = static_cast<unsigned char>(*c);
        // Reached only when a 41st character exists, so a word of exactly 40 is shown without
        // dots.
        if (c - word == 40) {
            used += static_cast<size_t>(std::snprintf(quoted + used, size - used, "..."));
            break;
        }
        if (u >= 0x20 && u < 0x7F) {
            quoted[used++] = *c;
        } else {
            used += static_cast<size_t>(std::snprintf(quoted + used, size - used, "\\x%02X", u));
        }
    }
    quoted[used++] = '\'';
    quoted[used] = '\0';
}

static const char KEY_LIST[] = "left, right, up, down, z, enter, space or escape";

int32_t parseScriptLine(char* text, ScriptCommand* command, char* message) {
    char* words[MAX_WORDS];
    int32_t count = splitWords(text, words);
    command->kind = SCRIPT_NOTHING;
    command->inputKey = INPUT_KEY_OTHER;
    command->down = 0;
    // The default that makes a bare "tick" mean one tick.
    command->value = 1;
    // Tested before the word count, so a comment may hold any number of words.
    if (count == 0 || words[0][0] == '#') return 1;
    const char* word = words[0];
    char quoted[48];

    // The command word first, so that what is wrong is named for what it is.
    int32_t kind = SCRIPT_NOTHING;
    if (std::strcmp(word, "down") == 0 || std::strcmp(word, "up") == 0) kind = SCRIPT_KEY;
    for (const ValueCommand& known : VALUE_COMMANDS) {
        if (std::strcmp(word, known.word) == 0) kind = known.kind;
    }
    if (kind == SCRIPT_NOTHING) {
        quoteWord(word, quoted, sizeof quoted);
        std::snprintf(message, SCRIPT_MESSAGE_SIZE, "unknown command %s", quoted);
        return 0;
    }
    if (count > 2) {
        // The word has matched a known command by now, so it is short and printable and needs no
        // quoteWord.
        std::snprintf(message, SCRIPT_MESSAGE_SIZE, "too many words: '%s' takes one", word);
        return 0;
    }
    if (kind == SCRIPT_KEY) {
        if (count != 2) {
            std::snprintf(message, SCRIPT_MESSAGE_SIZE, "'%s' needs a key: %s", word, KEY_LIST);
            return 0;
        }
        if (!findKey(words[1], &command->inputKey)) {
            quoteWord(words[1], quoted, sizeof quoted);
            std::snprintf(message, SCRIPT_MESSAGE_SIZE, "unknown key %s (keys: %s)", quoted,
                          KEY_LIST);
            return 0;
        }
        command->kind = SCRIPT_KEY;
        // Only "down" and "up" get this far, so the first letter tells them apart.
        command->down = word[0] == 'd';
        return 1;
    }
    // A failed parse leaves value untouched; the number's range for each command is checked
    // further down.
    if (count == 2 && !parseNumber(words[1], &command->value)) {
        quoteWord(words[1], quoted, sizeof quoted);
        std::snprintf(message, SCRIPT_MESSAGE_SIZE, "'%s' needs a signed 32-bit number, not %s",
                      word, quoted);
        return 0;
    }
    if (kind != SCRIPT_TICK && count != 2) {
        std::snprintf(message, SCRIPT_MESSAGE_SIZE, "'%s' needs a number", word);
        return 0;
    }
    if (kind == SCRIPT_TICK && command->value < 1) {
        return reject(message, "tick count must be at least 1");
    }
    if (kind == SCRIPT_LEVEL && command->value < 1) {
        return reject(message, "level must be at least 1");
    }
    // Set only after the checks, so a rejected line leaves kind at SCRIPT_NOTHING, although value
    // may already hold the refused number.
    command->kind = kind;
    return 1;
}
