/*
 * Compares audio for the tests. It reads demo files and canonical stereo 16-bit WAV files, and
 * picks one channel out of interleaved samples. It then measures loudness as RMS and likeness as a
 * signal-to-noise ratio that searches over sample shifts and fits a gain.
 */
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

// Stride steps over interleaved frames: stride 2 from samples + 1 gives the right channel. The
// last index read is (count - 1) * stride.
std::vector<double> Samples(const int16_t* samples, size_t count, size_t stride) {
    std::vector<double> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = samples[i * stride];
    return out;
}

// For each shift from 0 to maxShift, fits the least-squares gain g = Σwant·got / Σwant² and
// returns the best 10·log10(fitted energy / residual energy), storing that shift's g in *scale.
// For example, got = 2·want gives g = 2 and zero noise. A negative maxShift acts as 0. An empty
// `got` returns -1e9 and leaves *scale unset.
double SnrDb(const std::vector<double>& want, const std::vector<double>& got, int maxShift, double* scale) {
    double best = -1e9;
    for (size_t shift = 0; shift <= size_t(std::max(maxShift, 0)) && shift < got.size(); ++shift) {
        // Only the overlap of `want` and the shifted `got` is compared.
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
        // The clamps keep log10 finite when the signal or the noise is zero.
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
    // Zero frames divide by 1, so the result is 0.
    return std::sqrt(sum / double(std::max<size_t>(frames, 1)));
}

std::vector<int16_t> ReadStereoWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto u32 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); };
    auto u16 = [&](size_t at) { return uint32_t(bytes[at] | bytes[at + 1] << 8); };
    constexpr size_t kHeader = 44;
    // Only the 44-byte canonical header is accepted: PCM, 2 channels, 44100 Hz, 16 bits, a RIFF
    // size of data + 36, data filling the rest of the file, and whole 4-byte frames. Anything else
    // gives an empty vector.
    if (bytes.size() < kHeader || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 16) != "WAVEfmt " || std::string(bytes.begin() + 36, bytes.begin() + 40) != "data")
        return {};
    const uint32_t dataBytes = u32(40);
    if (u16(20) != 1 || u16(22) != 2 || u32(24) != 44100 || u16(34) != 16 || u32(4) != dataBytes + 36 ||
        dataBytes != bytes.size() - kHeader || dataBytes % 4 != 0)
        return {};
    std::vector<int16_t> samples(dataBytes / 2);
    // Little-endian words; the int16_t cast restores the sign. Left and right stay interleaved.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(u16(kHeader + 2 * i));
    return samples;
}

} // namespace test
