// Opening the game's own files on Windows: a look at the name, then a shared read-only open
// that is closed again unread unless it is a file on a disk (never a device, a pipe or a
// console); files told apart by their volume and file index.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "platform/win32/win32_text.h"
#include "storage/game_files.h"

// Opens path with every kind of sharing, so that a game reading a file never keeps another from
// replacing it; with FILE_FLAG_BACKUP_SEMANTICS folders open too (to compare them).
static HANDLE openShared(const char* path, DWORD access, DWORD flags) {
    wchar_t wide[WIDE_PATH_SIZE];
    if (path == nullptr || !widenPath(path, wide, WIDE_PATH_SIZE)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, flags, nullptr);
}

GameFileState openGameFile(const char* path, int* fd, int64_t* size) {
    HANDLE file = openShared(path, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder cannot be opened as a file at all: it is no file, so missing.
        wchar_t wide[WIDE_PATH_SIZE];
        const DWORD attributes = path != nullptr && widenPath(path, wide, WIDE_PATH_SIZE)
                                     ? GetFileAttributesW(wide)
                                     : INVALID_FILE_ATTRIBUTES;
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return GAME_FILE_MISSING;
        }
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                       error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME
                   ? GAME_FILE_MISSING
                   : GAME_FILE_UNREADABLE;
    }
    BY_HANDLE_FILE_INFORMATION info;
    LARGE_INTEGER length;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        return GAME_FILE_MISSING;
    }
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
    if (opened < 0) {
        CloseHandle(file);
        return GAME_FILE_UNREADABLE;
    }
    *fd = opened;
    *size = static_cast<int64_t>(length.QuadPart);
    return GAME_FILE_OPEN;
}

int32_t readFully(int fd, void* bytes, size_t n, size_t* got) {
    HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    char* next = static_cast<char*>(bytes);
    size_t done = 0;
    while (done < n) {
        const size_t left = n - done;
        DWORD step = 0;
        if (!ReadFile(file, next + done, left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left),
                      &step, nullptr)) {
            *got = done;
            errno = errnoOf(GetLastError());
            return 0;
        }
        if (step == 0) break;
        done += step;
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
    _close(fd);
    return read;
}

// A file's or folder's identity: its volume and its index there.
struct FileIdentity {
    DWORD volume;
    DWORD high;
    DWORD low;
};

static int32_t identify(const char* path, FileIdentity* out) {
    HANDLE file = openShared(path, 0, FILE_FLAG_BACKUP_SEMANTICS);
    if (file == INVALID_HANDLE_VALUE) {
        return 0;
    }
    BY_HANDLE_FILE_INFORMATION info;
    int32_t known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    if (known) {
        *out = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    }
    return known;
}

static int32_t sameIdentity(const char* a, const char* b) {
    FileIdentity first;
    FileIdentity second;
    return identify(a, &first) && identify(b, &second) && first.volume == second.volume &&
           first.high == second.high && first.low == second.low;
}

// The folder part of path ("." when it has none) into folder, and where its last part starts;
// either slash separates. Returns 0 when the folder does not fit.
static int32_t splitPath(const char* path, char* folder, size_t size, const char** name) {
    const char* slash = std::strrchr(path, '/');
    const char* back = std::strrchr(path, '\\');
    if (back != nullptr && (slash == nullptr || back > slash)) slash = back;
    *name = slash != nullptr ? slash + 1 : path;
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        return 1;
    }
    // "C:/name" keeps its slash: "C:" alone is the drive's working directory.
    size_t length = static_cast<size_t>(slash - path) + (slash == path || slash[-1] == ':');
    if (length >= size) return 0;
    std::memcpy(folder, path, length);
    folder[length] = '\0';
    return 1;
}

int32_t isInFolder(const char* path, const char* folder, const char** name) {
    char own[4096];
    return splitPath(path, own, sizeof own, name) && sameIdentity(own, folder);
}

// File names compare without regard to case on Windows.
static int32_t sameName(const char* a, const char* b) {
    wchar_t first[MAX_PATH];
    wchar_t second[MAX_PATH];
    return widenPath(a, first, MAX_PATH) && widenPath(b, second, MAX_PATH) &&
           CompareStringOrdinal(first, -1, second, -1, TRUE) == CSTR_EQUAL;
}

int32_t sameGameFile(const char* a, const char* b) {
    FileIdentity first;
    FileIdentity second;
    if (identify(a, &first) && identify(b, &second)) {
        return first.volume == second.volume && first.high == second.high &&
               first.low == second.low;
    }
    char folder[4096];
    const char* name = nullptr;
    const char* other = nullptr;
    return splitPath(b, folder, sizeof folder, &other) && isInFolder(a, folder, &name) &&
           sameName(name, other);
}
