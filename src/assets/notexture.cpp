/*
 * Builds one hunk block that holds a texture_t with the pixels of its four levels directly behind
 * it.
 */
#include "assets/notexture.h"

#include "assets/model.h"
#include "core/memory.h"
#include "core/strings.h"

texture_t* r_notexture_mip = nullptr;
std::uint8_t* r_notexture_levels[kNoTextureLevels] = {};

namespace {
constexpr std::uint8_t kCheckLit = 255;
constexpr std::uint8_t kCheckDark = 0;
}  // namespace

void R_MakeNoTexture() {
    // 256 + 64 + 16 + 4 = 340 bytes for the sides 16, 8, 4 and 2.
    int pixel_bytes = 0;
    for (int level = 0; level < kNoTextureLevels; ++level)
        pixel_bytes += (kNoTextureSize >> level) * (kNoTextureSize >> level);
    auto* block = static_cast<std::uint8_t*>(
        Hunk_AllocName(static_cast<int>(sizeof(texture_t)) + pixel_bytes, "notexture"));
    r_notexture_mip = reinterpret_cast<texture_t*>(block);
    Com_StrCopyTo(r_notexture_mip->name, "notexture");
    r_notexture_mip->width = r_notexture_mip->height = kNoTextureSize;
    r_notexture_mip->fullbright = -1;

    // The pointer runs on from level to level without a reset, so the levels start 0, 256, 320 and
    // 336 bytes after the record.
    std::uint8_t* out = block + sizeof(texture_t);
    for (int level = 0; level < kNoTextureLevels; ++level) {
        const int size = kNoTextureSize >> level;
        r_notexture_levels[level] = out;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) *out++ = (y < size / 2) == (x < size / 2) ? kCheckLit : kCheckDark;
    }
}
