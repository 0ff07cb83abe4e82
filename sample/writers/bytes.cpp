/*
 * Puts finished bytes on disk and turns text into bytes.
 */
#include "writers/bytes.h"

#include <filesystem>
#include <fstream>

bool WriteFileBytes(const std::string& path, const Bytes& bytes) {
    std::error_code error;
    auto parent = std::filesystem::path(path).parent_path();
    // The error is not looked at here: a folder that could not be made shows as a failed open.
    if (!parent.empty()) std::filesystem::create_directories(parent, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

Bytes TextBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}
