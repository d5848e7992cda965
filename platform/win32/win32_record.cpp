// Recordings on Windows, as the Linux game writes and reads them: --record writes the key
// changes and ticks line by line into a file held for the whole run with no other writer
// allowed (a second game recording to it is refused), emptied only once the window is up;
// --replay checks every line before the window opens and then plays them between the ticks.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/platform.h"
#include "game/recording.h"
#include "input/keys.h"
#include "platform/win32/win32_paths.h"
#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

static HANDLE recordFile = INVALID_HANDLE_VALUE;
static const char* recordPath = nullptr;
// Set when this run made the file, which a failed start then removes again.
static int32_t recordMade = 0;
static wchar_t recordWide[WIDE_PATH_SIZE];
static int64_t recordEnd = 0;
// Where the last line starts when it is a tick line that can still grow, else -1.
static int64_t tickLine = -1;
static int32_t tickCount = 0;
// A rewrite in place never crosses a 4096-byte boundary: a kill between two pages could leave
// a complete-looking line with a wrong count.
constexpr int64_t BLOCK = 4096;

static void stopRecording(const char* why) {
    std::fprintf(stderr, "karvold: recording to '%s' stopped: %s\n", recordPath, why);
    CloseHandle(recordFile);
    recordFile = INVALID_HANDLE_VALUE;
}

// Writes text at offset at. Returns 0 with errno set when not all of it was written.
static int32_t writeAt(const char* text, size_t length, int64_t at) {
    OVERLAPPED place = {};
    place.Offset = static_cast<DWORD>(at & 0xFFFFFFFF);
    place.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD done = 0;
    if (!WriteFile(recordFile, text, static_cast<DWORD>(length), &done, &place) || done != length) {
        errno = done != length ? ENOSPC : errnoOf(GetLastError());
        return 0;
    }
    return 1;
}

static int32_t cutAt(int64_t at) {
    LARGE_INTEGER place;
    place.QuadPart = at;
    return SetFilePointerEx(recordFile, place, nullptr, FILE_BEGIN) && SetEndOfFile(recordFile);
}

// A write failed part way (a full disk): the file is cut back to its last complete line, so
// that all it holds replays; then the recording stops.
static void failWrite(int error, int64_t wholeEnd) {
    if (cutAt(wholeEnd)) recordEnd = wholeEnd;
    stopRecording(std::strerror(error));
}

static void appendText(const char* text, size_t length) {
    if (recordFile == INVALID_HANDLE_VALUE) return;
    const int64_t at = recordEnd;
    if (!writeAt(text, length, at)) {
        failWrite(errno, at);
        return;
    }
    recordEnd = at + static_cast<int64_t>(length);
}

static void appendLine(const char* text) {
    tickLine = -1;
    appendText(text, std::strlen(text));
}

static void unmake() {
    if (recordMade) DeleteFileW(recordWide);
    recordMade = 0;
}

// Opens path for writing without emptying it, making it when it is not there; others may read
// it meanwhile, but no one may write it. Returns 0 with the reason in *why.
static int32_t openUnemptied(const char* path, const char** why) {
    if (!widenPath(path, recordWide, WIDE_PATH_SIZE)) {
        *why = "the name cannot be used";
        return 0;
    }
    const DWORD attributes = GetFileAttributesW(recordWide);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        *why = "not a regular file";
        return 0;
    }
    HANDLE file = CreateFileW(recordWide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    recordMade = file != INVALID_HANDLE_VALUE;
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
        file = CreateFileW(recordWide, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        *why = error == ERROR_SHARING_VIOLATION ? "another game is recording to it"
                                                : std::strerror(errnoOf(error));
        return 0;
    }
    recordFile = file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        *why = "not a regular file";
    } else if (isGameOwnFile(path)) {
        *why = "it is one of the game's own files";
    } else {
        return 1;
    }
    CloseHandle(file);
    recordFile = INVALID_HANDLE_VALUE;
    unmake();
    return 0;
}

int32_t openRecording(const char* path) {
    recordPath = path;
    const char* why = "";
    recordMade = 0;
    if (!openUnemptied(path, &why)) {
        std::fprintf(stderr, "karvold: cannot record to '%s': %s\n", path, why);
        return 0;
    }
    return 1;
}

void abandonRecording() {
    if (recordFile == INVALID_HANDLE_VALUE) return;
    CloseHandle(recordFile);
    recordFile = INVALID_HANDLE_VALUE;
    unmake();
}

