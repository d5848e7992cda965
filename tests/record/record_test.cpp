// Recordings as the window game writes and reads them, without a window: the game's own files
// and held or odd names are refused before anything is written, nothing is emptied before the
// window is up, a full disk leaves whole lines, and a replay takes CR LF and a cut last line.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/game.h"
#include "input/keys.h"
#include "input/script.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_paths.h"
#include "platform/sdl/sdl_platform.h"
#include "platform/shared/settings.h"

// The window's key names are SDL's (sdl_settings.cpp); these tests read no keys.
int32_t knownKeyName(const char*) { return 1; }

namespace {

std::string readAll(const std::string& path) {
    std::string text;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    int c;
    while ((c = std::fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

void writeAll(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// Every line a script reader takes, and ends with its line end.
void expectWholeLines(const std::string& text) {
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n') << "a cut last line: " << text.substr(text.size() - 20);
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        ScriptCommand command;
        char message[SCRIPT_MESSAGE_SIZE];
        EXPECT_EQ(parseScriptLine(&line[0], &command, message), 1) << message;
        at = end + 1;
    }
}

class Record : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        char pattern[] = "/tmp/karvold-record-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_EQ(mkdir((dir + "/data").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/xdg").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((dir + "/xdg/karvold").c_str(), 0700), 0);
        writeAll(dir + "/data/karv.bmp", "sheet");
        writeAll(dir + "/data/hit.wav", "cue");
        writeAll(dir + "/xdg/karvold/karv_s.dat", std::string("\x2a\0\0\0", 4));
        setenv("XDG_DATA_HOME", (dir + "/xdg").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
        ASSERT_EQ(chooseFolders((dir + "/data").c_str()), 1);
    }
    void TearDown() override {
        useSettingsFile(nullptr);
        finishRecording();
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // openRecording's outcome and what it said.
    int32_t open(const std::string& path, std::string* said) {
        testing::internal::CaptureStderr();
        int32_t opened = openRecording(path.c_str());
        *said = testing::internal::GetCapturedStderr();
        return opened;
    }
    std::string dir;
};

// The game's own files, by any name, made or not yet made, are never recorded over; --config
// may name none of them but the usual settings file.
TEST_F(Record, TheGamesOwnFilesAreRefusedByAnyName) {
    ASSERT_EQ(symlink("data", (dir + "/alias").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/xdg/karvold/recordings").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/config").c_str(), 0700), 0);
    ASSERT_EQ(mkdir((dir + "/config/karvold").c_str(), 0700), 0);
    // The settings in use: --config mine.cfg, a link to a file in a folder of the player's own.
    ASSERT_EQ(mkdir((dir + "/dotfiles").c_str(), 0700), 0);
    writeAll(dir + "/dotfiles/real.cfg", "volume = 10\n");
    ASSERT_EQ(symlink("dotfiles/real.cfg", (dir + "/mine.cfg").c_str()), 0);
    ASSERT_TRUE(useSettingsFile((dir + "/mine.cfg").c_str()));
    ASSERT_EQ(link((dir + "/data/karv.bmp").c_str(), (dir + "/hard-link.bmp").c_str()), 0);
    struct Refused {
        const char* name;
        int32_t settingsMay;  // whether --config may name it (before it chose a file)
    };
    const Refused refused[] = {
        {"data/karv.bmp", 0},
        {"alias/karv.bmp", 0},
        {"hard-link.bmp", 0},
        {"data/hit.wav", 0},
        {"data/win.wav", 0},
        {"data/karv_t.bmp", 0},
        {"data/gamecontrollerdb.txt", 0},
        {"xdg/karvold/karv_s.dat", 0},
        {"xdg/karvold/karv_s.dat.tmp", 0},
        {"xdg/karvold/karv_s.dat.tmp.12.0", 0},
        {"xdg/karvold/karv_top.txt", 0},
        {"xdg/karvold/karv_top.txt.tmp", 0},
        {"xdg/karvold/karv_top.txt.tmp.7.1", 0},
        {"xdg/karvold/recordings/1.rec", 0},
        {"data/karv_demo.rec", 0},
        // The settings' saves clear these as leftovers: the usual file's, and those of the file
        // in use beside its link and beside the file it leads to.
        {"config/karvold/karvold.cfg.tmp", 0},
        {"config/karvold/karvold.cfg.tmp.12.0", 0},
        {"mine.cfg.tmp", 1},
        {"dotfiles/real.cfg.tmp", 1},
        {"dotfiles/real.cfg.tmp.3.4", 1},
        // The settings files themselves; --config may name them (the usual one included).
        {"mine.cfg", 1},
        {"dotfiles/real.cfg", 1},
        {"config/karvold/karvold.cfg", 1},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        const std::string path = dir + "/" + r.name;
        const std::string before = readAll(path);
        std::string said;
        EXPECT_EQ(open(path, &said), 0);
        EXPECT_EQ(said,
                  "karvold: cannot record to '" + path + "': it is one of the game's own files\n");
        EXPECT_EQ(readAll(path), before) << "touched";
        EXPECT_EQ(mayKeepSettingsIn(path.c_str()), r.settingsMay);
    }
    EXPECT_EQ(readAll(dir + "/dotfiles/real.cfg"), "volume = 10\n");
    // Names that only look alike are the player's to use.
    for (const char* name :
         {"data/game.rec", "xdg/karvold/karv_s.dat.tmp.1.2.bak", "karv_s.dat.tmp.1.2"}) {
        SCOPED_TRACE(name);
        std::string said;
        EXPECT_EQ(open(dir + "/" + name, &said), 1) << said;
        abandonRecording();
    }
}

TEST_F(Record, NothingIsEmptiedOrLeftBeforeTheWindowIsUp) {
    const std::string old = dir + "/old.rec";
    writeAll(old, "# karvold 1.0.0 recording\ntick 3\ndown escape\n");
    const std::string fresh = dir + "/fresh.rec";
    for (const std::string& path : {old, fresh}) {
        SCOPED_TRACE(path);
        const std::string before = readAll(path);
        std::string said;
        ASSERT_EQ(open(path, &said), 1) << said;
        EXPECT_EQ(readAll(path), before == "<missing>" ? "" : before);
        abandonRecording();  // the start failed: no display, a refused sheet
        EXPECT_EQ(readAll(path), before);
    }
    std::string said;
    ASSERT_EQ(open(old, &said), 1);
    startRecording(7, 60);
    recordTick();
    finishRecording();
    const std::string text = readAll(old);
    EXPECT_EQ(text.find("# karvold "), 0u);
    EXPECT_NE(text.find("# hiscore 7\n# speed 60\n"), std::string::npos) << text;
    // The replay of it runs at the speed it was made at.
    ASSERT_EQ(openReplay(old.c_str()), 1);
    EXPECT_EQ(replaySpeed(), 60);
    EXPECT_EQ(text.substr(text.size() - 19), "tick 1\ndown escape\n") << text;
}

// A file another game records to is refused; one this game holds is refused to another.
TEST_F(Record, ARecordingIsHeldForTheWholeGame) {
    const std::string path = dir + "/game.rec";
    writeAll(path, "kept\n");
    int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    std::string said;
    EXPECT_EQ(open(path, &said), 0);
    EXPECT_EQ(said, "karvold: cannot record to '" + path + "': another game is recording to it\n");
    EXPECT_EQ(readAll(path), "kept\n");
    flock(other, LOCK_UN);
    ASSERT_EQ(open(path, &said), 1) << said;
    startRecording(0, 100);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the recording is not held";
    finishRecording();
    EXPECT_EQ(flock(other, LOCK_EX | LOCK_NB), 0) << "still held after the game";
    close(other);
}

// Never opened, so nothing blocks; said for what it is.
TEST_F(Record, OddNamesAreNotRegularFiles) {
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo", (dir + "/to-fifo").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    for (const char* name : {"fifo", "to-fifo", "folder"}) {
        SCOPED_TRACE(name);
        std::string said;
        EXPECT_EQ(open(dir + "/" + name, &said), 0);
        EXPECT_EQ(said,
                  "karvold: cannot record to '" + dir + "/" + name + "': not a regular file\n");
    }
    std::string said;
    EXPECT_EQ(open(dir + "/no-folder/game.rec", &said), 0);
    EXPECT_EQ(said, "karvold: cannot record to '" + dir +
                        "/no-folder/game.rec': No such file or directory\n");
}

