// The software mixer of the "mirrane" driver against OpenAL Soft: 32 looping voices mixed
// into 10 s of 44100 Hz stereo. The counter "core" is the processor time per second of
// audio as a fraction of one core; the target is at most 0.01 and no slower than OpenAL Soft.
// The driver is timed twice: playing its stream through a loopback device (what it costs in
// the game, where OpenAL's own per-device work comes on top of the mixing) and mixing alone.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/driver.h"
#include "platform/platform.h"

namespace {

constexpr int kVoices = 32;
constexpr uint32_t kRate = 44100;
constexpr int kSeconds = 10;
// Both sides render 30 ms at a time, the period of the driver's passes, so that each pays
// the same per-call cost of the OpenAL device.
constexpr uint32_t kBlockFrames = kRate * 30 / 1000;

// One second of a tone per voice, half of them at 22050 Hz.
struct Tones {
    std::vector<std::vector<int16_t>> pcm;
    std::vector<Sample> samples;
    Tones() : pcm(kVoices), samples(kVoices) {
        for (int v = 0; v < kVoices; ++v) {
            const uint32_t rate = v % 2 ? 22050 : 44100;
            pcm[v].resize(rate);
            for (size_t i = 0; i < pcm[v].size(); ++i)
                pcm[v][i] = int16_t(3000.0 * std::sin(2 * 3.14159265 * (200.0 + 37.0 * v) * double(i) / rate));
            Sample& s = samples[v];
            s.size = uint32_t(pcm[v].size() * 2);
            s.loopStart = 2;
            s.loopEnd = int32_t(s.size);
            s.playLength = s.loopEnd - s.loopStart;
            s.data = pcm[v].data();
            s.sampleRate = rate;
        }
    }
};

void SetCoreCounter(benchmark::State& state) {
    state.counters["core"] = benchmark::Counter(double(kSeconds) * double(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

using UseLoopbackFn = void (*)(uint32_t rate);
using RenderFn = bool (*)(int16_t* out, uint32_t frames);
using MixOnlyFn = bool (*)(int16_t* out, uint32_t blocks);
constexpr uint32_t kMixBlockFrames = 2048;  // the driver's block

// The driver library itself on a loopback device: its mixer, its passes and the one stereo
// stream it plays through.
// With `alone` the blocks are only mixed, not played: the driver's own work, without the one
// stream that any output costs.
void MirraneMix32Voices(benchmark::State& state, bool alone) {
    void* library = platform::LoadLibrary("mirrane.dll");
    auto useLoopback = reinterpret_cast<UseLoopbackFn>(platform::FindSymbol(library, "Mirrane_UseLoopback"));
    auto render = reinterpret_cast<RenderFn>(platform::FindSymbol(library, "Mirrane_Render"));
    auto init = reinterpret_cast<AudioInitSystemFn>(platform::FindSymbol(library, "Audio_InitSystem"));
    auto shutdown = reinterpret_cast<AudioShutdownFn>(platform::FindSymbol(library, "Audio_Shutdown"));
    auto stop = reinterpret_cast<AudioStopFn>(platform::FindSymbol(library, "Audio_Stop"));
    auto camera = reinterpret_cast<AudioSetCameraPosFn>(platform::FindSymbol(library, "Audio_SetCameraPos"));
    auto addVoice = reinterpret_cast<AddVoice3dvFn>(platform::FindSymbol(library, "AddVoice3dv"));
    auto mixOnly = reinterpret_cast<MixOnlyFn>(platform::FindSymbol(library, "Mirrane_MixOnly"));
    if (!useLoopback || !render || !mixOnly || !init || !shutdown || !stop || !camera || !addVoice) {
        state.SkipWithError("mirrane.so not found beside the benchmarks");
        return;
    }
    useLoopback(kRate);
    if (!init(nullptr, 0, nullptr)) {
        state.SkipWithError("no loopback rendering in this OpenAL");
        return;
    }
    camera(0, 0, 0, 0.3f, 0, 10240, 255);
    Tones tones;
    std::vector<int16_t> out(kMixBlockFrames * 2);
    const int blocks = int(kSeconds * kRate / (alone ? kMixBlockFrames : kBlockFrames));
    for (auto _ : state) {
        stop();
        for (int b = 0; b < blocks; ++b) {
            // Every voice refreshed and moving, as the engine's listener update does.
            for (int v = 0; v < kVoices; ++v)
                addVoice(&tones.samples[v], float(100 + 200 * v + b), 0, float(300 * (v % 5)), 200, 100 + v, 0, 0, 0,
                         0);
            if (alone)
                mixOnly(out.data(), 1);
            else
                render(out.data(), kBlockFrames);
            benchmark::DoNotOptimize(out.data());
        }
    }
    SetCoreCounter(state);
    shutdown();
    useLoopback(0);
    platform::FreeLibrary(library);
}
void BM_MirraneMix32Voices(benchmark::State& state) { MirraneMix32Voices(state, false); }
void BM_MirraneMixerAlone(benchmark::State& state) { MirraneMix32Voices(state, true); }
BENCHMARK(BM_MirraneMix32Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(BM_MirraneMixerAlone)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// The same 32 voices as looping streams of OpenAL Soft rendered into a loopback device.
void BM_OpenAlMix32Sources(benchmark::State& state) {
    platform::SoundDevice* device = platform::OpenLoopbackSoundDevice(kRate);
    if (!device) {
        state.SkipWithError("no loopback rendering in this OpenAL");
        return;
    }
    Tones tones;
    std::vector<platform::SoundStream*> streams;
    for (int v = 0; v < kVoices; ++v) {
        platform::SoundStream* stream = platform::OpenSoundStream(device, tones.samples[v].sampleRate, 1);
        streams.push_back(stream);
    }
    // Ten seconds of each tone, queued as blocks of 2.5 s; built once, since preparing the
    // data is not the mixer's work on either side.
    std::vector<std::vector<int16_t>> chunks(kVoices);
    for (int v = 0; v < kVoices; ++v)
        while (chunks[v].size() < tones.pcm[v].size() * kSeconds / platform::kSoundStreamBlocks)
            chunks[v].insert(chunks[v].end(), tones.pcm[v].begin(), tones.pcm[v].end());
    std::vector<int16_t> out(kBlockFrames * 2);
    const int blocks = int(kSeconds * kRate / kBlockFrames);
    // The voices sum to thousands; the device's dither on silence stays within a few steps.
    constexpr double kAudible = 256;
    int64_t audibleBlocks = 0, checkedBlocks = 0;
    double firstRms = -1;
    for (auto _ : state) {
        for (int v = 0; v < kVoices; ++v) {
            platform::StopSoundStream(streams[v]);
            for (int q = 0; q < platform::kSoundStreamBlocks; ++q)
                platform::QueueSoundStream(streams[v], chunks[v].data(), uint32_t(chunks[v].size()));
            platform::PlaySoundStream(streams[v]);
        }
        for (int b = 0; b < blocks; ++b) {
            platform::RenderSoundDevice(device, out.data(), kBlockFrames);
            benchmark::DoNotOptimize(out.data());
            // The last block of each second is checked: its loudness (root mean square) stays
            // near the first checked block's, when all the sources started together, as long
            // as all of them play. Few and cheap, so the check stays out of the timing.
            if ((b + 1) % (blocks / kSeconds) == 0) {
                double energy = 0;
                for (int16_t sample : out) energy += double(sample) * double(sample);
                const double rms = std::sqrt(energy / double(out.size()));
                if (firstRms < 0) firstRms = rms;
                audibleBlocks += rms > kAudible && rms > 0.8 * firstRms;
                checkedBlocks += 1;
            }
        }
    }
    SetCoreCounter(state);
    // Share of checked blocks with all the sources in them: 1 when they played the whole run.
    state.counters["audible"] = checkedBlocks ? double(audibleBlocks) / double(checkedBlocks) : 0.0;
    state.counters["rms"] = firstRms;
    if (audibleBlocks < checkedBlocks) state.SkipWithError("OpenAL fell silent: this yardstick mixed nothing");
    for (platform::SoundStream* stream : streams) platform::CloseSoundStream(stream);
    platform::CloseSoundDevice(device);
}
BENCHMARK(BM_OpenAlMix32Sources)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace
