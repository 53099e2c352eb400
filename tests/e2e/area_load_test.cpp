/*
 * Runs the program end to end on a tiny area written into a temporary data tree with the kdata map
 * writer. The tests then check the render log for the load steps in order, for how many "Memory
 * allocated" lines appear and whether they match, and check errors.log. Each test builds its own
 * DataTree, writes the area and any scripts, runs the program, and reads the logs only after
 * checking that the run neither timed out nor failed.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"
#include "tools/kdata/map_writer.h"

namespace {

using e2e::FindLine;

// Turns the writer's bytes into a string, the form tree.Write takes.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A small area: flat terrain with one grass tile, one water body and the area's scripts.
void WriteTinyArea(const e2e::DataTree& tree) {
    // Layer 0 gets the same height, 64, in all 512×512 cells, which makes the terrain flat. The
    // resource file holds a single 128×128 tile of one 16-bit value and one water entry.
    kdata::MapFileSpec map = kdata::EmptyMap();
    for (uint32_t i = 0; i < 512 * 512; ++i) kdata::SetLayer16(map, 0, i, 64);
    kdata::RscFileSpec rsc;
    rsc.tiles.push_back(std::vector<uint16_t>(128 * 128, 0x03E0));
    rsc.materials = {1};
    rsc.water.push_back({0, 32, 1.0f, 1.0f});
    tree.Write("data/areas/tiny/tiny.map", Text(kdata::MapFile(map)));
    tree.Write("data/areas/tiny/tiny.rsc", Text(kdata::RscFile(rsc)));
    // vars.cfg declares tiny_var and tiny.cfg sets it, and the load order check expects both
    // lines. startup.cfg quits, so a run on this area ends by itself.
    tree.Write("data/areas/tiny/scripts/vars.cfg", "float tiny_var\n");
    tree.Write("data/areas/tiny/scripts/tiny.cfg", "tiny_var = 5\n");
    tree.Write("data/areas/tiny/scripts/startup.cfg", "pre_command quit\n");
}

std::vector<std::string> MemoryLines(const std::vector<std::string>& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log)
        if (line.rfind("Memory allocated: ", 0) == 0) lines.push_back(line);
    return lines;
}

// Each expected line is searched for from just after the previous match, so the lines must appear
// in exactly this order. Logged script paths use backslashes. A single load must print exactly one
// "Memory allocated" line.
TEST(AreaLoad, CommandLineMapLoadsTheAreaInOrder) {
    e2e::DataTree tree;
    WriteTinyArea(tree);
    e2e::RunResult run = tree.Run({"-map", "tiny"});
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> log = tree.RenderLog();
    int at = 0;
    for (const char* line : {"ResetGame();", "Releasing resources...", "Loading level .dll's:", "Loading .map:",
                             "EXECUTE: data\\areas\\tiny\\scripts\\vars.cfg", "EXECUTE: tiny_var = 5",
                             "Loading textures:", "Loading models:", "Finishing with .res...",
                             "loading water...", "Link sectors().", "CreateTMap().", "Setup items.",
                             "Post load rendering:", "Link_Actions();", "Create_GFX_VTL();",
                             "EXECUTE: data\\areas\\tiny\\scripts\\startup.cfg", "Entering messages loop.",
                             "EXECUTE: quit", "Releasing resources... ok", "Game normal shutdown."}) {
        int found = FindLine(log, line, at);
        ASSERT_GE(found, 0) << "missing or out of order: " << line;
        at = found + 1;
    }
    EXPECT_EQ(MemoryLines(log).size(), 1u);
    // The own player joins the local server in the first frame; the area has no birth place.
    const std::string errors = tree.Read("errors.log");
    std::istringstream lines(errors);
    int reports = 0;
    for (std::string line; std::getline(lines, line);) {
        // Lines made only of spaces or '\r' are skipped. Every other line must be the birth place
        // report, and exactly one is allowed.
        if (line.find_first_not_of(" \r") == std::string::npos) continue;
        EXPECT_NE(line.find("No birth place!"), std::string::npos) << line;
        ++reports;
    }
    EXPECT_EQ(reports, 1) << errors;
}

TEST(AreaLoad, ReloadingFromTheConsoleKeepsTheMemoryBalance) {
    e2e::DataTree tree;
    WriteTinyArea(tree);
    // An empty startup.cfg keeps the area from quitting, so the quit in autoexec.cfg ends the run
    // after all the map commands.
    tree.Write("data/areas/tiny/scripts/startup.cfg", "");
    tree.Write("autoexec.cfg", "map tiny\nmap .\nmap ../tiny\nquit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> memory = MemoryLines(tree.RenderLog());
    // Three map commands must give exactly two "Memory allocated" lines with equal text, so
    // reloading the same area leaves the reported allocation as it was.
    ASSERT_EQ(memory.size(), 2u);
    EXPECT_EQ(memory[0], memory[1]);
}

TEST(AreaLoad, MapEndForgetsTheAreaSoDotLoadsNothing) {
    e2e::DataTree tree;
    WriteTinyArea(tree);
    tree.Write("data/areas/tiny/scripts/startup.cfg", "");
    // After map_end, "map ." has no area to reload, so only the two "map tiny" loads report
    // memory, and both reports must match.
    tree.Write("autoexec.cfg", "map tiny\nmap_end\nmap .\nmap tiny\nquit\n");
    e2e::RunResult run = tree.Run();
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> log = tree.RenderLog();
    EXPECT_GE(FindLine(log, "EXECUTE: map_end", 0), 0);
    std::vector<std::string> memory = MemoryLines(log);
    ASSERT_EQ(memory.size(), 2u);  // "map ." after "map_end" has no area to reload
    EXPECT_EQ(memory[0], memory[1]);
}

} // namespace
