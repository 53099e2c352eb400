// The engine's own effect files: the default effects of materials without an "effect" line
// ("default.fx" and the light variants "default_1.fx" .. "default_16.fx") and the vegetation
// effect "flora.fx", in the engine's effect text format.
#pragma once

#include <string>

namespace kdata {

// A default effect with `lightSlots` light slots (0, 1, 2, 4, 8 or 16). It reads the
// world-view-projection matrix from c[0..3], the inverse world-view from c[4..7] and two
// constants a light from c[8] on (position, colour and radius).
std::string DefaultEffectText(int lightSlots);
// The vegetation effect: c[0..3] world-view-projection, c[8] the model colour, c[11] the
// sway, which bends a vertex in proportion to its height.
std::string FloraEffectText();
// The texture-scrolling effect of sector materials: c[0..3] world-view-projection (its
// list's "vs_param_worldviewproj"), c[4] the offset (its "vs_param_scroll") added to the
// coordinates of stage 1, where a sector's texture stands after its light map; the vertex
// colour as it is.
std::string ScrollEffectText();
// Writes the six default effects, "flora.fx" and "scroll.fx" into `folder` (the effect folder
// "data/scripts/shadersfx" of a data tree). False when a file cannot be written.
bool WriteEngineEffects(const std::string& folder);

} // namespace kdata
