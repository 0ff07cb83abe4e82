/*
 * Checks textures and serialises them, either as single records with four mip levels or as a lump
 * with a table of offsets. Both paths share WriteHeader and run MapTexture_Check before writing a
 * texture, because the mip loop indexes the pixels by width and height without further tests.
 */
#include "writers/map_textures.h"

#include <stdexcept>

namespace {

// Multiples of 16 halve three times without remainder; the smallest side, 16, ends at 2.
constexpr int kTextureAlign = 16;

void WriteHeader(ByteWriter& out, const MapTexture& texture, bool with_data) {
    out.text(texture.name, kTextureNameSize);
    out.u32(static_cast<std::uint32_t>(texture.width));
    out.u32(static_cast<std::uint32_t>(texture.height));
    // Offsets count from the start of the record. A 64 x 32 texture gets 40, 2088, 2600 and 2728.
    std::uint32_t offset = kMiptexHeaderSize;
    for (int level = 0; level < kMipLevels; ++level) {
        out.u32(with_data ? offset : 0);
        offset += static_cast<std::uint32_t>((texture.width >> level) * (texture.height >> level));
    }
}

}  // namespace

bool MapTexture_IsSky(std::string_view name) {
    return name.substr(0, 3) == "sky";
}

bool MapTexture_IsLiquid(std::string_view name) {
    // The empty test must come first, as name[0] needs a character.
    return !name.empty() && (name[0] == '*' || name[0] == '!');
}

void MapTexture_Check(const MapTexture& texture) {
    if (texture.name.empty() || texture.name.size() >= kTextureNameSize)
        throw std::runtime_error("map: texture name \"" + texture.name + "\" must have 1 to 15 characters");
    if (texture.width <= 0 || texture.height <= 0 || texture.width % kTextureAlign ||
        texture.height % kTextureAlign)
        throw std::runtime_error("map: texture " + texture.name + " is not a whole number of 16s");
    // The cast widens the product before it can overflow int.
    if (texture.pixels.size() != static_cast<std::size_t>(texture.width) * texture.height)
        throw std::runtime_error("map: texture " + texture.name + " has the wrong number of pixels");
}

Bytes Map_TextureRecord(const MapTexture& texture, const MapPalette* own_palette) {
    MapTexture_Check(texture);
    ByteWriter out;
    WriteHeader(out, texture, true);
    // Each smaller level samples every second pixel of the one before.
    for (int level = 0; level < kMipLevels; ++level)
        for (int y = 0; y < (texture.height >> level); ++y)
            for (int x = 0; x < (texture.width >> level); ++x)
                out.u8(texture.pixels[static_cast<std::size_t>(y << level) * texture.width + (x << level)]);
    if (own_palette) {
        out.u16(kPaletteColours);
        out.append(own_palette->data(), own_palette->size());
    }
    return out.bytes();
}

Bytes MapTexture_Lump(const std::vector<MapTexture>& textures, const MapPalette* own_palette, bool embed) {
    ByteWriter out;
    out.i32(static_cast<std::int32_t>(textures.size()));
    const std::size_t table = out.size();
    // Reserves the table with zeros, because each offset is known only once the records before it
    // are written. With two textures the first record starts at 4 + 8 = 12.
    for (std::size_t i = 0; i < textures.size(); ++i) out.i32(0);
    for (std::size_t i = 0; i < textures.size(); ++i) {
        out.pad_to(4);
        out.patch_i32(table + 4 * i, static_cast<std::int32_t>(out.size()));
        if (embed) {
            out.append(Map_TextureRecord(textures[i], own_palette));
        } else {
            MapTexture_Check(textures[i]);
            WriteHeader(out, textures[i], false);
        }
    }
    return out.bytes();
}
