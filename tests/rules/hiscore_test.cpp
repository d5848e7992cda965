// The high-score file: its byte format, short and long files, safe replacement under faults,
// files that may not be replaced, and the start-up read-out.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/game.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "storage/game_files.h"
#include "storage/hiscore.h"

// Controls and records of the failing file calls linked into this test.
extern std::string fileOpToFail;
// Tests look for step names such as "sync" in this text and compare their positions to check the
// order, so it has to be cleared before the run being judged.
extern std::string fileOpLog;
extern std::string lastCreatedPath;
extern std::string lastRenameFrom;
extern std::string lastRenameTo;
// Expected back at 0 after a save, whether it succeeded or failed.
extern int openDescriptors;

namespace {

using Bytes = std::vector<unsigned char>;

// A relative name, so it means a different file after each chdir in SetUp.
const char* const FILE_NAME = "karv_s.dat";

void writeFile(const char* name, const Bytes& bytes) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    // data() of an empty vector may be null, so fwrite is skipped. The open with "wb" has already
    // left an empty file.
    if (!bytes.empty()) {
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
}

// The file's bytes, or nothing with exists false when it is missing.
Bytes readFile(const char* name, bool* exists) {
    Bytes bytes;
    FILE* f = std::fopen(name, "rb");
    *exists = f != nullptr;
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<unsigned char>(c));
    std::fclose(f);
    return bytes;
}

// The order of readdir is unspecified, so a caller comparing several names has to sort them first.
// A folder that cannot be opened gives an empty list.
std::vector<std::string> entries(const char* dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir);
    if (d == nullptr) return names;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(d);
    return names;
}

// Deletes depth first. lstat makes a symbolic link count as itself, so it is unlinked and what it
// leads to is left alone. The chmod comes before the listing because a test may leave a folder
// without write permission, and its entries could not be deleted then.
void removeTree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        chmod(path.c_str(), 0700);
        for (const std::string& name : entries(path.c_str())) removeTree(path + "/" + name);
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

// Every test runs in a fresh empty directory, since the file lives in the working directory.
class RulesHiScore : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        // These controls are globals that outlive a test. One that stopped at a failed ASSERT may
        // have left a fault armed, and it would break the next test.
        fileOpToFail.clear();
        fileOpLog.clear();
        lastCreatedPath.clear();
        openDescriptors = 0;
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        char pattern[] = "/tmp/karvold-hiscore-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override {
        // Leave the folder before deleting it: with the working directory gone, getcwd in the next
        // SetUp would fail.
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        removeTree(dir);
    }
    // Only the high-score file may remain: no temporary file, whatever happened.
    void expectOnlyTheFile(bool fileExpected) {
        std::vector<std::string> want;
        if (fileExpected) want.push_back(FILE_NAME);
        // The wanted list holds one name at most, so the unspecified order of entries does not
        // matter.
        EXPECT_EQ(entries("."), want);
        EXPECT_EQ(openDescriptors, 0) << "a descriptor was left open";
    }
    std::string oldDir;
    std::string dir;
};

// One file content and the value a load must give for it. When present is false no file is made
// and bytes is ignored.
struct LoadCase {
    const char* name;
    bool present;
    Bytes bytes;
    int32_t want;
};

