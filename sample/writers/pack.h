// Writes pack archives: "PACK", directory offset and length, the files, then 64-byte entries.
#pragma once

#include "writers/bytes.h"

#include <string>
#include <utility>
#include <vector>

class PackWriter {
public:
    void add(std::string name, Bytes data) { files_.emplace_back(std::move(name), std::move(data)); }
    void add_text(std::string name, std::string_view text) { add(std::move(name), TextBytes(text)); }
    std::size_t count() const { return files_.size(); }
    Bytes bytes() const;
    bool write(const std::string& path) const { return WriteFileBytes(path, bytes()); }

private:
    std::vector<std::pair<std::string, Bytes>> files_;
};
