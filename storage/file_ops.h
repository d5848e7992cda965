// The few file-system calls the high-score file needs, behind a link seam so that tests can
// link a version that fails on purpose. Each returns 1 on success and 0 on failure.
#pragma once
#include <cstddef>
#include <cstdint>

// Opens a file for writing, created if missing and emptied if present (never through a
// symbolic link); stores its descriptor in *fd.
int32_t fileCreate(const char* path, int* fd);
// Writes all n bytes.
int32_t fileWriteAll(int fd, const void* bytes, size_t n);
// Flushes the file's data to the disk.
int32_t fileSync(int fd);
// Closes the descriptor.
int32_t fileClose(int fd);
// Renames from over to, atomically.
int32_t fileRename(const char* from, const char* to);
// Removes a file.
int32_t fileRemove(const char* path);
