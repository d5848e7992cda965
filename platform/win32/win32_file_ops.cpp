// The file calls of the game's saves on Windows: a new file made with CREATE_NEW, flushed with
// FlushFileBuffers, moved over the old one with MoveFileExW (replace, write-through), and the
// folder's lock as a named mutex of the folder's own, which Windows lets go of when its holder
// ends however it ends, and which leaves no file behind.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

#include "platform/win32/win32_file_ops.h"
#include "platform/win32/win32_text.h"
#include "storage/file_ops.h"
#include "storage/game_files.h"

// Long enough for any save on a slow disk to finish, short enough that a holder that hangs
// cannot keep a closing game from closing.
constexpr DWORD LOCK_WAIT_MS = 5000;
// Locks held at once: a save takes one at a time.
constexpr int32_t LOCKS_MAX = 4;
static HANDLE heldLocks[LOCKS_MAX];

// Sets errno from the last Win32 error and returns 0.
static int32_t failed() {
    errno = errnoOf(GetLastError());
    return 0;
}

int32_t fileReadHead(const char* path, void* bytes, size_t n, size_t* got) {
    return readGameFileHead(path, bytes, n, got);
}

int32_t fileCreate(const char* path, int* fd) {
    wchar_t wide[WIDE_PATH_SIZE];
    if (!widenPath(path, wide, WIDE_PATH_SIZE)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    HANDLE file =
        CreateFileW(wide, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failed();
    }
    int opened = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (opened < 0) {
        CloseHandle(file);
        DeleteFileW(wide);
        errno = EMFILE;
        return 0;
    }
    *fd = opened;
    return 1;
}

static HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

int32_t fileWriteAll(int fd, const void* bytes, size_t n) {
    const char* next = static_cast<const char*>(bytes);
    while (n > 0) {
        DWORD step = n > 0x10000000 ? 0x10000000 : static_cast<DWORD>(n);
        DWORD done = 0;
        if (!WriteFile(handleOf(fd), next, step, &done, nullptr) || done == 0) {
            return failed();
        }
        next += done;
        n -= done;
    }
    return 1;
}

int32_t fileSync(int fd) { return FlushFileBuffers(handleOf(fd)) ? 1 : failed(); }

int32_t fileClose(int fd) { return _close(fd) == 0; }

int32_t fileRename(const char* from, const char* to) {
    wchar_t source[WIDE_PATH_SIZE];
    wchar_t target[WIDE_PATH_SIZE];
    if (!widenPath(from, source, WIDE_PATH_SIZE) || !widenPath(to, target, WIDE_PATH_SIZE)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    // Write-through: the call returns once the new name is on the disk.
    return MoveFileExW(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 1
               : failed();
}

int32_t fileRemove(const char* path) {
    wchar_t wide[WIDE_PATH_SIZE];
    return widenPath(path, wide, WIDE_PATH_SIZE) && DeleteFileW(wide) ? 1 : failed();
}

// Folders are never open as descriptors on Windows (posix_compat.h): nothing to remove from.
int32_t fileRemoveIn(int, const char*) {
    errno = ENOSYS;
    return 0;
}

int32_t fileMakeFolder(const char* path) {
    wchar_t wide[WIDE_PATH_SIZE];
    if (!widenPath(path, wide, WIDE_PATH_SIZE)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    if (CreateDirectoryW(wide, nullptr)) {
        return 1;
    }
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesW(wide);
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return 1;
    }
    errno = error == ERROR_ALREADY_EXISTS ? ENOTDIR : errnoOf(error);
    return 0;
}

// The mutex's name: the folder's final path (links and short names resolved), in lower case,
// hashed, so that every spelling of one folder takes the same lock.
int32_t folderLockName(const char* folder, wchar_t* name, size_t size) {
    wchar_t wide[WIDE_PATH_SIZE];
    if (!widenPath(folder, wide, WIDE_PATH_SIZE)) {
        return 0;
    }
    HANDLE dir = CreateFileW(wide, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        return failed();
    }
    wchar_t final[WIDE_PATH_SIZE];
    DWORD n = GetFinalPathNameByHandleW(dir, final, WIDE_PATH_SIZE, FILE_NAME_NORMALIZED);
    CloseHandle(dir);
    if (n == 0 || n >= static_cast<DWORD>(WIDE_PATH_SIZE)) {
        return failed();
    }
    CharLowerBuffW(final, n);
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (DWORD i = 0; i < n; i++) {
        hash = (hash ^ final[i]) * 1099511628211ull;
    }
    std::swprintf(name, size, L"Local\\karvold-folder-%016llx",
                  static_cast<unsigned long long>(hash));
    return 1;
}

int32_t fileLockFolder(const char* folder, int* fd) {
    int32_t slot = 0;
    while (slot < LOCKS_MAX && heldLocks[slot] != nullptr) slot++;
    wchar_t name[64];
    if (slot == LOCKS_MAX || !folderLockName(folder, name, 64)) {
        return 0;
    }
    HANDLE lock = CreateMutexW(nullptr, FALSE, name);
    if (lock == nullptr) {
        return failed();
    }
    // An abandoned mutex (its holder ended mid-save) is ours now: the save's own steps never
    // leave the file half made, and its leftovers are cleared under the lock.
    DWORD waited = WaitForSingleObject(lock, LOCK_WAIT_MS);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(lock);
        return 0;
    }
    heldLocks[slot] = lock;
    *fd = slot;
    return 1;
}

void fileUnlockFolder(int fd) {
    if (fd < 0 || fd >= LOCKS_MAX || heldLocks[fd] == nullptr) {
        return;
    }
    ReleaseMutex(heldLocks[fd]);
    CloseHandle(heldLocks[fd]);
    heldLocks[fd] = nullptr;
}
