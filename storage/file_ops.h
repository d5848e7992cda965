// The few file-system calls the high-score file needs, behind a link seam so that tests can
// link a version that fails on purpose. Each returns 1 on success and 0 on failure.
#pragma once
#include <cstddef>
#include <cstdint>

// Reads up to n bytes from the start of path, without ever blocking; *got says how many. A
// missing name, or one that is not a regular file (FIFO, device, directory), reads as 0 bytes
// with success; 0 means a regular file is there but could not be read.
int32_t fileReadHead(const char* path, void* bytes, size_t n, size_t* got);
// Creates a new file for writing (never opening an existing name, never through a symbolic
// link); stores its descriptor in *fd.
int32_t fileCreate(const char* path, int* fd);
// Writes all n bytes.
int32_t fileWriteAll(int fd, const void* bytes, size_t n);
// Flushes the file's data to the disk.
int32_t fileSync(int fd);
// Closes the descriptor.
int32_t fileClose(int fd);
// Renames from over to, atomically, and makes the new name durable.
int32_t fileRename(const char* from, const char* to);
// Makes the folder (0700) unless a folder of that name is there already.
int32_t fileMakeFolder(const char* path);
// Removes a name (a file, a link or a FIFO; never a directory).
int32_t fileRemove(const char* path);
// Removes name (never a directory) from the open folder folderFd, whatever its path leads to now.
int32_t fileRemoveIn(int folderFd, const char* name);
// Takes the exclusive lock of a folder, waiting a few seconds at most for another holder to
// let go; stores the descriptor that holds it in *fd. The kernel lets go when the process ends.
int32_t fileLockFolder(const char* folder, int* fd);
// Lets go of the lock and closes its descriptor.
void fileUnlockFolder(int fd);
