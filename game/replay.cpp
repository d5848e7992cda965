// Rule states put aside and back, and recordings played through the rules.
#include "game/replay.h"

#include <cstdlib>
#include <cstring>

#include "game/random.h"

void saveRulesState(RulesState* state) {
    const int32_t values[11] = {level,        score,          hiScore,     lives,
                                enemiesLeft,  clearCountdown, gameOver,    gameOverCountdown,
                                captionDirty, playing,        titlePending};
    std::memcpy(state->values, values, sizeof values);
    state->clock[0] = framePeriodMs;
    state->clock[1] = lastFrameTime;
    state->player = player;
    std::memcpy(state->shots, shots, sizeof shots);
    std::memcpy(state->enemies, enemies, sizeof enemies);
    std::memcpy(state->blasts, blasts, sizeof blasts);
    state->tops[0] = shotTop;
    state->tops[1] = enemyTop;
    state->tops[2] = blastTop;
    std::memcpy(state->keys, keys, sizeof keys);
    state->randomState = randomState;
}

void restoreRulesState(const RulesState* state) {
    const int32_t* v = state->values;
    level = v[0];
    score = v[1];
    hiScore = v[2];
    lives = v[3];
    enemiesLeft = v[4];
    clearCountdown = v[5];
    gameOver = v[6];
    gameOverCountdown = v[7];
    captionDirty = v[8];
    playing = v[9];
    titlePending = v[10];
    framePeriodMs = state->clock[0];
    lastFrameTime = state->clock[1];
    player = state->player;
    std::memcpy(shots, state->shots, sizeof shots);
    std::memcpy(enemies, state->enemies, sizeof enemies);
    std::memcpy(blasts, state->blasts, sizeof blasts);
    shotTop = state->tops[0];
    enemyTop = state->tops[1];
    blastTop = state->tops[2];
    std::memcpy(keys, state->keys, sizeof keys);
    randomState = state->randomState;
}

static int32_t stop(RecordingRun* run, const char* why) {
    std::snprintf(run->problem, sizeof run->problem, "line %lld: %s",
                  static_cast<long long>(run->line), why);
    return RECORDING_BROKEN;
}

// Reads the next line; RECORDING_TICK when text holds one, else why not.
static int32_t readLine(RecordingRun* run, char* text) {
    int32_t read = readScriptLine(run->file, text);
    if (read == SCRIPT_READ_END) {
        run->line++;
        return stop(
            run, std::ferror(run->file) ? "cannot be read" : "the recording ends before its close");
    }
    run->line++;
    if (read != SCRIPT_READ_LINE) return stop(run, scriptReadProblem(read));
    return RECORDING_TICK;
}

int32_t openRecordingRun(RecordingRun* run, const char* path) {
    run->line = 0;
    run->ticksLeft = 0;
    run->hiScore = 0;
    run->speed = 100;
    run->problem[0] = '\0';
    run->file = std::fopen(path, "r");
    if (run->file == nullptr) {
        std::snprintf(run->problem, sizeof run->problem, "cannot be opened");
        return 0;
    }
    static char text[SCRIPT_LINE_BUFFER];
    if (readLine(run, text) != RECORDING_TICK || !isRecordingHeader(text)) {
        std::snprintf(run->problem, sizeof run->problem, "not a recording (no recording header)");
        closeRecordingRun(run);
        return 0;
    }
    // The header's comments follow it; "# hiscore V" is the high score the game started from.
    long position = std::ftell(run->file);
    while (position >= 0 && readScriptLine(run->file, text) == SCRIPT_READ_LINE && text[0] == '#') {
        ScriptCommand command;
        char message[SCRIPT_MESSAGE_SIZE];
        const char* word = text + 1 + std::strspn(text + 1, " \t");
        char* end = nullptr;
        const long speed =
            std::strncmp(word, "speed ", 6) == 0 ? std::strtol(word + 6, &end, 10) : 0;
        if (end != nullptr && end != word + 6 && *end == '\0' && speed > 0 && speed <= 1000) {
            run->speed = static_cast<int32_t>(speed);
        } else if (parseScriptLine(text + 1, &command, message) && command.kind == SCRIPT_HISCORE) {
            run->hiScore = command.value;
        }
        run->line++;
        position = std::ftell(run->file);
    }
    if (position < 0 || std::fseek(run->file, position, SEEK_SET) != 0) {
        std::snprintf(run->problem, sizeof run->problem, "cannot be read");
        closeRecordingRun(run);
        return 0;
    }
    return 1;
}

int32_t nextRecordingTick(RecordingRun* run) {
    if (run->ticksLeft > 0) {
        run->ticksLeft--;
        return RECORDING_TICK;
    }
    static char text[SCRIPT_LINE_BUFFER];
    for (;;) {
        int32_t read = readLine(run, text);
        if (read != RECORDING_TICK) return read;
        ScriptCommand command;
        char message[SCRIPT_MESSAGE_SIZE];
        if (!parseScriptLine(text, &command, message)) return stop(run, message);
        switch (command.kind) {
        case SCRIPT_NOTHING:
            break;
        case SCRIPT_TICK:
            run->ticksLeft = command.value - 1;
            return RECORDING_TICK;
        case SCRIPT_KEY:
            if (command.inputKey == INPUT_KEY_ESCAPE) {
                if (command.down) return RECORDING_CLOSED;
                break;
            }
            applyKeyMap(command.inputKey, command.down);
            break;
        default:
            return stop(run, "a test hook of karvold-sim, not part of a recording");
        }
    }
}

void closeRecordingRun(RecordingRun* run) {
    if (run->file != nullptr) std::fclose(run->file);
    run->file = nullptr;
}
