/*
 * Turns r.gdetail into the sector view distance, the model detail switch and a detail distance
 * factor.
 */
#include "render/render_settings.h"

#include "core/core.h"

float DetailDistanceFactor = 1.0f;

void SetGeometryDetail() {
    const int32_t level = RenderVars.gdetail;
    static constexpr int32_t kViewBmpByLevel[] = {22, 16, 12};
    if (level >= 0 && level <= 2) RenderVars.viewbmp = kViewBmpByLevel[level];
    RenderVars.mdetail = level == 2 ? 1 : 0;
    // Levels 0, 1 and 2 give about 0.667, 1.0 and 1.333.
    DetailDistanceFactor = static_cast<float>(level - 1) * 0.33333334f + 1.0f;
}