// A full disk (here a file size limit) mid-line: the file is cut back to its last whole line,
// whether the line was appended or a tick line grown in place, and the recording stops, said.
TEST_F(Record, AFullDiskLeavesOnlyWholeLines) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const std::string path = dir + "/game.rec";
    for (rlim_t limit = 150; limit < 260; limit += 3) {
        SCOPED_TRACE(limit);
        std::string said;
        ASSERT_EQ(open(path, &said), 1) << said;
        startRecording(42, 100);
        struct rlimit small = old;
        small.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        testing::internal::CaptureStderr();
        for (int32_t i = 0; i < 30; i++) {
            recordKey(INPUT_KEY_LEFT, 1);
            for (int32_t t = 0; t < 12; t++) recordTick();
            recordKey(INPUT_KEY_LEFT, 0);
        }
        finishRecording();
        said = testing::internal::GetCapturedStderr();
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &old), 0);
        EXPECT_EQ(said, "karvold: recording to '" + path + "' stopped: File too large\n");
        expectWholeLines(readAll(path));
    }
    signal(SIGXFSZ, SIG_DFL);
}

struct ReplayCase {
    const char* name;
    const char* text;
    int32_t opens;
    int32_t ticks;     // what the replay plays
    const char* said;  // on standard error after the file name, or "" for nothing
};

// A replay takes Windows line ends, and a recording cut off mid-line plays its whole lines;
// anything else that does not parse, or a cut line in a script without the header, is refused.
TEST_F(Record, AReplayTakesCrLfAndACutLastLine) {
    const ReplayCase cases[] = {
        {"CR LF", "# karvold 1.1.0 recording\r\n# hiscore 3\r\ntick 4\r\ndown escape\r\n", 1, 4,
         ""},
        {"cut", "# karvold 1.1.0 recording\ntick 4\nup ri", 1, 4,
         ":3: the recording's last line is cut off"},
        {"cut after CR LF", "# karvold 1.1.0 recording\r\ntick 4\r\ntic", 1, 4,
         ":3: the recording's last line is cut off"},
        {"bad line with its end", "# karvold 1.1.0 recording\ntick 4\nup ri\n", 0, 0,
         ":3: unknown key 'ri'"},
        {"cut line in a script", "tick 4\nup ri", 0, 0, ":2: unknown key 'ri'"},
        {"a whole test hook at the end", "# karvold 1.1.0 recording\ntick 4\nlevel 5", 0, 0,
         ":3: 'level' is a test hook of karvold-sim, not part of a recording"},
    };
    for (const ReplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/replay.rec";
        writeAll(path, c.text);
        testing::internal::CaptureStderr();
        const int32_t opened = openReplay(path.c_str());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.opens);
        if (*c.said == '\0') {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(said.find("karvold: " + path + c.said), 0u) << said;
            EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
        }
        int32_t ticks = 0;
        while (opened && nextReplayTick()) ticks++;
        EXPECT_EQ(ticks, c.ticks);
    }
}

}  // namespace
