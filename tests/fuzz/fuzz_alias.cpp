// Alias models of all three formats (K1, K2, K3: the loader goes by the file's magic), loaded as
// a model is on its first use, then their mesh fetched from the cache as the renderer fetches it.
#include "fuzz_support.h"

#include "assets/model.h"

namespace {

constexpr char kModelName[] = "progs/fuzz.mdl";

void LoadAndFetch() {
    modelslot_t* slot = Mod_LoadByName(kModelName, false);
    if (slot && (slot->type == ModelType::Alias || slot->type == ModelType::K3Mesh)) Mod_Extradata(slot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz_StartCore();
    Fuzz_StartAssets();
    Fuzz_ResetAssets();
    Fuzz_WriteGameFile(kModelName, data, size);
    return Fuzz_Run(LoadAndFetch);
}