// Fewer than four bytes give 0, not a partial value, and bytes after the fourth are ignored. The
// "byte order" row has four different bytes: 04 + 03<<8 + 02<<16 + 01<<24 is 0x01020304, where the
// opposite order would give 0x04030201.
TEST_F(RulesHiScore, LoadReadsFourLittleEndianBytes) {
    const LoadCase cases[] = {
        {"missing", false, {}, 0},
        {"empty", true, {}, 0},
        {"three bytes", true, {0x2A, 0x00, 0x00}, 0},
        {"42", true, {0x2A, 0x00, 0x00, 0x00}, 42},
        {"byte order", true, {0x04, 0x03, 0x02, 0x01}, 0x01020304},
        {"-1", true, {0xFF, 0xFF, 0xFF, 0xFF}, -1},
        {"largest", true, {0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX},
        {"smallest", true, {0x00, 0x00, 0x00, 0x80}, INT32_MIN},
        {"eight bytes", true, {0x2A, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04}, 42},
    };
    for (const LoadCase& c : cases) {
        std::remove(FILE_NAME);
        if (c.present) writeFile(FILE_NAME, c.bytes);
        EXPECT_EQ(loadHiScore(), c.want) << c.name;
    }
}

// On Linux a directory can be opened for reading and only the read fails, so a successful open
// does not prove there is a file.
TEST_F(RulesHiScore, LoadOfADirectoryReadsZero) {
    ASSERT_EQ(mkdir(FILE_NAME, 0755), 0);
    EXPECT_EQ(loadHiScore(), 0);
}

// The value is not below what the file holds before the save, because a save keeps a higher stored
// best and want would not match.
struct SaveCase {
    const char* name;
    bool present;
    Bytes before;
    int32_t value;
    Bytes want;
};

// The "-1" row starts from INT32_MIN for that reason: over a missing file, which counts as 0, the
// save would store 0 instead. The eight-byte and one-byte rows show that the old length does not
// survive.
TEST_F(RulesHiScore, SaveWritesExactlyFourLittleEndianBytes) {
    const SaveCase cases[] = {
        {"new file", false, {}, 42, {0x2A, 0x00, 0x00, 0x00}},
        {"over an old value", true, {0x07, 0x00, 0x00, 0x00}, 42, {0x2A, 0x00, 0x00, 0x00}},
        {"over eight bytes", true, {0x2A, 0, 0, 0, 1, 2, 3, 4}, 42, {0x2A, 0x00, 0x00, 0x00}},
        {"over a short file", true, {0x01}, 0x01020304, {0x04, 0x03, 0x02, 0x01}},
        {"-1", true, {0x00, 0x00, 0x00, 0x80}, -1, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"smallest", true, {0x00, 0x00, 0x00, 0x80}, INT32_MIN, {0x00, 0x00, 0x00, 0x80}},
    };
    for (const SaveCase& c : cases) {
        std::remove(FILE_NAME);
        if (c.present) writeFile(FILE_NAME, c.before);
        EXPECT_EQ(saveHiScore(c.value), 1) << c.name;
        bool exists = false;
        EXPECT_EQ(readFile(FILE_NAME, &exists), c.want) << c.name;
        EXPECT_EQ(loadHiScore(), c.value) << c.name;
        expectOnlyTheFile(true);
    }
}

TEST_F(RulesHiScore, SaveSyncsATemporaryFileBesideTheTargetBeforeRenaming) {
    writeFile(FILE_NAME, {0x07, 0, 0, 0});
    ASSERT_EQ(saveHiScore(9), 1);
    size_t write = fileOpLog.find("write");
    size_t sync = fileOpLog.find("sync");
    size_t rename = fileOpLog.find("rename");
    // npos is the largest size_t, so a step missing from the log has to be ruled out first: with
    // no rename logged, the check that sync comes before rename would pass.
    ASSERT_NE(write, std::string::npos) << fileOpLog;
    ASSERT_NE(sync, std::string::npos) << fileOpLog;
    ASSERT_NE(rename, std::string::npos) << fileOpLog;
    EXPECT_LT(write, sync) << fileOpLog;
    EXPECT_LT(sync, rename) << fileOpLog;
    EXPECT_EQ(lastRenameFrom, lastCreatedPath);
    // Same directory as the target (the working directory), so the rename cannot cross devices.
    std::string tempDir = ".";
    size_t slash = lastCreatedPath.rfind('/');
    // Keeping the slash makes the folder of a file directly under the root "/" and not an empty
    // path.
    if (slash != std::string::npos) tempDir = lastCreatedPath.substr(0, slash + 1);
    struct stat a, b;
    ASSERT_EQ(stat(tempDir.c_str(), &a), 0);
    ASSERT_EQ(stat(".", &b), 0);
    // Inode numbers match however the folder is spelled, be it ".", "./" or an absolute path.
    EXPECT_EQ(a.st_ino, b.st_ino) << lastCreatedPath;
    EXPECT_NE(lastCreatedPath, std::string(FILE_NAME));
    expectOnlyTheFile(true);
}

TEST_F(RulesHiScore, FailingStepKeepsTheOldValueAndLeavesNoTemporaryFile) {
    // The reason each stand-in gives for its failure, as the save must name it.
    const struct {
        const char* step;
        const char* reason;
    } steps[] = {{"create", "No space left on device"},
                 {"write", "No space left on device"},
                 {"sync", "Input/output error"},
                 {"rename", "Invalid cross-device link"},
                 {"close", "Input/output error"}};
    for (const auto& failing : steps) {
        const char* step = failing.step;
        for (bool present : {true, false}) {
            std::remove(FILE_NAME);
            // The fifth byte tells an untouched file from a rewritten one: both would load as 42,
            // but a save leaves only four bytes.
            if (present) writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00, 0x09});
            fileOpToFail = step;
            // Without this, a step logged by the previous run would pass the "not reached" check
            // below.
            fileOpLog.clear();
            SCOPED_TRACE(::testing::Message()
                         << "failing " << step << (present ? "" : ", no old file"));
            // 7 is below the stored 42, yet the failing step must still be reached: a save goes
            // through all its steps even when the old best is the one it keeps.
            EXPECT_EQ(saveHiScore(7), 0);
            ASSERT_NE(fileOpLog.find(step), std::string::npos) << "not reached: " << fileOpLog;
            EXPECT_EQ(std::string(hiScoreSaveProblem()),
                      std::string("cannot save the high score to 'karv_s.dat': ") + failing.reason);
            bool exists = false;
            Bytes after = readFile(FILE_NAME, &exists);
            EXPECT_EQ(exists, present);
            if (present) {
                EXPECT_EQ(after, (Bytes{0x2A, 0x00, 0x00, 0x00, 0x09}));
            }
            // The fault is still armed during this load, and the old value must be readable all
            // the same.
            EXPECT_EQ(loadHiScore(), present ? 42 : 0);
            expectOnlyTheFile(present);
            fileOpToFail.clear();
        }
    }
}

