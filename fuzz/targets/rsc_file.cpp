// ".rsc" resource lists, walked section by section in the area loader's order (the sector
// files it names are loaded when they exist), with one item and one character type known;
// then the area is released.
#include "core/core.h"
#include "fuzz/fuzz_support.h"
#include "script/script.h"
#include "world/world.h"

FUZZ_TARGET(rsc_file) {
    fuzz::ResetResources();
    fuzz::ResetArea();
    ResetSetupTypes();
    AddItemType("medkit");
    AddCharacterType("grunt");
    const uint32_t baseline = MemoryInUse(EngineMemory);
    fuzz::WriteScratchFile("data/areas/fuzz/fuzz.rsc", data, size);
    fuzz::Guarded([] {
        ResourceListFile rsc;
        OpenResourceList(rsc, "data\\areas\\fuzz\\fuzz.rsc");
        ReadTerrainTextureSection(rsc);
        ReadModelSection(rsc);
        ReadSectorSection(rsc, "data\\areas\\fuzz\\", LoadSectorFile);
        ReadAmbientSection(rsc);
        ReadRandomSoundSection(rsc);
        ReadWaterSection(rsc);
        LinkSectors();
        ReadItemSection(rsc);
        ReadCharacterSection(rsc);
        BuildMapItemList();
    });
    fuzz::ResetArea();
    fuzz::ResetResources();
    ResetSetupTypes();
    fuzz::CheckMemoryBalance(baseline, "rsc_file");
}
