// The sound side of the SDL window game: one audio device and the five cues, ready to play.
#pragma once
#include <cstdint>

// Opens the audio device and loads "missile.wav", "hit.wav", "kill.wav", "ouch.wav" and
// "win.wav", each converted once to the device's format; a file that is missing, unreadable or
// too long gets the game's own short beep instead. Returns 0 when no device could be opened,
// after one line on standard error ("karvold: sound is off: ..."; the sound library's own
// messages are kept off it): the game then runs silent and playCue does nothing.
int32_t openSound();
// Cuts off any cue still sounding and closes the device; playCue does nothing afterwards.
void closeSound();
// Mutes (non-zero) or unmutes the cues: a muted cue still cuts off the one sounding, and is not
// heard itself.
void setSoundMuted(int32_t muted);
// The cues' volume in per cent, 0 to 100 (100 plays them as they are).
void setSoundVolume(int32_t percent);
