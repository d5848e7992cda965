// The settings file: read with a warning a bad line, written back with everything else kept, and
// two games saving at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// What a settings file the game makes says first.
const std::string MADE =
    "# karvold's settings, written by the game as they change in it; the names are described in\n"
    "# the manual page, karvold(6). Lines edited by hand, comments and names the game does not\n"
    "# know are kept.\n";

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
    EXPECT_EQ(readAll(path), MADE + "muted = yes\n");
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

// Lines for one name: the last wins, and a bad last line leaves the default, not an earlier
// line's value. An action on its defaults gives up a key another action's line took.
TEST_F(SettingsFile, TheLastLineForANameWinsAndADefaultActionGivesUpTakenKeys) {
    writeAll(path,
             "volume = 30\nvolume = loud\nscale = 3\nscale = 5\nkeys.fire = W\n"
             "window = 7, 8\nwindow = far\n");
    Settings settings;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(loadSettings(&settings));
    std::string warnings = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(warnings, "bad value"), 2) << warnings;
    EXPECT_EQ(settings.volume, VOLUME_MAX);
    EXPECT_EQ(settings.scale, 5);
    EXPECT_FALSE(settings.placed);
    char keys[160];
    formatActionKeys(&settings.keys.actions[ACTION_UP], keys, sizeof keys);
    EXPECT_STREQ(keys, "Up, Keypad 8");
    EXPECT_EQ(boundAction(&settings.keys, "W"), ACTION_FIRE);
}

// The window's place is written x first; the replacement keeps the file's permissions; a
// failed save names the file and the reason, on standard error once a run.
TEST_F(SettingsFile, ASaveWritesThePlaceXThenYKeepsTheModeAndSaysWhyItFailed) {
    writeAll(path, "# mine\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    Settings settings;
    ASSERT_TRUE(loadSettings(&settings));
    settings.placed = 1;
    settings.windowX = 12;
    settings.windowY = -34;
    ASSERT_TRUE(saveSettings(&settings, settingBit(SETTING_WINDOW)));
    EXPECT_EQ(readAll(path), "# mine\nwindow = 12, -34\n");
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_STREQ(settingsSaveProblem(), "");
    // The folder gone from under the game (as root too): the system's reason.
    ASSERT_EQ(std::system(("rm -rf '" + folder + "'").c_str()), 0);
    for (int32_t attempt = 0; attempt < 2; attempt++) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(saveSettings(&settings, settingBit(SETTING_MUTED)));
        const std::string said = testing::internal::GetCapturedStderr();
        const std::string problem =
            "cannot save the settings to '" + path + "': No such file or directory";
        EXPECT_EQ(settingsSaveProblem(), problem);
        EXPECT_EQ(said, attempt == 0 ? "karvold: " + problem + "\n" : "");
    }
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
}

// Each settings file saves through temporary names of its own, made fresh for each save: its
// leftovers are cleared, another file's are not, and a name that blocks is stepped around.
TEST_F(SettingsFile, TemporaryNamesAreEachFilesOwnAndFreshEachSave) {
    const std::string other = folder + "/other.cfg";
    writeAll(path + ".tmp", "a killed save's");
    ASSERT_EQ(mkdir((other + ".tmp").c_str(), 0700), 0);
    writeAll(other + ".tmp.7.0", "another killed save's");
    Settings settings;
    ASSERT_TRUE(loadSettings(&settings));
    for (int32_t volume : {10, 20}) {
        settings.volume = volume;
        ASSERT_TRUE(saveSettings(&settings, settingBit(SETTING_VOLUME)));
    }
    EXPECT_EQ(readAll(path), MADE + "volume = 20\n");
    EXPECT_EQ(readAll(other + ".tmp.7.0"), "another killed save's");
    ASSERT_TRUE(useSettingsFile(other.c_str()));
    ASSERT_TRUE(loadSettings(&settings));
    settings.muted = 1;
    ASSERT_TRUE(saveSettings(&settings, settingBit(SETTING_MUTED)));
    EXPECT_EQ(readAll(other), MADE + "muted = yes\n");
    // Left: both files and the folder that blocks other's plain temporary name.
    EXPECT_EQ(std::system(("test \"$(ls -A '" + folder +
                           "' | tr '\\n' ' ')\" = 'karvold.cfg other.cfg other.cfg.tmp '")
                              .c_str()),
              0);
}

