// The high-score file's real file-system calls, each against what the save relies on it for, in
// a scratch folder: a fresh file or none, never through an existing name or a link, and every
// failure reported as one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "storage/file_ops.h"

namespace {

// Exercises the file calls against the real file system, with nothing stubbed. Each test works in
// a new folder that SetUp makes and TearDown deletes, and dir is the one piece of state through
// which path, write and read find it. A test sets up names with write or plain POSIX calls, runs
// the calls under test, and then reads the bytes back to see what really happened on disk.
class FileOps : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/karvold-fileops-XXXXXX";
        // mkdtemp fills in the X's in place, so pattern has to be a writable array rather than a
        // pointer to a literal.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string path(const char* name) const { return dir + "/" + name; }
    void write(const char* name, const std::string& bytes) const {
        FILE* f = std::fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs(bytes.c_str(), f);
        std::fclose(f);
    }
    std::string read(const char* name) const {
        std::string bytes;
        FILE* f = std::fopen(path(name).c_str(), "rb");
        // A marker instead of an empty string lets one comparison tell a missing file from an
        // empty one.
        if (f == nullptr) return "(missing)";
        // An int, not a char, keeps EOF distinct from a 0xFF byte.
        int c;
        while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
        std::fclose(f);
        return bytes;
    }
    std::string dir;
};

// What stands at the name before fileCreate, and whether it may then create a file there.
enum class Before { NOTHING, FILE, HARD_LINK, LINK_TO_FILE, DANGLING_LINK, DIRECTORY };

TEST_F(FileOps, CreateMakesOnlyAFreshFile) {
    struct Case {
        const char* name;
        Before before;
        int32_t created;
    };
    const Case cases[] = {
        {"nothing there", Before::NOTHING, 1},
        {"an old file (never reopened, so never written without truncation)", Before::FILE, 0},
        {"a hard link to another file", Before::HARD_LINK, 0},
        {"a symbolic link to another file", Before::LINK_TO_FILE, 0},
        {"a dangling symbolic link", Before::DANGLING_LINK, 0},
        {"a directory", Before::DIRECTORY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture gives one folder per test, so each row swaps it by hand. TearDown must come
        // first, because SetUp overwrites dir and the old folder could then no longer be found.
        TearDown();
        SetUp();
        write("other", "precious");
        const std::string temp = path("karv_s.dat.tmp");
        switch (c.before) {
        case Before::NOTHING:
            break;
        case Before::FILE:
            write("karv_s.dat.tmp", "stale bytes");
            break;
        case Before::HARD_LINK:
            ASSERT_EQ(link(path("other").c_str(), temp.c_str()), 0);
            break;
        case Before::LINK_TO_FILE:
            ASSERT_EQ(symlink(path("other").c_str(), temp.c_str()), 0);
            break;
        case Before::DANGLING_LINK:
            // Nothing is made at "nowhere": an open that creates without insisting on a new name
            // would follow the link and make it, which the read of "nowhere" below would show.
            ASSERT_EQ(symlink(path("nowhere").c_str(), temp.c_str()), 0);
            break;
        case Before::DIRECTORY:
            ASSERT_EQ(mkdir(temp.c_str(), 0700), 0);
            break;
        }
        int fd = -1;
        EXPECT_EQ(fileCreate(temp.c_str(), &fd), c.created);
        if (c.created) {
            EXPECT_EQ(fileWriteAll(fd, "1234", 4), 1);
            EXPECT_EQ(fileClose(fd), 1);
            EXPECT_EQ(read("karv_s.dat.tmp"), "1234");
        }
        // Checked for every row, since a write through the hard link or the symbolic link would
        // change these bytes.
        EXPECT_EQ(read("other"), "precious");
        EXPECT_EQ(read("nowhere"), "(missing)");
        if (c.before == Before::FILE) {
            EXPECT_EQ(read("karv_s.dat.tmp"), "stale bytes");
        }
    }
}

// Every failing call says so: a save that believed a failed step would rename a short or
// unsynced file over the best.
TEST_F(FileOps, FailuresAreReportedAsFailures) {
    // /dev/full opens normally and fails each write with "no space", so the failure comes from the
    // write itself.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(fileWriteAll(full, "1234", 4), 0) << "a write to a full disk";
    close(full);

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    EXPECT_EQ(fileSync(pipeFds[1]), 0) << "a sync of something that cannot be synced";
    EXPECT_EQ(fileClose(pipeFds[0]), 1);
    EXPECT_EQ(fileClose(pipeFds[1]), 1);
    // Nothing may open a descriptor between the two closes, or the number could be reused and this
    // call would close the newcomer successfully.
    EXPECT_EQ(fileClose(pipeFds[1]), 0) << "a close of a closed descriptor";

    write("karv_s.dat.tmp", "1234");
    ASSERT_EQ(mkdir(path("karv_s.dat").c_str(), 0700), 0);
    write("karv_s.dat/inside", "x");
    EXPECT_EQ(fileRename(path("karv_s.dat.tmp").c_str(), path("karv_s.dat").c_str()), 0)
        << "a rename over a folder that is not empty";
    // A failed rename must leave its source as it was.
    EXPECT_EQ(read("karv_s.dat.tmp"), "1234");
    EXPECT_EQ(fileRename(path("missing").c_str(), path("karv_s.dat.new").c_str()), 0);
    EXPECT_EQ(fileRemove(path("karv_s.dat").c_str()), 0) << "a folder is never removed";
    EXPECT_EQ(read("karv_s.dat/inside"), "x");
}

TEST_F(FileOps, SyncAndRenameReplaceTheOldFileWhole) {
    // The old text is 24 bytes against 4 new ones, so an overwrite in place without truncation
    // would leave a visible tail.
    write("karv_s.dat", "old bytes, eight or more");
    int fd = -1;
    ASSERT_EQ(fileCreate(path("karv_s.dat.tmp").c_str(), &fd), 1);
    EXPECT_EQ(fileWriteAll(fd, "1234", 4), 1);
    EXPECT_EQ(fileSync(fd), 1);
    EXPECT_EQ(fileClose(fd), 1);
    EXPECT_EQ(fileRename(path("karv_s.dat.tmp").c_str(), path("karv_s.dat").c_str()), 1);
    EXPECT_EQ(read("karv_s.dat"), "1234");
    EXPECT_EQ(read("karv_s.dat.tmp"), "(missing)");
}

}  // namespace
