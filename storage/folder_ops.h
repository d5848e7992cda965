// The walk over a folder's names, beside the file calls of storage/file_ops.h and behind the
// same link seam. Each returns 1 on success and 0 on failure (or at the end of the names).
#pragma once
#include <cstddef>
#include <cstdint>

// Opens the folder at path for reading its names, never through a link: a symbolic link, a
// junction or any other reparse point is refused. *folder is then what fileRemoveIn removes
// from: the folder that was opened, whatever its path leads to meanwhile.
int32_t folderOpen(const char* path, int* folder);
// The folder's next name (never "." or ".."; a name longer than size - 1 bytes is passed over)
// into name; 0 once every name has been given.
int32_t folderNextName(int folder, char* name, size_t size);
// Closes the folder opened by folderOpen.
void folderClose(int folder);
