// The strip's words: the game's state read from the rule variables and the front end's facts,
// the notice and prompt hooks, the strip's text and the window's title.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draw/strip.h"
#include "game/game.h"
#include "platform/headless/headless.h"
#include "shell/status_words.h"

// The rules and the headless platform as at program start.
static void startClean() {
    headlessReset();
    resetRules();
}

static std::string wordsFor(const StatusFacts& facts) {
    char out[STRIP_TEXT_SIZE];
    composeStateWords(&facts, out, sizeof out);
    return out;
}

static StatusFacts factsWith(int32_t paused, int32_t focusLost, int32_t escapeArmed, int32_t replay,
                             int32_t replayEnded) {
    StatusFacts facts = {};
    facts.paused = paused;
    facts.focusLost = focusLost;
    facts.escapeArmed = escapeArmed;
    facts.replay = replay;
    facts.replayEnded = replayEnded;
    return facts;
}

// Each state of the game and the window, and which words win where several apply.
TEST(StatusWords, StateInWords) {
    struct Case {
        int32_t playing, gameOver, clearCountdown;
        int32_t paused, focusLost, escapeArmed, replay, replayEnded;
        const char* words;
    };
    const char* title = "SPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL";
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, 0, title},
        {0, 1, 0, 0, 0, 0, 0, 0, title},  // the title after a game: gameOver stays set
        {0, 0, 0, 0, 1, 0, 0, 0, title},  // nothing to pause on the title
        {1, 0, 0, 0, 0, 0, 0, 0, ""},
        {1, 0, 40, 0, 0, 0, 0, 0, "LEVEL CLEAR - HOLD FIRE"},
        {1, 0, 1, 0, 0, 0, 0, 0, "LEVEL CLEAR - HOLD FIRE"},
        {1, 1, 0, 0, 0, 0, 0, 0, "GAME OVER - HOLD SPACE"},
        {1, 0, 0, 1, 0, 0, 0, 0, "PAUSED - P TO PLAY ON"},
        {1, 0, 0, 0, 1, 0, 0, 0, "PAUSED - CLICK TO PLAY"},
        {1, 0, 0, 1, 1, 0, 0, 0, "PAUSED - P TO PLAY ON"},
        {1, 0, 0, 1, 0, 1, 0, 0, "ESCAPE AGAIN TO QUIT - P TO PLAY ON"},
        {1, 0, 0, 1, 1, 1, 0, 0, "ESCAPE AGAIN TO QUIT - P TO PLAY ON"},
        {1, 1, 0, 0, 0, 0, 1, 0, "REPLAY"},
        {0, 0, 0, 0, 0, 0, 1, 0, "REPLAY"},
        {1, 0, 0, 1, 0, 0, 1, 0, "REPLAY PAUSED - P TO PLAY ON"},
        {1, 1, 0, 0, 0, 0, 1, 1, "REPLAY ENDED - ESCAPE TO CLOSE"},
        {1, 1, 0, 1, 1, 0, 1, 1, "REPLAY ENDED - ESCAPE TO CLOSE"},
    };
    for (const Case& c : cases) {
        playing = c.playing;
        gameOver = c.gameOver;
        clearCountdown = c.clearCountdown;
        StatusFacts facts =
            factsWith(c.paused, c.focusLost, c.escapeArmed, c.replay, c.replayEnded);
        EXPECT_EQ(wordsFor(facts), c.words)
            << "playing " << c.playing << " over " << c.gameOver << " clear " << c.clearCountdown
            << " paused " << c.paused << " focus lost " << c.focusLost << " escape "
            << c.escapeArmed << " replay " << c.replay << "/" << c.replayEnded;
    }
    startClean();
}

// On a touch screen the words name the pad's and the bar's buttons: no key is promised.
TEST(StatusWords, TouchScreenNamesButtons) {
    struct Case {
        int32_t playing, gameOver, clearCountdown;
        int32_t paused, focusLost, replay, replayEnded;
        const char* words;
    };
    const Case cases[] = {
        {0, 0, 0, 0, 0, 0, 0, "TAP START TO PLAY"},
        {1, 0, 0, 0, 0, 0, 0, ""},
        {1, 1, 0, 0, 0, 0, 0, "GAME OVER - HOLD START"},
        {1, 0, 40, 0, 0, 0, 0, "LEVEL CLEAR - HOLD FIRE"},
        {1, 0, 0, 1, 1, 0, 0, "PAUSED - TAP PAUSE"},
        {1, 0, 0, 0, 1, 0, 0, "PAUSED - TAP TO PLAY"},
        {1, 0, 0, 1, 0, 1, 0, "REPLAY PAUSED - TAP PAUSE"},
        {1, 1, 0, 0, 0, 1, 1, "REPLAY ENDED - TAP START TO PLAY"},
    };
    for (const Case& c : cases) {
        playing = c.playing;
        gameOver = c.gameOver;
        clearCountdown = c.clearCountdown;
        StatusFacts facts = factsWith(c.paused, c.focusLost, 0, c.replay, c.replayEnded);
        facts.touch = 1;
        const std::string words = wordsFor(facts);
        EXPECT_EQ(words, c.words) << "playing " << c.playing << " paused " << c.paused;
        for (const char* key : {"SPACE", "ESCAPE", "P:", " P ", "F11", "CLICK"}) {
            EXPECT_EQ(words.find(key), std::string::npos) << words;
        }
    }
    startClean();
}

