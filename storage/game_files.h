// Opening the game's own files (pictures, sounds, the high score): regular files only, and
// never a wait.
#pragma once
#include <cstddef>
#include <cstdint>

enum GameFileState {
    GAME_FILE_MISSING = 0,  // no such name, or not a regular file (FIFO, device, directory)
    GAME_FILE_UNREADABLE,   // a regular file that cannot be opened for reading
    GAME_FILE_OPEN,
};

// Opens path for reading when it names a regular file (a symbolic link to one will do). Anything
// else is never opened, so a FIFO or a device cannot block or stir; a name that changes into
// one between the look and the open is closed again unread. On GAME_FILE_OPEN, *fd holds the
// descriptor (the caller closes it) and *size the file's length in bytes.
GameFileState openGameFile(const char* path, int* fd, int64_t* size);

// The unsigned 32-bit value of four bytes, least significant first: the byte order of every
// game file (BMP and WAV headers, the high score).
inline uint32_t readLittle32(const uint8_t* at) {
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

// The same for two bytes.
inline uint32_t readLittle16(const uint8_t* at) { return uint32_t{at[0]} | uint32_t{at[1]} << 8; }

// Reads from fd until n bytes or the end of the file; *got says how many. Returns 0 on a read
// error.
int32_t readFully(int fd, void* bytes, size_t n, size_t* got);

// Reads up to n bytes from the start of path when it is a regular file; *got says how many.
// Returns 1 (with *got 0 for a missing or odd name) or 0 when a regular file is there but cannot
// be read.
int32_t readGameFileHead(const char* path, void* bytes, size_t n, size_t* got);

// 1 when a and b name the same file: by device and inode when both are there, otherwise by the
// folder (device and inode) and the last part of the name, so that a name not yet made is known
// too.
int32_t sameGameFile(const char* a, const char* b);
// 1 when path's folder is the folder named folder (by device and inode); *name then points at
// path's last part.
int32_t isInFolder(const char* path, const char* folder, const char** name);
