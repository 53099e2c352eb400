// Frames per second of the demo area at 640 x 480 on the offscreen device, processor path
// (argument 0) against the hardware path (1). The program runs the demo's tour, which holds
// the view at three fixed spots (the hall, the workshop, the lake shore) for its 121 frames;
// the rate is the frames over the time "render.log" stamps between the first frame and the
// quit, so loading is not counted.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kTourFrames = 121;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The seconds of the stamp ("%2d:%02d.%02d  ") on the first line holding `text`; -1 none.
double StampOf(const std::string& log, const char* text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return -1.0;
    const size_t line = log.rfind('\n', at);
    int minutes = 0, seconds = 0, hundredths = 0;
    if (std::sscanf(log.c_str() + (line == std::string::npos ? 0 : line + 1), "%d:%d.%d", &minutes, &seconds,
                    &hundredths) != 3)
        return -1.0;
    return minutes * 60.0 + seconds + hundredths / 100.0;
}

// One tour in a fresh copy of the demo tree; the frame loop's seconds, or -1.
double TourSeconds(bool hardware) {
    const fs::path tree = fs::temp_directory_path() / ("kestro_bench_" + std::to_string(getpid()));
    fs::remove_all(tree);
    fs::copy(KESTRO_DEMO_TREE, tree, fs::copy_options::recursive);
    std::string init = ReadAll(tree / "data/scripts/init.cfg");
    for (auto [from, to] : {std::pair{"@v.sx 1024", "@v.sx 640"}, std::pair{"@v.sy 768", "@v.sy 480"}})
        if (const size_t at = init.find(from); at != std::string::npos) init.replace(at, std::strlen(from), to);
    std::ofstream(tree / "data/scripts/init.cfg", std::ios::binary) << init;
    std::ofstream(tree / "autoexec.cfg", std::ios::app)
        << (hardware ? "r.tnl 1\nr.tnlmodels 1\nr.fx 1\n" : "r.tnl 0\nr.tnlmodels 0\n");
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(tree.c_str()) != 0) _exit(127);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        std::freopen("/dev/null", "w", stdout);
        execl(KESTROVAR_BINARY, KESTROVAR_BINARY, "-map", "demo", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const std::string log = ReadAll(tree / "render.log");
    fs::remove_all(tree);
    const double begin = StampOf(log, "Entering messages loop.");
    const double end = StampOf(log, "EXECUTE: quit");
    return begin >= 0.0 && end > begin ? end - begin : -1.0;
}

void BM_DemoTourFps(benchmark::State& state) {
    const bool hardware = state.range(0) == 1;
    double seconds = 0.0;
    int tours = 0;
    for (auto _ : state) {
        const double s = TourSeconds(hardware);
        if (s < 0.0) {
            state.SkipWithError("the tour did not run");
            return;
        }
        seconds += s;
        ++tours;
    }
    state.counters["fps"] = seconds > 0.0 ? double(kTourFrames * tours) / seconds : 0.0;
    state.SetLabel(hardware ? "hardware path" : "processor path");
}
BENCHMARK(BM_DemoTourFps)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond);

} // namespace
