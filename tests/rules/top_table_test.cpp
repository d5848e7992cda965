// The top-ten table: its text read and written, the merge of two games' tables, and the files
// (the recording before the line that names it, a broken table left as it was).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "storage/hiscore.h"
#include "storage/top_table.h"

extern std::string fileOpToFail;
extern std::string fileOpLog;
extern std::string lastRenameTo;
extern bool fileOpFailOnce;

namespace {

std::string readText(const char* name) {
    std::string text;
    FILE* f = std::fopen(name, "rb");
    if (f == nullptr) return "<missing>";
    int c;
    while ((c = std::fgetc(f)) != EOF) text += static_cast<char>(c);
    std::fclose(f);
    return text;
}

void writeText(const char* name, const std::string& text) {
    FILE* f = std::fopen(name, "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TopEntry entry(int32_t score, const char* initials = "ABC", int32_t level = 3) {
    TopEntry e = {};
    e.score = score;
    e.level = level;
    std::snprintf(e.initials, sizeof e.initials, "%s", initials);
    std::snprintf(e.date, sizeof e.date, "2026-12-18");
    e.speed = 100;
    e.recording = TOP_NO_RECORDING;
    return e;
}

class RulesTopTable : public ::testing::Test {
protected:
    void SetUp() override {
        fileOpToFail.clear();
        fileOpFailOnce = false;
        fileOpLog.clear();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldDir = cwd;
        char pattern[] = "/tmp/karvold-top-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setHiScoreFolder("");
    }
    void TearDown() override {
        EXPECT_EQ(chdir(oldDir.c_str()), 0);
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string oldDir;
    std::string dir;
};

const char HEADER[] = "karvold top-ten 1\n";

TEST(RulesTopTableText, ReadsOnlyAWholeTableOfThisVersion) {
    struct Case {
        const char* name;
        std::string text;
        int32_t ok;
        int32_t count;
    };
    const std::string eleven = [] {
        std::string t = HEADER;
        for (int i = 0; i < 11; i++) t += "5 1 AAA 2026-12-18 100 -\n";
        return t + "end\n";
    }();
    const Case cases[] = {
        {"empty table", std::string(HEADER) + "end\n", 1, 0},
        {"two entries, any order",
         std::string(HEADER) + "10 2 A_B 2026-01-02 100 3\n90 9 ??? 2026-12-31 60 -\nend\n", 1, 2},
        {"empty file", "", 0, 0},
        {"header only (cut short)", HEADER, 0, 0},
        {"last line cut", std::string(HEADER) + "10 2 ABC 2026-01-02 100 3\nen", 0, 0},
        {"other version", "karvold top-ten 2\nend\n", 0, 0},
        {"foreign text", "hello\n", 0, 0},
        {"lower-case initials", std::string(HEADER) + "10 2 abc 2026-01-02 100 3\nend\n", 0, 0},
        {"one question mark", std::string(HEADER) + "10 2 A?C 2026-01-02 100 3\nend\n", 0, 0},
        {"bad date", std::string(HEADER) + "10 2 ABC 2026-13-02 100 3\nend\n", 0, 0},
        {"extra word", std::string(HEADER) + "10 2 ABC 2026-01-02 100 3 x\nend\n", 0, 0},
        {"level 0", std::string(HEADER) + "10 0 ABC 2026-01-02 100 3\nend\n", 0, 0},
        {"score out of range", std::string(HEADER) + "2147483648 2 ABC 2026-01-02 100 3\nend\n", 0,
         0},
        {"eleven entries", eleven, 0, 0},
        {"a line after the end", std::string(HEADER) + "end\n10 2 ABC 2026-01-02 100 3\n", 0, 0},
        {"a NUL byte", std::string(HEADER) + std::string("end\n\0", 5), 0, 0},
        // Only what a game writes: the window's three speeds, a level its column shows.
        {"speed 80, level 99999", std::string(HEADER) + "10 99999 ABC 2026-01-02 80 3\nend\n", 1,
         1},
        {"level 100000", std::string(HEADER) + "10 100000 ABC 2026-01-02 100 3\nend\n", 0, 0},
        {"level 2147483647", std::string(HEADER) + "10 2147483647 ABC 2026-01-02 100 3\nend\n", 0,
         0},
        {"speed 50", std::string(HEADER) + "10 2 ABC 2026-01-02 50 3\nend\n", 0, 0},
        {"speed 1", std::string(HEADER) + "10 2 ABC 2026-01-02 1 3\nend\n", 0, 0},
        {"speed 1000", std::string(HEADER) + "10 2 ABC 2026-01-02 1000 3\nend\n", 0, 0},
    };
    for (const Case& c : cases) {
        TopTable table;
        EXPECT_EQ(parseTopTable(c.text.data(), c.text.size(), &table), c.ok) << c.name;
        EXPECT_EQ(table.count, c.count) << c.name;
    }
    // Read best first, and written back the same way, a space as '_'.
    const std::string two =
        std::string(HEADER) + "10 2 A_B 2026-01-02 100 3\n90 9 ??? 2026-12-31 60 -\nend\n";
    TopTable table;
    ASSERT_TRUE(parseTopTable(two.data(), two.size(), &table));
    EXPECT_EQ(table.entries[0].score, 90);
    EXPECT_STREQ(table.entries[1].initials, "A B");
    EXPECT_EQ(table.entries[1].recording, 3);
    char out[TOP_TEXT_SIZE];
    size_t n = formatTopTable(&table, out, sizeof out);
    EXPECT_EQ(std::string(out, n),
              std::string(HEADER) + "90 9 ??? 2026-12-31 60 -\n10 2 A_B 2026-01-02 100 3\nend\n");
}

TEST(RulesTopTableText, MergeKeepsTheTenBestOfBothAndEachGameOnce) {
    struct Case {
        const char* name;
        std::vector<int32_t> first;
        std::vector<int32_t> second;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {"both short", {50, 10}, {30}, {50, 30, 10}},
        {"ten best of both",
         {100, 90, 80, 70, 60, 50, 40, 30, 20, 10},
         {95, 85, 5},
         {100, 95, 90, 85, 80, 70, 60, 50, 40, 30}},
        {"equal scores: first's first", {50}, {50}, {50, 50}},
        {"empty second", {3, 2, 1}, {}, {3, 2, 1}},
    };
    for (const Case& c : cases) {
        TopTable a = {}, b = {}, out;
        for (int32_t s : c.first) a.entries[a.count++] = entry(s, "AAA");
        for (int32_t s : c.second) b.entries[b.count++] = entry(s, "BBB");
        mergeTopTables(&a, &b, &out);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < out.count; i++) got.push_back(out.entries[i].score);
        EXPECT_EQ(got, c.want) << c.name;
    }
    // Equal scores keep their order, the older first: first's before second's, and within
    // either table as it stood.
    TopTable older = {3, {entry(50, "AAA"), entry(50, "BBB"), entry(40, "CCC")}};
    TopTable newer = {2, {entry(60, "DDD"), entry(50, "EEE")}};
    TopTable out;
    mergeTopTables(&older, &newer, &out);
    std::string order;
    for (int32_t i = 0; i < out.count; i++) order += std::string(out.entries[i].initials) + " ";
    EXPECT_EQ(order, "DDD AAA BBB EEE CCC ");
    // The same game in both tables is one entry; two games equal but for the day are two.
    TopTable a = {1, {entry(7)}};
    mergeTopTables(&a, &a, &out);
    EXPECT_EQ(out.count, 1);
    mergeTopTables(&a, &out, &out);
    EXPECT_EQ(out.count, 1);
    TopTable nextDay = a;
    std::snprintf(nextDay.entries[0].date, sizeof nextDay.entries[0].date, "2026-12-19");
    mergeTopTables(&a, &nextDay, &out);
    ASSERT_EQ(out.count, 2);
    EXPECT_STREQ(out.entries[0].date, "2026-12-18");
    EXPECT_STREQ(out.entries[1].date, "2026-12-19");
    // Where a new score would go: an equal one below, none on a full table it does not beat.
    TopTable full = {};
    for (int32_t s = 10; s >= 1; s--) full.entries[full.count++] = entry(s * 10);
    EXPECT_EQ(topRankOf(&full, 100), 1);
    EXPECT_EQ(topRankOf(&full, 101), 0);
    EXPECT_EQ(topRankOf(&full, 10), -1);
    EXPECT_EQ(topRankOf(&full, 11), 9);
}

TEST_F(RulesTopTable, TwoGamesClosingTogetherKeepTheTenBestOfBoth) {
    // Both games read the same table of eight at their start; each adds its own games.
    TopTable table;
    for (int32_t s : {80, 70, 60, 50, 40, 30, 20, 10}) {
        TopEntry e = entry(s, "OLD");
        ASSERT_TRUE(saveTopEntry(&e, nullptr, 0, &table));
    }
    TopTable seenByA = table, seenByB = table;
    TopEntry a1 = entry(65, "AAA"), b1 = entry(75, "BBB"), a2 = entry(5, "AAA"),
             b2 = entry(45, "BBB");
    EXPECT_TRUE(saveTopEntry(&b1, "b1", 2, &seenByB));
    EXPECT_TRUE(saveTopEntry(&a1, "a1", 2, &seenByA));
    EXPECT_TRUE(saveTopEntry(&b2, "b2", 2, &seenByB));
    EXPECT_FALSE(saveTopEntry(&a2, "a2", 2, &seenByA)) << "5 no longer makes a full table";
    TopTable onDisk;
    ASSERT_EQ(loadTopTable(&onDisk), TOP_READ);
    std::string got;
    for (int32_t i = 0; i < onDisk.count; i++) {
        got += std::to_string(onDisk.entries[i].score) + onDisk.entries[i].initials + " ";
    }
    EXPECT_EQ(got, "80OLD 75BBB 70OLD 65AAA 60OLD 50OLD 45BBB 40OLD 30OLD 20OLD ");
    // Each game on the table has its own recording; the 10 that fell off lost none of theirs,
    // and nothing else is left in the recordings folder.
    for (int32_t i = 0; i < onDisk.count; i++) {
        const TopEntry* e = &onDisk.entries[i];
        if (std::strcmp(e->initials, "OLD") == 0) {
            EXPECT_EQ(e->recording, TOP_NO_RECORDING);
            continue;
        }
        char path[HISCORE_PATH_SIZE];
        ASSERT_TRUE(topRecordingPath(e->recording, path, sizeof path));
        EXPECT_EQ(readText(path), e->score == 65 ? "a1" : e->score == 75 ? "b1" : "b2");
    }
    EXPECT_EQ(system("test $(ls recordings | wc -l) -eq 3"), 0);
    EXPECT_EQ(readText("karv_s.dat"), "<missing>") << "the score file is not the table's";
}

TEST_F(RulesTopTable, TheRecordingIsWrittenBeforeTheLineThatNamesIt) {
    TopEntry e = entry(12);
    TopTable table;
    ASSERT_TRUE(saveTopEntry(&e, "tick 1\n", 7, &table));
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].recording, 1);
    const size_t recording = fileOpLog.find("rename");
    const size_t tableRename = fileOpLog.find("rename", recording + 1);
    ASSERT_NE(tableRename, std::string::npos) << fileOpLog;
    EXPECT_NE(fileOpLog.find("sync", 0), std::string::npos);
    EXPECT_LT(fileOpLog.find("sync"), recording);
    EXPECT_EQ(lastRenameTo, "karv_top.txt");
    EXPECT_EQ(readText("recordings/1.rec"), "tick 1\n");
    // A table write that fails keeps the old table and takes its recording away again.
    const std::string before = readText("karv_top.txt");
    TopEntry second = entry(20);
    fileOpLog.clear();
    fileOpToFail = "sync";
    EXPECT_FALSE(saveTopEntry(&second, "x", 1, &table));
    fileOpToFail.clear();
    EXPECT_EQ(readText("karv_top.txt"), before);
    EXPECT_EQ(system("test \"$(ls -A recordings)\" = 1.rec && test -z \"$(ls | grep tmp)\""), 0);
}