enum class Odd { FIFO, FOLDER, DEVICE, LINK_TO_FIFO, LINK_TO_DEVICE, LINK_TO_FOLDER };

struct OddCase {
    const char* name;
    Odd what;
};

// A settings file that is not a regular file is never written (one line, the defaults); a link
// to one is an odd file: the save replaces the link and never touches what it leads to.
TEST_F(SettingsFile, OddFilesAreNeverWrittenAndLinksToThemAreReplaced) {
    const OddCase cases[] = {
        {"a FIFO", Odd::FIFO},
        {"a folder", Odd::FOLDER},
        {"a device", Odd::DEVICE},
        {"a link to a FIFO", Odd::LINK_TO_FIFO},
        {"a link to a device", Odd::LINK_TO_DEVICE},
        {"a link to a folder", Odd::LINK_TO_FOLDER},
    };
    const std::string odd = folder + "/odd";
    for (const OddCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system(("rm -rf '" + path + "' '" + odd + "'").c_str()), 0);
        const bool linked = c.what >= Odd::LINK_TO_FIFO;
        const std::string node = linked ? odd : path;
        int made = 0;
        switch (c.what) {
        case Odd::FIFO:
        case Odd::LINK_TO_FIFO:
            made = mkfifo(node.c_str(), 0600);
            break;
        case Odd::FOLDER:
        case Odd::LINK_TO_FOLDER:
            made = mkdir(node.c_str(), 0700);
            break;
        case Odd::DEVICE:
        case Odd::LINK_TO_DEVICE:
            // A node of the null device of our own (root only): never the system's /dev/null.
            made = mknod(node.c_str(), S_IFCHR | 0600, makedev(1, 3));
            break;
        }
        if (made != 0) continue;  // a device node needs root
        if (linked) {
            ASSERT_EQ(symlink("odd", path.c_str()), 0);
        }
        struct stat before;
        ASSERT_EQ(stat(node.c_str(), &before), 0);
        ASSERT_TRUE(useSettingsFile(path.c_str()));
        Settings settings;
        testing::internal::CaptureStderr();
        EXPECT_EQ(loadSettings(&settings), linked ? 1 : 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, linked ? ""
                               : "karvold: the settings file " + path +
                                     " is not a regular file; the defaults are used\n");
        settings.muted = 1;
        EXPECT_EQ(saveSettings(&settings, settingBit(SETTING_MUTED)), linked ? 1 : 0);
        struct stat after;
        ASSERT_EQ(stat(node.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (linked) {
            struct stat link;
            ASSERT_EQ(lstat(path.c_str(), &link), 0);
            ASSERT_TRUE(S_ISREG(link.st_mode)) << "the link itself is replaced";
            EXPECT_EQ(readAll(path), MADE + "muted = yes\n");
        }
    }
}

}  // namespace

// The window's - and = keys step the volume by ten from any value the file set, and F3 steps
// the speed round: 100, 80, 60, then 100 again.
TEST(SettingSteps, VolumeByTensAndSpeedRound) {
    struct Case {
        int32_t volume;
        int32_t down;
        int32_t up;
    };
    const Case cases[] = {
        {75, 70, 80}, {70, 60, 80}, {0, 0, 10}, {5, 0, 10}, {100, 90, 100}, {95, 90, 100},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stepVolume(c.volume, 0), c.down) << c.volume;
        EXPECT_EQ(stepVolume(c.volume, 1), c.up) << c.volume;
    }
    EXPECT_EQ(nextSpeed(100), 80);
    EXPECT_EQ(nextSpeed(80), 60);
    EXPECT_EQ(nextSpeed(60), 100);
    EXPECT_EQ(nextSpeed(55), 100);
}
