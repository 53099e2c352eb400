// Decoration record 0 for the tests of the marker grid: a box 200 wide (x), 100 high and 40
// deep (z) standing on its foot, read from a resource list written into the test's folder.
#pragma once

#include <cstdint>

#include "support/temp_folder.h"
#include "tools/kdata/map_writer.h"
#include "tools/kdata/model_writer.h"
#include "world/world.h"

namespace test {

// The record's flags and its column's radius, bottom and top.
inline void LoadBoxDecoration(const TempFolder& folder, uint32_t flags, int32_t radius, int32_t bottom, int32_t top) {
    kdata::ModelFileDesc model;
    model.objects = {kdata::BoxObject({-100, 0, -20}, {100, 100, 20})};
    folder.Write("data/models/t/rock.cmf", kdata::ModelFile(model));
    kdata::RscFileSpec rsc;
    kdata::RscModel rock;
    rock.flags = flags;
    rock.params[0] = radius;
    rock.params[1] = bottom;
    rock.params[2] = top;
    rock.file = "t\\rock.cmf";
    rsc.models = {rock};
    folder.Write("t.rsc", kdata::RscFile(rsc));
    ResourceListFile file;
    OpenResourceList(file, "t.rsc");
    ReadTerrainTextureSection(file);
    ReadModelSection(file);
}

} // namespace test
