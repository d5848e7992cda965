// The settings file: read with a warning a bad line, written back with everything else kept, and
// two games saving at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "shell/settings.h"
#include "tests/text_files.h"

// The platform's key names, as far as these tests need them: anything but "Nonsense".
int32_t knownKeyName(const char* name) { return std::strcmp(name, "Nonsense") != 0; }

namespace {

int32_t countOf(const std::string& text, const std::string& part) {
    int32_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/karvold-settings-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        path = folder + "/karvold.cfg";
        ASSERT_TRUE(useSettingsFile(path.c_str()));
    }
    void TearDown() override {
        useSettingsFile(nullptr);
        std::string command = "rm -rf '" + folder + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string folder;
    std::string path;
};

const char PLAYERS_FILE[] =
    "# my karvold\n"
    "scale = banana\n"
    "editor-colour = blue\n"
    "\n"
    "volume = 40\n"
    "keys.up = I, Up\n"
    "keys.fire = I\n"
    "   # the keypad is for the diagonals\n"
    "speed = 60%\n"
    "window = 10, -20\r\n"
    "muted = maybe\n"
    "keys.start = Nonsense\n"
    "calm-flashes=yes";

TEST_F(SettingsFile, ReadWithWarningsAndWrittenBackWithEveryOtherLineKept) {
    writeAll(path, PLAYERS_FILE);
    Settings settings;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadSettings(&settings));
    std::string warnings = testing::internal::GetCapturedStderr();

    // Each bad line once, with the file and its line; the default in its place.
    EXPECT_EQ(countOf(warnings, "\n"), 4) << warnings;
    for (const char* line : {":2: ", ":7: ", ":11: ", ":12: "}) {
        EXPECT_EQ(countOf(warnings, "karvold: " + path + line), 1) << line << "\n" << warnings;
    }
    EXPECT_EQ(settings.scale, SETTINGS_SCALE_DEFAULT);
    EXPECT_EQ(settings.muted, 0);
    EXPECT_EQ(settings.volume, 40);
    EXPECT_EQ(settings.speed, 60);
    EXPECT_EQ(speedPeriodMs(settings.speed), 58u);
    EXPECT_EQ(settings.calmFlashes, 1);
    EXPECT_TRUE(settings.placed);
    EXPECT_EQ(settings.windowX, 10);
    EXPECT_EQ(settings.windowY, -20);
    char keys[160];
    formatActionKeys(&settings.keys.actions[ACTION_UP], keys, sizeof keys);
    EXPECT_STREQ(keys, "I, Up");
    // Fire's line took a key up's line has: fire keeps its defaults. Start's key is unknown.
    formatActionKeys(&settings.keys.actions[ACTION_FIRE], keys, sizeof keys);
    EXPECT_STREQ(keys, "Z, Return, Keypad 0, Keypad Enter");
    formatActionKeys(&settings.keys.actions[ACTION_START], keys, sizeof keys);
    EXPECT_STREQ(keys, "Space");
    // Up's line leaves W, one of its defaults, to no action.
    EXPECT_EQ(boundAction(&settings.keys, "W"), -1);

    // The volume changed in the game, and a setting the file did not have: only their lines
    // change, the new one at the end.
    settings.volume = 70;
    settings.fullscreen = 1;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(
        saveSettings(&settings, settingBit(SETTING_VOLUME) | settingBit(SETTING_FULLSCREEN)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    std::string expected = PLAYERS_FILE;
    expected.replace(expected.find("volume = 40"), 11, "volume = 70");
    expected += "\nfullscreen = yes\n";
    EXPECT_EQ(readAll(path), expected);

    // Read again, the file gives what the game had.
    Settings again;
    testing::internal::CaptureStderr();
    loadSettings(&again);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(again.volume, 70);
    EXPECT_EQ(again.fullscreen, 1);
    // Nothing is left beside it.
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "' | wc -l) -eq 1").c_str()), 0);
}

