// The sound cues: sounds.txt's parameters and the synthesizer that turns them into samples.
#include "tools/assets/synth.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

SoundSpec sounds[MAX_SOUNDS];
int32_t soundCount = 0;
const char* const SOUND_FILES[5] = {"missile.wav", "hit.wav", "kill.wav", "ouch.wav", "win.wav"};

constexpr double PI = 3.14159265358979323846;
constexpr double TARGET_RMS = 0.20;
constexpr double PEAK_LIMIT = 0.85;

static int32_t waveOf(const std::string& word, int32_t* out) {
    const char* const names[] = {"square", "triangle", "saw", "sine"};
    for (int32_t k = 0; k < 4; ++k) {
        if (word == names[k]) {
            *out = k;
            return 1;
        }
    }
    return 0;
}

int32_t noteFrequency(const std::string& word, double* out) {
    if (parseNumber(word, out)) return *out > 0.0;
    static const int32_t steps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (word.size() < 2 || word[0] < 'A' || word[0] > 'G') return 0;
    int32_t semis = steps[word[0] - 'A'];
    size_t at = 1;
    if (word[at] == '#') {
        ++semis;
        ++at;
    } else if (word[at] == 'b') {
        --semis;
        ++at;
    }
    if (at + 1 != word.size() || word[at] < '0' || word[at] > '8') return 0;
    int32_t midi = (word[at] - '0' + 1) * 12 + semis;
    *out = 440.0 * std::pow(2.0, (midi - 69) / 12.0);
    return 1;
}

// The parameters that are one number of at least 0.
struct NumberParameter {
    const char* key;
    double SoundSpec::*field;
};

static const NumberParameter NUMBER_PARAMETERS[] = {
    {"duty", &SoundSpec::duty},       {"length", &SoundSpec::length},
    {"attack", &SoundSpec::attack},   {"release", &SoundSpec::release},
    {"decay", &SoundSpec::decay},     {"noise", &SoundSpec::noise},
    {"harmony", &SoundSpec::harmony}, {"loudness", &SoundSpec::loudness},
};

static void startSound(SoundSpec* s, const std::string& file) {
    *s = SoundSpec{};
    std::snprintf(s->file, sizeof s->file, "%s", file.c_str());
    s->duty = 0.5;
    s->freqStart = s->freqEnd = 440.0;
    s->length = 0.2;
    s->attack = 0.004;
    s->release = 0.03;
    s->loudness = 1.0;
}

// notes NOTE:SECONDS ...
static int32_t parseNotes(const std::vector<std::string>& w, SoundSpec* s) {
    s->noteCount = 0;
    int32_t ok = w.size() >= 2 && w.size() - 1 <= MAX_NOTES;
    for (size_t k = 1; ok && k < w.size(); ++k) {
        size_t colon = w[k].find(':');
        ok = colon != std::string::npos &&
             noteFrequency(w[k].substr(0, colon), &s->noteFreq[s->noteCount]) &&
             parseNumber(w[k].substr(colon + 1), &s->noteLength[s->noteCount]) &&
             s->noteLength[s->noteCount] > 0.01;
        ++s->noteCount;
    }
    return ok;
}

// One parameter line of the current cue; 0 for a bad value or, with *known 0, an unknown key.
static int32_t parseParameter(const std::vector<std::string>& w, SoundSpec* s, int32_t* known) {
    const std::string& key = w[0];
    *known = 1;
    if (key == "wave") return w.size() == 2 && waveOf(w[1], &s->wave);
    if (key == "freq") {
        int32_t ok = (w.size() == 2 || w.size() == 3) && noteFrequency(w[1], &s->freqStart);
        s->freqEnd = s->freqStart;
        if (ok && w.size() == 3) ok = noteFrequency(w[2], &s->freqEnd);
        return ok;
    }
    if (key == "lowpass")
        return w.size() == 3 && parseNumber(w[1], &s->lowpassStart) &&
               parseNumber(w[2], &s->lowpassEnd) && s->lowpassStart > 0.0 && s->lowpassEnd > 0.0;
    if (key == "vibrato")
        return w.size() == 3 && parseNumber(w[1], &s->vibratoRate) &&
               parseNumber(w[2], &s->vibratoDepth);
    if (key == "notes") return parseNotes(w, s);
    for (const NumberParameter& p : NUMBER_PARAMETERS) {
        if (key == p.key) {
            double* target = &(s->*p.field);
            return w.size() == 2 && parseNumber(w[1], target) && *target >= 0.0;
        }
    }
    *known = 0;
    return 0;
}

