// Text and error codes between the game's narrow strings and the Win32 calls: paths in the
// code page the C runtime uses for its own file calls (UTF-8 where the manifest's code page is
// honoured), UTF-16 for the W functions.
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Room for a path in UTF-16, terminator included.
constexpr int32_t WIDE_PATH_SIZE = 4096;

// path (the C runtime's code page) into out (size characters). Returns 0 when it does not fit
// or does not convert.
int32_t widenPath(const char* path, wchar_t* out, int32_t size);
// A UTF-16 path into out (size bytes) in the C runtime's code page, every '\' turned into '/'
// as the game's own paths are written. Returns 0 when it does not fit or a character has no
// exact counterpart there (a folder the runtime's calls could not reach).
int32_t narrowPath(const wchar_t* path, char* out, size_t size);
// UTF-8 text into out (size characters), for a caption or a message box.
void widenText(const char* text, wchar_t* out, int32_t size);
// errno for a Win32 error code, so that the storage room's messages say what went wrong.
int errnoOf(DWORD error);
