// Runs the real kestrovar binary on a data tree in a temporary folder.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e {

// How long a test may wait is not a measure of anything it checks: what it checks is counted
// in frames and game time (the input script's "wait N", the scripts' frame counters, the
// forced frame rate), and the test waits as long as the program takes. A shared CI machine
// can be five times oversubscribed, where a run takes ten times as long as on a quiet one, so
// the only deadline is one that catches a hang: every wait of a test (`Wait`, `Run`,
// `RunWithInput`, `WaitUntil`, `WaitWhileRunning`) gives up at KESTRO_TEST_DEADLINE_S seconds
// after the test started, all its waits together; ctest's own time-out, a minute later, is the last resort
// (both are set in tests/e2e/CMakeLists.txt). No test sets a time of its own.
bool PastDeadline();

// True when the started program `pid` has ended (it stays to be waited for).
bool Ended(pid_t pid);

struct RunResult {
    int status = -1;        // exit status, or -1 when killed
    bool timedOut = false;
    std::string out, err;   // what the program printed
};

// A temporary working folder holding a copy of the generated demo tree. Each tree has its own
// temporary folder, so its instance lock is its own.
class DataTree {
public:
    DataTree();
    ~DataTree();
    DataTree(const DataTree&) = delete;
    DataTree& operator=(const DataTree&) = delete;

    const std::string& path() const { return path_; }
    void Write(std::string_view relative, std::string_view text) const;
    std::string Read(std::string_view relative) const;  // "" when missing
    // Adds `text` at the end of the file (settings, script variables, procedures).
    void Append(std::string_view relative, std::string_view text) const;
    bool Exists(std::string_view relative) const;
    // The lines of "render.log" without their time stamps.
    std::vector<std::string> RenderLog() const;

    // Programs started in this tree take `other`'s temporary folder, as two programs of one
    // user do (each tree has its own by default).
    void ShareTempFolderOf(const DataTree& other) { temp_ = other.path_; }

    // Starts the program in the tree and returns its process id.
    pid_t Start(const std::vector<std::string>& args = {}) const;
    // Waits for a started program to end; kills it at the test's deadline (`timedOut`).
    RunResult Wait(pid_t pid) const;
    RunResult Run(const std::vector<std::string>& args = {}) const { return Wait(Start(args)); }

private:
    std::string path_;
    std::string temp_;  // TMPDIR of the started programs; the tree's own folder when empty
};

// Runs the program in `tree` with `args`, the input script `script` fed to it as system events
// (through the preloaded injector), and waits for it as `Wait` does.
RunResult RunWithInput(const DataTree& tree, const std::string& script, const std::vector<std::string>& args = {});

// Inserts `lines` into the demo area's tour script just before its first line starting with
// `anchor`; false (the tree unchanged) when there is no such line.
bool AddToTour(const DataTree& tree, std::string_view anchor, std::string_view lines);

// Appends `settings` to the start-up configuration of `tree`, runs the demo area (its tour
// quits by itself) and returns the 1024 x 768 screenshot file `shot`, or "" when it is missing
// or of another size; a failed run or a missing shot fails the calling test.
std::string DemoShot(const DataTree& tree, const std::string& settings, std::string_view shot);

// One line of "d.logbodies": a physics body's published position and whether it sleeps.
struct BodyLine {
    int index = -1;
    float x = 0.0f, y = 0.0f, z = 0.0f;
    int asleep = -1;
};
// The runs of consecutive "d.logbodies" lines in `log` (a "render.log"), one per call.
std::vector<std::vector<BodyLine>> BodyLogs(const std::vector<std::string>& log);

// The numbers "demo.log" of `tree` holds on lines that begin with `prefix`, in order.
std::vector<float> LoggedNumbers(const DataTree& tree, const std::string& prefix);
// Index of the first line equal to `line` at or after `from`, or -1.
int FindLine(const std::vector<std::string>& lines, std::string_view line, int from = 0);

// `text` with every `what` in it replaced by `with`.
std::string Replaced(std::string text, const std::string& what, const std::string& with);

// Waits until `done` holds, polling every 100 ms; false when it does not hold by the test's
// deadline.
template <typename Done>
bool WaitUntil(Done done) {
    while (!done()) {
        if (PastDeadline()) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// As `WaitUntil`, and also false as soon as the started program `program`, which was to bring
// `done` about, has ended without it.
template <typename Done>
bool WaitWhileRunning(pid_t program, Done done) {
    return WaitUntil([&] { return done() || Ended(program); }) && done();
}

} // namespace e2e