// A close that fails may have lost the written bytes (an NFS server's late write error), so the
// temporary file is not trusted: the old value stays and the save says it failed.
TEST_F(RulesHiScore, FailingCloseKeepsTheOldValue) {
    writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00});
    fileOpToFail = "close";
    // 7000 beats the stored 42, so if the failed close were ignored the file would change and the
    // check below would show it.
    EXPECT_EQ(saveHiScore(7000), 0);
    bool exists = false;
    EXPECT_EQ(readFile(FILE_NAME, &exists), (Bytes{0x2A, 0, 0, 0}));
    expectOnlyTheFile(true);
}

TEST_F(RulesHiScore, StaleTemporaryFileFromAKilledRunDoesNotBlockSaving) {
    writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00});
    // The failed rename is only a way to learn the temporary name, which lastCreatedPath then
    // holds. That save clears up after itself, so the leftover has to be written by hand below.
    fileOpToFail = "rename";
    ASSERT_EQ(saveHiScore(7), 0);
    ASSERT_FALSE(lastCreatedPath.empty());
    std::string temp = lastCreatedPath;
    fileOpToFail.clear();
    writeFile(temp.c_str(), {0x07, 0x00});  // as a run killed before its rename left it
    EXPECT_EQ(saveHiScore(50), 1);
    // 50 is above the stored 42, so reading it back proves this save took effect.
    EXPECT_EQ(loadHiScore(), 50);
    expectOnlyTheFile(true);  // the next save clears the leftover away
}

TEST_F(RulesHiScore, DirectoryInThePlaceOfTheFileIsLeftAlone) {
    ASSERT_EQ(mkdir(FILE_NAME, 0755), 0);
    // A file inside makes the folder non-empty, so rmdir could not remove it and any loss of its
    // contents would show.
    writeFile("karv_s.dat/inside", {1, 2, 3});
    EXPECT_EQ(saveHiScore(42), 0);
    struct stat st;
    ASSERT_EQ(stat(FILE_NAME, &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(entries(FILE_NAME), std::vector<std::string>{"inside"});
    // Only names are compared, so the directory itself passes as the one expected entry.
    expectOnlyTheFile(true);
}

TEST_F(RulesHiScore, ReadOnlyFileIsLeftAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00});
    ASSERT_EQ(chmod(FILE_NAME, 0444), 0);
    // A rename needs write permission on the folder, not on the file it replaces, so it would
    // succeed here. The refusal has to come from the save looking at the file's own permissions.
    EXPECT_EQ(saveHiScore(7), 0);
    EXPECT_EQ(loadHiScore(), 42);
    struct stat st;
    ASSERT_EQ(stat(FILE_NAME, &st), 0);
    // A replacement file or a chmod by the save would show as a different mode.
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    expectOnlyTheFile(true);
}

