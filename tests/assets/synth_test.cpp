// The synthesizer's waves: nothing folds back below the Nyquist frequency, no constant offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "spectrum.h"
#include "tools/assets/source.h"
#include "tools/assets/synth.h"

namespace {

// A held tone of the given wave, synthesized as the tool would; empty when it cannot be made.
std::vector<double> heldTone(const char* wave, double duty, double freq) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "sound missile.wav\nwave %s\nduty %g\nfreq %g\nlength 0.5\n"
                  "sound hit.wav\nsound kill.wav\nsound ouch.wav\nsound win.wav\n",
                  wave, duty, freq);
    Source src;
    sourceFromText("tone.txt", text, &src);
    std::vector<int16_t> pcm;
    std::vector<double> out;
    if (!parseSounds(&src) || !synthSound(&sounds[0], &pcm)) return out;
    for (int16_t v : pcm) out.push_back(v / 32768.0);
    return out;
}

// A stepped sweep over the shot's and the jingle's range, for every wave with harmonics: the
// loudest component at a frequency where a harmonic above the Nyquist frequency would fold to
// must stay 70 dB under the fundamental. A naive or polyBLEP square leaves far more.
TEST(Synthesizer, NoHarmonicFoldsBackBelowNyquist) {
    struct {
        const char* wave;
        double duty;
    } waves[] = {
        {"square", 0.25}, {"square", 0.375}, {"square", 0.5}, {"saw", 0.5}, {"triangle", 0.5}};
    const double sweep[] = {380.0, 470.0, 610.0, 777.0, 950.0, 1210.0, 1500.0, 1568.0};
    const double nyquist = 0.5 * SAMPLE_RATE;
    for (const auto& w : waves) {
        for (double f : sweep) {
            std::vector<double> x = heldTone(w.wave, w.duty, f);
            ASSERT_GT(x.size(), 8192u) << w.wave << " at " << f;
            const size_t from = 2048, n = 4096;
            double fundamental = amplitudeAt(&x[from], n, f, SAMPLE_RATE);
            ASSERT_GT(fundamental, 0.05) << w.wave << " at " << f;
            double worst = 0.0, worstAt = 0.0;
            for (int32_t k = 2; k * f < 4.0 * SAMPLE_RATE; ++k) {
                double h = k * f;
                if (h < nyquist) continue;
                double folded = std::fabs(h - SAMPLE_RATE * std::round(h / SAMPLE_RATE));
                // Only where no true harmonic (or DC) lies near enough to blur the reading.
                double toHarmonic = std::fabs(folded - f * std::round(folded / f));
                if (toHarmonic < 50.0 || folded < 50.0) continue;
                double a = amplitudeAt(&x[from], n, folded, SAMPLE_RATE);
                if (a > worst) {
                    worst = a;
                    worstAt = folded;
                }
            }
            double db = 20.0 * std::log10(std::fmax(worst, 1e-12) / fundamental);
            EXPECT_LT(db, -70.0) << w.wave << " duty " << w.duty << " at " << f << " Hz folds to "
                                 << worstAt << " Hz at " << db << " dB";
        }
    }
}

// A pulse of any duty has no constant term once synthesized.
TEST(Synthesizer, HeldTonesHaveNoOffset) {
    for (double duty : {0.125, 0.25, 0.375, 0.5}) {
        std::vector<double> x = heldTone("square", duty, 440.0);
        ASSERT_FALSE(x.empty());
        double sum = 0.0;
        for (double v : x) sum += v;
        EXPECT_LT(std::fabs(sum / static_cast<double>(x.size())), 0.002) << "duty " << duty;
    }
}

}  // namespace
