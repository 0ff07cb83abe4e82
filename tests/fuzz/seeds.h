// The seed writer's registry: each seeds_*.cpp file registers a function that writes the first
// corpus of one or more fuzz targets, from the built sample game and from the sample's writers.
// The build runs the writer into <build>/fuzz-seeds/<target>/, never into the source tree.
//
//     void MapSeeds(const SeedSample& sample, SeedOut& out) {
//         for (const SeedFile& file : sample.files_ending(".bsp")) out.add("map", file.name, file.bytes);
//     }
//     const SeedRegistration registered{"maps", MapSeeds};
#pragma once

#include "writers/bytes.h"

#include <string>
#include <string_view>
#include <vector>

struct SeedFile {
    std::string name;  // the game path, as the engine asks for it ("maps/start.bsp")
    Bytes bytes;
};

// Every file of the built sample's base game: the loose ones and those inside its pack archives.
struct SeedSample {
    std::string base_folder;  // the built sample ("<build>/sample"), holding "ov1"
    std::vector<SeedFile> files;

    // The file of that game path (letter case ignored), or null.
    const SeedFile* find(std::string_view name) const;
    // The files whose names end in `suffix` (letter case ignored), in name order.
    std::vector<SeedFile> files_ending(std::string_view suffix) const;
};

class SeedOut {
public:
    explicit SeedOut(std::string folder) : folder_(std::move(folder)) {}
    // Writes `bytes` as one seed of `target`; the name's folders are flattened into it.
    void add(std::string_view target, std::string_view name, const Bytes& bytes);
    bool ok() const { return ok_; }

private:
    std::string folder_;
    bool ok_ = true;
};

using SeedWriter = void (*)(const SeedSample&, SeedOut&);

struct SeedRegistration {
    SeedRegistration(const char* name, SeedWriter write);
};