TEST_F(RulesHiScore, UnwritableDirectoryIsLeftAlone) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write any directory";
    writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00});
    // Without write permission on the folder no name in it can be created, renamed or removed,
    // though the score can still be read.
    ASSERT_EQ(chmod(".", 0555), 0);
    EXPECT_EQ(saveHiScore(7), 0);
    EXPECT_EQ(loadHiScore(), 42);
    chmod(".", 0700);
    expectOnlyTheFile(true);
}

// The file at start-up, then the hiScore global and the window caption that initSession must
// leave.
struct SessionCase {
    bool present;
    Bytes bytes;
    int32_t hiScore;
    const char* caption;
};

// The stored value and its display are separate: -1 is kept in hiScore but the caption stays the
// plain name, as it does for 0. The two-byte file counts as 0, not 5. The row with 1 is the
// smallest value that is shown.
TEST_F(RulesHiScore, StartUpShowsOnlyAPositiveHighScore) {
    const SessionCase cases[] = {
        {false, {}, 0, "karvold"},
        {true, {0x00, 0x00, 0x00, 0x00}, 0, "karvold"},
        {true, {0xFF, 0xFF, 0xFF, 0xFF}, -1, "karvold"},
        {true, {0x05, 0x00}, 0, "karvold"},
        {true, {0x01, 0x00, 0x00, 0x00}, 1, "HI-SCORE:1"},
        {true, {0xFF, 0xFF, 0xFF, 0x7F}, INT32_MAX, "HI-SCORE:2147483647"},
    };
    for (const SessionCase& c : cases) {
        // SetUp runs once for the whole table, so each row has to start from fresh rules and a
        // fresh headless platform itself.
        resetRules();
        headlessReset();
        std::remove(FILE_NAME);
        if (c.present) writeFile(FILE_NAME, c.bytes);
        // Every key starts as held and pressed, so the zeros checked below can only come from
        // clearing during initSession.
        for (KeySlot& key : keys) key = KeySlot{1, 1};
        EXPECT_EQ(initSession(), 1);
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(hiScore, c.hiScore);
        EXPECT_EQ(std::string(headlessCaption()), c.caption);
        for (const KeySlot& key : keys) {
            EXPECT_EQ(key.held, 0);
            EXPECT_EQ(key.pressed, 0);
        }
    }
}

// What a killed save, a careless hand or an attacker may leave at the temporary names.
enum class Stale { LEFTOVER, HARD_LINK, SYMLINK, DANGLING_SYMLINK, FIFO, DIRECTORY, UNIQUE };

struct StaleCase {
    const char* name;
    Stale what;
};

