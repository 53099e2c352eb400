// The generated binary assets of the demo data tree.
#pragma once

#include <string>

namespace mkdemo {

// Writes the resources the engine loads at start-up under `root` (sky models, the underwater
// sound, the console wall, the font and the engine's default and vegetation effects). Returns false when a file cannot be written.
bool WriteCommonResources(const std::string& root);

} // namespace mkdemo
