#include "assets/image.h"

#include "assets/texture_manager.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/strings.h"
#include "os/terminal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

int image_width = 0;
int image_height = 0;
image_hooks_t image_hooks;

namespace {

constexpr const char* kDefaultThemeFolder = "textures";

using image_reader = std::uint8_t* (*)(const std::uint8_t* data, std::size_t size, const char* name);

struct image_format {
    const char* extension;
    image_reader read;
};

// The order in which one base path is tried; the first file that opens is the answer.
constexpr image_format kFormats[] = {
    {".tga", LoadTGA},
    {".jpg", Image_ReadJPG},
    {".pcx", Image_ReadPCX},
    {".png", Png_LoadImage},
};

// The diagnostics of the search: debug_textures_open names what is tried, debug_textures_fail
// what is not found, each at one of three levels.
bool DebugLevel(const cvar_rec& variable, int level) {
    return static_cast<int>(variable.value) == level;
}

// gl_themefolder belongs to the renderer; before it exists the default folder serves.
const char* ThemeFolder() {
    const cvar_rec* theme = Cvar_Lookup("gl_themefolder");
    return theme && theme->string ? theme->string : kDefaultThemeFolder;
}

const char* ServerMapName() {
    const char* name = image_hooks.server_map_name ? image_hooks.server_map_name() : nullptr;
    return name ? name : "";
}

// Reads the whole open file; false when memory or the read fails.
bool ReadAll(std::FILE* stream, int length, std::vector<std::uint8_t>& out, const char* name) {
    try {
        out.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    } catch (const std::bad_alloc&) {
        Con_Write("LoadIMAGE: not enough memory to read %s\n", name);
        return false;
    }
    const std::size_t got = out.empty() ? 0 : std::fread(out.data(), 1, out.size(), stream);
    out.resize(got);  // a short file reads as what is there, and the reader judges it
    return true;
}

std::uint8_t* TryFolder(const char* folder, const char* name) {
    if (DebugLevel(debug_textures_open, 2)) Con_Write("SearchIMAGE: '%s/%s'\n", folder, name);
    std::uint8_t* pixels = LoadIMAGE(FS_FormatPath("%s/progs/%s", folder, name).c_str());
    if (!pixels) pixels = LoadIMAGE(FS_FormatPath("%s/%s", folder, name).c_str());
    if (!pixels) pixels = LoadIMAGE(name);
    if (!pixels && DebugLevel(debug_textures_fail, 2))
        Con_Write("SearchIMAGE: '%s/%s' not found has brimvale_ , classic_ , etc..\n", folder, name);
    return pixels;
}

struct free_deleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

}  // namespace

void Image_Free(std::uint8_t* pixels) {
    std::free(pixels);
}

bool Image_CheckSize(const char* name, long long width, long long height) {
    if (width >= 1 && height >= 1 && width <= kMaxImageSide && height <= kMaxImageSide) return true;
    Con_Write("%s: an image of %lli x %lli is not within 1 x 1 to %i x %i\n", name, width, height,
              kMaxImageSide, kMaxImageSide);
    return false;
}

std::uint8_t* LoadIMAGE(const char* path) {
    if (DebugLevel(debug_textures_open, 3)) Con_Write("LoadIMAGE?: '%s'\n", path);
    for (const image_format& format : kFormats) {
        const std::string name = FS_FormatPath("%s%s", path, format.extension);
        FileHandle stream;
        const int length = Com_OpenStream(name.c_str(), stream);
        if (length < 0 || !stream) continue;
        std::vector<std::uint8_t> bytes;
        const bool read = ReadAll(stream.get(), length, bytes, name.c_str());
        return read ? format.read(bytes.data(), bytes.size(), name.c_str()) : nullptr;
    }
    if (DebugLevel(debug_textures_fail, 3)) Con_Write("LoadIMAGE: '%s' failed open\n", path);
    return nullptr;
}

std::uint8_t* SearchIMAGE(const char* name, bool complain) {
    if (!name) name = "";
    if (sys_dedicated) {
        Con_DevWrite("Dedicated mode avoid to load %s image\n", name);
        return nullptr;
    }
    if (DebugLevel(debug_textures_open, 1)) Con_Write("loadimage: '%s'\n", name);

    std::string base(name, std::strcspn(name, "."));
    for (char& c : base)
        if (c == '*') c = '#';

    const std::string theme = ThemeFolder();
    std::uint8_t* pixels = nullptr;
    if (base.find_first_of("/\\") != std::string::npos)
        pixels = TryFolder(theme.c_str(), Com_PathTail(base.c_str()));
    if (!pixels)
        pixels = TryFolder(FS_FormatPath("%s/%s", theme.c_str(), ServerMapName()).c_str(), base.c_str());
    if (!pixels) pixels = TryFolder(theme.c_str(), base.c_str());
    // The models folder text ends in a slash of its own, so its paths hold a doubled one.
    if (!pixels) pixels = TryFolder(FS_FormatPath("%s/models/", theme.c_str()).c_str(), base.c_str());
    if (!pixels && (complain || DebugLevel(debug_textures_fail, 1)))
        Con_Write("'%s' external texture not found\n", base.c_str());
    return pixels;
}

int GL_TextureFromImageFile(const char* name, bool complain, bool mipmap) {
    if (sys_dedicated) return 0;
    std::unique_ptr<std::uint8_t, free_deleter> pixels(SearchIMAGE(name, complain));
    if (!pixels) return 0;
    const std::size_t count = static_cast<std::size_t>(image_width) * static_cast<std::size_t>(image_height);
    bool alpha = false;
    for (std::size_t i = 0; i < count && !alpha; ++i) alpha = pixels.get()[4 * i + 3] < 255;
    char identifier[kTextureIdentifierSize];
    Com_StrCopyTo(identifier, name);
    return GL_LoadTexture(identifier, image_width, image_height, pixels.get(), mipmap, alpha, 4);
}
