// The high-score tests' file-system calls: the real POSIX calls, with a switch that makes one
// of them fail, and a log of what was asked for.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "storage/file_ops.h"
#include "storage/game_files.h"

// Name of the call to fail ("read", "create", "write", "sync", "close", "rename", "lock"), or
// empty for none.
std::string fileOpToFail;
// Calls made, in order, separated by spaces.
std::string fileOpLog;
// Paths given to the last fileCreate and fileRename.
std::string lastCreatedPath;
std::string lastRenameFrom;
std::string lastRenameTo;
// Descriptors opened here and not yet closed.
int openDescriptors = 0;

// Set to fail fileOpToFail only once (a disk that fills up for one file and is freed after).
bool fileOpFailOnce = false;

static int32_t failing(const char* op) {
    fileOpLog += op;
    fileOpLog += ' ';
    if (fileOpToFail != op) return 0;
    if (fileOpFailOnce) fileOpToFail.clear();
    return 1;
}

int32_t fileReadHead(const char* path, void* bytes, size_t n, size_t* got) {
    *got = 0;
    if (failing("read")) {
        errno = EACCES;  // as a file without read permission, which root cannot make
        return 0;
    }
    return readGameFileHead(path, bytes, n, got);
}

int32_t fileCreate(const char* path, int* fd) {
    lastCreatedPath = path;
    if (failing("create")) {
        errno = ENOSPC;
        return 0;
    }
    int opened = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (opened < 0) {
        return 0;
    }
    openDescriptors++;
    *fd = opened;
    return 1;
}

int32_t fileWriteAll(int fd, const void* bytes, size_t n) {
    const char* p = static_cast<const char*>(bytes);
    size_t want = n;
    bool fail = failing("write");
    if (fail) {
        want = n / 2;  // a disk that fills up half way
    }
    while (want > 0) {
        ssize_t wrote = write(fd, p, want);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return 0;
        }
        p += wrote;
        want -= static_cast<size_t>(wrote);
    }
    if (fail) {
        errno = ENOSPC;
        return 0;
    }
    return 1;
}

int32_t fileSync(int fd) {
    if (failing("sync")) {
        errno = EIO;
        return 0;
    }
    return fsync(fd) == 0;
}

int32_t fileClose(int fd) {
    bool fail = failing("close");
    int result = close(fd);
    openDescriptors--;
    if (fail) {
        errno = EIO;
        return 0;
    }
    return result == 0;
}

int32_t fileRename(const char* from, const char* to) {
    lastRenameFrom = from;
    lastRenameTo = to;
    if (failing("rename")) {
        errno = EXDEV;
        return 0;
    }
    return std::rename(from, to) == 0;
}

int32_t fileRemove(const char* path) {
    fileOpLog += "remove ";
    return unlink(path) == 0;
}

int32_t fileRemoveIn(int folderFd, const char* name) {
    fileOpLog += "remove ";
    return unlinkat(folderFd, name, 0) == 0;
}

int32_t fileMakeFolder(const char* path) {
    if (failing("mkdir")) {
        errno = EACCES;
        return 0;
    }
    struct stat info;
    return mkdir(path, 0700) == 0 ||
           (errno == EEXIST && lstat(path, &info) == 0 && S_ISDIR(info.st_mode));
}

int32_t fileLockFolder(const char* folder, int* fd) {
    if (failing("lock")) {
        errno = ENOLCK;
        return 0;
    }
    int dir = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        return 0;
    }
    if (flock(dir, LOCK_EX) != 0) {
        close(dir);
        return 0;
    }
    openDescriptors++;
    *fd = dir;
    return 1;
}

void fileUnlockFolder(int fd) {
    fileOpLog += "unlock ";
    flock(fd, LOCK_UN);
    close(fd);
    openDescriptors--;
}
