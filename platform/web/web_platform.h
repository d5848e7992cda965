// What the files of the browser page share with each other and with its JavaScript library
// (web_lib.js): the functions the library gives, called from C++.
#pragma once
#include <cstdint>

extern "C" {
// Shows rgba (width x height pixels, four bytes each, R first) on the page's canvas.
void webPresent(const uint8_t* rgba, int32_t width, int32_t height);
// Shows the strip's text block (width x height font pixels, rgba as webPresent's) at (x, y) of
// the page's space, fontScale of its units a font pixel; a null rgba hides the strip.
void webPresentStrip(const uint8_t* rgba, int32_t width, int32_t height, int32_t x, int32_t y,
                     int32_t fontScale);
// The strip's text (caption, '\n', state words) for the page's live region.
void webSetStatus(const char* text);
// A controller button went down: a gesture of the player's, for the sound and the start cover.
void webPadPressed();
// Sets the page's title.
void webSetTitle(const char* text);
// Hands a cue file's bytes to the page's sound (decoded after the first key press); a cue never
// handed over plays the beep.
void webLoadCue(int32_t cue, const uint8_t* bytes, int32_t length);
void webPlayCue(int32_t cue);
void webSetMuted(int32_t muted);
// The stored high score's four bytes, least significant first, into bytes; returns 4, or 0 when
// nothing (or something broken or foreign) is stored.
int32_t webReadHiScore(uint8_t* bytes);
// The text stored under localStorage's "karvold.keys.NAME" into out (size bytes); 0 when none.
int32_t webReadKeys(const char* name, char* out, int32_t size);
// Stores value when it is above what is stored now (a broken or foreign value counts as 0).
void webStoreHiScore(int32_t value);
// The next input event, if any: returns its kind (WEB_EVENT_...), 0 when none is waiting. A key
// event's name goes to name (nameSize bytes).
int32_t webNextEvent(char* name, int32_t nameSize, int32_t* down, int32_t* flags);
// Offers length bytes of text as a file named name for the player to save.
void webOfferFile(const char* name, const char* text, int32_t length);
// A tick of a traced replay ran: its caption, for the tests.
void webTraceTick(const char* caption);
// The replay has run out (or was refused, with the reason in message).
void webReplayEnded(const char* caption, const char* message);
// Hands a game ended with initials to the page's world table sender (world.js), which sends it
// only where the page is served by a karvold-server and the player turned sending on.
void webSendToWorld(const char* initials, const char* text, int32_t length);
// The world table's next notice into out (size bytes); 0 when none is waiting.
int32_t webTakeWorldNotice(char* out, int32_t size);
// A line for the player, shown under the game and on the console.
void webSay(const char* text);
// The page's folder of files (the table, its recordings, the settings): made in memory at
// folder and filled from what localStorage keeps, with the stored high score as karv_s.dat.
void webOpenFiles(const char* folder);
// Keeps in localStorage what changed in the folder since the last call; 0 when something could
// not be kept (said once on the page).
int32_t webSyncFiles();
// What another tab changed of the page's files since the last call (WEB_ARRIVED_... bits).
int32_t webFilesArrived();
// The sound's volume, 0..100.
void webSetVolume(int32_t volume);
// How fullscreen scales the canvas: the screen's height (non-zero) or a whole multiple.
void webSetScaling(int32_t fill);
}

// What webFilesArrived reports.
constexpr int32_t WEB_ARRIVED_TABLE = 1;
constexpr int32_t WEB_ARRIVED_SETTINGS = 2;

// The folder the page keeps its files in, and the one of the game's own files (the shipped demo,
// written there from what the page fetched).
constexpr const char* PAGE_FOLDER = "/karvold";
constexpr const char* PAGE_GAME_FOLDER = "/karvold-game";
constexpr const char* DEMO_FILE = "karv_demo.rec";

enum WebEvent : int32_t {
    WEB_EVENT_NONE = 0,
    WEB_EVENT_KEY = 1,      // name is the key's name (KeyboardEvent.key), down, flags
    WEB_EVENT_ACTIVE = 2,   // down: the page has the focus and is visible (1) or not (0)
    WEB_EVENT_SAVE = 3,     // the player asked for the recording
    WEB_EVENT_PAUSE = 4,    // the pause button
    WEB_EVENT_MUTE = 5,     // the mute button
    WEB_EVENT_POINTER = 6,  // name "X Y" in canvas pixels, down: clicked (1) or moved (0)
    WEB_EVENT_EXPORT = 7,   // the player asked for the top-ten table as a file
};
// Flags of a key event.
constexpr int32_t WEB_KEY_REPEAT = 1;
constexpr int32_t WEB_KEY_MODIFIED = 2;  // Alt, Ctrl or Meta held

// The page's caption (web_main.cpp): the rules' last caption, and the page's title shown again.
const char* pageCaption();
void showPageCaption();

// The page's front end (web_main.cpp): back to a fresh title, the game in progress ended as the
// window's close ends it (QUIT and the second Escape: a page cannot close its tab).
void pageBackToTitle();
// The strip under the arena on the canvas (non-zero) or the arena alone.
void setPageStrip(int32_t on);

// Recordings (web_record.cpp): the game as the rules saw it, kept in memory.
// Starts the recording with its header (again: what was kept before is dropped).
void startRecording(int32_t hiScoreAtStart);
// A slot-changing key event, as a keyboard key (INPUT_KEY_LEFT ... INPUT_KEY_ESCAPE).
void recordKey(int32_t keyboardKey, int32_t down);
// One tick that ran, folded into the tick line before it.
void recordTick();
// Offers the recording so far, closed as the window's close closes one, as a file.
void offerRecording();
// Checks a recording's text (name for the messages); returns 0 after webReplayEnded with the
// reason when it holds a line that is not a recording's.
int32_t openReplay(const char* name, const char* text, int32_t length);
int32_t replaying();
// After initSession: the high score the recording started from, from its header.
void startReplay();
// Applies the recording's key lines up to its next tick; 1 when that tick is due, 0 once the
// recording has ended.
int32_t nextReplayTick();