void startRecording(int32_t hiScoreAtStart, int32_t speed) {
    if (recordFile == INVALID_HANDLE_VALUE) return;
    recordMade = 0;
    recordEnd = 0;
    tickLine = -1;
    if (!cutAt(0)) {
        stopRecording(std::strerror(errnoOf(GetLastError())));
        return;
    }
    char text[320];
    formatRecordingHeader(text, sizeof text, hiScoreAtStart, speed);
    appendLine(text);
}

int32_t recordingToFile() { return recordFile != INVALID_HANDLE_VALUE; }

void recordKey(int32_t keyboardKey, int32_t down) {
    char text[32];
    if (formatKeyLine(text, sizeof text, keyboardKey, down)) appendLine(text);
}

void recordTick() {
    if (recordFile == INVALID_HANDLE_VALUE) return;
    char text[32];
    if (tickLine >= 0 && tickCount < INT32_MAX) {
        int n = std::snprintf(text, sizeof text, "tick %d\n", tickCount + 1);
        if (tickLine / BLOCK == (tickLine + n - 1) / BLOCK) {
            if (writeAt(text, static_cast<size_t>(n), tickLine)) {
                tickCount++;
                recordEnd = tickLine + n;
                return;
            }
            const int error = errno;
            int old = std::snprintf(text, sizeof text, "tick %d\n", tickCount);
            const int32_t restored = writeAt(text, static_cast<size_t>(old), tickLine);
            failWrite(error, restored ? tickLine + old : tickLine);
            return;
        }
    }
    const int64_t at = recordEnd;
    appendText("tick 1\n", 7);
    if (recordFile != INVALID_HANDLE_VALUE) {
        tickLine = at;
        tickCount = 1;
    }
}

void finishRecording() {
    if (recordFile == INVALID_HANDLE_VALUE) return;
    // The simulator closes on Escape exactly as the window closes, however it was closed here.
    appendLine("down escape\n");
    if (recordFile != INVALID_HANDLE_VALUE) CloseHandle(recordFile);
    recordFile = INVALID_HANDLE_VALUE;
}

// The replay, with the one reader of recordings: the file is read through once at start-up, so
// a bad line ends the start, and then again a line at a time between the ticks.
static RecordingRun replayRun;
static int32_t replayOpen = 0;
static int32_t replayMode = 0;
static int32_t replayHasHiScore = 0;
static int32_t replayHiScore = 0;
static int32_t replaySpeedValue = 100;

int32_t replaying() { return replayMode; }

int32_t replaySpeed() { return replaySpeedValue; }

// The one line about a recording that cannot be replayed: the file, or the line at fault.
static void sayRefused(const char* path) {
    if (replayRun.line == 0) {
        std::fprintf(stderr, "karvold: cannot open '%s': %s\n", path, replayRun.problem);
    } else {
        std::fprintf(stderr, "karvold: %s:%lld: %s\n", path, static_cast<long long>(replayRun.line),
                     replayRun.problem);
    }
}

int32_t openReplay(const char* path) {
    // A script without the header plays too, as it does on Linux (without its test hooks).
    if (!openRecordingRun(&replayRun, path, RECORDING_OR_SCRIPT)) {
        sayRefused(path);
        return 0;
    }
    if (!checkRecordingRun(&replayRun)) {
        sayRefused(path);
        closeRecordingRun(&replayRun);
        return 0;
    }
    if (replayRun.cut) {
        std::fprintf(stderr,
                     "karvold: %s:%lld: the recording's last line is cut off (%s); "
                     "replayed up to the line before\n",
                     path, static_cast<long long>(replayRun.cutLine), replayRun.problem);
    }
    replayHasHiScore = replayRun.hasHiScore;
    replayHiScore = replayRun.hiScore;
    replaySpeedValue = replayRun.speed;
    replayOpen = 1;
    replayMode = 1;
    return 1;
}

void startReplay() {
    if (!replayHasHiScore) return;
    // The recorded game started from this high score, whatever karv_s.dat holds now.
    hiScore = replayHiScore;
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "HI-SCORE:%d", hiScore);
    setCaption(hiScore > 0 ? text : "karvold");
}

void skipReplayTicks() { replayRun.ticksLeft = 0; }

int32_t nextReplayTick() {
    if (!replayOpen) return 0;
    if (nextRecordingTick(&replayRun) == RECORDING_TICK) return 1;
    closeRecordingRun(&replayRun);
    replayOpen = 0;
    return 0;
}
