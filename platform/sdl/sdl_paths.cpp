// Where the window game finds its files: --data, the working directory or the installed data
// folder; and the folder of its high score.
#include "platform/sdl/sdl_paths.h"

#include <SDL.h>
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/platform.h"
#include "platform/shared/settings.h"
#include "storage/game_files.h"
#include "storage/hiscore.h"
#include "storage/replace_file.h"

constexpr int32_t PATH_SIZE = HISCORE_PATH_SIZE;

// The folder of the game files with its trailing slash, or "" for the working directory.
static char dataPrefix[PATH_SIZE] = "";
// The high score's folder, or "" for the working directory.
static char scoreFolder[PATH_SIZE] = "";
static char filePath[PATH_SIZE];

// Writes folder and name into out with one slash between. Returns 0 when it does not fit.
static int32_t joinPath(char* out, const char* folder, const char* name) {
    size_t length = std::strlen(folder);
    const char* slash = length > 0 && folder[length - 1] != '/' ? "/" : "";
    int written = std::snprintf(out, PATH_SIZE, "%s%s%s", folder, slash, name);
    return written >= 0 && written < PATH_SIZE;
}

static int32_t isAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

enum UserData { USER_DATA_FOUND, USER_DATA_NO_HOME, USER_DATA_TOO_LONG };
// The folder findUserData started from.
static const char* userDataBase = "";

// The game's folder in one of the user's base folders: $variable when absolute, else the home
// folder's fallback.
static UserData findUserFolder(char* out, const char* variable, const char* fallback) {
    const char* base = std::getenv(variable);
    if (isAbsolute(base)) {
        userDataBase = base;
        return joinPath(out, base, "karvold") ? USER_DATA_FOUND : USER_DATA_TOO_LONG;
    }
    const char* home = std::getenv("HOME");
    if (!isAbsolute(home)) {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (!isAbsolute(home)) {
        return USER_DATA_NO_HOME;
    }
    userDataBase = home;
    return joinPath(out, home, fallback) ? USER_DATA_FOUND : USER_DATA_TOO_LONG;
}

// The user's data folder: $XDG_DATA_HOME when absolute, else the home folder's .local/share.
static UserData findUserData(char* out) {
    return findUserFolder(out, "XDG_DATA_HOME", ".local/share/karvold");
}

// One line for a folder whose name leaves no room for the game's files; returns 0.
static int32_t tooLong(const char* what, const char* folder) {
    std::fprintf(stderr, "karvold: %s '%.48s...' is too long a name (%zu characters)\n", what,
                 folder, std::strlen(folder));
    return 0;
}

// The installed data folder, from the folder SDL says the program is in.
static int32_t findInstalledData(char* out) {
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return 0;
    }
    int32_t found = joinPath(out, base, KARVOLD_DATA_FROM_BIN "/");
    SDL_free(base);
    return found;
}

static const char LONGEST_DATA_FILE[] = "gamecontrollerdb.txt";

// Set for a portable game, whose settings stay beside its files as its high score does.
static int32_t portable = 0;
static char settingsPath[PATH_SIZE];

int32_t chooseFolders(const char* dataFolder) {
    if (dataFolder == nullptr && access("karv.bmp", F_OK) == 0) {
        portable = 1;
        return 1;  // the portable game: names as they are, the high score beside them
    }
    if (dataFolder != nullptr) {
        // Room for the longest name in it too, or that file alone would go missing unsaid.
        if (!joinPath(filePath, dataFolder, LONGEST_DATA_FILE) ||
            !joinPath(dataPrefix, dataFolder, "")) {
            return tooLong("the data folder", dataFolder);
        }
    } else if (!findInstalledData(dataPrefix)) {
        dataPrefix[0] = '\0';  // nothing to look in: the sheet will be missing
    }
    switch (findUserData(scoreFolder)) {
    case USER_DATA_NO_HOME:
        // No home at all: the working directory is the one place left to keep the score.
        scoreFolder[0] = '\0';
        return 1;
    case USER_DATA_TOO_LONG:
        // Never anywhere else instead: a score kept in the working directory is lost to the
        // next game started elsewhere.
        return tooLong("the high score's folder", userDataBase);
    default:
        break;
    }
    return setHiScoreFolder(scoreFolder) ? 1 : tooLong("the high score's folder", scoreFolder);
}

