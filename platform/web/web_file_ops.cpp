// The file calls of the high-score code on the page: the high score lives in localStorage, and
// the page writes it through webStoreHiScore, never through these.
#include <cstring>

#include "platform/web/web_platform.h"
#include "storage/file_ops.h"
#include "storage/folder_ops.h"

int32_t fileReadHead(const char* path, void* bytes, size_t n, size_t* got) {
    *got = 0;
    const char* name = std::strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    uint8_t stored[4];
    if (std::strcmp(name, "karv_s.dat") == 0 && webReadHiScore(stored) == 4) {
        *got = n < sizeof stored ? n : sizeof stored;
        std::memcpy(bytes, stored, *got);
    }
    return 1;
}

// A page has no files to write: every step of a save fails, and nothing is changed.
int32_t fileCreate(const char*, int*) { return 0; }
int32_t fileWriteAll(int, const void*, size_t) { return 0; }
int32_t fileSync(int) { return 0; }
int32_t fileClose(int) { return 0; }
int32_t fileRename(const char*, const char*) { return 0; }
int32_t fileRemove(const char*) { return 0; }
int32_t fileMakeFolder(const char*) { return 0; }
int32_t fileRemoveIn(int, const char*) { return 0; }
int32_t folderOpen(const char*, int*) { return 0; }
int32_t folderNextName(int, char*, size_t) { return 0; }
void folderClose(int) {}
int32_t fileLockFolder(const char*, int*) { return 0; }
void fileUnlockFolder(int) {}
