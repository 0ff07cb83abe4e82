// WAD files: the first byte picks the kind. Even: a WAD2 picture file as "gfx.wad" is loaded at
// start-up, then the lumps that the status bar and the console use are read by name. Odd: a WAD3 texture file
// as a version-30 map adds it, then every texture it lists is read and converted.
#include "fuzz_support.h"

#include "assets/image.h"
#include "assets/wad.h"

#include <cstring>
#include <string>

namespace {

constexpr char kWad2Name[] = "fuzz2.wad";
constexpr char kWad3Name[] = "fuzz3.wad";
constexpr int kTexturesRead = 64;
// Names the status bar and the console look up.
constexpr const char* kWad2Lumps[] = {"conchars", "num_0", "sb_sbar", "face1", "disc", "backtile"};

// Reads a lump as the 2-D code does: all of its bytes, and for a picture the pixels its header
// claims, which the loader has held to the lump.
void ReadWad2() {
    W_LoadWadFile(kWad2Name);
    for (const char* name : kWad2Lumps) {
        const std::uint8_t* data = W_FindLumpData(name);
        if (!data) continue;
        const lumpinfo_t* lump = W_GetLumpinfo(name);
        unsigned sum = lump->size > 0 ? data[lump->size - 1] : 0;
        const wad_picture picture = W_GetPicture(name);
        const std::int64_t pixels = std::int64_t{picture.width} * picture.height;
        if (pixels > 0) sum += picture.pixels[pixels - 1];
        static volatile unsigned sink = 0;
        sink = sink + sum;
    }
}

void ReadWad3() {
    W_ClearTextureWads();
    W_LoadTextureWadFile(kWad3Name, true);
    for (int i = 0; i < kTexturesRead && i < kMaxTextureLumps && texlumps[i].name[0]; ++i) {
        const std::string name(texlumps[i].name, strnlen(texlumps[i].name, kWadNameSize));
        Image_Free(W_GetTexture(name.c_str()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz_StartCore();
    FuzzInput input(data, size);
    const bool wad3 = input.byte() & 1;
    Fuzz_WriteGameFile(wad3 ? kWad3Name : kWad2Name, input.rest(), input.rest_size());
    // A bad "gfx.wad" ends the program at start-up with a message naming it.
    if (wad3) return Fuzz_Run(ReadWad3);
    return Fuzz_Run(ReadWad2, {"W_LoadWadFile", "doesn't have WAD2 id"});
}