int32_t parseSounds(const Source* src) {
    soundCount = 0;
    SoundSpec* s = nullptr;
    for (size_t i = 0; i < src->lines.size(); ++i) {
        if (isSkipped(src->lines[i])) continue;
        std::vector<std::string> w = wordsOf(src->lines[i]);
        if (w.empty()) continue;
        if (w[0] == "sound") {
            if (w.size() != 2 || w[1].size() >= sizeof s->file)
                return complain(src, i, "expected: sound FILE");
            if (soundCount == MAX_SOUNDS) return complain(src, i, "too many sounds");
            s = &sounds[soundCount++];
            startSound(s, w[1]);
            continue;
        }
        if (s == nullptr) return complain(src, i, "parameters come after a 'sound FILE' line");
        int32_t known;
        if (!parseParameter(w, s, &known))
            return complain(src, i,
                            known ? "bad value for this parameter" : "unknown sound parameter");
        if (s->length <= 0.0 || s->length > 2.0 || s->duty <= 0.0 || s->duty >= 1.0 ||
            s->noise > 1.0 || s->attack < 0.001 || s->release < 0.001)
            return complain(src, i,
                            "length 0..2 s, duty 0..1, noise 0..1, attack and release >= 1 ms");
    }
    for (const char* file : SOUND_FILES) {
        int32_t found = 0;
        for (int32_t k = 0; k < soundCount; ++k) found |= std::strcmp(sounds[k].file, file) == 0;
        if (!found) {
            std::fprintf(stderr, "karvold-assets: %s: no sound for %s\n", src->path.c_str(), file);
            return 0;
        }
    }
    return 1;
}

// Smooth ramp 0..1 (raised cosine).
static double ramp(double x) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    return 0.5 - 0.5 * std::cos(PI * x);
}

// Harmonics fade out over this top share of the band below the Nyquist frequency, so that a
// sweep adds and drops them smoothly instead of with a tick.
constexpr double HARMONIC_FADE = 0.15;

// One period of the wave at phase 0..1 as a sum of its harmonics below the Nyquist frequency
// (additive, so nothing folds back), without the pulse's constant term (no DC). freq in Hz.
static double oscillator(int32_t wave, double phase, double freq, double duty) {
    if (wave == WAVE_SINE) return std::sin(2.0 * PI * phase);
    const double nyquist = 0.5 * SAMPLE_RATE;
    double v = 0.0;
    for (int32_t k = 1; k * freq < nyquist; ++k) {
        double h = static_cast<double>(k);
        double fade = ramp((nyquist - h * freq) / (HARMONIC_FADE * nyquist));
        double term;
        switch (wave) {
        case WAVE_SQUARE:  // +1 for phase < duty, -1 after: two saws a duty apart
            term = 2.0 / (PI * h) *
                   (std::sin(2.0 * PI * h * phase) - std::sin(2.0 * PI * h * (phase - duty)));
            break;
        case WAVE_TRIANGLE:  // -1 at phase 0, +1 at phase 0.5: odd harmonics only
            term = k % 2 == 1 ? -8.0 / (PI * PI * h * h) * std::cos(2.0 * PI * h * phase) : 0.0;
            break;
        default:  // saw, rising from -1 to +1
            term = -2.0 / (PI * h) * std::sin(2.0 * PI * h * phase);
            break;
        }
        v += fade * term;
    }
    return v;
}

