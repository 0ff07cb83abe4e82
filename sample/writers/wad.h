// Writes WAD2 and WAD3 files: a 12-byte header, the lumps, then 32-byte directory entries.
#pragma once

#include "writers/bytes.h"

#include <cstdint>
#include <string>
#include <vector>

class WadWriter {
public:
    explicit WadWriter(bool wad3 = false) : wad3_(wad3) {}
    void add(std::string name, std::uint8_t type, Bytes data);
    // A WAD2 picture lump (type 'B'): width, height, then the palette indices.
    void add_picture(std::string name, int width, int height, const std::vector<std::uint8_t>& pixels);
    Bytes bytes() const;
    bool write(const std::string& path) const { return WriteFileBytes(path, bytes()); }

private:
    struct Lump {
        std::string name;
        std::uint8_t type;
        Bytes data;
    };
    bool wad3_;
    std::vector<Lump> lumps_;
};

// The bytes of an ".lmp" picture (and of a WAD2 picture lump): width, height, pixels.
Bytes PictureBytes(int width, int height, const std::vector<std::uint8_t>& pixels);
