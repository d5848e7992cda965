// The recording format's header and the check of its lines.
#include "platform/shared/recording.h"

#include <cstdio>
#include <cstring>

#ifndef KARVOLD_VERSION
#error "KARVOLD_VERSION is set by the build"
#endif

int32_t formatRecordingHeader(char* text, size_t size, int32_t hiScoreAtStart) {
    return std::snprintf(text, size,
                         "# karvold " KARVOLD_VERSION
                         " recording\n"
                         "# hiscore %d\n"
                         "# Replay: karvold --replay FILE, or karvold-sim FILE beside a "
                         "karv_s.dat that holds the hiscore above.\n",
                         hiScoreAtStart);
}

void startRecordingCheck(RecordingCheck* check) { *check = RecordingCheck{1, 0, 0}; }

int32_t checkRecordingLine(char* text, RecordingCheck* check, ScriptCommand* command,
                           char* message) {
    if (text[0] == '#') {
        // "# hiscore V" in the header reads as the hook it names; any other comment is skipped.
        if (check->inHeader && parseScriptLine(text + 1, command, message) &&
            command->kind == SCRIPT_HISCORE) {
            check->hiScore = command->value;
            check->hasHiScore = 1;
        }
        *command = ScriptCommand{SCRIPT_NOTHING, 0, 0, 0};
        return 1;
    }
    if (!parseScriptLine(text, command, message)) {
        return 0;
    }
    if (command->kind == SCRIPT_NOTHING) {
        return 1;
    }
    if (command->kind != SCRIPT_KEY && command->kind != SCRIPT_TICK) {
        const char* word = text + std::strspn(text, " \t");  // cut at its end by the parse
        std::snprintf(message, SCRIPT_MESSAGE_SIZE,
                      "'%.32s' is a test hook of karvold-sim, not part of a recording", word);
        return 0;
    }
    check->inHeader = 0;
    return 1;
}
