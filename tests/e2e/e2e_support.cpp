/*
 * Runs the kestrovar binary as a child process in a temporary copy of the demo tree, then gathers
 * its output and reads its logs and screenshots. A DataTree copies the tree and forces a frame
 * rate when it is built. Start forks and execs with stdout and stderr sent to files in the tree,
 * and Wait polls until the child ends or the test's deadline passes; a gtest listener restarts
 * that deadline for each test. RunWithInput sets the injector's environment in the parent only
 * around Start, so only that child inherits it.
 */
#include "e2e_support.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/support/scratch_files.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Set at static initialization, so the deadline counts from process start until the listener first
// resets it.
Clock::time_point TestStart = Clock::now();

// Each test's deadline counts from its own start, also when one process runs several tests.
class DeadlineClock : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { TestStart = Clock::now(); }
};

// Runs during this file's static initialization; gtest owns the appended listener and deletes it.
[[maybe_unused]] const bool DeadlineClockListens = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new DeadlineClock);
    return true;
}();

} // namespace

bool PastDeadline() { return Clock::now() - TestStart > std::chrono::seconds(KESTRO_TEST_DEADLINE_S); }

bool Ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT leaves the child waitable so Wait can still reap it and read its status. WNOHANG
    // leaves si_pid at 0 while the child runs, which is why info starts zeroed. A failing call,
    // such as for no such child, also counts as ended.
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid;
}

DataTree::DataTree() {
    path_ = test::MakeTempFolder("kestro-e2e");
    fs::copy(KESTRO_DEMO_TREE, path_, fs::copy_options::recursive);
    // Game time runs at a fixed 30 frames a second, so what walks, rises and falls does the same
    // whatever the machine's load; a test that wants another rate appends its own line.
    Append("autoexec.cfg", "\nr.forcedfps 30\n");
}

DataTree::~DataTree() {
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

void DataTree::Write(std::string_view relative, std::string_view text) const {
    test::WriteFileUnder(path_, relative, text);
}

std::string DataTree::Read(std::string_view relative) const { return test::ReadFileUnder(path_, relative); }

void DataTree::Append(std::string_view relative, std::string_view text) const {
    Write(relative, Read(relative) + std::string(text));
}

bool DataTree::Exists(std::string_view relative) const { return fs::exists(fs::path(path_) / relative); }

std::vector<std::string> DataTree::RenderLog() const {
    std::vector<std::string> lines;
    std::istringstream in(Read("render.log"));
    std::string line;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF line endings.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The stamp is 2+1+2+1+2+2 = 10 characters, as in " 0:01.25  "; shorter lines are kept
        // whole.
        lines.push_back(line.size() >= 10 ? line.substr(10) : line);  // "%2d:%02d.%02d  "
    }
    return lines;
}

pid_t DataTree::Start(const std::vector<std::string>& args) const {
    pid_t pid = fork();
    // The parent returns here with the child's id, or with -1 when fork fails.
    if (pid != 0) return pid;
    // Child only: _exit skips the parent's exit handlers. Code 126 marks a setup failure, and 127
    // marks a failed exec.
    if (chdir(path_.c_str()) != 0) _exit(126);
    setenv("TMPDIR", temp_.empty() ? path_.c_str() : temp_.c_str(), 1);
    // Offscreen video and the null audio driver let the program run without a display or sound
    // device.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string outPath = path_ + "/.stdout", errPath = path_ + "/.stderr";
    // Output goes to files in the tree, so Wait can read it after the child ends.
    if (!freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr)) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(KESTROVAR_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(KESTROVAR_BINARY, argv.data());
    _exit(127);
}

bool AddToTour(const DataTree& tree, std::string_view anchor, std::string_view lines) {
    const std::string script = "data/areas/demo/scripts/demo.cfg";
    std::string tour = tree.Read(script);
    const size_t at = tour.find(anchor);
    if (at == std::string::npos) return false;
    // Only the first occurrence of the anchor is used, and the lines go in before it.
    tour.insert(at, lines);
    tree.Write(script, tour);
    return true;
}

std::vector<std::vector<BodyLine>> BodyLogs(const std::vector<std::string>& log) {
    std::vector<std::vector<BodyLine>> calls;
    bool inRun = false;
    for (const std::string& line : log) {
        BodyLine b;
        // sscanf returns 5 only when every field parsed.
        const bool isBody = std::sscanf(line.c_str(), "body %d: x %f y %f z %f asleep %d", &b.index, &b.x, &b.y,
                                        &b.z, &b.asleep) == 5;
        if (isBody) {
            // Any non-body line closes a group. For body, body, other, body the result is two
            // groups, of 2 and 1.
            if (!inRun) calls.emplace_back();
            calls.back().push_back(b);
        }
        inRun = isBody;
    }
    return calls;
}

std::string DemoShot(const DataTree& tree, const std::string& settings, std::string_view shot) {
    tree.Append("autoexec.cfg", settings);
    const RunResult run = tree.Run({"-map", "demo"});
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = tree.Read(shot);
    // The 54-byte header plus 1024*768 pixels at 3 bytes gives 2359350 bytes. Rows of 3072 bytes
    // need no padding.
    const size_t size = 54 + size_t(1024 * 3 * 768);
    EXPECT_EQ(bmp.size(), size) << shot;
    return bmp.size() == size ? bmp : std::string();
}

RunResult RunWithInput(const DataTree& tree, const std::string& script, const std::vector<std::string>& args) {
    tree.Write("input.txt", script);
    const std::string input = tree.path() + "/input.txt";
    // Set before forking so the child inherits it, and unset after so later runs in this process
    // do not.
    setenv("LD_PRELOAD", KESTRO_INPUT_INJECTOR, 1);
    setenv("KESTRO_TEST_INPUT", input.c_str(), 1);
    // A sanitized program tolerates the preloaded library ahead of its runtime.
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 0);
    const pid_t pid = tree.Start(args);
    unsetenv("LD_PRELOAD");
    unsetenv("KESTRO_TEST_INPUT");
    return tree.Wait(pid);
}

RunResult DataTree::Wait(pid_t pid) const {
    RunResult result;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (PastDeadline()) {
            // The blocking waitpid after SIGKILL reaps the child.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Status stays -1 when the child was killed or ended by a signal.
    if (!result.timedOut && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = Read(".stdout");
    result.err = Read(".stderr");
    return result;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    // Searching resumes after the inserted text, so Replaced("aa", "a", "aa") gives "aaaa" instead
    // of rescanning the new copies.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) text.replace(at, what.size(), with);
    return text;
}

int FindLine(const std::vector<std::string>& lines, std::string_view line, int from) {
    // A negative start is treated as 0.
    for (int i = from < 0 ? 0 : from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i] == line) return i;
    return -1;
}

std::vector<float> LoggedNumbers(const DataTree& tree, const std::string& prefix) {
    std::vector<float> numbers;
    std::istringstream in(tree.Read("demo.log"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0) numbers.push_back(std::stof(line.substr(prefix.size())));
    return numbers;
}

} // namespace e2e
