// Builds the sample game folder "ov1" under the folder given as the only argument.
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: brimvale_makesample OUTPUT_FOLDER\n");
        return 2;
    }
    std::filesystem::create_directories(std::filesystem::path(argv[1]) / "ov1");
    return 0;
}
