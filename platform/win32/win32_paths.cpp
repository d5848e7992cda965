// The Windows game's folders: its files beside the .exe, its own files in the roaming
// application data folder, or beside the .exe in a portable game.
#include "platform/win32/win32_paths.h"

#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "game/platform.h"
#include "platform/win32/win32_text.h"
#include "storage/game_files.h"
#include "storage/hiscore.h"

// Turns the program's place, the --data argument and the roaming application data folder into the
// paths the rest of the game opens. chooseFolders must run first: it fills dataPrefix, ownFolder
// and settingsPath, which start empty and which the later functions only read. gameFile then
// builds its paths from dataPrefix, while makeOwnFolder, settingsFile and isGameOwnFile work from
// the other two. Nothing here locks these buffers.
static char dataPrefix[GAME_PATH_SIZE] = "";
static char ownFolder[GAME_PATH_SIZE] = "";
static char filePath[GAME_PATH_SIZE];
static char settingsPath[GAME_PATH_SIZE];

// Adds a slash only where folder is not empty and lacks one, so "C:/g" with "data/" gives
// "C:/g/data/". Returns 0 when the result does not fit, and out then holds a cut-off path that
// must not be used.
static int32_t joinPath(char* out, size_t size, const char* folder, const char* name) {
    size_t length = std::strlen(folder);
    const char* slash = length > 0 && folder[length - 1] != '/' ? "/" : "";
    int written = std::snprintf(out, size, "%s%s%s", folder, slash, name);
    return written >= 0 && static_cast<size_t>(written) < size;
}

