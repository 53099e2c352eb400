// An engine state for area loads: the procedure console, the type tables, empty resource and
// area tables and start-up counts saved as they stand, over a temporary working folder.
#pragma once

#include <string>

#include "script/procedure_fixture.h"
#include "tools/kdata/map_writer.h"

namespace test {

class AreaTest : public ProcedureTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes "data/areas/<name>/<name>.map" and ".rsc".
    void WriteArea(const std::string& name, const kdata::MapFileSpec& map,
                   const kdata::RscFileSpec& rsc);
    void Load(const char* name);
};

} // namespace test
