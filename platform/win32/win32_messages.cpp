// Where the Windows game's messages go: the standard handles it was given (a console, a file or
// a pipe) or the console of the program that started it; a game started from Explorer has
// neither, and what it wrote is shown in one message box at the end.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "platform/win32/win32_platform.h"
#include "platform/win32/win32_text.h"

static HANDLE captured = INVALID_HANDLE_VALUE;

static int32_t usable(HANDLE handle) {
    return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
           GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

void openMessages() {
    if (usable(GetStdHandle(STD_ERROR_HANDLE))) {
        return;  // redirected, or a console's: the runtime writes there already
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A failed reopen leaves the stream as it was, writing nowhere, as before.
        if (std::freopen("CONOUT$", "w", stdout) == nullptr) return;
        if (std::freopen("CONOUT$", "w", stderr) == nullptr) return;
        return;
    }
    wchar_t folder[MAX_PATH];
    wchar_t name[MAX_PATH];
    if (GetTempPathW(MAX_PATH, folder) == 0 || GetTempFileNameW(folder, L"kvd", 0, name) == 0) {
        return;
    }
    captured =
        CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (captured == INVALID_HANDLE_VALUE) {
        return;
    }
    HANDLE second = INVALID_HANDLE_VALUE;
    DuplicateHandle(GetCurrentProcess(), captured, GetCurrentProcess(), &second, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    const int out = _open_osfhandle(reinterpret_cast<intptr_t>(second), _O_WRONLY | _O_BINARY);
    if (out >= 0) {
        _dup2(out, 1);
        _dup2(out, 2);
        _close(out);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
    }
}

void closeMessages() {
    std::fflush(stdout);
    std::fflush(stderr);
    if (captured == INVALID_HANDLE_VALUE) {
        return;
    }
    static char text[16384];
    DWORD got = 0;
    SetFilePointer(captured, 0, nullptr, FILE_BEGIN);
    if (ReadFile(captured, text, sizeof text - 1, &got, nullptr) && got > 0) {
        text[got] = '\0';
        static wchar_t wide[16384];
        widenText(text, wide, 16384);
        MessageBoxW(nullptr, wide, L"karvold", MB_OK | MB_ICONINFORMATION);
    }
    CloseHandle(captured);
    captured = INVALID_HANDLE_VALUE;
}
