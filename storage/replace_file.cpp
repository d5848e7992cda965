// One safe replacement of a whole file: temporary file, sync, rename, leftovers cleared.
#include "storage/replace_file.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "storage/file_ops.h"
#include "storage/game_files.h"

// Unique names tried when the plain one is blocked (a directory of that name) or the lock could
// not be had.
constexpr int32_t UNIQUE_TRIES = 16;

int32_t joinReplacePath(char* out, const char* prefix, const char* name) {
    int n = std::snprintf(out, REPLACE_PATH_SIZE, "%s%s", prefix, name);
    return n >= 0 && n < REPLACE_PATH_SIZE;
}

int32_t followOwnLink(const char* file, char* out, size_t size) {
    struct stat info;
    char real[PATH_MAX];
    if (lstat(file, &info) != 0 || !S_ISLNK(info.st_mode) || realpath(file, real) == nullptr ||
        std::strlen(real) >= size || stat(real, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    char* slash = std::strrchr(real, '/');
    if (slash == nullptr) return 0;
    *slash = '\0';
    int32_t own = stat(slash == real ? "/" : real, &info) == 0 && info.st_uid == geteuid();
    *slash = '/';
    if (!own) return 0;
    std::memcpy(out, real, std::strlen(real) + 1);
    return 1;
}

int32_t mayReplace(const char* path) { return access(path, F_OK) != 0 || access(path, W_OK) == 0; }

int32_t isTemporaryName(const char* temporaryName, const char* name) {
    const size_t plain = std::strlen(temporaryName);
    if (std::strncmp(name, temporaryName, plain) != 0) {
        return 0;
    }
    const char* c = name + plain;
    if (*c == '\0') {
        return 1;
    }
    for (int32_t part = 0; part < 2; part++) {
        if (*c++ != '.' || *c < '0' || *c > '9') {
            return 0;
        }
        while (*c >= '0' && *c <= '9') c++;
    }
    return *c == '\0';
}

int32_t isTemporaryPath(const ReplaceTarget* target, const char* path) {
    const char* name = nullptr;
    return isInFolder(path, target->folder, &name) && isTemporaryName(target->temporaryName, name);
}

static void removeLeftovers(const ReplaceTarget* target) {
    DIR* dir = opendir(target->folder);
    if (dir == nullptr) {
        return;
    }
    char path[REPLACE_PATH_SIZE];
    while (const dirent* entry = readdir(dir)) {
        if (isTemporaryName(target->temporaryName, entry->d_name) &&
            joinReplacePath(path, target->prefix, entry->d_name)) {
            fileRemove(path);  // a directory of that name stays, and is stepped around
        }
    }
    closedir(dir);
}

// Creates the temporary file fresh, under the plain name when the lock is held and nothing
// blocks it, else under a name of this process's own.
static int32_t createTemporary(const ReplaceTarget* target, int32_t locked, char* path, int* fd) {
    if (locked) {
        removeLeftovers(target);
        if (joinReplacePath(path, target->prefix, target->temporaryName) && fileCreate(path, fd)) {
            return 1;
        }
    }
    for (int32_t i = 0; i < UNIQUE_TRIES; i++) {
        char name[REPLACE_PATH_SIZE];
        int n = std::snprintf(name, sizeof name, "%s.%ld.%d", target->temporaryName,
                              static_cast<long>(getpid()), static_cast<int>(i));
        if (n >= 0 && static_cast<size_t>(n) < sizeof name &&
            joinReplacePath(path, target->prefix, name) && fileCreate(path, fd)) {
            return 1;
        }
    }
    return 0;  // the folder is not writable
}

// The replacement keeps the permissions of the file it replaces (a player's 0600 stays 0600); a
// new file takes the umask's.
static int32_t keepMode(int fd, const char* path) {
    struct stat info;
    if (stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 1;
    }
    return fchmod(fd, info.st_mode & 0777) == 0;
}

int32_t replaceFile(const ReplaceTarget* target, const char* path, const void* bytes, size_t n,
                    int32_t locked) {
    char temporary[REPLACE_PATH_SIZE];
    int fd = -1;
    if (!createTemporary(target, locked, temporary, &fd)) {
        return 0;
    }
    // The old file is touched only by the rename, so a failure anywhere before it leaves the
    // old contents in place; the temporary file is always removed. errno stays the failed
    // step's, for the caller's message.
    int32_t done = keepMode(fd, path) && fileWriteAll(fd, bytes, n) && fileSync(fd);
    int error = errno;
    const int32_t closed = fileClose(fd);
    if (done && !closed) error = errno;
    done = done && closed;
    if (done) {
        done = fileRename(temporary, path);
        error = errno;
    }
    if (done) {
        return 1;
    }
    fileRemove(temporary);
    errno = error;
    return 0;
}
