// The real file-system calls behind the high-score file.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "storage/file_ops.h"
#include "storage/game_files.h"

// Long enough for any save on a slow disk to finish, short enough that a holder that is
// stopped or hung cannot keep a closing game from closing.
constexpr int32_t LOCK_WAIT_MS = 5000;
constexpr int32_t LOCK_RETRY_MS = 2;

int32_t fileReadHead(const char* path, void* bytes, size_t n, size_t* got) {
    return readGameFileHead(path, bytes, n, got);
}

int32_t fileCreate(const char* path, int* fd) {
    int opened = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (opened < 0) {
        return 0;
    }
    *fd = opened;
    return 1;
}

int32_t fileWriteAll(int fd, const void* bytes, size_t n) {
    const char* next = static_cast<const char*>(bytes);
    while (n > 0) {
        ssize_t done = write(fd, next, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        next += done;
        n -= static_cast<size_t>(done);
    }
    return 1;
}

int32_t fileSync(int fd) { return fsync(fd) == 0; }

int32_t fileClose(int fd) { return close(fd) == 0; }

int32_t fileRename(const char* from, const char* to) {
    if (std::rename(from, to) != 0) {
        return 0;
    }
    // Make the new name itself durable; a failure here no longer risks the value.
    char folder[4096] = ".";
    const char* slash = std::strrchr(to, '/');
    if (slash != nullptr && static_cast<size_t>(slash - to) < sizeof folder) {
        size_t length = slash == to ? 1 : static_cast<size_t>(slash - to);  // "/name": the root
        std::memcpy(folder, to, length);
        folder[length] = '\0';
    }
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 1;
}

int32_t fileRemove(const char* path) { return unlink(path) == 0; }

int32_t fileRemoveIn(int folderFd, const char* name) { return unlinkat(folderFd, name, 0) == 0; }

int32_t fileMakeFolder(const char* path) {
    struct stat info;
    return mkdir(path, 0700) == 0 ||
           (errno == EEXIST && lstat(path, &info) == 0 && S_ISDIR(info.st_mode));
}

int32_t fileLockFolder(const char* folder, int* fd) {
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return 0;
    }
    const struct timespec pause = {0, LOCK_RETRY_MS * 1000000L};
    for (int32_t waited = 0; waited <= LOCK_WAIT_MS; waited += LOCK_RETRY_MS) {
        if (flock(dir, LOCK_EX | LOCK_NB) == 0) {
            *fd = dir;
            return 1;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;  // a file system without locks
        }
        nanosleep(&pause, nullptr);
    }
    close(dir);
    return 0;
}

void fileUnlockFolder(int fd) {
    flock(fd, LOCK_UN);
    close(fd);
}
