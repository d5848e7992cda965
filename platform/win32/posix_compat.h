// The few POSIX names the platform-free rooms use that mingw-w64's C runtime lacks, for the
// Windows build only (every file of it includes this first). Windows has no symbolic links the
// game follows, no file owners to compare and nothing to keep from a child, so each is the
// answer a plain folder of the player's own would give.
#pragma once
#ifdef __cplusplus
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC _O_NOINHERIT
#endif
#ifndef O_NONBLOCK
#define O_NONBLOCK 0
#endif
#ifndef O_NOCTTY
#define O_NOCTTY 0
#endif
#ifndef O_DIRECTORY
#define O_DIRECTORY 0
#endif
#ifndef S_ISLNK
#define S_ISLNK(mode) 0
#endif

inline int lstat(const char* path, struct stat* info) { return stat(path, info); }
inline ssize_t readlink(const char*, char*, size_t) {
    errno = EINVAL;
    return -1;
}
inline char* realpath(const char* path, char* out) { return _fullpath(out, path, PATH_MAX); }
inline int geteuid() { return 0; }
inline int getc_unlocked(FILE* file) { return getc(file); }
// No permission bits to carry over to a replacement.
inline int fchmod(int, int) { return 0; }
// A folder cannot be opened as a descriptor (open fails on one), so nothing is ever handed to
// these; they fail as a system without them would.
inline DIR* fdopendir(int) {
    errno = ENOSYS;
    return nullptr;
}
inline int dirfd(DIR*) {
    errno = ENOSYS;
    return -1;
}
#endif