TEST_F(RulesTopTable, AnUnusableTableIsLeftAsItWas) {
    const std::string texts[] = {
        "",
        "karvold top-ten 1\n",
        "karvold top-ten 9\nend\n",
        "garbage\x01\n",
        "karvold top-ten 1\n10 2 ABC 2026-01-02 100 3\n",
    };
    for (const std::string& text : texts) {
        writeText("karv_top.txt", text);
        TopTable table;
        EXPECT_EQ(loadTopTable(&table), TOP_UNUSABLE);
        EXPECT_EQ(table.count, 0);
        TopEntry e = entry(999);
        EXPECT_FALSE(saveTopEntry(&e, "r", 1, &table));
        EXPECT_EQ(readText("karv_top.txt"), text);
        struct stat info;
        EXPECT_NE(stat("recordings", &info), 0) << "nothing was written beside it";
    }
    // A folder in the table's place is left alone too; a missing table is simply empty.
    ASSERT_EQ(unlink("karv_top.txt"), 0);
    TopTable table;
    EXPECT_EQ(loadTopTable(&table), TOP_MISSING);
    ASSERT_EQ(mkdir("karv_top.txt", 0700), 0);
    EXPECT_EQ(loadTopTable(&table), TOP_UNUSABLE);
    TopEntry e = entry(1);
    EXPECT_FALSE(saveTopEntry(&e, nullptr, 0, &table));
}

