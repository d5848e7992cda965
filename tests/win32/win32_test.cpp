// The Windows-only code on its own, run under Wine: the save's file calls and their failures,
// the frame clock's deadlines, the key names of the settings file and the choice of the folder
// the game keeps its files in.
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "input/bindings.h"
#include "platform/shared/settings.h"
#include "platform/win32/win32_clock.h"
#include "platform/win32/win32_file_ops.h"
#include "platform/win32/win32_keys.h"
#include "platform/win32/win32_paths.h"
#include "storage/file_ops.h"
#include "storage/game_files.h"
#include "storage/hiscore.h"
#include "storage/replace_file.h"
#include "storage/top_table.h"

namespace {

class WindowsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        char base[MAX_PATH];
        ASSERT_GT(GetTempPathA(MAX_PATH, base), 0u);
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(base, "kvt", 0, name), 0u);
        ASSERT_TRUE(DeleteFileA(name));
        ASSERT_TRUE(CreateDirectoryA(name, nullptr));
        dir = name;
        for (char& c : dir) {
            if (c == '\\') c = '/';
        }
    }
    void TearDown() override { EXPECT_TRUE(removeTree(dir)) << dir; }
    // Removes folder and what it holds; a link to a folder is removed, never followed.
    static int32_t removeTree(const std::string& folder) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA((folder + "/*").c_str(), &found);
        while (search != INVALID_HANDLE_VALUE) {
            const std::string name = folder + "/" + found.cFileName;
            const DWORD kind = found.dwFileAttributes;
            if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) {
            } else if ((kind & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
                RemoveDirectoryA(name.c_str()) || DeleteFileA(name.c_str());
            } else if ((kind & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                removeTree(name);
            } else {
                DeleteFileA(name.c_str());
            }
            if (!FindNextFileA(search, &found)) break;
        }
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        return RemoveDirectoryA(folder.c_str()) != 0;
    }
    // path(name) in Windows' own spelling, for the W calls.
    std::wstring widePath(const char* name) const {
        const std::string narrow = path(name);
        std::wstring wide(narrow.begin(), narrow.end());
        for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
        return wide;
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    void write(const char* name, const std::string& bytes) const {
        FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::string read(const char* name) const {
        size_t got = 0;
        char bytes[256];
        if (!readGameFileHead(path(name).c_str(), bytes, sizeof bytes, &got)) return "(unread)";
        return std::string(bytes, got);
    }
    int32_t exists(const char* name) const {
        return GetFileAttributesA(path(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    }
    // A save as the high score's makes it: the folder's lock, then the replace.
    int32_t save(const char* name, const std::string& bytes, int32_t locked) const {
        const std::string prefix = dir + "/";
        const std::string temporary = std::string(name) + ".tmp";
        ReplaceTarget target = {dir.c_str(), prefix.c_str(), temporary.c_str()};
        return replaceFile(&target, path(name).c_str(), bytes.data(), bytes.size(), locked);
    }
    std::string dir;
};

TEST_F(WindowsFiles, ReplaceWritesTheWholeFileAndLeavesNoTemporaryName) {
    // Binary bytes stay as they are: no CR is added before a LF, none taken from CR LF.
    const std::string bytes("\x2a\x00\x0a\x0d\x0a\x1a\xff", 7);
    for (int32_t locked : {1, 0}) {
        SCOPED_TRACE(locked ? "under the lock" : "without the lock");
        write("karv_s.dat", "old!");
        // Leftovers of a save that was killed: cleared under the lock, never somebody's file.
        write("karv_s.dat.tmp", "left");
        write("karv_s.dat.tmp.1.2.bak", "kept");
        ASSERT_EQ(save("karv_s.dat", bytes, locked), 1);
        EXPECT_EQ(read("karv_s.dat"), bytes);
        EXPECT_EQ(exists("karv_s.dat.tmp"), locked ? 0 : 1);
        EXPECT_EQ(read("karv_s.dat.tmp.1.2.bak"), "kept");
        DeleteFileA(path("karv_s.dat.tmp").c_str());
    }
    // A file that is not there yet is made.
    ASSERT_EQ(save("karvold.cfg", "scale = 3\n", 1), 1);
    EXPECT_EQ(read("karvold.cfg"), "scale = 3\n");
}

TEST_F(WindowsFiles, FailedStepsAreFailuresAndKeepTheOldFile) {
    int fd = -1;
    // An existing name is never opened by fileCreate, so never written through.
    write("taken", "mine");
    EXPECT_EQ(fileCreate(path("taken").c_str(), &fd), 0);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read("taken"), "mine");
    // No folder: nothing is made, and errno says why.
    EXPECT_EQ(fileCreate(path("missing/file").c_str(), &fd), 0);
    EXPECT_EQ(errno, ENOENT);
    const std::string nowhere = path("missing") + "/";
    ReplaceTarget target = {path("missing").c_str(), nowhere.c_str(), "karv_s.dat.tmp"};
    EXPECT_EQ(replaceFile(&target, path("missing/karv_s.dat").c_str(), "abcd", 4, 0), 0);
    // A folder in the file's place stays a folder; the temporary file is gone again.
    ASSERT_TRUE(CreateDirectoryA(path("karv_s.dat").c_str(), nullptr));
    EXPECT_EQ(save("karv_s.dat", "abcd", 1), 0);
    EXPECT_NE(GetFileAttributesA(path("karv_s.dat").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_FALSE(exists("karv_s.dat.tmp"));
    // A folder is not a file to read: it reads as missing, and fileRemove never removes one.
    size_t got = 99;
    char bytes[4];
    EXPECT_EQ(readGameFileHead(path("karv_s.dat").c_str(), bytes, sizeof bytes, &got), 1);
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(fileRemove(path("karv_s.dat").c_str()), 0);
    // A folder is made once; a file of that name is no folder.
    EXPECT_EQ(fileMakeFolder(path("made").c_str()), 1);
    EXPECT_EQ(fileMakeFolder(path("made").c_str()), 1);
    EXPECT_EQ(fileMakeFolder(path("taken").c_str()), 0);
}

TEST_F(WindowsFiles, FilesAreToldApartByWhatTheyAreNotByTheirSpelling) {
    write("karv_s.dat", "1234");
    const std::string back = dir + "\\KARV_S.DAT";
    EXPECT_EQ(sameGameFile(path("karv_s.dat").c_str(), back.c_str()), 1);
    write("other", "5678");
    EXPECT_EQ(sameGameFile(path("karv_s.dat").c_str(), path("other").c_str()), 0);
    // A name not made yet is known by its folder and its name.
    EXPECT_EQ(sameGameFile(path("new.tmp").c_str(), (dir + "/NEW.TMP").c_str()), 1);
    EXPECT_EQ(sameGameFile(path("new.tmp").c_str(), path("newer.tmp").c_str()), 0);
    // Every spelling of a folder takes the same lock, and a lock let go of can be taken again.
    ASSERT_TRUE(CreateDirectoryA(path("sub").c_str(), nullptr));
    wchar_t first[64];
    wchar_t second[64];
    ASSERT_EQ(folderLockName(path("sub").c_str(), first, 64), 1);
    ASSERT_EQ(folderLockName((dir + "\\SUB\\").c_str(), second, 64), 1);
    EXPECT_EQ(std::wcscmp(first, second), 0);
    ASSERT_EQ(folderLockName(dir.c_str(), second, 64), 1);
    EXPECT_NE(std::wcscmp(first, second), 0);
    int lock = -1;
    ASSERT_EQ(fileLockFolder(path("sub").c_str(), &lock), 1);
    fileUnlockFolder(lock);
    ASSERT_EQ(fileLockFolder(path("sub").c_str(), &lock), 1);
    fileUnlockFolder(lock);
    EXPECT_EQ(fileLockFolder(path("no-such-folder").c_str(), &lock), 0);
}

// A game of score into the table kept in dir, with its recording; returns the recording's number.
static int32_t saveGame(int32_t score, const char* recording) {
    TopEntry entry = {};
    entry.score = score;
    entry.level = 3;
    entry.speed = 100;
    std::snprintf(entry.initials, sizeof entry.initials, "ABC");
    std::snprintf(entry.date, sizeof entry.date, "2026-12-18");
    TopTable table;
    if (!saveTopEntry(&entry, recording, std::strlen(recording), &table)) return -1;
    for (int32_t i = 0; i < table.count; i++) {
        if (table.entries[i].score == score) return table.entries[i].recording;
    }
    return -1;
}

TEST_F(WindowsFiles, TheTableRemovesStrayRecordingsAndKeepsTheNamedOnes) {
    ASSERT_TRUE(setHiScoreFolder(dir.c_str()));
    ASSERT_TRUE(CreateDirectoryA(path("recordings").c_str(), nullptr));
    write("recordings/5.rec", "stray");
    write("recordings/05.rec", "not a recording's name");
    write("recordings/notes.txt", "mine");
    ASSERT_TRUE(CreateDirectoryA(path("recordings/6.rec").c_str(), nullptr));
    EXPECT_EQ(saveGame(10, "a"), 1);
    EXPECT_EQ(saveGame(20, "b"), 2);
    setHiScoreFolder("");
    // The stray N.rec is gone; the named ones, other names and a folder stay.
    EXPECT_FALSE(exists("recordings/5.rec"));
    EXPECT_EQ(read("recordings/1.rec"), "a");
    EXPECT_EQ(read("recordings/2.rec"), "b");
    EXPECT_EQ(read("recordings/05.rec"), "not a recording's name");
    EXPECT_EQ(read("recordings/notes.txt"), "mine");
    EXPECT_TRUE(exists("recordings/6.rec"));
}

TEST_F(WindowsFiles, ALinkInTheRecordingsFolderPlaceIsLeftAlone) {
    ASSERT_TRUE(CreateDirectoryA(path("mine").c_str(), nullptr));
    write("mine/7.rec", "the player's own");
    // Wine before reparse points says yes and makes nothing.
    if (!CreateSymbolicLinkW(
            widePath("recordings").c_str(), widePath("mine").c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !exists("recordings")) {
        GTEST_SKIP() << "no folder links here";
    }
    ASSERT_TRUE(setHiScoreFolder(dir.c_str()));
    const int32_t recording = saveGame(30, "c");
    setHiScoreFolder("");
    EXPECT_EQ(recording, TOP_NO_RECORDING);
    EXPECT_EQ(read("mine/7.rec"), "the player's own");
    EXPECT_FALSE(exists("mine/1.rec"));
}

TEST(WindowsClock, DeadlinesAreTheFirstCountOfTheMillisecond) {
    struct Case {
        uint64_t frequency;
        uint64_t now;
        uint32_t clockValue;
        uint64_t deadline;  // 0: nothing to wait for
    };
    const Case cases[] = {
        {10000000, 0, 35, 350000},
        {10000000, 349999, 35, 350000},
        {10000000, 350000, 35, 0},  // reached
        {10000000, 350001, 35, 0},
        {10000000, 350000, 34, 0},  // behind
        // A frequency that does not divide a millisecond: the first count at or past it.
        {3579545, 0, 1, 3580},
        {3579545, 0, 1000, 3579545},
        {1000, 5, 40, 40},
        // The 32-bit count wraps: a deadline just past the wrap is still ahead.
        {1000, 0xFFFFFFF0ull, 0x10, 0x100000010ull},
        // Half the count or more ahead is behind, past the wrap.
        {1000, 0, 0x80000000u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frequency) + " at " + std::to_string(c.now));
        const uint64_t deadline = deadlineTicks(c.clockValue, c.now, c.frequency);
        EXPECT_EQ(deadline, c.deadline);
        if (deadline == 0) continue;
        EXPECT_EQ(static_cast<uint32_t>(msOfTicks(deadline, c.frequency)), c.clockValue);
        EXPECT_NE(static_cast<uint32_t>(msOfTicks(deadline - 1, c.frequency)), c.clockValue);
    }
    // A large counter (days of uptime at 10 MHz) does not overflow the millisecond count.
    EXPECT_EQ(msOfTicks(10000000ull * 86400 * 400, 10000000), 1000ull * 86400 * 400);
}

TEST(WindowsClock, TheTimerWaitIsRoundedUpNeverDown) {
    EXPECT_EQ(waitUnits(350000, 0, 10000000), 350000);
    EXPECT_EQ(waitUnits(100, 100, 10000000), 0);
    EXPECT_EQ(waitUnits(100, 200, 10000000), 0);
    // One count at 3.58 MHz is 2.79 units: 3, so the timer never fires early.
    EXPECT_EQ(waitUnits(1, 0, 3579545), 3);
    EXPECT_EQ(waitUnits(35, 0, 1000), 350000);
}

TEST(WindowsKeys, VirtualKeysGetTheSettingsFilesNames) {
    struct Case {
        uint32_t virtualKey;
        int32_t extended;
        uint32_t scanCode;
        uint32_t character;
        const char* name;  // nullptr: no name
    };
    const Case cases[] = {
        {VK_UP, 1, 0x48, 0, "Up"},
        {VK_LEFT, 1, 0x4B, 0, "Left"},
        // The numpad without Num Lock sends the arrows' keys, but not as extended keys.
        {VK_UP, 0, 0x48, 0, "Keypad 8"},
        {VK_NUMPAD8, 0, 0x48, 0, "Keypad 8"},
        {VK_INSERT, 0, 0x52, 0, "Keypad 0"},
        {VK_RETURN, 0, 0x1C, '\r', "Return"},
        {VK_RETURN, 1, 0x1C, '\r', "Keypad Enter"},
        {VK_SPACE, 0, 0x39, ' ', "Space"},
        {'Z', 0, 0x2C, 'Z', "Z"},
        {'W', 0, 0x11, 'W', "W"},
        {'7', 0, 0x08, '7', "7"},
        {VK_F11, 0, 0x57, 0, "F11"},
        {VK_ESCAPE, 0, 0x01, 27, "Escape"},
        {VK_SHIFT, 0, 0x2A, 0, "Left Shift"},
        {VK_SHIFT, 0, 0x36, 0, "Right Shift"},
        {VK_CONTROL, 1, 0x1D, 0, "Right Ctrl"},
        // Punctuation is named by what it types on the layout, lower case letters in capitals.
        {VK_OEM_MINUS, 0, 0x0C, '-', "-"},
        {VK_OEM_PLUS, 0, 0x0D, '=', "="},
        {VK_OEM_1, 0, 0x27, 0x80000000u | '^', "^"},  // a dead key's flag is dropped
        {VK_OEM_3, 0, 0x29, 'o', "O"},
        {0xFF, 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const char* name = keyNameOf(c.virtualKey, c.extended, c.scanCode, c.character);
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.virtualKey;
            continue;
        }
        ASSERT_NE(name, nullptr) << c.name;
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(knownKeyName(c.name), 1) << c.name;
    }
    // Every key a default binding names is one the Windows game knows, so none reads as bad.
    Bindings defaults;
    defaultBindings(&defaults);
    for (const ActionKeys& action : defaults.actions) {
        for (int32_t i = 0; i < action.count; i++) {
            EXPECT_EQ(knownKeyName(action.names[i]), 1) << action.names[i];
        }
    }
    for (const char* unknown : {"Foo", "Keypad 11", "", "F25"}) {
        EXPECT_EQ(knownKeyName(unknown), 0) << unknown;
    }
    EXPECT_EQ(knownKeyName("keypad 8"), 1);  // the file's names compare without case
}

TEST(WindowsFolders, PortableKeepsTheFilesBesideTheProgram) {
    char out[GAME_PATH_SIZE];
    struct Case {
        const char* exeFolder;
        int32_t portable;
        const char* appData;
        const char* folder;  // nullptr: none
    };
    const Case cases[] = {
        {"C:/Games/karvold", 1, "C:\\Users\\me\\AppData\\Roaming", "C:/Games/karvold"},
        {"C:/Games/karvold", 1, nullptr, "C:/Games/karvold"},
        {"C:/Games/karvold", 0, "C:\\Users\\me\\AppData\\Roaming",
         "C:/Users/me/AppData/Roaming/karvold"},
        {"C:/Games/karvold", 0, "\\\\server\\home\\me", "//server/home/me/karvold"},
        // No application data folder, or a relative one, is no place to keep a score.
        {"C:/Games/karvold", 0, nullptr, nullptr},
        {"C:/Games/karvold", 0, "", nullptr},
        {"C:/Games/karvold", 0, "Roaming", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appData != nullptr ? c.appData : "(none)");
        const int32_t chosen = chooseOwnFolder(c.exeFolder, c.portable, c.appData, out, sizeof out);
        EXPECT_EQ(chosen, c.folder != nullptr);
        if (c.folder != nullptr) {
            EXPECT_STREQ(out, c.folder);
        }
    }
    // A name too long for the game's paths is refused, never cut.
    const std::string longName = "C:/" + std::string(GAME_PATH_SIZE, 'a');
    EXPECT_EQ(chooseOwnFolder(longName.c_str(), 1, nullptr, out, sizeof out), 0);
    EXPECT_EQ(chooseOwnFolder("C:/x", 0, longName.c_str(), out, sizeof out), 0);
}

}  // namespace