// Each row puts one kind of obstacle at a temporary name and saves twice. Both saves must succeed,
// the file "outside" must keep its bytes, and of the obstacles only the directory may remain.
TEST_F(RulesHiScore, NoStaleNameBlocksASaveOrIsWrittenThrough) {
    const StaleCase cases[] = {
        {"leftover file", Stale::LEFTOVER},
        {"hard link to another file", Stale::HARD_LINK},
        {"symbolic link to another file", Stale::SYMLINK},
        {"dangling symbolic link", Stale::DANGLING_SYMLINK},
        {"FIFO", Stale::FIFO},
        {"directory", Stale::DIRECTORY},
        {"leftover under a unique name", Stale::UNIQUE},
    };
    const Bytes outsideBytes = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    const char* const temp = "karv_s.dat.tmp";
    for (const StaleCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the folder without deleting it, because it is the working directory. The names
        // are collected before the first removal.
        for (const std::string& name : entries(".")) removeTree(name);
        writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00});
        writeFile("outside", outsideBytes);
        switch (c.what) {
        case Stale::LEFTOVER:
            writeFile(temp, {0x07});
            break;
        case Stale::HARD_LINK:
            ASSERT_EQ(link("outside", temp), 0);
            break;
        case Stale::SYMLINK:
            ASSERT_EQ(symlink("outside", temp), 0);
            break;
        case Stale::DANGLING_SYMLINK:
            ASSERT_EQ(symlink("nowhere", temp), 0);
            break;
        case Stale::FIFO:
            // Opening a FIFO for writing waits for a reader, so a save that opened this name in
            // the ordinary way would hang, not fail.
            ASSERT_EQ(mkfifo(temp, 0600), 0);
            break;
        case Stale::DIRECTORY:
            ASSERT_EQ(mkdir(temp, 0755), 0);
            // With a file inside, the folder can be removed neither by unlink nor by rmdir, so the
            // save has to choose another temporary name.
            writeFile("karv_s.dat.tmp/inside", {1});
            break;
        case Stale::UNIQUE:
            // The longer form of temporary name adds two numbers to ".tmp". This one imitates a
            // leftover of another process, which the save must recognise by its form alone.
            writeFile("karv_s.dat.tmp.99999.0", {0x07});
            break;
        }
        // Not names a save makes, only near them: a user's files, kept.
        const char* const nearMisses[] = {"karv_s.dat.tmp-notes", "karv_s.dat.tmp.1.2.bak",
                                          "karv_s.dat.tmp.1",     "karv_s.dat.tmp.1.2.3",
                                          "karv_s.dat.tmp.1.",    "karv_s.dat.tmp..2",
                                          "karv_s.dat.tmpx",      "x.karv_s.dat.tmp"};
        // Each breaks the form ".tmp" or ".tmp.number.number" in one way: one number, three
        // numbers, an empty part, something added at the end or in front. A clean-up that matched
        // by prefix alone would delete most of them.
        for (const char* name : nearMisses) writeFile(name, {'n'});
        // Both values are above the 42 in the file, so each is really stored, and both fit in one
        // byte, so the other three bytes are 0.
        for (int32_t value : {50, 60}) {  // the second save steps around what the first left
            EXPECT_EQ(saveHiScore(value), 1);
            bool exists = false;
            EXPECT_EQ(readFile(FILE_NAME, &exists),
                      (Bytes{static_cast<unsigned char>(value), 0, 0, 0}));
        }
        bool exists = false;
        EXPECT_EQ(readFile("outside", &exists), outsideBytes) << "written through";
        // "nowhere" is not in this list, so a file created through the dangling link fails the
        // comparison too.
        std::vector<std::string> want = {FILE_NAME, "outside"};
        want.insert(want.end(), std::begin(nearMisses), std::end(nearMisses));
        // The other obstacles are expected to be gone, cleared away by the save.
        if (c.what == Stale::DIRECTORY) want.push_back(temp);
        std::vector<std::string> got = entries(".");
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(openDescriptors, 0);
    }
}

// What the file holds, the value given to the save, and the value that must be there afterwards:
// the larger of the two, with a short or missing file counting as 0.
struct BestCase {
    const char* name;
    bool present;
    Bytes stored;
    int32_t value;
    int32_t want;
};

// The close of another game may have stored a higher best since this one started.
TEST_F(RulesHiScore, ACloseNeverLowersTheStoredBest) {
    // F4 01 00 00 is 0xF4 + 0x01<<8 = 244 + 256 = 500, and 2C 01 00 00 is 44 + 256 = 300. In the
    // negative row FF FF FF FF is -1, which is above -5 and so stays; an unsigned comparison would
    // get the mixed-sign rows wrong.
    const BestCase cases[] = {
        {"lower than the file", true, {0xF4, 0x01, 0x00, 0x00}, 300, 500},
        {"higher than the file", true, {0x2C, 0x01, 0x00, 0x00}, 500, 500},
        {"equal", true, {0xF4, 0x01, 0x00, 0x00}, 500, 500},
        {"negative below a negative file", true, {0xFF, 0xFF, 0xFF, 0xFF}, -5, -1},
        {"eight bytes, lower", true, {0xF4, 0x01, 0x00, 0x00, 9, 9, 9, 9}, 3, 500},
        {"short file counts as 0", true, {0xF4, 0x01}, -3, 0},
        {"missing file counts as 0", false, {}, -3, 0},
    };
    for (const BestCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(FILE_NAME);
        if (c.present) writeFile(FILE_NAME, c.stored);
        // Keeping the stored best counts as success, not as a failed save.
        EXPECT_EQ(saveHiScore(c.value), 1);
        bool exists = false;
        Bytes after = readFile(FILE_NAME, &exists);
        // The file is brought to four bytes even when the stored best wins: the eight-byte file
        // loses its tail, the two-byte file becomes a full 0, and the missing one is created.
        EXPECT_EQ(after.size(), 4u);
        EXPECT_EQ(loadHiScore(), c.want);
        expectOnlyTheFile(true);
    }
}