// The 0x20 bit folds a drive letter to lower case. The tests run left to right and stop at a
// terminator, so "" and "C" are never read past their end. "C:name" is refused, being relative to
// the drive's current folder.
static int32_t isAbsolute(const char* path) {
    return path != nullptr &&
           ((((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':' &&
             (path[2] == '/' || path[2] == '\\')) ||
            ((path[0] == '/' || path[0] == '\\') && (path[1] == '/' || path[1] == '\\')));
}

int32_t chooseOwnFolder(const char* exeFolder, int32_t portable, const char* appData, char* out,
                        size_t size) {
    if (portable) {
        int written = std::snprintf(out, size, "%s", exeFolder);
        return written >= 0 && static_cast<size_t>(written) < size;
    }
    // An empty appData stops here; joined, it would give a bare "karvold" relative to the current
    // directory.
    if (!isAbsolute(appData)) {
        return 0;
    }
    if (!joinPath(out, size, appData, "karvold")) {
        return 0;
    }
    for (char* c = out; *c != '\0'; c++) {
        if (*c == '\\') *c = '/';
    }
    return 1;
}

static int32_t failFolders(const char* what) {
    std::fprintf(stderr, "karvold: %s\n", what);
    return 0;
}

// The .exe's own folder, '/'-separated, without its last slash.
static int32_t exeFolderOf(char* out, size_t size) {
    wchar_t wide[WIDE_PATH_SIZE];
    DWORD n = GetModuleFileNameW(nullptr, wide, WIDE_PATH_SIZE);
    // A path that was cut to fit returns the buffer's size as n, so n at the limit counts as
    // failure.
    if (n == 0 || n >= static_cast<DWORD>(WIDE_PATH_SIZE) || !narrowPath(wide, out, size)) {
        return 0;
    }
    // "C:/x.exe" becomes "C:", to which joinPath puts the slash back.
    char* slash = std::strrchr(out, '/');
    if (slash != nullptr) *slash = '\0';
    return 1;
}

static int32_t isFile(const char* path) {
    wchar_t wide[WIDE_PATH_SIZE];
    DWORD attributes =
        widenPath(path, wide, WIDE_PATH_SIZE) ? GetFileAttributesW(wide) : INVALID_FILE_ATTRIBUTES;
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int32_t chooseFolders(const char* dataFolder) {
    char exeFolder[GAME_PATH_SIZE];
    if (!exeFolderOf(exeFolder, sizeof exeFolder)) {
        return failFolders("the program's folder has a name the game cannot use");
    }
    // Joining an empty name only makes sure of the closing slash: "D:/k" becomes "D:/k/".
    if (dataFolder != nullptr ? !joinPath(dataPrefix, sizeof dataPrefix, dataFolder, "")
                              : !joinPath(dataPrefix, sizeof dataPrefix, exeFolder, "data/")) {
        return failFolders("the data folder's name is too long");
    }
    char portableMark[GAME_PATH_SIZE];
    const int32_t portable =
        joinPath(portableMark, sizeof portableMark, exeFolder, "portable.txt") &&
        isFile(portableMark);
    char appData[GAME_PATH_SIZE] = "";
    wchar_t* known = nullptr;
    if (!portable && SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &known) == S_OK) {
        // An empty appData makes chooseOwnFolder fail below, which ends in the message about the
        // missing folder.
        if (!narrowPath(known, appData, sizeof appData)) appData[0] = '\0';
    }
    // The shell allocates this string, and it is freed on every path; null, as in a portable game,
    // is accepted.
    CoTaskMemFree(known);
    if (!chooseOwnFolder(exeFolder, portable, appData, ownFolder, sizeof ownFolder) ||
        !joinPath(settingsPath, sizeof settingsPath, ownFolder, "karvold.cfg")) {
        return failFolders(portable ? "the program's folder's name is too long"
                                    : "no application data folder for the high score");
    }
    return setHiScoreFolder(ownFolder) ? 1 : failFolders("the high score's folder is too long");
}

// Every call writes the one filePath buffer, and isGameOwnFile calls this too, so a result does
// not survive that check either.
const char* gameFile(const char* name) {
    if (!joinPath(filePath, sizeof filePath, dataPrefix, name)) {
        filePath[0] = '\0';
    }
    return filePath;
}

const char* settingsFile() { return settingsPath; }

int32_t makeOwnFolder() {
    // %APPDATA% is there; only its karvold folder may be missing.
    wchar_t wide[WIDE_PATH_SIZE];
    if (!widenPath(ownFolder, wide, WIDE_PATH_SIZE)) {
        return 0;
    }
    // A folder that already exists counts as success, so this can be called again before each
    // save.
    return CreateDirectoryW(wide, nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

int32_t dataFolderUsable(const char* folder) {
    // Without --data there is nothing to check.
    if (folder == nullptr) {
        return 1;
    }
    wchar_t wide[WIDE_PATH_SIZE];
    const DWORD attributes = widenPath(folder, wide, WIDE_PATH_SIZE) ? GetFileAttributesW(wide)
                                                                     : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "karvold: the data folder '%.200s' does not exist\n", folder);
        return 0;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        std::fprintf(stderr, "karvold: the data folder '%.200s' is not a folder\n", folder);
        return 0;
    }
    return 1;
}

static const char* const DATA_FILES[] = {"karv.bmp", "karv_t.bmp", "karv_demo.rec"};
static const char* const OWN_FILES[] = {"karv_top.txt", "karv_top.txt.tmp", "karvold.cfg"};

int32_t mayKeepSettingsIn(const char* path) {
    // The settings file is tested first because isGameOwnFile also lists it and would refuse the
    // game's usual place.
    return sameGameFile(path, settingsPath) || !isGameOwnFile(path);
}

int32_t isGameOwnFile(const char* path) {
    if (isHiScoreName(path)) {
        return 1;
    }
    char beside[GAME_PATH_SIZE];
    for (const char* name : OWN_FILES) {
        // A name that does not fit after ownFolder is passed over, not treated as a match.
        if (joinPath(beside, sizeof beside, ownFolder, name) && sameGameFile(path, beside)) {
            return 1;
        }
    }
    const char* last = nullptr;
    if (joinPath(beside, sizeof beside, ownFolder, "recordings") &&
        isInFolder(path, beside, &last)) {
        return 1;
    }
    for (const char* name : DATA_FILES) {
        if (sameGameFile(path, gameFile(name))) return 1;
    }
    for (const char* name : CUE_FILES) {
        if (sameGameFile(path, gameFile(name))) return 1;
    }
    return 0;
}
