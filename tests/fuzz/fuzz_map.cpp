// Map files of both versions with their ".lit" light, loaded as a level loads them, then asked
// for the leaf of a few points and the visibility of their leafs.
//
// Input: a 32-bit little-endian length L, L bytes of ".lit" file (none when L is 0 or longer
// than what follows), then the map file.
#include "fuzz_support.h"

#include "assets/model.h"

#include <cstring>

namespace {

constexpr char kMapName[] = "maps/fuzz.bsp";
constexpr char kLitName[] = "maps/fuzz.lit";
constexpr int kLeafsVisited = 64;

void ProbeWorld(modelslot_t* world) {
    if (!world || world->type != ModelType::Brush || world->numvertexes < 0) return;
    const Vec3 points[] = {{0, 0, 0}, world->mins, world->maxs, (world->mins + world->maxs) * 0.5f};
    for (const Vec3& point : points)
        if (mleaf_t* leaf = Mod_PointInLeaf(point, world)) Mod_LeafVisBits(leaf, world);
    for (int i = 0; i < world->numleafs && i < kLeafsVisited; ++i) Mod_LeafVisBits(world->leafs + i, world);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz_StartCore();
    Fuzz_StartAssets();
    Fuzz_ResetAssets();
    FuzzInput input(data, size);
    std::uint32_t lit_size = 0;
    for (int i = 0; i < 4; ++i) lit_size |= static_cast<std::uint32_t>(input.byte()) << (8 * i);
    const std::uint8_t* rest = input.rest();
    std::size_t rest_size = input.rest_size();
    if (lit_size > 0 && lit_size <= rest_size) {
        Fuzz_WriteGameFile(kLitName, rest, lit_size);
        rest += lit_size;
        rest_size -= lit_size;
    } else {
        Fuzz_RemoveGameFile(kLitName);
    }
    Fuzz_WriteGameFile(kMapName, rest, rest_size);
    return Fuzz_Run([] { ProbeWorld(Mod_LoadByName(kMapName, false)); });
}
