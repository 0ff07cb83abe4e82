/*
 * Lays out the archive in memory: header, file contents in the order added, then the directory.
 */
#include "writers/pack.h"

namespace {
constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kNameSize = 56;
}  // namespace

Bytes PackWriter::bytes() const {
    ByteWriter out;
    out.text("PACK", 4);
    out.i32(0);  // directory offset, patched below
    // Each entry is a 56-byte name and two 4-byte numbers, so three files make 192 bytes.
    out.i32(static_cast<std::int32_t>(files_.size() * 64));
    std::vector<std::int32_t> positions;
    for (const auto& [name, data] : files_) {
        // Offsets count from the start of the archive.
        positions.push_back(static_cast<std::int32_t>(out.size()));
        out.append(data);
    }
    out.patch_i32(4, static_cast<std::int32_t>(out.size()));
    for (std::size_t i = 0; i < files_.size(); ++i) {
        out.text(files_[i].first, kNameSize);
        out.i32(positions[i]);
        out.i32(static_cast<std::int32_t>(files_[i].second.size()));
    }
    static_assert(kHeaderSize == 12);
    return out.bytes();
}