// A notice goes before the words where both fit a line, else stands alone; a prompt stands
// instead of both.
TEST(StatusWords, NoticeAndPrompt) {
    playing = 1;
    gameOver = 0;
    clearCountdown = 0;
    StatusFacts facts = {};
    std::snprintf(facts.notice, sizeof facts.notice, "MUTED");
    EXPECT_EQ(wordsFor(facts), "MUTED");
    facts.paused = 1;
    EXPECT_EQ(wordsFor(facts), "MUTED  PAUSED - P TO PLAY ON");
    facts.escapeArmed = 1;
    std::snprintf(facts.notice, sizeof facts.notice, "VOLUME 70");
    // 46 characters together: too long for a line, and the notice never hides the first
    // Escape's question; it waits for the question to go.
    EXPECT_EQ(wordsFor(facts), "ESCAPE AGAIN TO QUIT - P TO PLAY ON");
    EXPECT_FALSE(noticeShown(&facts));
    facts.escapeArmed = 0;
    facts.paused = 0;
    EXPECT_EQ(wordsFor(facts), "VOLUME 70");
    EXPECT_TRUE(noticeShown(&facts));
    // The notice, its two spaces and the words: 42 characters fit, 43 do not.
    facts = {};
    std::snprintf(facts.notice, sizeof facts.notice, "MUTED");
    facts.speed = 80;
    facts.paused = 1;
    EXPECT_EQ(wordsFor(facts), "MUTED  PAUSED - P TO PLAY ON  SPEED 80/100");
    facts.paused = 0;
    facts.focusLost = 1;
    EXPECT_EQ(wordsFor(facts), "MUTED");  // "PAUSED - CLICK TO PLAY  SPEED 80/100" is one more
    std::snprintf(facts.prompt, sizeof facts.prompt, "NEW HIGH SCORE - YOUR INITIALS: A__");
    EXPECT_EQ(wordsFor(facts), "NEW HIGH SCORE - YOUR INITIALS: A__");
    facts = {};
    playing = 0;
    std::snprintf(facts.prompt, sizeof facts.prompt, "DEMO");
    EXPECT_EQ(wordsFor(facts), "DEMO");
    startClean();
}

// The start key as bound leads the title's words; a longer key name than Space's drops window
// keys from the end, so the line stays one the window's strip holds at its own scale.
TEST(StatusWords, TitleWithTheStartKeyAsBound) {
    playing = 0;
    struct Case {
        const char* key;
        const char* words;
    };
    const Case cases[] = {
        {"SPACE", "SPACE: PLAY  P: PAUSE  M: SOUND  F11: FULL"},
        {"RETURN", "RETURN: PLAY  P: PAUSE  M: SOUND"},
        {"APPLICATION CONTROL BACK", "APPLICATION CONTROL BACK: PLAY  P: PAUSE"},
        {"A KEY WITH A NAME OF THIRTY SIX CHARS", "A KEY WITH A NAME OF THIRTY SIX CHARS: PLAY"},
    };
    for (const Case& c : cases) {
        StatusFacts facts = {};
        std::snprintf(facts.startKey, sizeof facts.startKey, "%s", c.key);
        EXPECT_EQ(wordsFor(facts), c.words);
    }
    startClean();
}

// The strip's text is the caption, a line break and the words; the title bar marks a pause.
TEST(StatusWords, StripTextAndWindowTitle) {
    playing = 1;
    gameOver = 1;
    StatusFacts facts = {};
    char out[STRIP_TEXT_SIZE];
    composeStripText("LEVEL:2 SCORE:7 HI-SCORE:9", &facts, out, sizeof out);
    EXPECT_STREQ(out, "LEVEL:2 SCORE:7 HI-SCORE:9\nGAME OVER - HOLD SPACE");
    char small[12];
    composeStripText("LEVEL:2 SCORE:7", &facts, small, sizeof small);
    EXPECT_STREQ(small, "LEVEL:2 SCO");
    composeWindowTitle("LEVEL:2 SCORE:7 LIFE:0", &facts, out, sizeof out);
    EXPECT_STREQ(out, "LEVEL:2 SCORE:7 LIFE:0");
    facts.paused = 1;
    composeWindowTitle("LEVEL:2 SCORE:7 LIFE:0", &facts, out, sizeof out);
    EXPECT_STREQ(out, "LEVEL:2 SCORE:7 LIFE:0 (PAUSED)");
    facts.paused = 0;
    facts.escapeArmed = 1;
    composeWindowTitle("karvold", &facts, out, sizeof out);
    EXPECT_STREQ(out, "karvold (PAUSED)");
    startClean();
}

// The settings' part of the words: the start key as bound on the title, the speed while a slowed
// game runs (after the words where they leave room).
TEST(StatusWords, BoundStartKeyAndSlowedSpeed) {
    startClean();
    StatusFacts facts = {};
    std::snprintf(facts.startKey, sizeof facts.startKey, "KEYPAD 5");
    facts.speed = 60;
    EXPECT_EQ(wordsFor(facts), "KEYPAD 5: PLAY  P: PAUSE  M: SOUND");
    playing = 1;
    EXPECT_EQ(wordsFor(facts), "SPEED 60/100");
    clearCountdown = 5;
    EXPECT_EQ(wordsFor(facts), "LEVEL CLEAR - HOLD FIRE  SPEED 60/100");
    facts.escapeArmed = 1;
    EXPECT_EQ(wordsFor(facts), "ESCAPE AGAIN TO QUIT - P TO PLAY ON");
    facts.escapeArmed = 0;
    facts.speed = 100;
    EXPECT_EQ(wordsFor(facts), "LEVEL CLEAR - HOLD FIRE");
}
