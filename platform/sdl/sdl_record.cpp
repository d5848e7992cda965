// Recordings: the key events and ticks the rules saw, written as a script while the game runs
// (--record), and such a script played back in the window (--replay).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/platform.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shared/recording.h"

// The recording: a file written with one system call per change, so that a crash or a kill
// loses nothing the game has done but the tick it was in.
static int recordFd = -1;
static const char* recordPath = nullptr;
static off_t recordEnd = 0;
// Where the last line starts when it is a tick line that can still grow, else -1.
static off_t tickLine = -1;
static int32_t tickCount = 0;

// A rewrite in place must not cross a 4096-byte boundary: the kernel copies a write page by page
// and a kill can land between two pages, which could leave a complete-looking line with a wrong
// count. A torn append only leaves a last line without its line end.
constexpr off_t BLOCK = 4096;

static void stopRecording(const char* why) {
    std::fprintf(stderr, "karvold: recording to '%s' stopped: %s\n", recordPath, why);
    close(recordFd);
    recordFd = -1;
}

// Writes text at offset at; the file then ends after it. Returns 0 after stopping the recording.
static int32_t writeAt(const char* text, size_t length, off_t at) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(recordFd, text + done, length - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            stopRecording(n < 0 ? std::strerror(errno) : "nothing written");
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    recordEnd = at + static_cast<off_t>(length);
    return 1;
}

static void appendLine(const char* text) {
    if (recordFd < 0) return;
    tickLine = -1;
    writeAt(text, std::strlen(text), recordEnd);
}

int32_t openRecording(const char* path) {
    recordPath = path;
    // O_NONBLOCK only so that a FIFO without a reader fails here instead of hanging the start.
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "karvold: cannot record to '%s': %s\n", path, std::strerror(errno));
        return 0;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Ticks are folded by rewriting the last line, which needs a regular file.
        std::fprintf(stderr, "karvold: cannot record to '%s': not a regular file\n", path);
        close(fd);
        return 0;
    }
    recordFd = fd;
    return 1;
}

void startRecording(int32_t hiScoreAtStart) {
    char text[256];
    formatRecordingHeader(text, sizeof text, hiScoreAtStart);
    appendLine(text);
}

void recordKey(int32_t keyboardKey, int32_t down) {
    char text[32];
    if (formatKeyLine(text, sizeof text, keyboardKey, down)) appendLine(text);
}

void recordTick() {
    if (recordFd < 0) return;
    char text[32];
    if (tickLine >= 0 && tickCount < INT32_MAX) {
        int n = std::snprintf(text, sizeof text, "tick %d\n", tickCount + 1);
        if (tickLine / BLOCK == (tickLine + n - 1) / BLOCK) {
            if (writeAt(text, static_cast<size_t>(n), tickLine)) tickCount++;
            return;
        }
    }
    off_t at = recordEnd;
    if (writeAt("tick 1\n", 7, at)) {
        tickLine = at;
        tickCount = 1;
    }
}

void finishRecording() {
    if (recordFd < 0) return;
    // The simulator closes on Escape exactly as the window closes, however it was closed here.
    appendLine("down escape\n");
    if (recordFd >= 0) close(recordFd);
    recordFd = -1;
}

// The replay: the file is read through once at start-up, so a bad line ends the start, and then
// again a line at a time between the ticks.
static FILE* replayFile = nullptr;
// Set for the whole run with --replay, also once the recording has ended.
static int32_t replayMode = 0;
static int32_t replayTicksLeft = 0;
static int32_t recordedHiScore = 0;
static int32_t hasRecordedHiScore = 0;

int32_t replaying() { return replayMode; }

// The first pass: every line a recording can hold, and the hiscore comment of its header.
static int32_t checkReplay(FILE* file, const char* path) {
    static char text[SCRIPT_LINE_BUFFER];
    char message[SCRIPT_MESSAGE_SIZE];
    int64_t line = 0;
    int32_t read = 0;
    RecordingCheck check;
    startRecordingCheck(&check);
    while ((read = readScriptLine(file, text)) != SCRIPT_READ_END) {
        line++;
        ScriptCommand command;
        if (read != SCRIPT_READ_LINE) {
            std::snprintf(message, sizeof message, "%s", scriptReadProblem(read));
        } else if (checkRecordingLine(text, &check, &command, message)) {
            recordedHiScore = check.hiScore;
            hasRecordedHiScore = check.hasHiScore;
            continue;
        }
        std::fprintf(stderr, "karvold: %s:%lld: %s\n", path, static_cast<long long>(line), message);
        return 0;
    }
    if (std::ferror(file)) {
        std::fprintf(stderr, "karvold: cannot read '%s': %s\n", path, std::strerror(errno));
        return 0;
    }
    return 1;
}

int32_t openReplay(const char* path) {
    // O_NONBLOCK only so that a FIFO fails below instead of hanging the start.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "karvold: cannot open '%s': %s\n", path, std::strerror(errno));
        return 0;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // The file is read through twice: once to check it, then as the game goes.
        std::fprintf(stderr, "karvold: cannot replay '%s': not a regular file\n", path);
        close(fd);
        return 0;
    }
    FILE* file = fdopen(fd, "r");
    if (file == nullptr) {
        std::fprintf(stderr, "karvold: cannot open '%s': %s\n", path, std::strerror(errno));
        close(fd);
        return 0;
    }
    if (!checkReplay(file, path) || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return 0;
    }
    replayFile = file;
    replayMode = 1;
    return 1;
}

void startReplay() {
    if (!hasRecordedHiScore) return;
    // The recorded game started from this high score, whatever karv_s.dat holds now.
    hiScore = recordedHiScore;
    char text[CAPTION_SIZE];
    std::snprintf(text, sizeof text, "HI-SCORE:%d", hiScore);
    setCaption(hiScore > 0 ? text : "karvold");
}

static void endReplay() {
    std::fclose(replayFile);
    replayFile = nullptr;
}

int32_t nextReplayTick() {
    if (replayFile == nullptr) return 0;
    if (replayTicksLeft > 0) {
        replayTicksLeft--;
        return 1;
    }
    static char text[SCRIPT_LINE_BUFFER];
    while (readScriptLine(replayFile, text) == SCRIPT_READ_LINE) {
        const int32_t ticks = replayLine(text);
        if (ticks < 0) break;
        if (ticks > 0) {
            replayTicksLeft = ticks - 1;
            return 1;
        }
    }
    endReplay();
    return 0;
}
