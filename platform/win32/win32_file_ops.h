// What the Windows file calls show beyond storage/file_ops.h, for the tests.
#pragma once
#include <cstddef>
#include <cstdint>

// The name of the mutex that is folder's lock, into name (size characters): the same for every
// spelling of one folder. Returns 0 when the folder cannot be opened.
int32_t folderLockName(const char* folder, wchar_t* name, size_t size);
