// The simulator's frames written on worker threads: a ring of slots, each a copy of one picture.
#include "tools/sim/frames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "draw/png.h"
#include "draw/strip.h"
#include "game/game.h"

// Enough slots to keep every writer busy while the ticks go on.
constexpr int32_t FRAME_SLOTS = 16;
constexpr int32_t MAX_WRITERS = 4;
// The tallest picture: the window's at scale 1, the arena and the strip below it.
constexpr int32_t FRAME_MAX_ROWS = ARENA_SIZE + STRIP_WINDOW_ROWS;

enum SlotState : int32_t { SLOT_FREE, SLOT_QUEUED, SLOT_WRITING, SLOT_DONE };

struct Slot {
    uint32_t pixels[ARENA_SIZE * FRAME_MAX_ROWS];
    Surface picture;
    FrameFailure where;
    int32_t state;
    int32_t written;
};

static Slot* slots = nullptr;   // FRAME_SLOTS of them, made by startFrameWriters
static int64_t nextQueued = 0;  // queue numbers: slot = number % FRAME_SLOTS
static int64_t nextTaken = 0;   // the next queued frame a writer takes
static int64_t nextReaped = 0;  // the oldest frame not yet looked at by the main thread
static int32_t dropping = 0;    // a failure was found: the frames after it are not written
static FrameFailure firstFailure;
static int32_t failed = 0;

static std::mutex lock;
static std::condition_variable work;  // a frame was queued, or the writers are to stop
static std::condition_variable done;  // a frame was written
static int32_t stopping = 0;
static std::thread writers[MAX_WRITERS];
static int32_t writerCount = 0;

static int32_t failFrame(Slot* slot, const char* reason) {
    std::snprintf(slot->where.reason, sizeof slot->where.reason, "%s", reason);
    return 0;
}

// Writes the slot's picture to its path: created or replaced in place, never through a
// symbolic link and never waiting on a FIFO; a name that is not a regular file fails.
static int32_t writeFrameFile(Slot* slot) {
    const std::vector<uint8_t>* bytes = encodePngDeflated(&slot->picture);
    if (bytes == nullptr) return failFrame(slot, "the picture cannot be encoded");
    const int fd =
        open(slot->where.path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        // A FIFO without a reader (ENXIO) and a link (ELOOP) are names that are no frame files.
        const int error = errno;
        return failFrame(
            slot, error == ENXIO || error == ELOOP ? "not a regular file" : std::strerror(error));
    }
    struct stat info;
    int32_t written = 0;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        failFrame(slot, "not a regular file");
    } else if (ftruncate(fd, 0) != 0) {
        failFrame(slot, std::strerror(errno));
    } else {
        size_t sent = 0;
        while (sent < bytes->size()) {
            const ssize_t n = write(fd, bytes->data() + sent, bytes->size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        written = sent == bytes->size();
        if (!written) failFrame(slot, std::strerror(errno != 0 ? errno : ENOSPC));
    }
    if (close(fd) != 0 && written) written = failFrame(slot, std::strerror(errno));
    return written;
}

static void writeLoop() {
    std::unique_lock<std::mutex> held(lock);
    for (;;) {
        work.wait(held, [] { return stopping || nextTaken < nextQueued; });
        if (nextTaken >= nextQueued) return;  // stopping, nothing left
        Slot* slot = &slots[nextTaken % FRAME_SLOTS];
        nextTaken++;
        slot->state = SLOT_WRITING;
        const int32_t skip = dropping;
        held.unlock();
        const int32_t written = skip ? 1 : writeFrameFile(slot);
        held.lock();
        slot->written = written;
        slot->state = SLOT_DONE;
        if (!written) dropping = 1;
        done.notify_all();
    }
}

static void stopWriters() {
    {
        std::lock_guard<std::mutex> held(lock);
        stopping = 1;
    }
    work.notify_all();
    for (int32_t i = 0; i < writerCount; i++) writers[i].join();
    writerCount = 0;
}

// Looks at the oldest frame once it is written; the lock is held. Its slot becomes free.
static void reapOldest(std::unique_lock<std::mutex>* held) {
    Slot* slot = &slots[nextReaped % FRAME_SLOTS];
    done.wait(*held, [slot] { return slot->state == SLOT_DONE; });
    if (!slot->written && !failed) {
        firstFailure = slot->where;
        failed = 1;
    }
    slot->state = SLOT_FREE;
    nextReaped++;
}

void startFrameWriters() {
    slots = static_cast<Slot*>(std::calloc(FRAME_SLOTS, sizeof(Slot)));
    if (slots == nullptr) {
        std::fprintf(stderr, "karvold-sim: out of memory for frames\n");
        std::exit(2);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    writerCount = cores > 2 ? static_cast<int32_t>(cores - 1) : 1;
    if (writerCount > MAX_WRITERS) writerCount = MAX_WRITERS;
    for (int32_t i = 0; i < writerCount; i++) writers[i] = std::thread(writeLoop);
    // Joined before the statics they use are destroyed.
    std::atexit(stopWriters);
}

void queueFrame(const char* path, const Surface* picture, size_t traceMark) {
    std::unique_lock<std::mutex> held(lock);
    if (nextQueued - nextReaped == FRAME_SLOTS) reapOldest(&held);
    Slot* slot = &slots[nextQueued % FRAME_SLOTS];
    held.unlock();
    // The slot is the main thread's alone until it is queued.
    const int32_t width = picture->width < ARENA_SIZE ? picture->width : ARENA_SIZE;
    const int32_t height = picture->height < FRAME_MAX_ROWS ? picture->height : FRAME_MAX_ROWS;
    for (int32_t y = 0; y < height; y++) {
        std::memcpy(slot->pixels + y * width, picture->pixels + y * picture->pitch,
                    static_cast<size_t>(width) * sizeof(uint32_t));
    }
    slot->picture = Surface{slot->pixels, width, height, width};
    std::snprintf(slot->where.path, sizeof slot->where.path, "%s", path);
    slot->where.traceMark = traceMark;
    held.lock();
    slot->state = SLOT_QUEUED;
    nextQueued++;
    held.unlock();
    work.notify_one();
}

int32_t finishFrames(FrameFailure* failure) {
    std::unique_lock<std::mutex> held(lock);
    while (nextReaped < nextQueued) reapOldest(&held);
    if (!failed) return 1;
    *failure = firstFailure;
    failed = 0;
    return 0;
}
