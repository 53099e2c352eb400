#include "tests/support/signal_compare.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

namespace test {

std::vector<uint8_t> ReadDemoFile(std::string_view relative) {
    std::ifstream in(std::string(KESTRO_DEMO_DIR) + "/" + std::string(relative), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<double> Samples(const int16_t* samples, size_t count, size_t stride) {
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = samples[i * stride];
    return out;
}

double SnrDb(const std::vector<double>& want, const std::vector<double>& got, int maxShift, double* scale) {
    double best = -1e9;
    for (size_t shift = 0; shift <= size_t(std::max(maxShift, 0)) && shift < got.size(); ++shift) {
        const size_t n = std::min(want.size(), got.size() - shift);
        double wg = 0, ww = 0;
        for (size_t i = 0; i < n; ++i) wg += want[i] * got[i + shift], ww += want[i] * want[i];
        const double g = ww > 0 ? wg / ww : 0;
        double signal = 0, noise = 0;
        for (size_t i = 0; i < n; ++i) {
            const double e = got[i + shift] - g * want[i];
            signal += g * want[i] * g * want[i];
            noise += e * e;
        }
        const double snr = 10 * std::log10(std::max(signal, 1e-9) / std::max(noise, 1e-9));
        if (snr > best) {
            best = snr;
            if (scale) *scale = g;
        }
    }
    return best;
}

double Rms(const int16_t* samples, size_t frames, size_t stride) {
    double sum = 0;
    for (size_t i = 0; i < frames; ++i) sum += double(samples[i * stride]) * samples[i * stride];
    return std::sqrt(sum / double(std::max<size_t>(frames, 1)));
}

} // namespace test
