// Replacing a file of the game's own whole or not at all: a fresh temporary file beside it,
// synced and renamed over it, under the folder's lock. The high score and the settings share it.
#pragma once
#include <cstddef>
#include <cstdint>

// Longest path the game makes for a file of its own, terminator included.
constexpr int32_t REPLACE_PATH_SIZE = 4096;

// Where a file lives: the folder for its lock and its leftovers ("." for the working
// directory), the prefix its names take ("" or the folder and a slash), and the name of its
// save's temporary file.
struct ReplaceTarget {
    const char* folder;
    const char* prefix;
    const char* temporaryName;
};

// prefix and name into out (REPLACE_PATH_SIZE bytes). Returns 0 when the path does not fit.
int32_t joinReplacePath(char* out, const char* prefix, const char* name);
// Whether a save may replace path: a file that is there but may not be written is left as it
// is, as it would be if it were opened for writing in place.
int32_t mayReplace(const char* path);
// Where a save of file should go when file is a symbolic link that leads to a regular file in a
// folder of the player's own (a folder of dotfiles): that file's absolute path into out (size
// bytes), and 1. 0 for anything else (no link, a link to a device, a FIFO or a folder, a folder
// of another user's, a path too long): the save then replaces file itself.
int32_t followOwnLink(const char* file, char* out, size_t size);
// 1 for a name a save gives its temporary file: temporaryName itself, or it followed by ".PID.N"
// as a save without the lock makes it. A name that only begins so ("NAME.tmp.1.2.bak",
// "NAME.tmp.7") is somebody else's, never removed.
int32_t isTemporaryName(const char* temporaryName, const char* name);
// 1 when path is in target's folder (by device and inode) under a name isTemporaryName takes.
int32_t isTemporaryPath(const ReplaceTarget* target, const char* path);
// Writes n bytes to a new temporary file (created fresh, never through an existing name, with
// the permissions of the file at path when there is one), syncs it and renames it over path. With
// locked non-zero (the caller holds the folder's lock, fileLockFolder), the leftovers of killed
// saves are cleared first and the plain temporary name is used when nothing blocks it; otherwise a
// name of this process's own. Returns 1 when path holds the bytes; on 0 path is as it was, the
// temporary file is gone and errno says why.
int32_t replaceFile(const ReplaceTarget* target, const char* path, const void* bytes, size_t n,
                    int32_t locked);
