// A game recorded in memory for the top-ten table replays, from a clean start, into the very
// state the game was in, whatever keys were down as it started; a game past the room keeps none.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/replay.h"
#include "input/keys.h"
#include "platform/headless/headless.h"
#include "platform/sdl/sdl_platform.h"
#include "shell/shell_parts.h"
#include "storage/top_table.h"

namespace {

// The rules' state without the pacing clock, which the replay does not share.
RulesState comparable() {
    RulesState state;
    std::memset(&state, 0, sizeof state);
    saveRulesState(&state);
    state.clock[1] = 0;
    return state;
}

// Plays keys (down/up pairs as in a script) on the title, then starts a game recorded in memory
// and runs it for ticks ticks with the arrows and fire changing, as the window's loop does.
std::string playRecorded(const std::vector<std::pair<int32_t, int32_t>>& before, int32_t ticks) {
    resetRules();
    headlessReset();
    hiScore = 7;
    for (const auto& key : before) applyKeyMap(key.first, key.second);
    beginGameRecording(hiScore, 60);
    tick();
    gameRecordTick();
    for (int32_t i = 1; i < ticks; i++) {
        if (i % 40 == 5) {
            // feedKey's work without the window: the slots, then the recording.
            applyKeyMap(INPUT_KEY_RIGHT, (i / 40) % 2);
            gameRecordKey(INPUT_KEY_RIGHT, (i / 40) % 2);
        }
        tick();
        gameRecordTick();
    }
    size_t length = 0;
    const char* text = endGameRecording(&length);
    return text != nullptr ? std::string(text, length) : "<none>";
}

TEST(GameRecord, ReplaysIntoTheGamesOwnStateWhateverWasHeldAtTheStart) {
    using Keys = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        const char* name;
        Keys before;
    };
    const Case cases[] = {
        {"Space pressed and let go before the tick", {{INPUT_KEY_SPACE, 1}, {INPUT_KEY_SPACE, 0}}},
        {"Space held", {{INPUT_KEY_SPACE, 1}}},
        {"Space held, Z let go", {{INPUT_KEY_Z, 1}, {INPUT_KEY_SPACE, 1}, {INPUT_KEY_Z, 0}}},
        {"Z held, Space tapped",
         {{INPUT_KEY_Z, 1}, {INPUT_KEY_SPACE, 1}, {INPUT_KEY_SPACE, 0}, {INPUT_KEY_ENTER, 1}}},
        {"arrows held", {{INPUT_KEY_LEFT, 1}, {INPUT_KEY_UP, 1}, {INPUT_KEY_SPACE, 1}}},
    };
    char path[] = "/tmp/karvold-game-record-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    for (const Case& c : cases) {
        const std::string text = playRecorded(c.before, 300);
        const RulesState played = comparable();
        FILE* f = std::fopen(path, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);

        resetRules();
        headlessReset();
        RecordingRun run;
        ASSERT_TRUE(openRecordingRun(&run, path)) << c.name << ": " << run.problem;
        EXPECT_EQ(run.hiScore, 7) << c.name;
        EXPECT_EQ(run.speed, 60) << c.name;
        hiScore = run.hiScore;
        int32_t ticks = 0;
        int32_t step = 0;
        while ((step = nextRecordingTick(&run)) == RECORDING_TICK) {
            tick();
            ticks++;
        }
        closeRecordingRun(&run);
        EXPECT_EQ(step, RECORDING_CLOSED) << c.name << ": " << run.problem;
        EXPECT_EQ(ticks, 300) << c.name;
        const RulesState replayed = comparable();
        EXPECT_EQ(std::memcmp(&played, &replayed, sizeof played), 0)
            << c.name << ": the replay ends elsewhere (score " << score << ", player at "
            << player.x << "," << player.y << ")\n"
            << text;
    }
    unlink(path);
}

TEST(GameRecord, AGamePastTheRoomKeepsNoRecording) {
    resetRules();
    headlessReset();
    beginGameRecording(0, 100);
    // Each key line is at least 7 bytes: this many outgrow the room.
    for (size_t i = 0; i < TOP_RECORDING_MAX / 7 + 1; i++) gameRecordKey(INPUT_KEY_LEFT, i % 2);
    gameRecordTick();
    size_t length = 1;
    EXPECT_EQ(endGameRecording(&length), nullptr);
    EXPECT_EQ(length, 0u);
    // The next game is recorded again from its start.
    beginGameRecording(0, 100);
    gameRecordTick();
    EXPECT_NE(endGameRecording(&length), nullptr);
    EXPECT_GT(length, 0u);
}

}  // namespace