// What the table's save does besides the table: its recordings folder is cleaned up under the
// lock and only when it is a real folder; a recording that cannot be kept is said, the game kept
// without it; a table that cannot be written names its file and the reason; the replacement
// keeps the table's permissions.
TEST_F(RulesTopTable, TheRecordingsFolderIsCleanedOnlyUnderTheLockAndNeverThroughALink) {
    ASSERT_EQ(mkdir("recordings", 0700), 0);
    writeText("recordings/5.rec", "stray");
    writeText("recordings/notes.txt", "mine");
    // Without the lock the stray recording may be another game's, between its file and its line.
    TopEntry first = entry(10);
    TopTable table;
    fileOpToFail = "lock";
    ASSERT_TRUE(saveTopEntry(&first, "a", 1, &table));
    fileOpToFail.clear();
    EXPECT_EQ(readText("recordings/5.rec"), "stray");
    // With it, the clean-up runs before the lock is let go of.
    fileOpLog.clear();
    TopEntry second = entry(20);
    ASSERT_TRUE(saveTopEntry(&second, "b", 1, &table));
    EXPECT_EQ(readText("recordings/5.rec"), "<missing>");
    EXPECT_LT(fileOpLog.rfind("remove"), fileOpLog.find("unlock")) << fileOpLog;
    EXPECT_EQ(readText("recordings/notes.txt"), "mine");
    // A link in the folder's place: nothing is written into it and nothing removed from it.
    ASSERT_EQ(system("mv recordings mine && ln -s mine recordings"), 0);
    writeText("mine/7.rec", "the player's own");
    TopEntry third = entry(30);
    ASSERT_TRUE(saveTopEntry(&third, "c", 1, &table));
    EXPECT_EQ(table.entries[0].recording, TOP_NO_RECORDING);
    EXPECT_EQ(std::string(topSaveProblem()),
              "cannot save the game's recording to '" + std::string("recordings") +
                  "': not a folder; the table keeps the game without it");
    EXPECT_EQ(readText("mine/7.rec"), "the player's own");
    EXPECT_EQ(system("test $(ls mine | wc -l) -eq 4"), 0) << "1.rec 2.rec 7.rec notes.txt";
}

