// Sprite files, loaded as a model is on its first use, then asked for each frame at a few
// times, as the renderer asks.
#include "fuzz_support.h"

#include "assets/model.h"
#include "assets/sprite.h"

namespace {

constexpr char kSpriteName[] = "progs/fuzz.spr";
constexpr double kTimes[] = {0.0, 0.05, 1.5, 1e9};
constexpr int kFramesShown = 64;

void LoadAndShow() {
    modelslot_t* slot = Mod_LoadByName(kSpriteName, false);
    if (!slot || slot->type != ModelType::Sprite) return;
    const auto* sprite = static_cast<const msprite_t*>(Mod_Extradata(slot));
    for (int frame = -1; frame <= sprite->numframes && frame < kFramesShown; ++frame)
        for (double time : kTimes) Mod_SpriteFrameAt(sprite, frame, time);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz_StartCore();
    Fuzz_StartAssets();
    Fuzz_ResetAssets();
    Fuzz_WriteGameFile(kSpriteName, data, size);
    return Fuzz_Run(LoadAndShow);
}
