// The real file-system calls behind the high-score file.
#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "storage/file_ops.h"

int32_t fileCreate(const char* path, int* fd) {
    int opened = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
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
