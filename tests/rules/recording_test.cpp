// The one reader of recordings, from memory and from a file alike: the header and what it
// names, the cut last line, the caps, the close, odd files that must never block; and the rules'
// whole state put aside and back around a demo.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/game.h"
#include "game/random.h"
#include "game/recording.h"
#include "game/replay.h"
#include "input/keys.h"
#include "platform/headless/headless.h"

namespace {

const std::string HEAD = "# karvold 1.1.0 recording\n";

// What a reader made of one text, read through as --replay reads it (checked, then played).
struct Outcome {
    int32_t opened = 0;
    int32_t checked = 0;
    int32_t cut = 0;
    int64_t cutLine = 0;
    int32_t hiScore = -1;
    int32_t speed = -1;
    int32_t hiScoreAtEnd = -1;  // the same, once every line was played
    int32_t speedAtEnd = -1;
    int32_t ticks = 0;
    int32_t step = RECORDING_TICK;
    int64_t line = 0;
    std::string problem;
};

Outcome play(RecordingRun* run, int32_t opened) {
    Outcome out;
    out.opened = opened;
    out.line = run->line;
    out.problem = run->problem;
    if (!opened) return out;
    out.checked = checkRecordingRun(run);
    out.cut = run->cut;
    out.cutLine = run->cutLine;
    out.line = run->line;
    out.problem = run->problem;
    out.hiScore = run->hiScore;
    out.speed = run->speed;
    if (out.checked) {
        while ((out.step = nextRecordingTick(run)) == RECORDING_TICK) out.ticks++;
        out.hiScoreAtEnd = run->hiScore;
        out.speedAtEnd = run->speed;
        out.line = run->line;
        out.problem = run->problem;
    }
    closeRecordingRun(run);
    return out;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override {
        resetRules();
        headlessReset();
        char pattern[] = "/tmp/karvold-recording-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string write(const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        EXPECT_NE(f, nullptr);
        if (f == nullptr) return path;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        return path;
    }
    // The text from memory and from a file: both must come out the same; the memory's is kept.
    Outcome read(const std::string& text, int32_t flags = RECORDING_NEEDS_HEADER) {
        static RecordingRun run;
        const Outcome fromText =
            play(&run, openRecordingText(&run, text.data(), text.size(), flags));
        const std::string path = write("test.rec", text);
        const Outcome fromFile = play(&run, openRecordingRun(&run, path.c_str(), flags));
        EXPECT_EQ(fromFile.opened, fromText.opened);
        EXPECT_EQ(fromFile.checked, fromText.checked);
        EXPECT_EQ(fromFile.ticks, fromText.ticks);
        EXPECT_EQ(fromFile.step, fromText.step);
        EXPECT_EQ(fromFile.line, fromText.line);
        EXPECT_EQ(fromFile.problem, fromText.problem);
        EXPECT_EQ(fromFile.hiScore, fromText.hiScore);
        EXPECT_EQ(fromFile.speed, fromText.speed);
        return fromText;
    }
    std::string dir;
};

struct Case {
    const char* name;
    std::string text;
    int32_t checked;
    int32_t ticks;  // ticks played
    int32_t step;   // how the play ended
    int64_t line;   // the line named at the end (0: not looked at)
    const char* problem;
};

TEST_F(Recording, EveryLineRuleHoldsFromMemoryAndFromAFile) {
    const std::string tooLong(SCRIPT_LINE_MAX + 1, 'x');
    const Case cases[] = {
        {"whole", HEAD + "down space\ntick 3\nup space\ntick 2\ndown escape\n", 1, 5,
         RECORDING_CLOSED, 0, ""},
        {"CR LF", "# karvold 1.1.0 recording\r\ntick 4\r\ndown escape\r\n", 1, 4, RECORDING_CLOSED,
         0, ""},
        {"Escape going up ends nothing", HEAD + "tick 1\nup escape\ntick 2\ndown escape\ntick 9\n",
         1, 3, RECORDING_CLOSED, 0, ""},
        {"no close", HEAD + "tick 2\n", 1, 2, RECORDING_BROKEN, 3,
         "the recording ends before its close"},
        {"cut last line", HEAD + "tick 4\nup ri", 1, 4, RECORDING_BROKEN, 3,
         "the recording's last line is cut off"},
        {"cut after CR LF", "# karvold 1.1.0 recording\r\ntick 4\r\ntic", 1, 4, RECORDING_BROKEN, 3,
         "the recording's last line is cut off"},
        {"cut last line that parses", HEAD + "tick 3\ntick 2", 1, 5, RECORDING_BROKEN, 4,
         "the recording ends before its close"},
        {"bad line with its end", HEAD + "tick 4\nup ri\n", 0, 0, RECORDING_TICK, 3,
         "unknown key 'ri'"},
        {"a whole test hook at the end", HEAD + "tick 4\nlevel 5", 0, 0, RECORDING_TICK, 3,
         "'level' is a test hook of karvold-sim, not part of a recording"},
        {"a line too long", HEAD + "tick 1\n" + tooLong + "\n", 0, 0, RECORDING_TICK, 3,
         "line too long (more than 4096 characters)"},
        {"a NUL byte", HEAD + std::string("tick 1\nup\0left\n", 15), 0, 0, RECORDING_TICK, 3,
         "a NUL byte in the line"},
        {"no header", "tick 1\ndown escape\n", 0, 0, RECORDING_TICK, 1,
         "not a recording (no recording header)"},
        {"the tick cap exactly", HEAD + "tick 9999999\ntick 1\ndown escape\n", 1, 10000000,
         RECORDING_CLOSED, 0, ""},
        {"one tick past the cap", HEAD + "tick 9999999\ntick 2\ndown escape\n", 0, 0,
         RECORDING_TICK, 3, "more than 10000000 ticks, the most a recording holds"},
        {"a huge tick line", HEAD + "tick 2147483647\ndown escape\n", 0, 0, RECORDING_TICK, 2,
         "more than 10000000 ticks, the most a recording holds"},
        {"this game's rules", HEAD + "# rules 1\ntick 1\ndown escape\n", 1, 1, RECORDING_CLOSED, 0,
         ""},
        {"other rules", HEAD + "# hiscore 3\n# rules 2\ntick 1\ndown escape\n", 0, 0,
         RECORDING_TICK, 3, "made with rules 2; this game replays rules 1"},
        {"rules that are no version", HEAD + "# rules one\ntick 1\ndown escape\n", 0, 0,
         RECORDING_TICK, 2, "made with rules 'one', not a version; this game replays rules 1"},
        {"rules named after the header are a comment", HEAD + "tick 1\n# rules 2\ndown escape\n", 1,
         1, RECORDING_CLOSED, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome out = read(c.text);
        EXPECT_EQ(out.checked, c.checked) << out.problem;
        EXPECT_EQ(out.ticks, c.ticks);
        EXPECT_EQ(out.step, c.step);
        EXPECT_EQ(out.cut,
                  c.step == RECORDING_BROKEN && out.problem.find("cut") != std::string::npos);
        if (out.cut) {
            EXPECT_EQ(out.cutLine, c.line) << "the check names the cut line";
        }
        if (c.line != 0) {
            EXPECT_EQ(out.line, c.line);
        }
        if (*c.problem != '\0') {
            EXPECT_EQ(out.problem.find(c.problem), 0u) << out.problem;
        }
    }
}

// --replay and the page take a script without the header as they always have (no cut line).
TEST_F(Recording, AScriptWithoutTheHeaderIsTakenWhenAsked) {
    Outcome out = read("# hiscore 3\ntick 2\ndown escape\n", RECORDING_OR_SCRIPT);
    EXPECT_EQ(out.checked, 1) << out.problem;
    EXPECT_EQ(out.hiScore, 3);
    EXPECT_EQ(out.ticks, 2);
    EXPECT_EQ(out.step, RECORDING_CLOSED);
    out = read("tick 4\nup ri", RECORDING_OR_SCRIPT);
    EXPECT_EQ(out.checked, 0);
    EXPECT_EQ(out.line, 2);
    EXPECT_EQ(out.problem.find("unknown key 'ri'"), 0u) << out.problem;
}

// The header is every comment before the first key or tick line; later comments are comments.
TEST_F(Recording, TheHeaderEndsAtTheFirstKeyOrTick) {
    Outcome out = read(HEAD +
                       "# hiscore 5\n# speed 60\n\n# a note\ndown space\n# hiscore 99\n"
                       "# speed 80\ntick 1\ndown escape\n");
    EXPECT_EQ(out.hiScore, 5);
    EXPECT_EQ(out.speed, 60);
    EXPECT_EQ(out.hiScoreAtEnd, 5);
    EXPECT_EQ(out.speedAtEnd, 60);
    EXPECT_EQ(out.step, RECORDING_CLOSED);
    out = read(HEAD + "# speed 55\ntick 1\ndown escape\n");  // a speed the game does not have
    EXPECT_EQ(out.speed, 100);
    EXPECT_EQ(out.hiScore, 0);
}

// What the writers write reads back: the version, the high score, the speed, these rules.
TEST_F(Recording, TheWrittenHeaderNamesTheseRules) {
    char text[512];
    formatRecordingHeader(text, sizeof text, 42, 80);
    const std::string header = text;
    EXPECT_EQ(header.find("# karvold "), 0u);
    EXPECT_NE(header.find("\n# hiscore 42\n# speed 80\n# rules 1\n"), std::string::npos) << header;
    const Outcome out = read(header + "tick 1\ndown escape\n");
    EXPECT_EQ(out.checked, 1) << out.problem;
    EXPECT_EQ(out.hiScore, 42);
    EXPECT_EQ(out.speed, 80);
}

// A FIFO, a device or a folder in a recording's place is never opened to be waited on: a
// blocking open of the FIFO (no writer) would hang here, and the test's timeout fail it.
TEST_F(Recording, OddFilesAreRefusedWithoutAWait) {
    ASSERT_EQ(mkfifo((dir + "/fifo.rec").c_str(), 0600), 0);
    ASSERT_EQ(symlink("fifo.rec", (dir + "/to-fifo.rec").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/folder.rec").c_str(), 0700), 0);
    static RecordingRun run;
    for (const std::string& path :
         {dir + "/fifo.rec", dir + "/to-fifo.rec", dir + "/folder.rec", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(openRecordingRun(&run, path.c_str()), 0);
        EXPECT_STREQ(run.problem, "not a regular file");
        EXPECT_EQ(nextRecordingTick(&run), RECORDING_BROKEN);
        closeRecordingRun(&run);
    }
    EXPECT_EQ(openRecordingRun(&run, (dir + "/missing.rec").c_str()), 0);
    EXPECT_STREQ(run.problem, "No such file or directory");
}

// Past the size cap nothing is read at all, from a file or from memory.
TEST_F(Recording, ARecordingPastTheSizeCapIsRefused) {
    static RecordingRun run;
    const std::string path = write("big.rec", HEAD);
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(RECORDING_BYTES_MAX) + 1), 0);
    EXPECT_EQ(openRecordingRun(&run, path.c_str()), 0);
    EXPECT_STREQ(run.problem, "larger than 16 MiB, the most a recording holds");
    std::string text = HEAD + "tick 1\ndown escape\n";
    text.resize(RECORDING_BYTES_MAX + 1, '\n');
    EXPECT_EQ(openRecordingText(&run, text.data(), text.size()), 0);
    EXPECT_STREQ(run.problem, "larger than 16 MiB, the most a recording holds");
    text.resize(RECORDING_BYTES_MAX);
    EXPECT_EQ(openRecordingText(&run, text.data(), text.size()), 1) << run.problem;
    closeRecordingRun(&run);
}

// Every value of the rules, each set apart from the others, comes back in its own place after a
// demo has played through them, the generator's state with them.
TEST_F(Recording, ADemoPutsTheWholeRulesStateBack) {
    startGameOnLevel(7);
    tick();
    level = 7;
    score = 11;
    hiScore = 13;
    lives = 17;
    enemiesLeft = 19;
    clearCountdown = 23;
    gameOver = 29;
    gameOverCountdown = 31;
    captionDirty = 37;
    playing = 41;
    titlePending = 43;
    framePeriodMs = 47;
    lastFrameTime = 53;
    randomState = 0x9E3779B9u;
    shots[1] = Actor{1, 1, 61, 67, 2, 3, 0, 0, 0, 0, 0};
    shotTop = 1;
    keys[KEY_LEFT].held = 1;
    blastTop = -1;
    RulesState kept;
    saveRulesState(&kept);
    const Actor playerKept = player;
    const Actor enemyKept = enemies[0];

    resetRules();
    startGameOnLevel(30);
    for (int32_t i = 0; i < 50; i++) tick();
    restoreRulesState(&kept);

    const int32_t values[] = {level,        score,          hiScore,     lives,
                              enemiesLeft,  clearCountdown, gameOver,    gameOverCountdown,
                              captionDirty, playing,        titlePending};
    const int32_t expected[] = {7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43};
    for (size_t i = 0; i < sizeof values / sizeof values[0]; i++) {
        EXPECT_EQ(values[i], expected[i]) << "value " << i;
    }
    EXPECT_EQ(framePeriodMs, 47u);
    EXPECT_EQ(lastFrameTime, 53u);
    EXPECT_EQ(randomState, 0x9E3779B9u);
    EXPECT_EQ(std::memcmp(&player, &playerKept, sizeof player), 0);
    EXPECT_EQ(std::memcmp(&enemies[0], &enemyKept, sizeof enemyKept), 0);
    EXPECT_EQ(shots[1].x, 61);
    EXPECT_EQ(shotTop, 1);
    EXPECT_EQ(blastTop, -1);
    EXPECT_EQ(keys[KEY_LEFT].held, 1);
}

}  // namespace
