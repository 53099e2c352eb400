/*
 * Prepares each action test on top of the procedure fixture. It lists the console commands the
 * tests use, registers the trigger-block and action-command handlers, empties the trigger,
 * waypoint and switch tables and the recorded events, turns event recording on and names two
 * sectors. The helpers read back recorded action-control events, and console or render.log lines
 * with command echoes removed. TearDown clears the same tables before handing back to the
 * procedure fixture.
 */
#include "action_fixture.h"

#include <cstring>

#include "core/core.h"
#include "net/net.h"
#include "script/action_commands.h"
#include "script/actions.h"
#include "script/trigger_blocks.h"
#include "script/trigger_blocks_local.h"
#include "world/world.h"

namespace test {

namespace {

// Group names fill groups[1] onward and leave groups[0] unnamed; groupCount counts only the named
// groups.
void NameSector(int32_t index, const char* name, const std::vector<const char*>& groups) {
    Sector& sector = Sectors[index];
    std::snprintf(sector.name, sizeof sector.name, "%s", name);
    sector.groupCount = static_cast<int32_t>(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        SectorGroup& group = sector.groups[g + 1];
        std::snprintf(group.name, sizeof group.name, "%s", groups[g]);
        Mat3Identity(group.matrix);
    }
}

// Only sectors 0 and 1, the two that NameSector fills, are reset, including the marks and poses a
// moved group may have gained.
void ClearNamedSectors() {
    for (int32_t i = 0; i < 2; ++i) {
        Sector& sector = Sectors[i];
        sector.name[0] = '\0';
        sector.groupCount = 0;
        sector.flags = 0;
        sector.origin = sector.secondOrigin = {0, 0, 0};
        for (SectorGroup& group : sector.groups) {
            group.name[0] = '\0';
            group.flags = 0;  // a moved group's marks
            group.trigger = 0;
            group.globalNumber = 0;
            group.position = {0, 0, 0};
            group.matrix = {};
        }
    }
    SectorCount = 0;
}

} // namespace

void ActionTest::SetUp() {
    ProcedureTest::SetUp();
    ListCommands({"float", "string", "procedure", "shader", "action", "gameaction", "exec", "trigger",
                  "waypoint", "a.start", "a.return", "a.stop", "a.pause", "a.rest", "a.continue", "a.lock",
                  "a.unlock", "a.list", "a.settime", "t.lock", "t.unlock", "t.list", "p.lock", "p.unlock",
                  "g.list", "g.stop", "d.reloadactions"});
    RegisterTriggerBlocks();
    RegisterActionCommands();
    // Every trigger record and the whole waypoint table, count included, are zeroed before the
    // tables are cleared.
    std::memset(Triggers.records, 0, sizeof Triggers.records);
    std::memset(&Waypoints, 0, sizeof Waypoints);
    ClearTriggersAndSwitches();
    ClearRecordEvents();
    RecordState.recording = 1;
    ClearNamedSectors();
    NameSector(0, "hall", {"door", "lift"});
    NameSector(1, "yard", {"gate"});
    // Set after naming, so lookups see exactly the two sectors.
    SectorCount = 2;
    // An empty render.log, so LoggedLines sees only what the test itself causes.
    folder.Write("render.log", std::string());
}

void ActionTest::TearDown() {
    ClearNamedSectors();
    ClearTriggersAndSwitches();
    ClearRecordEvents();
    ProcedureTest::TearDown();
}

std::vector<std::vector<int>> ActionTest::Events() const {
    std::vector<std::vector<int>> events;
    for (int32_t i = 0; i < RecordEvents.count; ++i) {
        const GameEvent& e = RecordEvents.events[i];
        // Any other event kind fails the test; words 6 to 9 are returned as one entry.
        EXPECT_EQ(e.kind, kGameEventActionControl);
        events.push_back({e.words[6], e.words[7], e.words[8], e.words[9]});
    }
    return events;
}

namespace {
// rfind at position 0 is a prefix test: lines beginning "EXECUTE: " are dropped and every other
// line is kept in order.
std::vector<std::string> WithoutEchoes(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("EXECUTE: ", 0) != 0) kept.push_back(line);
    return kept;
}
} // namespace

std::vector<std::string> ActionTest::Printed() const { return WithoutEchoes(NewConsoleLines()); }
std::vector<std::string> ActionTest::LoggedLines() const { return WithoutEchoes(RenderLogLines()); }

int32_t ActionTest::ActionIndex(const char* name) const {
    for (int32_t a = 0; a < Actions.count; ++a)
        if (std::strcmp(Actions.records[a].name, name) == 0) return a;
    // A missing name fails the test and yields -1.
    ADD_FAILURE() << name;
    return -1;
}

} // namespace test
