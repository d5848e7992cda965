// The file calls of the game's saves on Windows: a new file made with CREATE_NEW, flushed with
// FlushFileBuffers, moved over the old one with MoveFileExW (replace, write-through), and the
// folder's lock as a named mutex of the folder's own, which Windows lets go of when its holder
// ends however it ends, and which leaves no file behind.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "platform/win32/win32_file_ops.h"
#include "platform/win32/win32_text.h"
#include "storage/file_ops.h"
#include "storage/folder_ops.h"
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

// An open folder of folderOpen: held without FILE_SHARE_DELETE, so that neither it nor a folder
// above it can be renamed, moved or removed while it is open, and its final path keeps naming
// the folder that was opened.
struct OpenFolder {
    HANDLE folder;
    HANDLE find;
    int32_t pending;  // found holds a name not given yet
    WIN32_FIND_DATAW found;
    wchar_t path[WIDE_PATH_SIZE];
};
// Folders open at once: a save walks one at a time.
constexpr int32_t FOLDERS_MAX = 2;
static OpenFolder openFolders[FOLDERS_MAX];

static OpenFolder* folderOf(int folder) {
    return folder >= 0 && folder < FOLDERS_MAX && openFolders[folder].folder != nullptr
               ? &openFolders[folder]
               : nullptr;
}

// Opens path's folder itself, not where a link, junction or other reparse point there leads;
// anything but a plain folder is refused with ENOTDIR. INVALID_HANDLE_VALUE on failure.
static HANDLE openRealFolder(const wchar_t* path, DWORD access, DWORD share) {
    HANDLE dir = CreateFileW(path, access, share, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE) {
        failed();
        return dir;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(dir, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) !=
            FILE_ATTRIBUTE_DIRECTORY) {
        CloseHandle(dir);
        errno = ENOTDIR;
        return INVALID_HANDLE_VALUE;
    }
    return dir;
}

int32_t folderOpen(const char* path, int* folder) {
    int32_t slot = 0;
    while (slot < FOLDERS_MAX && openFolders[slot].folder != nullptr) slot++;
    wchar_t wide[WIDE_PATH_SIZE];
    if (slot == FOLDERS_MAX || !widenPath(path, wide, WIDE_PATH_SIZE)) {
        errno = slot == FOLDERS_MAX ? EMFILE : ENAMETOOLONG;
        return 0;
    }
    OpenFolder* walk = &openFolders[slot];
    HANDLE dir = openRealFolder(wide, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE);
    if (dir == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const int32_t size = WIDE_PATH_SIZE - 2;  // room for "\\*"
    DWORD n = GetFinalPathNameByHandleW(dir, walk->path, size, FILE_NAME_NORMALIZED);
    if (n == 0 || n >= static_cast<DWORD>(size)) {
        CloseHandle(dir);
        errno = ENAMETOOLONG;
        return 0;
    }
    std::wcscpy(walk->path + n, L"\\*");
    walk->find = FindFirstFileW(walk->path, &walk->found);
    walk->path[n] = L'\0';
    walk->pending = walk->find != INVALID_HANDLE_VALUE;
    walk->folder = dir;
    *folder = slot;
    return 1;
}

int32_t folderNextName(int folder, char* name, size_t size) {
    OpenFolder* walk = folderOf(folder);
    while (walk != nullptr && walk->find != INVALID_HANDLE_VALUE) {
        if (!walk->pending && !FindNextFileW(walk->find, &walk->found)) {
            return 0;
        }
        walk->pending = 0;
        const wchar_t* found = walk->found.cFileName;
        if (std::wcscmp(found, L".") != 0 && std::wcscmp(found, L"..") != 0 &&
            narrowPath(found, name, size)) {
            return 1;
        }
    }
    return 0;
}

void folderClose(int folder) {
    OpenFolder* walk = folderOf(folder);
    if (walk == nullptr) {
        return;
    }
    if (walk->find != INVALID_HANDLE_VALUE) FindClose(walk->find);
    CloseHandle(walk->folder);
    walk->folder = nullptr;
}

// Removes name from the open folder: a plain file only (never a folder, nor a link or other
// reparse point), deleted through the handle that was checked, so nothing else is removed.
int32_t fileRemoveIn(int folder, const char* name) {
    const OpenFolder* walk = folderOf(folder);
    wchar_t path[WIDE_PATH_SIZE];
    const size_t length = walk != nullptr ? std::wcslen(walk->path) : 0;
    if (walk == nullptr || name[0] == '\0' || std::strpbrk(name, "/\\:") != nullptr ||
        std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
        !widenPath(name, path + length + 1, static_cast<int32_t>(WIDE_PATH_SIZE - length - 1))) {
        errno = EINVAL;
        return 0;
    }
    std::wmemcpy(path, walk->path, length);
    path[length] = L'\\';
    HANDLE file = CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return failed();
    }
    BY_HANDLE_FILE_INFORMATION info;
    FILE_DISPOSITION_INFO remove = {TRUE};
    int32_t removed = 0;
    if (!GetFileInformationByHandle(file, &info)) {
        failed();
    } else if ((info.dwFileAttributes &
                (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
        errno = EPERM;
    } else if (!SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove)) {
        failed();
    } else {
        removed = 1;
    }
    CloseHandle(file);
    return removed;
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
    if (error != ERROR_ALREADY_EXISTS) {
        errno = errnoOf(error);
        return 0;
    }
    // A link or junction in the folder's place is not the folder: nothing is written through it.
    HANDLE dir = openRealFolder(wide, FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (dir == INVALID_HANDLE_VALUE) {
        errno = ENOTDIR;
        return 0;
    }
    CloseHandle(dir);
    return 1;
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
