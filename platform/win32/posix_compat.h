// The few POSIX names the platform-free rooms use that mingw-w64's C runtime lacks, for the
// Windows build only (every file of it includes this first). Windows has no symbolic links the
// game follows, no file owners or permission bits to compare or keep, and no folders open as
// descriptors, so each is the answer a plain folder of the player's own would give. Macros, not
// functions: this header includes nothing that declares open() (sys/stat.h and dirent.h do),
// so that a file of the rooms may name its own things as it likes.
#pragma once
#ifdef __cplusplus
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif
#ifndef O_CLOEXEC
#define O_CLOEXEC 0x0080  // _O_NOINHERIT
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
#ifndef EDQUOT
#define EDQUOT 69  // no quotas on Windows; a number no other errno value has
#endif

#define lstat stat
#define readlink(path, buffer, size) \
    ((void)(path), (void)(buffer), (void)(size), errno = EINVAL, -1)
#define realpath(path, out) _fullpath((out), (path), PATH_MAX)
#define geteuid() 0
#define getc_unlocked(file) getc(file)
#define fchmod(fd, mode) ((void)(fd), (void)(mode), 0)
#endif
