// One reader of the script language, shared by the simulator and the window game's replay.
#include "input/script.h"

#include <cstdio>
#include <cstring>

#include "input/keys.h"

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
        if (count == MAX_WORDS) return MAX_WORDS + 1;
        words[count++] = c;
        while (*c != '\0' && *c != ' ' && *c != '\t') c++;
        if (*c != '\0') *c++ = '\0';
    }
    return count;
}

int32_t readScriptLine(FILE* file, char* text) {
    if (std::fgets(text, SCRIPT_LINE_BUFFER, file) == nullptr) return SCRIPT_READ_END;
    size_t n = std::strlen(text);
    if (n > 0 && text[n - 1] == '\n') {
        text[--n] = '\0';
    } else if (!std::feof(file)) {
        return SCRIPT_READ_TOO_LONG;
    }
    if (n > 0 && text[n - 1] == '\r') text[--n] = '\0';
    return SCRIPT_READ_LINE;
}

static int32_t reject(char* message, const char* text) {
    std::snprintf(message, SCRIPT_MESSAGE_SIZE, "%s", text);
    return 0;
}

int32_t parseScriptLine(char* text, ScriptCommand* command, char* message) {
    char* words[MAX_WORDS];
    int32_t count = splitWords(text, words);
    command->kind = SCRIPT_NOTHING;
    command->inputKey = INPUT_KEY_OTHER;
    command->down = 0;
    command->value = 1;
    if (count == 0 || words[0][0] == '#') return 1;
    const char* word = words[0];

    if (std::strcmp(word, "down") == 0 || std::strcmp(word, "up") == 0) {
        if (count != 2) return reject(message, "expected one key after the command");
        if (!findKey(words[1], &command->inputKey)) {
            std::snprintf(message, SCRIPT_MESSAGE_SIZE, "unknown key '%.64s'", words[1]);
            return 0;
        }
        command->kind = SCRIPT_KEY;
        command->down = word[0] == 'd';
        return 1;
    }

    if (count > 2) return reject(message, "too many words");
    if (count == 2 && !parseNumber(words[1], &command->value)) {
        std::snprintf(message, SCRIPT_MESSAGE_SIZE, "not a signed 32-bit number: '%.64s'",
                      words[1]);
        return 0;
    }
    int32_t kind = SCRIPT_NOTHING;
    for (const ValueCommand& known : VALUE_COMMANDS) {
        if (std::strcmp(word, known.word) == 0) kind = known.kind;
    }
    if (kind != SCRIPT_TICK && count != 2) {
        return reject(message, "expected a number after the command");
    }
    if (kind == SCRIPT_TICK && command->value < 1) {
        return reject(message, "tick count must be at least 1");
    }
    if (kind == SCRIPT_LEVEL && command->value < 1) {
        return reject(message, "level must be at least 1");
    }
    if (kind == SCRIPT_NOTHING) {
        std::snprintf(message, SCRIPT_MESSAGE_SIZE, "unknown command '%.64s'", word);
        return 0;
    }
    command->kind = kind;
    return 1;
}