TEST_F(SettingsFile, AFileTheGameCannotKeepWholeIsNeverWritten) {
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"a NUL byte", std::string("volume = 10\n\0\n", 14)},
        {"too many lines", std::string(300, '\n')},
        {"a line too long", "# " + std::string(400, 'x') + "\nvolume = 10\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(path, c.text);
        ASSERT_TRUE(useSettingsFile(path.c_str()));
        Settings settings;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(loadSettings(&settings));
        EXPECT_EQ(countOf(testing::internal::GetCapturedStderr(), "karvold: "), 1);
        EXPECT_EQ(settings.volume, VOLUME_MAX);
        settings.volume = 20;
        EXPECT_FALSE(saveSettings(&settings, settingBit(SETTING_VOLUME)));
        EXPECT_EQ(readAll(path), c.text);
    }
    // A missing file is an empty one, made at the first save.
    unlink(path.c_str());
    ASSERT_TRUE(useSettingsFile(path.c_str()));
    Settings settings;
    EXPECT_TRUE(loadSettings(&settings));
    settings.muted = 1;
    EXPECT_TRUE(saveSettings(&settings, settingBit(SETTING_MUTED)));
    // A file the game makes says first what it is; a file that has lines gets no comment.
    const std::string made = readAll(path);
    EXPECT_EQ(made.rfind("# karvold's settings, written by the game", 0), 0u) << made;
    EXPECT_NE(made.find("karvold(6)"), std::string::npos);
    EXPECT_EQ(made.substr(made.size() - 12), "muted = yes\n");
    writeAll(path, "volume = 30\n");
    ASSERT_TRUE(loadSettings(&settings));
    settings.muted = 1;
    EXPECT_TRUE(saveSettings(&settings, settingBit(SETTING_MUTED)));
    EXPECT_EQ(readAll(path), "volume = 30\nmuted = yes\n");
}

// A settings file that is a link into a folder of dotfiles is saved where it leads: the link
// stays a link.
TEST_F(SettingsFile, ALinkedFileIsSavedWhereTheLinkLeads) {
    ASSERT_EQ(mkdir((folder + "/dotfiles").c_str(), 0700), 0);
    const std::string target = folder + "/dotfiles/karvold.cfg";
    writeAll(target, "# mine\n");
    ASSERT_EQ(symlink("dotfiles/karvold.cfg", path.c_str()), 0);
    Settings settings;
    ASSERT_TRUE(loadSettings(&settings));
    settings.muted = 1;
    ASSERT_TRUE(saveSettings(&settings, settingBit(SETTING_MUTED)));
    struct stat info;
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(readAll(target), "# mine\nmuted = yes\n");
}

TEST_F(SettingsFile, TwoGamesSavingAtOnceKeepOneWholeFileWithBothChanges) {
    writeAll(path, "# shared\nunknown = kept\n");
    constexpr int32_t SAVES = 60;
    pid_t children[2];
    for (int32_t child = 0; child < 2; child++) {
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            Settings settings;
            loadSettings(&settings);
            int32_t ok = 1;
            for (int32_t i = 0; i < SAVES; i++) {
                // One game turns the volume down step by step, the other changes its scale.
                settings.volume = (i % 11) * 10;
                settings.scale = 1 + i % 8;
                ok &= saveSettings(&settings,
                                   settingBit(child == 0 ? SETTING_VOLUME : SETTING_SCALE));
            }
            _exit(ok ? 0 : 1);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // Each game's last value, each once, beside the lines that were there.
    int32_t last = SAVES - 1;
    std::string text = readAll(path);
    std::string volume = "volume = " + std::to_string((last % 11) * 10) + "\n";
    std::string scale = "scale = " + std::to_string(1 + last % 8) + "\n";
    std::string head = "# shared\nunknown = kept\n";
    EXPECT_TRUE(text == head + volume + scale || text == head + scale + volume) << text;
    EXPECT_EQ(std::system(("test $(ls -A '" + folder + "' | wc -l) -eq 1").c_str()), 0);
}

}  // namespace