const char* gameFile(const char* name) {
    if (!joinPath(filePath, dataPrefix, name)) {
        filePath[0] = '\0';
    }
    return filePath;
}

const char* settingsFile() {
    if (portable) {
        return "karvold.cfg";
    }
    char folder[PATH_SIZE];
    if (findUserFolder(folder, "XDG_CONFIG_HOME", ".config/karvold") != USER_DATA_FOUND ||
        !joinPath(settingsPath, folder, "karvold.cfg")) {
        return nullptr;
    }
    return settingsPath;
}

// Every parent first, then the folder itself, as mkdir -p does. Returns 0 when one cannot be
// made.
static int32_t makeFolders(char* path) {
    for (char* at = path + 1;; at++) {
        if (*at != '/' && *at != '\0') {
            continue;
        }
        char kept = *at;
        *at = '\0';
        if (mkdir(path, 0700) != 0 && errno != EEXIST) {
            return 0;
        }
        *at = kept;
        if (kept == '\0') {
            return 1;
        }
    }
}

int32_t makeHiScoreFolder() {
    char path[PATH_SIZE];
    std::memcpy(path, scoreFolder, sizeof path);
    if (path[0] == '\0') {
        return 1;
    }
    return makeFolders(path);
}

int32_t makeFolderOf(const char* file) {
    char path[PATH_SIZE];
    const char* slash = std::strrchr(file, '/');
    if (slash == nullptr || slash == file) {
        return 1;  // the working directory, or the root
    }
    size_t length = static_cast<size_t>(slash - file);
    if (length >= sizeof path) {
        return 0;
    }
    std::memcpy(path, file, length);
    path[length] = '\0';
    return makeFolders(path);
}

// The files in the data folder the game reads, besides the cues.
static const char* const DATA_FILES[] = {"karv.bmp", "karv_t.bmp", "gamecontrollerdb.txt",
                                         "karv_demo.rec"};
// The file kept beside the high score, the top-ten table, and its save's temporary names; every
// file in the folder of the table's recordings is the game's too.
static const char TABLE_FILE[] = "karv_top.txt";
static const char TABLE_TEMPORARY[] = "karv_top.txt.tmp";
static const char TABLE_RECORDINGS[] = "recordings";

// Every file of the game's own but the settings file itself: the score's, the table's, the data
// folder's, and the usual settings file's temporary names.
static int32_t isOtherOwnFile(const char* path) {
    const char* settings = settingsFile();
    if (isHiScoreName(path) || (settings != nullptr && isSettingsTemporaryName(settings, path))) {
        return 1;
    }
    char beside[PATH_SIZE];
    const ReplaceTarget table = {hiScoreFolder(), "", TABLE_TEMPORARY};
    if ((hiScoreFolderPath(beside, TABLE_FILE) && sameGameFile(path, beside)) ||
        isTemporaryPath(&table, path)) {
        return 1;
    }
    const char* last = nullptr;
    if (hiScoreFolderPath(beside, TABLE_RECORDINGS) && isInFolder(path, beside, &last)) {
        return 1;
    }
    for (const char* name : DATA_FILES) {
        if (sameGameFile(path, gameFile(name))) {
            return 1;
        }
    }
    for (const char* name : CUE_FILES) {
        if (sameGameFile(path, gameFile(name))) {
            return 1;
        }
    }
    return 0;
}

// The usual settings file and the one in use, with their temporary names.
static int32_t isSettingsName(const char* path) {
    const char* const both[2] = {settingsFile(), settingsFileInUse()};
    for (const char* settings : both) {
        if (settings != nullptr &&
            (sameGameFile(path, settings) || isSettingsTemporaryName(settings, path))) {
            return 1;
        }
    }
    return 0;
}

int32_t isGameOwnFile(const char* path) { return isOtherOwnFile(path) || isSettingsName(path); }

int32_t mayKeepSettingsIn(const char* path) { return !isOtherOwnFile(path); }