// One segment of tone and noise, with its own envelope, added to out from sample `start`.
static void synthSegment(const SoundSpec* s, double freqStart, double freqEnd, double seconds,
                         size_t start, std::vector<double>* out) {
    size_t n = static_cast<size_t>(seconds * SAMPLE_RATE);
    if (out->size() < start + n) out->resize(start + n, 0.0);
    double phase = 0.0, harmonyPhase = 0.0, lowpassed = 0.0;
    double last = static_cast<double>(n - 1);
    for (size_t k = 0; k < n; ++k) {
        double t = static_cast<double>(k) / SAMPLE_RATE;
        double u = static_cast<double>(k) / last;
        double freq = freqStart * std::pow(freqEnd / freqStart, u);
        if (s->vibratoRate > 0.0)
            freq *= 1.0 + s->vibratoDepth * std::sin(2.0 * PI * s->vibratoRate * t);
        double dt = freq / SAMPLE_RATE;
        double tone = oscillator(s->wave, phase, freq, s->duty);
        if (s->harmony > 0.0 && 2.0 * freq < 0.5 * SAMPLE_RATE)
            tone += s->harmony * std::sin(2.0 * PI * harmonyPhase);
        phase += dt;
        phase -= std::floor(phase);
        harmonyPhase += 2.0 * dt;
        harmonyPhase -= std::floor(harmonyPhase);
        double white = static_cast<double>(toolRandom() & 0xFFFFu) / 32767.5 - 1.0;
        if (s->lowpassStart > 0.0) {
            double cutoff = s->lowpassStart * std::pow(s->lowpassEnd / s->lowpassStart, u);
            double a = 1.0 - std::exp(-2.0 * PI * cutoff / SAMPLE_RATE);
            lowpassed += a * (white - lowpassed);
            white = lowpassed * 2.0;  // the one-pole filter loses level; this roughly restores it
        }
        double mixed = tone * (1.0 - s->noise) + white * s->noise;
        double env =
            ramp(t / s->attack) * ramp((last - static_cast<double>(k)) / SAMPLE_RATE / s->release);
        if (s->decay > 0.0) env *= std::exp(-t / s->decay);
        (*out)[start + k] += mixed * env;
    }
}

// Takes out what is left of a constant offset (an envelope over a wave's first or last cycle
// leaves a little) as a Hann-shaped bump over the whole cue: no DC, and still zero at both ends.
static void removeOffset(std::vector<double>* mix) {
    size_t n = mix->size();
    if (n < 3) return;
    double sum = 0.0, weights = 0.0;
    std::vector<double> hann(n);
    for (size_t k = 0; k < n; ++k) {
        hann[k] =
            0.5 - 0.5 * std::cos(2.0 * PI * static_cast<double>(k) / static_cast<double>(n - 1));
        sum += (*mix)[k];
        weights += hann[k];
    }
    for (size_t k = 0; k < n; ++k) (*mix)[k] -= sum / weights * hann[k];
}

int32_t synthSound(const SoundSpec* s, std::vector<int16_t>* pcm) {
    std::vector<double> mix;
    seedToolRandom(12345);
    if (s->noteCount == 0) {
        synthSegment(s, s->freqStart, s->freqEnd, s->length, 0, &mix);
    } else {
        size_t at = 0;
        for (int32_t k = 0; k < s->noteCount; ++k) {
            double f = s->noteFreq[k];
            synthSegment(s, f, f * s->freqEnd / s->freqStart, s->noteLength[k], at, &mix);
            at += static_cast<size_t>(s->noteLength[k] * SAMPLE_RATE);
        }
    }
    removeOffset(&mix);
    double sum = 0.0, peak = 0.0;
    for (double v : mix) {
        sum += v * v;
        peak = std::fmax(peak, std::fabs(v));
    }
    if (mix.empty() || peak == 0.0) return 0;
    double rms = std::sqrt(sum / static_cast<double>(mix.size()));
    double gain = TARGET_RMS * s->loudness / rms;
    if (peak * gain > PEAK_LIMIT) gain = PEAK_LIMIT / peak;
    pcm->resize(mix.size());
    for (size_t k = 0; k < mix.size(); ++k) {
        double v = std::round(mix[k] * gain * 32767.0);
        (*pcm)[k] = static_cast<int16_t>(std::fmax(-32767.0, std::fmin(32767.0, v)));
    }
    return 1;
}
