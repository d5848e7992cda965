// Opening the game's own files: a look at the name first, then a non-blocking open.
#include "storage/game_files.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

GameFileState openGameFile(const char* path, int* fd, int64_t* size) {
    struct stat info;
    if (path == nullptr || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return GAME_FILE_MISSING;
    }
    // O_NONBLOCK: should the name turn into a FIFO after the look, the open still returns.
    int opened = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0) {
        return errno == ENOENT ? GAME_FILE_MISSING : GAME_FILE_UNREADABLE;
    }
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(opened);
        return GAME_FILE_MISSING;
    }
    *fd = opened;
    *size = static_cast<int64_t>(info.st_size);
    return GAME_FILE_OPEN;
}

int32_t readFully(int fd, void* bytes, size_t n, size_t* got) {
    char* next = static_cast<char*>(bytes);
    size_t done = 0;
    while (done < n) {
        ssize_t step = read(fd, next + done, n - done);
        if (step < 0) {
            if (errno == EINTR) continue;
            *got = done;
            return 0;
        }
        if (step == 0) break;
        done += static_cast<size_t>(step);
    }
    *got = done;
    return 1;
}

int32_t readGameFileHead(const char* path, void* bytes, size_t n, size_t* got) {
    *got = 0;
    int fd = -1;
    int64_t size = 0;
    GameFileState state = openGameFile(path, &fd, &size);
    if (state != GAME_FILE_OPEN) {
        return state == GAME_FILE_MISSING;
    }
    int32_t read = readFully(fd, bytes, n, got);
    close(fd);
    return read;
}

// The folder part of path ("." when it has none) into folder (size bytes), and where its last
// part starts. Returns 0 when the folder does not fit.
static int32_t splitPath(const char* path, char* folder, size_t size, const char** name) {
    const char* slash = std::strrchr(path, '/');
    *name = slash != nullptr ? slash + 1 : path;
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        return 1;
    }
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);  // "/name": the root
    if (length >= size) return 0;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return 1;
}

static int32_t sameFolder(const char* a, const char* b) {
    struct stat first, second;
    return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

int32_t isInFolder(const char* path, const char* folder, const char** name) {
    char own[4096];
    return splitPath(path, own, sizeof own, name) && sameFolder(own, folder);
}

int32_t sameGameFile(const char* a, const char* b) {
    struct stat first, second;
    if (stat(a, &first) == 0 && stat(b, &second) == 0) {
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    }
    char folder[4096];
    const char* name = nullptr;
    const char* other = nullptr;
    return splitPath(b, folder, sizeof folder, &other) && isInFolder(a, folder, &name) &&
           std::strcmp(name, other) == 0;
}
