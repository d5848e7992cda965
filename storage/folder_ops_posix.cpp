// The folder walk on POSIX: the folder opened with O_NOFOLLOW and read through fdopendir, so
// that its descriptor is the one unlinkat (fileRemoveIn) removes names from.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "storage/folder_ops.h"

// Folders open at once: a save walks one at a time.
constexpr int32_t FOLDERS_MAX = 4;
static DIR* openFolders[FOLDERS_MAX];

static DIR* folderOf(int folder) {
    for (int32_t i = 0; i < FOLDERS_MAX; i++) {
        if (openFolders[i] != nullptr && dirfd(openFolders[i]) == folder) return openFolders[i];
    }
    return nullptr;
}

int32_t folderOpen(const char* path, int* folder) {
    int32_t slot = 0;
    while (slot < FOLDERS_MAX && openFolders[slot] != nullptr) slot++;
    if (slot == FOLDERS_MAX) {
        return 0;
    }
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (dir == nullptr) {
        if (fd >= 0) close(fd);
        return 0;
    }
    openFolders[slot] = dir;
    *folder = fd;
    return 1;
}

int32_t folderNextName(int folder, char* name, size_t size) {
    DIR* dir = folderOf(folder);
    while (dir != nullptr) {
        const dirent* item = readdir(dir);
        if (item == nullptr) {
            return 0;
        }
        if (std::strcmp(item->d_name, ".") == 0 || std::strcmp(item->d_name, "..") == 0 ||
            std::strlen(item->d_name) >= size) {
            continue;
        }
        std::snprintf(name, size, "%s", item->d_name);
        return 1;
    }
    return 0;
}

void folderClose(int folder) {
    for (int32_t i = 0; i < FOLDERS_MAX; i++) {
        if (openFolders[i] != nullptr && dirfd(openFolders[i]) == folder) {
            closedir(openFolders[i]);
            openFolders[i] = nullptr;
        }
    }
}
