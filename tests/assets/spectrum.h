// The cue checks' one spectral probe: the amplitude of one frequency in a stretch of samples.
#pragma once
#include <cmath>
#include <cstddef>

// Amplitude (1 for a full-scale sine) at freq Hz of the n samples x, Hann-windowed, at rate Hz.
inline double amplitudeAt(const double* x, size_t n, double freq, double rate) {
    const double pi = 3.14159265358979323846;
    double re = 0.0, im = 0.0;
    for (size_t k = 0; k < n; ++k) {
        double w =
            0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(k) / static_cast<double>(n - 1));
        double a = 2.0 * pi * freq * static_cast<double>(k) / rate;
        re += x[k] * w * std::cos(a);
        im -= x[k] * w * std::sin(a);
    }
    return std::sqrt(re * re + im * im) / (static_cast<double>(n) / 4.0);
}
