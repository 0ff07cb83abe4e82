// Reads map files (version 29, and the version-30 variant with its WAD3 textures) into the
// brush-model slot `loadmodel`, and its submodels into the slots "*1", "*2", ...
#pragma once

#include <cstdint>

struct modelslot_t;

inline constexpr int kMapVersionK1Format = 29;
inline constexpr int kMapVersionHLFormat = 30;

// What a map load hands to subsystems that load later than the loaders. Unset hooks are skipped
// (a dedicated server, the tests).
struct map_loader_hooks_t {
    // Client: reads the sky, fog and "wad" keys of the entity text; the "wad" key loads the
    // WAD3 files that version-30 textures are looked up in.
    void (*parse_sky_keys)(const char* entities) = nullptr;
    // Sky: builds the sky layers from a 256 x 128 image, 1 (palette indices) or 4 (RGBA) bytes a pixel.
    void (*build_sky_textures)(const std::uint8_t* pixels, int bytes_per_pixel) = nullptr;
};
extern map_loader_hooks_t map_loader_hooks;

// Loads the map file `data` (`size` bytes) into `slot` (which must be `loadmodel`, with
// `mod_loadname` set). A version other than 29 and 30 only prints a message and leaves the vertex
// count at -1. A map whose sizes, offsets or indexes do not hold throws HostError naming the file;
// the caller then marks the slot for loading again. An embedded pack joins the search path.
void Mod_LoadBrushModel(modelslot_t* slot, const std::uint8_t* data, int size);
