// Builds the sample game folder "ov1" under the folder given as the only argument: the files
// needed at start-up loose, everything else in "pak0.pak"; and the music in "brimvale", the
// game folder.
#include "game/content.h"
#include "writers/pack.h"

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimvale_makesample OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "ov1";
    SampleOutput output;
    for (const SampleBuilderEntry& builder : Sample_Builders()) builder.build(output);
    output.write_loose("gfx.wad", output.gfx_wad.bytes());

    bool ok = true;
    for (const auto& [name, data] : output.loose) ok = WriteFileBytes((folder / name).string(), data) && ok;
    const std::filesystem::path game = std::filesystem::path(argv[1]) / "brimvale";
    for (const auto& [name, data] : output.game_folder)
        ok = WriteFileBytes((game / name).string(), data) && ok;
    PackWriter pak;
    for (const auto& [name, data] : output.packed) {
        if (name.size() >= 56) {
            std::fprintf(stderr, "brimvale_makesample: name too long for a pack: %s\n", name.c_str());
            return 1;
        }
        pak.add(name, data);
    }
    ok = pak.write((folder / "pak0.pak").string()) && ok;
    if (!ok) {
        std::fprintf(stderr, "brimvale_makesample: could not write into %s\n", folder.string().c_str());
        return 1;
    }
    return 0;
}
