/*
 * Turns the two map descriptions into packed or loose game files. Sample_MapFiles paints one
 * shared set of textures, and AddMap gives each map just the ones it needs before building its
 * .bsp and .lit. BuildMaps sends the results to the sample's output using the sample palette,
 * while Sample_WriteMaps writes them under a folder using the caller's palette.
 */
#include "game/maps.h"

#include "game/content.h"
#include "game/maps_parts.h"

#include <algorithm>
#include <set>

namespace {

// An animated texture's frames share the name after their first two characters ("+0name").
bool SameAnimation(const std::string& a, const std::string& b) {
    // The length checks come first so that the later reads stay in range and at least one
    // character is left to compare. "+0signal" and "+2signal" match because both leave "signal".
    return a.size() > 2 && b.size() > 2 && a[0] == '+' && b[0] == '+' &&
           a.compare(2, std::string::npos, b, 2) == 0;
}

// `source` is taken by value because the chosen textures are appended to it before the build.
void AddMap(std::vector<std::pair<std::string, Bytes>>& out, const std::string& name, MapSource source,
            const std::vector<MapTexture>& textures, const MapPalette& palette) {
    // Each map carries the textures that its boxes name, with every frame of their animations.
    std::set<std::string> named;
    for (const MapEntity& entity : source.entities)
        for (const MapBox& box : entity.brushes) named.insert({box.texture, box.floor, box.ceiling});
    for (const MapTexture& texture : textures) {
        bool used = named.count(texture.name) > 0;
        for (const std::string& other : named) used = used || SameAnimation(texture.name, other);
        if (used) source.textures.push_back(texture);
    }
    MapFiles files = Map_Build(source, palette);
    out.emplace_back("maps/" + name + ".bsp", std::move(files.bsp));
    out.emplace_back("maps/" + name + ".lit", std::move(files.lit));
}

void BuildMaps(SampleOutput& output) {
    const Bytes bytes = PaletteBytes(Sample_Palette());
    MapPalette palette{};
    // Copies no more than either side holds; entries beyond a shorter source keep the zeros set
    // above.
    std::copy_n(bytes.begin(), std::min(bytes.size(), palette.size()), palette.begin());
    for (auto& [name, data] : Sample_MapFiles(palette)) output.pack(std::move(name), std::move(data));
}

const SampleRegistration registered{50, "maps", BuildMaps};

}  // namespace

std::vector<std::pair<std::string, Bytes>> Sample_MapFiles(const MapPalette& palette) {
    const std::vector<MapTexture> textures = Sample_MapTextures(palette);
    std::vector<std::pair<std::string, Bytes>> out;
    AddMap(out, kStartMapName, Sample_StartMap(), textures, palette);
    AddMap(out, kVaultMapName, Sample_VaultMap(), textures, palette);
    return out;
}

bool Sample_WriteMaps(const std::string& ov1_folder, const MapPalette& palette) {
    bool ok = true;
    // The write stands before `&& ok`, so one failure does not stop the remaining files from being
    // tried.
    for (const auto& [name, data] : Sample_MapFiles(palette))
        ok = WriteFileBytes(ov1_folder + "/" + name, data) && ok;
    return ok;
}
