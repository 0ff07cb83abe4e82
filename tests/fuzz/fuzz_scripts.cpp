// The text scripts that have loaders. The first byte picks the kind (modulo 3), the rest is the
// file: the texture script (every entry then loaded, animated and asked for its texture
// coordinates, as surfaces ask), the model script (every entry then applied to a model slot),
// or a location file (then asked for the nearest location).
#include "fuzz_support.h"

#include "assets/model.h"
#include "assets/scripts_model.h"
#include "assets/scripts_texture.h"
#include "client/cl_main.h"
#include "client/teamplay.h"
#include "core/cvar.h"

namespace {

double FixedClock() {
    return 12.5;
}

void RunTextureScript() {
    for (rscript_t& entry : rscripts) entry = rscript_t{};
    R_LoadRscripts();
    for (int index = 1; index < kMaxRscripts && rscripts[index].name[0]; ++index) {
        R_RscriptLoadEntry(index);
        R_RscriptFrameTexture(index);
        R_RscriptTexS(0.5f, index);
        R_RscriptTexT(0.5f, index);
    }
}

void RunModelScript() {
    for (mscript_t& entry : mscripts) entry = mscript_t{};
    Mod_LoadMscripts();
    modelslot_t slot{};
    for (int index = 1; index < kMaxMscripts && mscripts[index].name[0]; ++index)
        Mod_ApplyMscript(index, &slot);
}

void RunLocations() {
    CL_ResetLocations();
    CL_LoadLocFile("fuzz", false);
    CL_LocationText();
}

struct ScriptKind {
    const char* file;
    void (*run)();
};
constexpr ScriptKind kKinds[] = {
    {"scripts/textures.txt", RunTextureScript},
    {"scripts/models.txt", RunModelScript},
    {"locs/fuzz.loc", RunLocations},
};

void Start() {
    Fuzz_StartCore();
    Fuzz_StartAssets();
    rscript_hooks.world_clock = FixedClock;
    rscript_hooks.real_clock = FixedClock;
    Cvar_RegisterVariable(&cl_loadlocs);
    Cvar_Set("cl_loadlocs", "1");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = (Start(), true);
    (void)started;
    Fuzz_ResetAssets();
    FuzzInput input(data, size);
    const ScriptKind& kind = kKinds[input.byte() % 3];
    Fuzz_WriteGameFile(kind.file, input.rest(), input.rest_size());
    return Fuzz_Run(kind.run);
}
