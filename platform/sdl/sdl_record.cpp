// Recordings: the key events and ticks the rules saw, written as a script while the game runs
// (--record), and such a script played back in the window (--replay).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "game/game.h"
#include "game/platform.h"
#include "game/recording.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"

// The recording: a file written with one system call per change, so that a crash or a kill
// loses nothing the game has done but the tick it was in. It is chosen and checked before any
// window (openRecording), held under an exclusive lock for the whole run so that no second game
// writes into it, and emptied and written only once the window is up (startRecording): a start
// that fails leaves it as it was.
static int recordFd = -1;
static const char* recordPath = nullptr;
// Set when this run made the file, which a failed start then removes again.
static int32_t recordMade = 0;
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

// Writes text at offset at. Returns 0 with errno set when not all of it was written, or when it
// would make the recording larger than any reader takes one.
static int32_t writeAt(const char* text, size_t length, off_t at) {
    if (static_cast<size_t>(at) + length > RECORDING_BYTES_MAX) {
        errno = EFBIG;
        return 0;
    }
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(recordFd, text + done, length - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    return 1;
}

// A write failed part way (a full disk, a file size limit): the file is cut back to wholeEnd,
// the end of its last complete line, so that all it holds replays; then the recording stops.
static void failWrite(int error, off_t wholeEnd) {
    if (ftruncate(recordFd, wholeEnd) == 0) recordEnd = wholeEnd;
    stopRecording(std::strerror(error));
}

// Appends text, whole lines; the file then ends after it.
static void appendText(const char* text, size_t length) {
    if (recordFd < 0) return;
    const off_t at = recordEnd;
    if (!writeAt(text, length, at)) {
        failWrite(errno, at);
        return;
    }
    recordEnd = at + static_cast<off_t>(length);
}

static void appendLine(const char* text) {
    tickLine = -1;
    appendText(text, std::strlen(text));
}

static const char* refusal(int error) {
    // ENXIO: a FIFO with no reader; EISDIR: a folder.
    return error == ENXIO || error == EISDIR ? "not a regular file" : std::strerror(error);
}

// Removes the file when this run made it and the name still leads to it.
static void unmake(const char* path, int fd) {
    struct stat named, held;
    if (recordMade && stat(path, &named) == 0 && fstat(fd, &held) == 0 &&
        named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
        unlink(path);
    }
    recordMade = 0;
}

// Opens path for writing without emptying it, making it when it is not there. Returns the
// descriptor, or -1 with the reason in *why.
static int openUnemptied(const char* path, const char** why) {
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        *why = "not a regular file";  // never opened: a FIFO or a device could block or stir
        return -1;
    }
    // O_NONBLOCK only so that a name that turns into a FIFO meanwhile cannot hang the start.
    const int flags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = open(path, flags | O_CREAT | O_EXCL, 0666);
    recordMade = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = open(path, flags);
    if (fd < 0) {
        *why = refusal(errno);
        return -1;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Ticks are folded by rewriting the last line, which needs a regular file.
        *why = "not a regular file";
    } else if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        *why = "another game is recording to it";
    } else if (isGameOwnFile(path)) {
        *why = "it is one of the game's own files";
    } else {
        return fd;
    }
    unmake(path, fd);
    close(fd);
    return -1;
}

int32_t openRecording(const char* path) {
    recordPath = path;
    const char* why = "";
    recordMade = 0;
    const int fd = openUnemptied(path, &why);
    if (fd < 0) {
        std::fprintf(stderr, "karvold: cannot record to '%s': %s\n", path, why);
        return 0;
    }
    recordFd = fd;
    return 1;
}

void abandonRecording() {
    if (recordFd < 0) return;
    unmake(recordPath, recordFd);
    close(recordFd);
    recordFd = -1;
}

void startRecording(int32_t hiScoreAtStart, int32_t speed) {
    if (recordFd < 0) return;
    recordMade = 0;
    recordEnd = 0;
    tickLine = -1;
    if (ftruncate(recordFd, 0) != 0) {
        stopRecording(std::strerror(errno));
        return;
    }
    char text[320];
    formatRecordingHeader(text, sizeof text, hiScoreAtStart, speed);
    appendLine(text);
}

int32_t recordingToFile() { return recordFd >= 0; }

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
            if (writeAt(text, static_cast<size_t>(n), tickLine)) {
                tickCount++;
                recordEnd = tickLine + n;
                return;
            }
            // The line as it was is put back; it fitted before, so it fits again.
            const int error = errno;
            int old = std::snprintf(text, sizeof text, "tick %d\n", tickCount);
            const int32_t restored = writeAt(text, static_cast<size_t>(old), tickLine);
            failWrite(error, restored ? tickLine + old : tickLine);
            return;
        }
    }
    const off_t at = recordEnd;
    appendText("tick 1\n", 7);
    if (recordFd >= 0) {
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
static RecordingRun replayRun;
static int32_t replayOpen = 0;
// Set for the whole run with --replay, also once the recording has ended.
static int32_t replayMode = 0;
// What the check learnt of the header: the high score and the speed the game was played at.
static int32_t replayHasHiScore = 0;
static int32_t replayHiScore = 0;
static int32_t replaySpeedValue = 100;

int32_t replaying() { return replayMode; }

int32_t replaySpeed() { return replaySpeedValue; }

int32_t openReplay(const char* path) {
    // A script without the header plays too, as it always has (without its test hooks).
    if (!openRecordingRun(&replayRun, path, RECORDING_OR_SCRIPT)) {
        if (replayRun.line == 0) {
            std::fprintf(stderr, "karvold: cannot open '%s': %s\n", path, replayRun.problem);
        } else {
            std::fprintf(stderr, "karvold: %s:%lld: %s\n", path,
                         static_cast<long long>(replayRun.line), replayRun.problem);
        }
        return 0;
    }
    const int32_t checked = checkRecordingRun(&replayRun);
    if (!checked && replayRun.line == 0) {
        std::fprintf(stderr, "karvold: cannot open '%s': %s\n", path, replayRun.problem);
    } else if (!checked) {
        std::fprintf(stderr, "karvold: %s:%lld: %s\n", path, static_cast<long long>(replayRun.line),
                     replayRun.problem);
    } else if (replayRun.cut) {
        // Cut off by a kill or a full disk: the replay ends where the good lines do.
        std::fprintf(stderr,
                     "karvold: %s:%lld: the recording's last line is cut off (%s); "
                     "replayed up to the line before\n",
                     path, static_cast<long long>(replayRun.cutLine), replayRun.problem);
    }
    if (!checked) {
        closeRecordingRun(&replayRun);
        return 0;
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

void closeReplay() {
    if (replayOpen) closeRecordingRun(&replayRun);
    replayOpen = 0;
}

int32_t nextReplayTick() {
    if (!replayOpen) return 0;
    if (nextRecordingTick(&replayRun) == RECORDING_TICK) return 1;
    closeReplay();
    return 0;
}
