// Comparing sound: what a decoder or a device produced against what was meant to play.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// The bytes of a file of the demo data tree that the build generates (e.g.
// "data/sounds/demo/theme.ogg"); empty when missing.
std::vector<uint8_t> ReadDemoFile(std::string_view relative);

// `count` samples taken every `stride` samples of `samples`, as doubles.
std::vector<double> Samples(const int16_t* samples, size_t count, size_t stride = 1);
// Signal to noise ratio in dB of `got` against `want` scaled by the gain that fits best,
// trying shifts of `got` by 0..maxShift samples (a device may start a few frames late).
// The best fit's gain goes to `scale` when given.
double SnrDb(const std::vector<double>& want, const std::vector<double>& got, int maxShift, double* scale = nullptr);
// Root mean square of `frames` samples taken every `stride` samples.
double Rms(const int16_t* samples, size_t frames, size_t stride = 2);

// The interleaved samples of a 16-bit stereo 44100 Hz WAV file as the audio capture writes
// it (a 44-byte header whose data size matches the file); empty for anything else.
std::vector<int16_t> ReadStereoWav(const std::string& path);

} // namespace test