TEST_F(RulesHiScore, AFileThatCannotBeReadIsLeftAlone) {
    const Bytes before = {0x2A, 0x00, 0x00, 0x00};
    writeFile(FILE_NAME, before);
    fileOpToFail = "read";
    // A load answers 0 both for a missing file and for one it cannot read. The save must tell them
    // apart, or it would take the unreadable best for 0 and write 7000 over it.
    EXPECT_EQ(loadHiScore(), 0);
    EXPECT_EQ(saveHiScore(7000), 0);
    fileOpToFail.clear();
    bool exists = false;
    EXPECT_EQ(readFile(FILE_NAME, &exists), before);
    expectOnlyTheFile(true);
    if (geteuid() != 0) {  // the real thing, where permissions bind
        // Mode 0200 allows writing but not reading, so a check for write permission alone would
        // let this save through. The mode goes back to 0600 below so that the test itself can read
        // the bytes.
        ASSERT_EQ(chmod(FILE_NAME, 0200), 0);
        EXPECT_EQ(saveHiScore(7000), 0);
        ASSERT_EQ(chmod(FILE_NAME, 0600), 0);
        EXPECT_EQ(readFile(FILE_NAME, &exists), before);
    }
}

enum class Odd { FIFO, DEVICE, SYMLINK_TO_DEVICE, SYMLINK_TO_FILE };

// loads is the value a load must give. Being non-zero, it also marks the row whose name leads to a
// regular file and must open.
struct OddCase {
    const char* name;
    Odd what;
    int32_t loads;
};

// Nothing but a regular file is read, and looking never blocks: a FIFO opened for reading
// would wait for a writer that never comes.
TEST_F(RulesHiScore, OnlyARegularFileIsReadAndNothingBlocks) {
    const OddCase cases[] = {
        {"FIFO", Odd::FIFO, 0},
        {"device", Odd::DEVICE, 0},
        {"symbolic link to a device", Odd::SYMLINK_TO_DEVICE, 0},
        {"symbolic link to a file", Odd::SYMLINK_TO_FILE, 42},
    };
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : entries(".")) removeTree(name);
        switch (c.what) {
        case Odd::FIFO:
            ASSERT_EQ(mkfifo(FILE_NAME, 0644), 0);
            break;
        case Odd::DEVICE:
            // Making a device node usually needs root. The continue leaves the switch and goes on
            // to the next row, so none of the checks below run for this one.
            if (mknod(FILE_NAME, S_IFCHR | 0644, makedev(1, 5)) != 0) {  // /dev/zero
                continue;  // not allowed here; the symbolic link to /dev/zero stands in
            }
            break;
        case Odd::SYMLINK_TO_DEVICE:
            ASSERT_EQ(symlink("/dev/zero", FILE_NAME), 0);
            break;
        case Odd::SYMLINK_TO_FILE:
            writeFile("real", {0x2A, 0x00, 0x00, 0x00});
            ASSERT_EQ(symlink("real", FILE_NAME), 0);
            break;
        }
        EXPECT_EQ(loadHiScore(), c.loads);
        // Stays -1 if the open hands out no descriptor, which is what the close below tests for.
        int fd = -1;
        int64_t size = 0;
        EXPECT_EQ(openGameFile(FILE_NAME, &fd, &size),
                  c.loads != 0 ? GAME_FILE_OPEN : GAME_FILE_MISSING);
        if (fd >= 0) close(fd);
        // The close counts the odd file as missing and puts a real one in its place; a link
        // to a regular file is saved through (the file it leads to is replaced).
        EXPECT_EQ(saveHiScore(7), 1);
        // In the row with the link to a file the stored 42 is above 7 and stays. The others count
        // as missing, so 7 is stored.
        EXPECT_EQ(loadHiScore(), c.loads > 7 ? c.loads : 7);
        struct stat st;
        // lstat looks at the name itself: for the link to a device a regular file must now stand
        // where the link was, while for the link to a file it is "real" that is checked.
        ASSERT_EQ(lstat(c.what == Odd::SYMLINK_TO_FILE ? "real" : FILE_NAME, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        ASSERT_EQ(stat("/dev/zero", &st), 0);
        EXPECT_TRUE(S_ISCHR(st.st_mode)) << "what the link leads to was touched";
        EXPECT_EQ(openDescriptors, 0);
    }
}