TEST_F(RulesTopTable, AGameKeptWithoutItsRecordingOrNotAtAllSaysWhy) {
    // A disk full for the recording only: the game is on the table without it, and that is said.
    TopEntry e = entry(12);
    TopTable table;
    fileOpToFail = "write";
    fileOpFailOnce = true;
    ASSERT_TRUE(saveTopEntry(&e, "tick 1\n", 7, &table));
    ASSERT_EQ(table.count, 1);
    EXPECT_EQ(table.entries[0].recording, TOP_NO_RECORDING);
    EXPECT_EQ(std::string(topSaveProblem()),
              "cannot save the game's recording to 'recordings/1.rec': No space left on device; "
              "the table keeps the game without it");
    EXPECT_EQ(system("test -z \"$(ls -A recordings)\""), 0);
    // A table that cannot be written: its file and the reason.
    TopEntry second = entry(20);
    fileOpToFail = "rename";
    fileOpFailOnce = false;
    EXPECT_FALSE(saveTopEntry(&second, nullptr, 0, &table));
    fileOpToFail.clear();
    EXPECT_EQ(std::string(topSaveProblem()),
              "cannot save the top-ten table to 'karv_top.txt': Invalid cross-device link");
    // A game that does not make the table, and one saved whole, say nothing.
    for (int32_t s = 0; s < TOP_SIZE; s++) {
        TopEntry filler = entry(100 + s);
        ASSERT_TRUE(saveTopEntry(&filler, "r", 1, &table));
        EXPECT_STREQ(topSaveProblem(), "");
    }
    TopEntry low = entry(1);
    EXPECT_FALSE(saveTopEntry(&low, "r", 1, &table));
    EXPECT_STREQ(topSaveProblem(), "");
}

