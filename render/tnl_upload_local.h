// The renderer's own entry into the hardware-path geometry upload (the per-frame update:
// render/tnl_upload.h). Not built yet: render/pending.cpp. Main thread only.
#pragma once

#include "render/tnl_upload.h"

// At renderer start while "r.tnl": uploads every loaded sector ("res: Uploading sector %s
// ok/failure").
void UploadSectorsAtStart();
