// Writes the seed corpora of the fuzz targets: brimvale_fuzz_seeds OUTPUT_FOLDER SAMPLE_FOLDER.
// Reads the built sample's base game (its loose files and pack archives), then runs every
// registered seed function (seeds.h).
#include "seeds.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

struct Registered {
    const char* name;
    SeedWriter write;
};

// Built on first use, because SeedRegistration objects in other files add to it before main, and
// the order in which files start up is not fixed; a plain global might not exist yet.
std::vector<Registered>& Registry() {
    static std::vector<Registered> registry;
    return registry;
}

// The sizes are compared first, as std::equal reads `b` as far as `a` goes. The casts matter
// because tolower is undefined for negative chars.
bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool ReadWhole(const std::filesystem::path& path, Bytes& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Little-endian whatever the host: bytes 0C 01 00 00 give 268. The caller must have four bytes
// left at `at`.
std::int32_t I32At(const Bytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}

// The files of a pack archive written by the sample's own writer (so trusted to be whole).
void AddPack(const Bytes& pack, std::vector<SeedFile>& files) {
    if (pack.size() < 12 || std::memcmp(pack.data(), "PACK", 4) != 0) return;
    const std::int32_t offset = I32At(pack, 4), length = I32At(pack, 8);
    // The directory is a row of 64-byte entries: 56 bytes of name, the file's position, its
    // length. From offset 12 with length 130 the loop takes the entries at 12 and 76 and skips the
    // two odd bytes.
    for (std::int32_t at = offset; at + 64 <= offset + length; at += 64) {
        const char* name = reinterpret_cast<const char*>(pack.data() + at);
        const std::int32_t pos = I32At(pack, at + 56), len = I32At(pack, at + 60);
        files.push_back(
            {std::string(name, strnlen(name, 56)), Bytes(pack.begin() + pos, pack.begin() + pos + len)});
    }
}

}  // namespace

SeedRegistration::SeedRegistration(const char* name, SeedWriter write) {
    Registry().push_back({name, write});
}

const SeedFile* SeedSample::find(std::string_view name) const {
    // The first match wins, and the pointer leads into `files`, so adding files would invalidate
    // it.
    for (const SeedFile& file : files)
        if (SameText(file.name, name)) return &file;
    return nullptr;
}

std::vector<SeedFile> SeedSample::files_ending(std::string_view suffix) const {
    std::vector<SeedFile> found;
    for (const SeedFile& file : files)
        if (file.name.size() >= suffix.size() &&
            SameText(std::string_view(file.name).substr(file.name.size() - suffix.size()), suffix))
            found.push_back(file);
    // Matching ignores case but this order does not: "B.wav" comes before "a.wav".
    std::sort(found.begin(), found.end(),
              [](const SeedFile& a, const SeedFile& b) { return a.name < b.name; });
    return found;
}

void SeedOut::add(std::string_view target, std::string_view name, const Bytes& bytes) {
    std::string flat(name);
    // "maps/start.bsp" becomes "maps_start.bsp"; names that flatten to the same text overwrite one
    // another within a target.
    std::replace(flat.begin(), flat.end(), '/', '_');
    const std::filesystem::path folder = std::filesystem::path(folder_) / target;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::ofstream out(folder / flat, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, and so a folder that could not be made. Later seeds are still
    // written; the failure shows in the exit code.
    if (!out) {
        std::fprintf(stderr, "brimvale_fuzz_seeds: cannot write %s/%s\n", folder.c_str(), flat.c_str());
        ok_ = false;
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: brimvale_fuzz_seeds OUTPUT_FOLDER SAMPLE_FOLDER\n");
        return 2;
    }
    SeedSample sample;
    sample.base_folder = argv[2];
    const std::filesystem::path game = std::filesystem::path(argv[2]) / "ov1";
    if (!std::filesystem::is_directory(game)) {
        std::fprintf(stderr, "brimvale_fuzz_seeds: no sample game in %s\n", game.c_str());
        return 1;
    }
    std::vector<std::filesystem::path> loose;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game))
        if (entry.is_regular_file()) loose.push_back(entry.path());
    // Directory order is unspecified; sorting makes `files`, and with it the first match in find,
    // the same from run to run.
    std::sort(loose.begin(), loose.end());
    for (const std::filesystem::path& path : loose) {
        Bytes bytes;
        if (!ReadWhole(path, bytes)) continue;
        const std::string name = std::filesystem::relative(path, game).generic_string();
        // A pack's members go in ahead of the pack itself, which is also kept as a file of its
        // own.
        if (SameText(path.extension().string(), ".pak")) AddPack(bytes, sample.files);
        sample.files.push_back({name, std::move(bytes)});
    }

    SeedOut out(argv[1]);
    for (const Registered& registered : Registry()) registered.write(sample, out);
    return out.ok() ? 0 : 1;
}
