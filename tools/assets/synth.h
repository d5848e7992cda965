// The sound cues: sounds.txt's parameters and the synthesizer that turns them into samples.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/assets/source.h"

constexpr int32_t SAMPLE_RATE = 22050;
constexpr int32_t MAX_NOTES = 32;
constexpr int32_t MAX_SOUNDS = 8;

enum Wave : int32_t { WAVE_SQUARE, WAVE_TRIANGLE, WAVE_SAW, WAVE_SINE };

struct SoundSpec {
    char file[32];
    int32_t wave;
    double duty;
    double freqStart;
    double freqEnd;
    double length;
    double attack;
    double release;
    double decay;
    double noise;
    double lowpassStart;
    double lowpassEnd;
    double vibratoRate;
    double vibratoDepth;
    double harmony;
    double loudness;
    int32_t noteCount;
    double noteFreq[MAX_NOTES];
    double noteLength[MAX_NOTES];
};

extern SoundSpec sounds[MAX_SOUNDS];
extern int32_t soundCount;

// The cue files the game loads; sounds.txt must give each of them.
extern const char* const SOUND_FILES[5];

// sounds.txt: "sound FILE" starts a cue, "key value..." lines set its parameters. Replaces the
// cues; 0 on a fault or when a cue of SOUND_FILES is missing.
int32_t parseSounds(const Source* src);

// Note names like C5, F#4, Bb3 (A4 = 440 Hz), or a plain frequency in Hz above 0.
int32_t noteFrequency(const std::string& word, double* out);

// The cue as 16-bit samples at SAMPLE_RATE, scaled to the common RMS level times its loudness
// with the peak held below full scale. 0 when it comes out silent.
int32_t synthSound(const SoundSpec* s, std::vector<int16_t>* pcm);