TEST_F(RulesTopTable, ARecordingOverTheCapIsNotKept) {
    std::string recording(TOP_RECORDING_MAX + 1, 't');
    TopEntry over = entry(10);
    TopTable table;
    ASSERT_TRUE(saveTopEntry(&over, recording.data(), recording.size(), &table));
    EXPECT_EQ(table.entries[0].recording, TOP_NO_RECORDING);
    EXPECT_STREQ(topSaveProblem(), "") << "a game too long to keep is no failure";
    // At the cap it is kept.
    TopEntry at = entry(20);
    ASSERT_TRUE(saveTopEntry(&at, recording.data(), TOP_RECORDING_MAX, &table));
    EXPECT_EQ(table.entries[0].recording, 1);
    EXPECT_EQ(system("test $(ls recordings | wc -l) -eq 1"), 0);
}

TEST_F(RulesTopTable, ASaveKeepsTheTablesPermissionsAndOrder) {
    TopEntry a = entry(50, "AAA");
    TopTable table;
    ASSERT_TRUE(saveTopEntry(&a, nullptr, 0, &table));
    ASSERT_EQ(chmod("karv_top.txt", 0600), 0);
    TopEntry b = entry(50, "BBB");
    ASSERT_TRUE(saveTopEntry(&b, nullptr, 0, &table));
    struct stat info;
    ASSERT_EQ(stat("karv_top.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The equal score went below the one that was there first, and stays so when read back.
    TopTable read;
    ASSERT_EQ(loadTopTable(&read), TOP_READ);
    ASSERT_EQ(read.count, 2);
    EXPECT_STREQ(read.entries[0].initials, "AAA");
    EXPECT_STREQ(read.entries[1].initials, "BBB");
}

}  // namespace
