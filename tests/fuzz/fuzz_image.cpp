// The image readers. The first byte picks the reader (modulo 4: TGA, JPEG, PCX, PNG); the rest
// is the file.
#include "fuzz_support.h"

#include "assets/image.h"

namespace {

using ImageReader = std::uint8_t* (*)(const std::uint8_t*, std::size_t, const char*);
constexpr ImageReader kReaders[] = {LoadTGA, Image_ReadJPG, Image_ReadPCX, Png_LoadImage};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Fuzz_StartCore();
    FuzzInput input(data, size);
    const ImageReader reader = kReaders[input.byte() % 4];
    return Fuzz_Run([&] {
        std::uint8_t* pixels = reader(input.rest(), input.rest_size(), "fuzz image");
        // Every pixel of the size reported must be there: the texture manager reads them all.
        if (pixels) {
            unsigned sum = 0;
            const std::size_t count = static_cast<std::size_t>(image_width) * image_height * 4;
            for (std::size_t i = 0; i < count; i += 61) sum += pixels[i];
            if (count) sum += pixels[count - 1];
            static volatile unsigned sink = 0;
            sink = sink + sum;
        }
        Image_Free(pixels);
    });
}
