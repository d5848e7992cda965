// The high-score file: four bytes, least significant first, replaced atomically on save.
#include "storage/hiscore.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "storage/file_ops.h"

// The file and its temporary file, in the working directory until setHiScoreFolder names
// another folder. The temporary file has one fixed name, so that a run killed before its rename
// leaves nothing the next save does not overwrite and clear away.
static char hiScoreFile[HISCORE_PATH_SIZE] = "karv_s.dat";
static char temporaryFile[HISCORE_PATH_SIZE] = "karv_s.dat.tmp";

int32_t setHiScoreFolder(const char* folder) {
    const char* slash = folder[0] != '\0' && folder[std::strlen(folder) - 1] != '/' ? "/" : "";
    int file = std::snprintf(hiScoreFile, sizeof hiScoreFile, "%s%skarv_s.dat", folder, slash);
    int temporary =
        std::snprintf(temporaryFile, sizeof temporaryFile, "%s%skarv_s.dat.tmp", folder, slash);
    if (file < 0 || temporary < 0 || temporary >= HISCORE_PATH_SIZE) {
        // Too long to name: nothing is read and every save fails, rather than the file landing
        // somewhere else.
        hiScoreFile[0] = '\0';
        temporaryFile[0] = '\0';
        return 0;
    }
    return 1;
}

int32_t loadHiScore() {
    FILE* file = std::fopen(hiScoreFile, "rb");
    if (file == nullptr) {
        return 0;
    }
    unsigned char bytes[4];
    size_t got = std::fread(bytes, sizeof bytes, 1, file);
    std::fclose(file);
    if (got != 1) {
        return 0;  // fewer than four bytes
    }
    uint32_t value = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                     static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(value);
}

int32_t saveHiScore(int32_t value) {
    // A file that is there but may not be written keeps its value, as it would if it were
    // opened for writing in place.
    if (access(hiScoreFile, F_OK) == 0 && access(hiScoreFile, W_OK) != 0) {
        return 0;
    }
    uint32_t bits = static_cast<uint32_t>(value);
    unsigned char bytes[4] = {
        static_cast<unsigned char>(bits & 0xFFu),
        static_cast<unsigned char>((bits >> 8) & 0xFFu),
        static_cast<unsigned char>((bits >> 16) & 0xFFu),
        static_cast<unsigned char>((bits >> 24) & 0xFFu),
    };
    int fd = -1;
    if (!fileCreate(temporaryFile, &fd)) {
        return 0;  // the directory is not writable
    }
    // The old file is touched only by the rename, so a failure anywhere before it leaves the
    // old value in place; the temporary file is always removed.
    int32_t written = fileWriteAll(fd, bytes, sizeof bytes) && fileSync(fd);
    int32_t closed = fileClose(fd);
    if (written && closed && fileRename(temporaryFile, hiScoreFile)) {
        return 1;
    }
    fileRemove(temporaryFile);
    return 0;
}
