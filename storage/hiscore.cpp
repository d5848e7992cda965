// The high-score file: four bytes, least significant first, replaced atomically on save.
#include "storage/hiscore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

int32_t hiScoreFolderPath(char* out, const char* name) { return makePath(out, name); }

const char* hiScoreFolder() { return folder; }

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

// Where a save goes: the high-score file, or the file a symbolic link of that name leads to,
// with the folder that holds it (its lock, its temporary files and leftovers).
struct SaveTarget {
    char file[PATH_SIZE];
    char folder[PATH_SIZE];
    char prefix[PATH_SIZE];  // "" for the working directory, else the folder and a slash
};

// Why the last save failed, as one line's text.
static char saveProblem[PATH_SIZE + 128] = "";

// Notes what went wrong with file; returns 0 for the caller to return.
static int32_t failSave(const char* file, const char* reason) {
    std::snprintf(saveProblem, sizeof saveProblem, "cannot save the high score to '%s': %s", file,
                  reason);
    return 0;
}

static int32_t failSaveErrno(const char* file, int error) {
    return failSave(file, error != 0 ? std::strerror(error) : "the file system refused");
}

const char* hiScoreSaveProblem() { return saveProblem; }

// A name and the folder it is in.
static void setTarget(SaveTarget* target, const char* file) {
    std::snprintf(target->file, sizeof target->file, "%s", file);
    const char* slash = std::strrchr(file, '/');
    if (slash == nullptr) {
        std::snprintf(target->folder, sizeof target->folder, ".");
        target->prefix[0] = '\0';
        return;
    }
    const int length = static_cast<int>(slash - file);
    std::snprintf(target->folder, sizeof target->folder, "%.*s", length == 0 ? 1 : length, file);
    std::snprintf(target->prefix, sizeof target->prefix, "%.*s", length + 1, file);
}

// Follows symbolic links from the high-score name to the file they lead to (which need not be
// there yet): a player may keep the score in a synced folder through a link. A link may lead
// only into a folder of the player's own, so nobody else's link can steer a save.
static int32_t findTarget(SaveTarget* target) {
    char path[PATH_SIZE];
    if (!makePath(path, HISCORE_NAME)) {
        return failSave(HISCORE_NAME, "the folder's name is too long");
    }
    setTarget(target, path);
    int32_t linked = 0;
    for (int32_t hops = 0; hops < 16; hops++) {
        struct stat info;
        if (lstat(target->file, &info) != 0 || !S_ISLNK(info.st_mode)) {
            if (!linked) {
                return 1;
            }
            if (lstat(target->file, &info) == 0 && !S_ISREG(info.st_mode)) {
                // A link to a device, a FIFO or a folder is an odd file like any other: the
                // save puts a real file in the link's place and never touches what it leads to.
                setTarget(target, path);
                return 1;
            }
            if (stat(target->folder, &info) != 0) {
                return failSaveErrno(target->file, errno);
            }
            if (info.st_uid != geteuid()) {
                return failSave(target->file, "the link leads into a folder of another user");
            }
            return 1;
        }
        char leads[PATH_SIZE];
        const ssize_t n = readlink(target->file, leads, sizeof leads - 1);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof leads - 1) {
            return failSaveErrno(target->file, n < 0 ? errno : ENAMETOOLONG);
        }
        leads[n] = '\0';
        char next[PATH_SIZE];
        const int written =
            std::snprintf(next, sizeof next, "%s%s", leads[0] == '/' ? "" : target->prefix, leads);
        if (written < 0 ||
            static_cast<size_t>(written) + sizeof TEMPORARY_NAME + 32 > sizeof next) {
            return failSaveErrno(target->file, ENAMETOOLONG);
        }
        setTarget(target, next);
        linked = 1;
    }
    return failSaveErrno(path, ELOOP);
}

static int32_t replaceStored(const SaveTarget* target, int32_t value, int32_t locked) {
    const char* path = target->file;
    // A file that is there but may not be written keeps its value, as it would if it were
    // opened for writing in place; so does one that may not be read, whose value is unknown.
    if (!mayReplace(path)) {
        return failSaveErrno(path, errno);
    }
    int32_t stored = 0;
    if (!readStored(path, &stored)) {
        return failSaveErrno(path, errno);
    }
    uint32_t bits = static_cast<uint32_t>(stored > value ? stored : value);
    unsigned char bytes[4] = {
        static_cast<unsigned char>(bits & 0xFFu),
        static_cast<unsigned char>((bits >> 8) & 0xFFu),
        static_cast<unsigned char>((bits >> 16) & 0xFFu),
        static_cast<unsigned char>((bits >> 24) & 0xFFu),
    };
    const ReplaceTarget place = {target->folder, target->prefix, TEMPORARY_NAME};
    if (!replaceFile(&place, path, bytes, sizeof bytes, locked)) {
        return failSaveErrno(path, errno);
    }
    return 1;
}

int32_t saveHiScore(int32_t value) {
    saveProblem[0] = '\0';
    SaveTarget target = {};
    if (!findTarget(&target)) {
        return 0;
    }
    // Without the lock (no locks on this file system, or a holder that never lets go) the save
    // still happens; it then clears no leftovers, which might be another game's live file.
    int lock = -1;
    int32_t locked = fileLockFolder(target.folder, &lock);
    int32_t saved = replaceStored(&target, value, locked);
    if (locked) {
        fileUnlockFolder(lock);
    }
    return saved;
}

int32_t isHiScoreName(const char* path) {
    char plain[PATH_SIZE];
    if (!makePath(plain, HISCORE_NAME)) {
        return 0;
    }
    if (sameGameFile(path, plain)) {
        return 1;
    }
    const char* name = nullptr;
    if (isInFolder(path, folder, &name) && isTemporaryName(TEMPORARY_NAME, name)) {
        return 1;
    }
    SaveTarget target = {};
    const int32_t found = findTarget(&target);
    saveProblem[0] = '\0';
    return found && (sameGameFile(path, target.file) || (isInFolder(path, target.folder, &name) &&
                                                         isTemporaryName(TEMPORARY_NAME, name)));
}