TEST_F(RulesHiScore, WithoutTheLockTheSaveStillHappensAndTouchesNoOtherName) {
    writeFile(FILE_NAME, {0x2A, 0x00, 0x00, 0x00});
    writeFile("karv_s.dat.tmp", {0x07});  // perhaps another game's file, mid-save
    // Without the lock the save cannot know whether the existing temporary file is a leftover or
    // in use by another game. It must therefore remove nothing and work under a different
    // temporary name.
    fileOpToFail = "lock";
    EXPECT_EQ(saveHiScore(50), 1);
    EXPECT_EQ(loadHiScore(), 50);
    EXPECT_EQ(fileOpLog.find("remove"), std::string::npos) << fileOpLog;
    EXPECT_NE(lastCreatedPath, "karv_s.dat.tmp");
    bool exists = false;
    // The other file keeps its single byte, so it was neither truncated nor renamed away.
    EXPECT_EQ(readFile("karv_s.dat.tmp", &exists), Bytes{0x07});
}

TEST_F(RulesHiScore, TheFileCanLiveInAnotherFolder) {
    ASSERT_EQ(mkdir("data", 0755), 0);
    writeFile("data/karv_s.dat", {0x2A, 0x00, 0x00, 0x00});
    ASSERT_EQ(setHiScoreFolder("data"), 1);
    EXPECT_EQ(loadHiScore(), 42);
    EXPECT_EQ(saveHiScore(50), 1);
    EXPECT_EQ(loadHiScore(), 50);
    // The folder setting is not part of the fixture and stays in force from call to call, so it
    // has to be put back before other tests run.
    ASSERT_EQ(setHiScoreFolder(""), 1);
    EXPECT_EQ(entries("data"), std::vector<std::string>{"karv_s.dat"});
    // No score, temporary or other file may appear in the working directory while the folder is
    // set elsewhere.
    EXPECT_EQ(entries("."), std::vector<std::string>{"data"});
    EXPECT_EQ(openDescriptors, 0);
}

struct LinkCase {
    const char* name;
    const char* link;    // what karv_s.dat leads to
    const char* target;  // the file the save must replace
    bool present;        // whether the target holds 42 before
};

// A player who links the score into a synced folder keeps it there: the save replaces the
// file the link leads to, with its temporary file beside that file, and the link stays.
TEST_F(RulesHiScore, ALinkedScoreIsSavedWhereTheLinkLeads) {
    const LinkCase cases[] = {
        {"link beside", "real", "real", true},
        {"link into another folder", "sync/best.dat", "sync/best.dat", true},
        {"absolute link", "", "sync/best.dat", true},
        {"link to a link", "chain", "sync/best.dat", true},
        {"link to a file not made yet", "sync/best.dat", "sync/best.dat", false},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::string& name : entries(".")) removeTree(name);
        ASSERT_EQ(mkdir("sync", 0700), 0);
        if (c.present) writeFile(c.target, {0x2A, 0x00, 0x00, 0x00});
        std::string link = c.link;
        // The absolute path can only be built here, because the scratch folder's name is not known
        // until SetUp has run.
        if (link.empty()) link = dir + "/" + c.target;
        if (link == "chain") {
            // Makes two hops, from karv_s.dat to "chain" to sync/best.dat. A save that followed
            // only the first would replace "chain" with a file and leave the real target at 42.
            ASSERT_EQ(symlink("sync/best.dat", "chain"), 0);
        }
        ASSERT_EQ(symlink(link.c_str(), FILE_NAME), 0);
        // In the last row the link dangles: the load sees a missing file, and the save must create
        // the target, not replace the link.
        EXPECT_EQ(loadHiScore(), c.present ? 42 : 0);
        EXPECT_EQ(saveHiScore(50), 1) << hiScoreSaveProblem();
        bool exists = false;
        EXPECT_EQ(readFile(c.target, &exists), (Bytes{50, 0, 0, 0}));
        struct stat st;
        ASSERT_EQ(lstat(FILE_NAME, &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        // Only the end is compared, so the save may use a relative or an absolute path to the
        // target.
        EXPECT_EQ(lastRenameTo.substr(lastRenameTo.size() - std::strlen(c.target)), c.target);
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the folder part is empty.
        // For a target beside the link both sides may be empty and still match.
        EXPECT_EQ(lastCreatedPath.substr(0, lastCreatedPath.rfind('/') + 1),
                  lastRenameTo.substr(0, lastRenameTo.rfind('/') + 1))
            << "the temporary file is not beside the target";
        EXPECT_EQ(loadHiScore(), 50);
        EXPECT_EQ(openDescriptors, 0);
    }
}

// Someone else's folder is never written through a link: the save fails and says so.
TEST_F(RulesHiScore, ALinkIntoAnotherUsersFolderIsNotFollowed) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    ASSERT_EQ(mkdir("theirs", 0777), 0);
    writeFile("theirs/karv_s.dat", {0x2A, 0x00, 0x00, 0x00});
    ASSERT_EQ(chown("theirs", 65534, 65534), 0);
    ASSERT_EQ(symlink("theirs/karv_s.dat", FILE_NAME), 0);
    // Root could write into this folder whatever its permissions, so the refusal has to come from
    // comparing owners, not from a failing file call.
    EXPECT_EQ(saveHiScore(50), 0);
    // The message names the place the link leads to, not karv_s.dat, so the player can see which
    // folder is meant.
    EXPECT_EQ(std::string(hiScoreSaveProblem()),
              "cannot save the high score to 'theirs/karv_s.dat': the link leads into a folder "
              "of another user");
    bool exists = false;
    EXPECT_EQ(readFile("theirs/karv_s.dat", &exists), (Bytes{0x2A, 0, 0, 0}));
    EXPECT_EQ(entries("theirs"), std::vector<std::string>{"karv_s.dat"});
}

