// The high-score file: four bytes, least significant first, replaced atomically on save.
#include "storage/hiscore.h"

#include <cstdio>
#include <cstring>

#include "storage/file_ops.h"
#include "storage/game_files.h"
#include "storage/replace_file.h"

static const char HISCORE_NAME[] = "karv_s.dat";
// A save's own temporary file. Under the folder's lock every name that starts so is a leftover
// of a killed save and is cleared away.
static const char TEMPORARY_NAME[] = "karv_s.dat.tmp";

constexpr size_t PATH_SIZE = HISCORE_PATH_SIZE;
// The folder the file lives in, for its lock and its leftovers; "." until setHiScoreFolder names
// another.
static char folder[PATH_SIZE] = ".";
// Empty for the working directory, else the folder and a slash.
static char prefix[PATH_SIZE] = "";
// Cleared by a folder too long to name: then nothing is read and every save fails, rather than
// the file landing somewhere else.
static int32_t folderUsable = 1;

int32_t setHiScoreFolder(const char* path) {
    size_t n = std::strlen(path);
    const char* slash = n > 0 && path[n - 1] != '/' ? "/" : "";
    int32_t fits = n + 1 + sizeof TEMPORARY_NAME + 32 <= PATH_SIZE;
    folderUsable = fits;
    if (!fits) {
        return 0;
    }
    std::snprintf(folder, sizeof folder, "%s", n > 0 ? path : ".");
    std::snprintf(prefix, sizeof prefix, "%s%s", path, slash);
    return 1;
}

// The name inside the folder. Returns 0 when the path does not fit.
static int32_t makePath(char* out, const char* name) {
    if (!folderUsable) {
        return 0;
    }
    int n = std::snprintf(out, PATH_SIZE, "%s%s", prefix, name);
    return n >= 0 && static_cast<size_t>(n) < PATH_SIZE;
}

// The stored value as start-up sees it (missing, odd or short: 0). Returns 0 when a regular
// file is there but cannot be read.
static int32_t readStored(const char* path, int32_t* value) {
    uint8_t bytes[4];
    size_t got = 0;
    if (!fileReadHead(path, bytes, sizeof bytes, &got)) {
        return 0;
    }
    *value = got == sizeof bytes ? static_cast<int32_t>(readLittle32(bytes)) : 0;
    return 1;
}

int32_t loadHiScore() {
    char path[PATH_SIZE];
    int32_t value = 0;
    if (!makePath(path, HISCORE_NAME) || !readStored(path, &value)) {
        return 0;
    }
    return value;
}

static int32_t replaceStored(int32_t value, int32_t locked) {
    char path[PATH_SIZE];
    if (!makePath(path, HISCORE_NAME)) {
        return 0;
    }
    // A file that is there but may not be written keeps its value; so does one that may not be
    // read, whose value is unknown.
    if (!mayReplace(path)) {
        return 0;
    }
    int32_t stored = 0;
    if (!readStored(path, &stored)) {
        return 0;
    }
    uint32_t bits = static_cast<uint32_t>(stored > value ? stored : value);
    unsigned char bytes[4] = {
        static_cast<unsigned char>(bits & 0xFFu),
        static_cast<unsigned char>((bits >> 8) & 0xFFu),
        static_cast<unsigned char>((bits >> 16) & 0xFFu),
        static_cast<unsigned char>((bits >> 24) & 0xFFu),
    };
    const ReplaceTarget target = {folder, prefix, TEMPORARY_NAME};
    return replaceFile(&target, path, bytes, sizeof bytes, locked);
}

int32_t saveHiScore(int32_t value) {
    // Without the lock (no locks on this file system, or a holder that never lets go) the save
    // still happens; it then clears no leftovers, which might be another game's live file.
    int lock = -1;
    int32_t locked = fileLockFolder(folder, &lock);
    int32_t saved = replaceStored(value, locked);
    if (locked) {
        fileUnlockFolder(lock);
    }
    return saved;
}
