/*
 * Collects named lumps in memory and lays them out as one WAD image. Lumps keep the order in which
 * they were added, and building the image only reads the list, so it can be repeated after more
 * lumps are added. Pictures take the same path once packed into lump bytes.
 */
#include "writers/wad.h"

namespace {
constexpr std::uint8_t kPictureType = 'B';
constexpr std::size_t kNameSize = 16;
}  // namespace

Bytes PictureBytes(int width, int height, const std::vector<std::uint8_t>& pixels) {
    ByteWriter out;
    out.i32(width);
    out.i32(height);
    out.append(pixels);
    return out.bytes();
}

void WadWriter::add(std::string name, std::uint8_t type, Bytes data) {
    lumps_.push_back({std::move(name), type, std::move(data)});
}

void WadWriter::add_picture(std::string name, int width, int height,
                            const std::vector<std::uint8_t>& pixels) {
    add(std::move(name), kPictureType, PictureBytes(width, height, pixels));
}

Bytes WadWriter::bytes() const {
    ByteWriter out;
    out.text(wad3_ ? "WAD3" : "WAD2", 4);
    out.i32(static_cast<std::int32_t>(lumps_.size()));
    out.i32(0);  // directory position, patched below
    std::vector<std::int32_t> positions;
    for (const Lump& lump : lumps_) {
        // Taken before the data goes in, since the padding comes after it: a 5-byte lump at 12
        // puts the next at 20.
        positions.push_back(static_cast<std::int32_t>(out.size()));
        out.append(lump.data);
        out.pad_to(4);
    }
    out.patch_i32(8, static_cast<std::int32_t>(out.size()));
    for (std::size_t i = 0; i < lumps_.size(); ++i) {
        // The length without padding, so filler is not counted as data.
        const auto size = static_cast<std::int32_t>(lumps_[i].data.size());
        out.i32(positions[i]);
        out.i32(size);  // size on disk
        out.i32(size);
        out.u8(lumps_[i].type);
        out.u8(0);  // no compression
        out.u16(0);
        out.text(lumps_[i].name, kNameSize);
    }
    return out.bytes();
}