// What --record must refuse: the file itself, where its link leads, and every temporary name,
// whether or not it is there yet, by any name of the folder.
TEST_F(RulesHiScore, TheFileAndItsTemporaryNamesAreKnownByAnyName) {
    ASSERT_EQ(mkdir("data", 0700), 0);
    // Gives the one folder a second name, so comparing path texts is not enough to recognise the
    // file.
    ASSERT_EQ(symlink("data", "also-data"), 0);
    ASSERT_EQ(setHiScoreFolder("data"), 1);
    const struct {
        const char* path;
        int32_t known;
    } cases[] = {
        {"data/karv_s.dat", 1},
        {"also-data/karv_s.dat", 1},
        {"data/karv_s.dat.tmp", 1},
        {"also-data/karv_s.dat.tmp.12.3", 1},
        {"data/karv_s.dat.tmp.1.2.bak", 0},
        {"data/game.rec", 0},
        {"karv_s.dat", 0},
        {"data/karv_s.dat2", 0},
    };
    // In the first pass no score file exists and the name must be recognised by its folder and
    // last part. In the second there is also a file to compare, and the answers must not change.
    for (int32_t made : {0, 1}) {
        if (made) writeFile("data/karv_s.dat", {0x2A, 0, 0, 0});
        for (const auto& c : cases) {
            EXPECT_EQ(isHiScoreName(c.path), c.known) << c.path << (made ? " (file made)" : "");
        }
    }
    writeFile("elsewhere.dat", {0x2A, 0, 0, 0});
    // symlink fails if the name already exists, so the file made in the second pass has to go
    // first.
    std::remove("data/karv_s.dat");
    // A relative link is resolved from the folder that holds it, so "../elsewhere.dat" leads from
    // data back to the working directory.
    ASSERT_EQ(symlink("../elsewhere.dat", "data/karv_s.dat"), 0);
    ASSERT_EQ(link("elsewhere.dat", "hard.dat"), 0);
    EXPECT_EQ(isHiScoreName("elsewhere.dat"), 1);
    // A hard link shares no part of the name or path with the score, so only the identity of the
    // file itself can give it away.
    EXPECT_EQ(isHiScoreName("hard.dat"), 1);
    // The temporary names move to the target's folder but keep the karv_s.dat stem, although the
    // target is called elsewhere.dat.
    EXPECT_EQ(isHiScoreName("karv_s.dat.tmp"), 1) << "beside where the link leads";
    ASSERT_EQ(setHiScoreFolder(""), 1);
}

}  // namespace
