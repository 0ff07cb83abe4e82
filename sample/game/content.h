// The pieces of the sample game. Each content file registers a builder that adds its files to
// the output; make_sample runs the builders in rank order, so the output is the same every run.
#pragma once

#include "writers/bytes.h"
#include "writers/palette.h"
#include "writers/wad.h"

#include <string>
#include <utility>
#include <vector>

struct SampleOutput {
    // Files that go into ov1/pak0.pak.
    std::vector<std::pair<std::string, Bytes>> packed;
    // Files written loose under ov1/: what the program needs before and while it starts.
    std::vector<std::pair<std::string, Bytes>> loose;
    // Files written loose under brimvale/, the game folder: the engine plays tracker music
    // from the game folder's "soundtrack" folder only.
    std::vector<std::pair<std::string, Bytes>> game_folder;
    // The pictures of "gfx.wad", written loose once every builder has run.
    WadWriter gfx_wad;

    void pack(std::string name, Bytes data) { packed.emplace_back(std::move(name), std::move(data)); }
    void write_loose(std::string name, Bytes data) { loose.emplace_back(std::move(name), std::move(data)); }
    void write_game_folder(std::string name, Bytes data) {
        game_folder.emplace_back(std::move(name), std::move(data));
    }
};

using SampleBuilder = void (*)(SampleOutput&);

// Declared at namespace scope in a content file:
//   const SampleRegistration registered{rank, "name", BuildFunction};
// Builders run by ascending rank (then name); a later file may read nothing from an earlier one.
struct SampleRegistration {
    SampleRegistration(int rank, const char* name, SampleBuilder build);
};
struct SampleBuilderEntry {
    int rank;
    const char* name;
    SampleBuilder build;
};
// The registered builders, sorted.
std::vector<SampleBuilderEntry> Sample_Builders();

// The game's palette: 14 ramps of 16 (rows 0..7 run dark to bright, rows 8..13 bright to
// dark, as the player-colour translation expects), the player shirt ramp at 16 and the
// trousers ramp at 96, fullbright colours from 224, and 255 transparent.
const Palette& Sample_Palette();
inline constexpr int kShirtRamp = 16;
inline constexpr int kPantsRamp = 96;
// The first index of a ramp row and a shade 0 (darkest) .. 15 (brightest) in it.
int Sample_Shade(int row, int shade);
