// Conversions between the game's narrow strings and the W functions' UTF-16, and Win32 error
// codes as errno values.
#include "platform/win32/win32_text.h"

#include <cerrno>
#include <cstring>

// Converts strings with their terminator (length -1), so a buffer without room for it fails the
// call; the path functions then return 0, while widenText leaves an empty string.
int32_t widenPath(const char* path, wchar_t* out, int32_t size) {
    int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, path, -1, out, size);
    return n > 0;
}

int32_t narrowPath(const wchar_t* path, char* out, size_t size) {
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS a lookalike character could be substituted with lossy still
    // FALSE, and the path would name another file.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, -1, out, static_cast<int>(size),
                                nullptr, &lossy);
    if (n <= 0 || lossy) {
        return 0;
    }
    for (char* c = out; *c != '\0'; c++) {
        if (*c == '\\') *c = '/';
    }
    return 1;
}

void widenText(const char* text, wchar_t* out, int32_t size) {
    if (MultiByteToWideChar(CP_UTF8, 0, text, -1, out, size) <= 0) {
        out[0] = L'\0';
    }
    // size must be at least 1: given 0, the call only returns the length needed.
    out[size - 1] = L'\0';
}

int errnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    // ERROR_SUCCESS lands here too, so call this only after a failure.
    default:
        return EIO;
    }
}
