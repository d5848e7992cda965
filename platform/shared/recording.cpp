// The recording format's header and the check of its lines.
#include "platform/shared/recording.h"

#include <cstdio>
#include <cstring>

#include "input/keys.h"
#include "shell/game_speed.h"

#ifndef KARVOLD_VERSION
#error "KARVOLD_VERSION is set by the build"
#endif

// The hiscore and speed lines are read back by checkRecordingLine, so their wording must stay in
// step with it. snprintf returns the full length even when the text was cut, so a result of size
// or more means that it did not fit.
int32_t formatRecordingHeader(char* text, size_t size, int32_t hiScoreAtStart, int32_t speed) {
    return std::snprintf(text, size,
                         "# karvold " KARVOLD_VERSION
                         " recording\n"
                         "# hiscore %d\n"
                         "# speed %d\n"
                         "# Replay: karvold --replay FILE, or karvold-sim FILE beside a "
                         "karv_s.dat that holds the hiscore above.\n",
                         hiScoreAtStart, speed);
}

int32_t formatKeyLine(char* text, size_t size, int32_t keyboardKey, int32_t down) {
    const char* word = scriptKeyWord(keyboardKey);
    if (word == nullptr) return 0;
    std::snprintf(text, size, "%s %s\n", down ? "down" : "up", word);
    return 1;
}

int32_t parseSpeedComment(const char* comment, int32_t* speed) {
    const char* c = comment + std::strspn(comment, " \t");
    // A blank must follow the word, so "speedy" does not match.
    if (std::strncmp(c, "speed", 5) != 0 || (c[5] != ' ' && c[5] != '\t')) return 0;
    c += 5 + std::strspn(c + 5, " \t");
    return parseSpeed(c, speed);
}

// Without a speed line the pace stays at 100.
void startRecordingCheck(RecordingCheck* check) { *check = RecordingCheck{1, 0, 0, 100, 0}; }

int32_t checkRecordingLine(char* text, RecordingCheck* check, ScriptCommand* command,
                           char* message) {
    check->lineParsed = 1;
    if (text[0] == '#') {
        // "# hiscore V" in the header reads as the hook it names; any other comment is skipped.
        // "# speed N" gives the pace the game was played at.
        int32_t speed = 0;
        // The speed is looked for first, because parseScriptLine cuts the text into words in place
        // and would spoil it for this test.
        if (check->inHeader && parseSpeedComment(text + 1, &speed)) check->speed = speed;
        if (check->inHeader && parseScriptLine(text + 1, command, message) &&
            command->kind == SCRIPT_HISCORE) {
            check->hiScore = command->value;
            check->hasHiScore = 1;
        }
        *command = ScriptCommand{SCRIPT_NOTHING, 0, 0, 0};
        // A comment passes even when it did not parse as a script line, so message counts only
        // after a return of 0. The command is emptied above, so a hook read from a comment is not
        // handed on.
        return 1;
    }
    if (!parseScriptLine(text, command, message)) {
        check->lineParsed = 0;
        return 0;
    }
    if (command->kind == SCRIPT_NOTHING) {
        return 1;
    }
    // A hook is refused as a bare line, but lineParsed stays 1, which tells it from a line that
    // was cut off.
    if (command->kind != SCRIPT_KEY && command->kind != SCRIPT_TICK) {
        const char* word = text + std::strspn(text, " \t");  // cut at its end by the parse
        std::snprintf(message, SCRIPT_MESSAGE_SIZE,
                      "'%.32s' is a test hook of karvold-sim, not part of a recording", word);
        return 0;
    }
    // Only a key or tick line gets this far, so blank lines and comments keep the header open;
    // later hiscore or speed comments are ignored.
    check->inHeader = 0;
    return 1;
}

int32_t replayLine(char* text) {
    ScriptCommand command;
    char message[SCRIPT_MESSAGE_SIZE];
    if (!parseScriptLine(text, &command, message)) return -1;
    if (command.kind == SCRIPT_TICK) return command.value;
    if (command.kind != SCRIPT_KEY) return 0;
    // Escape is handled before the key map and so never reaches it; its release just lets the
    // replay go on.
    if (command.inputKey == INPUT_KEY_ESCAPE) {
        return command.down ? -1 : 0;  // the recorded close: the replay stays on its last frame
    }
    applyKeyMap(command.inputKey, command.down);
    return 0;
}
