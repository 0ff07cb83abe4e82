// The sample's two maps, "start" (where the player begins; its exit leads on) and "ashvault".
#pragma once

#include "writers/bytes.h"
#include "writers/map.h"

#include <string>
#include <utility>
#include <vector>

// The files of both maps, named as the game finds them: "maps/<name>.bsp" and "maps/<name>.lit".
std::vector<std::pair<std::string, Bytes>> Sample_MapFiles(const MapPalette& palette);

// Writes those files loose under `ov1_folder`. Returns false when a file cannot be written.
bool Sample_WriteMaps(const std::string& ov1_folder, const MapPalette& palette);
