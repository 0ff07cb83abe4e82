// Seeds of the file-format targets: the sample's own files of each kind, and small files made
// by the sample's writers where the sample's are large.
#include "fuzz_support.h"
#include "net_session.h"
#include "seeds.h"

#include "core/cmd.h"
#include "server/server.h"
#include "server/sv_clients.h"

#include "writers/map.h"
#include "writers/pack.h"
#include "writers/wad.h"
#include "writers/wav.h"

#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The map target's input: the ".lit" file's length, the ".lit" file, then the map.
Bytes MapInput(const Bytes& lit, const Bytes& bsp) {
    ByteWriter out;
    // The length tells the target where the ".lit" part ends; with no lighting file the seed
    // starts with four zero bytes and the map follows at once.
    out.u32(static_cast<std::uint32_t>(lit.size()));
    out.append(lit);
    out.append(bsp);
    return out.bytes();
}

MapTexture FlatTexture(const std::string& name, int width, int height, std::uint8_t index) {
    return {name, width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, index)};
}

// A small room with a pool, a sky, a door and a light: every lump holds something, in a file
// a few kilobytes long.
MapSource SmallRoom(int version) {
    // Entity 0 has to be the worldspawn, here with the room's boxes. The water fills the lower 24
    // of 96 units and the door hangs from 32 to 56, clear of it.
    MapSource source;
    source.version = version;
    source.entities.push_back(
        {{{"classname", "worldspawn"}},
         {{{-64, -64, 0}, {64, 64, 96}, MapContents::Empty, "wall", "floor", "sky_dusk"},
          {{-64, -64, 0}, {64, 64, 24}, MapContents::Water, "*water"}}});
    source.entities.push_back(
        {{{"classname", "func_door"}}, {{{-8, -8, 32}, {8, 8, 56}, MapContents::Solid, "wall"}}});
    source.entities.push_back({{{"classname", "light"}, {"origin", "0 0 64"}, {"light", "250"}}, {}});
    // The names must match those the boxes above use. The sky is twice as wide as high because
    // Quake skies keep two layers side by side.
    source.textures = {FlatTexture("wall", 16, 16, 10), FlatTexture("floor", 32, 16, 230),
                       FlatTexture("*water", 16, 16, 40), FlatTexture("sky_dusk", 256, 128, 60)};
    return source;
}

// The sample's own maps are a few hundred kilobytes each, which would slow every run tenfold;
// the small rooms hold every lump of both versions.
void MapSeeds(const SeedSample&, SeedOut& out) {
    MapPalette palette{};
    for (int i = 0; i < kPaletteColours; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = static_cast<std::uint8_t>(i);
    for (int version : {kMapVersionK1, kMapVersionHL}) {
        const MapFiles room = Map_Build(SmallRoom(version), palette);
        // The version goes into the name, since both rooms land in one folder and would otherwise
        // overwrite each other.
        const std::string name = "room" + std::to_string(version);
        out.add("map", name + ".bsp", MapInput({}, room.bsp));
        if (!room.lit.empty()) out.add("map", name + "-lit.bsp", MapInput(room.lit, room.bsp));
    }
}

// Constructing this object is what registers MapSeeds, before main runs; within this file the
// writers run in the order of these definitions.
const SeedRegistration map_seeds{"map", MapSeeds};

void PackSeeds(const SeedSample& sample, SeedOut& out) {
    PackWriter small;
    for (const char* name : {"default.cfg", "gfx/palette.lmp"})
        if (const SeedFile* file = sample.find(name)) small.add(file->name, file->bytes);
    small.add_text("maps/notes.txt", "a text file in a folder\n");
    out.add("pack", "small.pak", small.bytes());
    out.add("pack", "empty.pak", PackWriter().bytes());
}

const SeedRegistration pack_seeds{"pack", PackSeeds};

// A seed whose first byte picks the target's entry point.
Bytes Chosen(std::uint8_t choice, const Bytes& file) {
    // Braces make one byte holding the choice; parentheses would make that many zero bytes.
    Bytes out{choice};
    out.insert(out.end(), file.begin(), file.end());
    return out;
}

// Large files of a kind add little over its small ones and slow every run, so they stay out.
constexpr std::size_t kLargestSeed = 40 * 1024;

void AddSmallFiles(const SeedSample& sample, SeedOut& out, const char* target, const char* suffix) {
    for (const SeedFile& file : sample.files_ending(suffix))
        if (file.bytes.size() <= kLargestSeed) out.add(target, file.name, file.bytes);
}

void ProgramSeeds(const SeedSample& sample, SeedOut& out) {
    AddSmallFiles(sample, out, "progs", ".dat");
}

void ModelSeeds(const SeedSample& sample, SeedOut& out) {
    for (const char* suffix : {".mdl", ".md2", ".md3"}) AddSmallFiles(sample, out, "alias", suffix);
    AddSmallFiles(sample, out, "sprite", ".spr");
}

// A small gradient, 3 bytes a pixel.
std::vector<std::uint8_t> Gradient(int width, int height) {
    // Red grows by 16 with x, green by 16 with y, blue by 8 with both, so pixel (3, 2) is 48, 32,
    // 40. The cast keeps the low eight bits: at x = 16 red starts again from 0.
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c : {x * 16, y * 16, (x + y) * 8}) rgb.push_back(static_cast<std::uint8_t>(c));
    return rgb;
}

Bytes JpegFile(int width, int height, bool progressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates `buffer` and may replace it as the output grows; `buffer` and `size` are
    // final after jpeg_finish_compress.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and must come before the quality and progression
    // calls, whose settings it would overwrite.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> rgb = Gradient(width, height);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * width * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes bytes(buffer, buffer + size);
    // Destroying the compressor leaves the memory destination's buffer to the caller, to be
    // released with free once copied.
    std::free(buffer);
    return bytes;
}

Bytes PngFile(int width, int height, bool alpha) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels;
    const std::vector<std::uint8_t> rgb = Gradient(width, height);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        pixels.insert(pixels.end(), rgb.begin() + static_cast<std::ptrdiff_t>(i),
                      rgb.begin() + static_cast<std::ptrdiff_t>(i) + 3);
        // Alpha is the low byte of the pixel's offset in `rgb`: 0, 3, 6 and so on.
        if (alpha) pixels.push_back(static_cast<std::uint8_t>(i));
    }
    png_alloc_size_t size = 0;
    // With a null buffer this call just works out the size, which the second call needs as its
    // capacity. The row stride 0 means rows packed without gaps.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    Bytes bytes(size);
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

// The image target's choices.
enum ImageReader : std::uint8_t { kTga = 0, kJpeg = 1, kPcx = 2, kPng = 3 };

void ImageSeeds(const SeedSample& sample, SeedOut& out) {
    for (const SeedFile& file : sample.files_ending(".tga"))
        if (file.bytes.size() <= kLargestSeed) out.add("image", file.name, Chosen(kTga, file.bytes));
    for (const SeedFile& file : sample.files_ending(".pcx"))
        out.add("image", file.name, Chosen(kPcx, file.bytes));
    out.add("image", "baseline.jpg", Chosen(kJpeg, JpegFile(16, 8, false)));
    out.add("image", "progressive.jpg", Chosen(kJpeg, JpegFile(24, 16, true)));
    out.add("image", "rgb.png", Chosen(kPng, PngFile(8, 8, false)));
    out.add("image", "rgba.png", Chosen(kPng, PngFile(5, 3, true)));
}

void WadSeeds(const SeedSample&, SeedOut& out) {
    // The default writer makes WAD2 and the one built with true makes WAD3, matching the first
    // byte, 0 or 1, whose low bit picks the reader in the target.
    WadWriter pictures;
    pictures.add_picture("conchars", 16, 16, std::vector<std::uint8_t>(256, 7));
    pictures.add_picture("num_0", 3, 5, std::vector<std::uint8_t>(15, 200));
    pictures.add("colormap", 'D', Bytes(64, 3));
    out.add("wad", "pictures.wad", Chosen(0, pictures.bytes()));

    MapPalette palette{};
    for (int i = 0; i < kPaletteColours; ++i) palette[3 * i] = static_cast<std::uint8_t>(i);
    WadWriter textures(true);
    textures.add("brick", 'C', Map_TextureRecord(FlatTexture("brick", 16, 16, 9), &palette));
    // A leading brace marks a texture with holes, where index 255 is transparent, so this one is
    // transparent throughout.
    textures.add("{fence", 'C', Map_TextureRecord(FlatTexture("{fence", 32, 16, 255), &palette));
    out.add("wad", "textures.wad", Chosen(1, textures.bytes()));
}

void WavSeeds(const SeedSample& sample, SeedOut& out) {
    for (const SeedFile& file : sample.files_ending(".wav"))
        if (file.bytes.size() <= 8 * 1024) out.add("wav", file.name, file.bytes);
    WavSound looped;
    looped.rate = 22050;
    // The highest sample is 299 * 97 = 29003, which still fits in 16 signed bits.
    for (int i = 0; i < 300; ++i) looped.samples.push_back(static_cast<std::int16_t>(i * 97));
    // The loop covers samples 100 to 249 of 300, leaving 50 after its end.
    looped.loop_start = 100;
    looped.loop_length = 150;
    out.add("wav", "looped.wav", WavBytes(looped));
    // Copied once `looped` is complete, so it has the same samples and loop start; its depth, rate
    // and loop length differ.
    WavSound low = looped;
    low.bits = 8;
    low.rate = 8000;
    low.loop_length = -1;
    out.add("wav", "low8.wav", WavBytes(low));
}

Bytes Text(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// The scripts target's choices.
enum ScriptKind : std::uint8_t { kTextureScript = 0, kModelScript = 1, kLocations = 2 };

void ScriptSeeds(const SeedSample&, SeedOut& out) {
    // lava_1 and lava_2 name each other as their next stage, so following the stages goes round a
    // ring instead of ending.
    out.add("scripts", "textures.txt",
            Chosen(kTextureScript,
                   Text("// lava and its stages\n"
                        "lava_1 { turb 3 4 turbvert 7 8 9 10 scroll 0.25 -1 map textures/l1\n"
                        "  stage lava_2 set alpha 0.5 set texscale 4 set animtime 0.25 }\n"
                        "lava_2 { anim 2 l2a l2b detail textures/d1 2.5 stage lava_1 }\n"
                        "grassy { grass progs/grass.mdl 5 grass2 progs/g2.mdl 6 islava issky }\n")));
    out.add(
        "scripts", "models.txt",
        Chosen(kModelScript, Text("progs/torch.mdl { effects 1 4 7.5 flags 16 corona 40 glow 0.5 0.25 1 33\n"
                                  "  use_MISSILE fullbright noshadow }\n"
                                  "progs/lamp.mdl { corona 60 effects 0 5.7 0 }\n")));
    // Mixes a comment, a CRLF line end, a tab between numbers and a last line with coordinates but
    // no name.
    out.add(
        "scripts", "places.loc",
        Chosen(kLocations, Text("// the yard\n80 -160 240 red base\r\n-800\t800 0 the long hall\n1 2 3\n")));
}

// Real saves: the sample's maps played for a moment by a signed-on player, then "save".
void SaveSeeds(const SeedSample&, SeedOut& out) {
    FuzzCoreOptions options;
    options.with_sample = true;
    Fuzz_StartCore(options);
    Session_StartServer();
    for (const std::string map : {"start", "ashvault"}) {
        Cmd_RunLine(("map " + map).c_str(), CmdSource::Command);
        // When the map command succeeded, Session_Join finds a running level and just signs the
        // client on; ten frames then add half a second of play.
        Session_Join();
        for (int frame = 0; frame < 10; ++frame) Session_Frame();
        Cmd_RunLine("save seed", CmdSource::Command);
        std::ifstream in(Fuzz_GameFolder() + "/seed.sav", std::ios::binary);
        const Bytes save{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A file that could not be opened reads as empty too, so one test covers both.
        if (save.empty()) {
            std::fprintf(stderr, "brimvale_fuzz_seeds: the save of %s was not written\n", map.c_str());
            std::exit(1);
        }
        out.add("save", map + ".sav", save);
        // The client leaves and the level ends, so the next map starts with no old connection to
        // be mistaken for a fresh one.
        Session_Leave();
        Host_ShutdownServer(false);
    }
}

// The terrain target's input: the placement a level's configuration gives, a step down onto the
// ground, a strip step, then heights.
void TerrainSeeds(const SeedSample& sample, SeedOut& out) {
    ByteWriter head;
    for (float value : {-4096.0f, -4096.0f, -64.0f, 16.0f, 16.0f, 2.0f, 8.0f, 32.0f}) head.f32(value);
    // The move goes straight down, 430 units from z = 400 to z = -30 at the same x and y.
    for (float value : {100.0f, 120.0f, 400.0f, 100.0f, 120.0f, -30.0f}) head.f32(value);
    // The target adds 4 to this byte, so the strip step is 8. The head is 14 floats and one byte,
    // 57 bytes in all.
    head.u8(4);
    // The sample's grid is a quarter of a megabyte: its first rows make a seed.
    for (const SeedFile& raw : sample.files_ending(".raw")) {
        ByteWriter seed = head;
        seed.append(raw.bytes.data(), raw.bytes.size() < 8192 ? raw.bytes.size() : 8192);
        out.add("terrain", raw.name, seed.bytes());
    }
    ByteWriter ramp = head;
    // The cast wraps at 256, so the ramp rises from 0 to 255 four times.
    for (int i = 0; i < 1024; ++i) ramp.u8(static_cast<std::uint8_t>(i));
    out.add("terrain", "ramp.raw", ramp.bytes());
}

const SeedRegistration program_seeds{"programs", ProgramSeeds};
const SeedRegistration terrain_seeds{"terrain", TerrainSeeds};
const SeedRegistration save_seeds{"saves", SaveSeeds};
const SeedRegistration model_seeds{"models", ModelSeeds};
const SeedRegistration image_seeds{"images", ImageSeeds};
const SeedRegistration wad_seeds{"wads", WadSeeds};
const SeedRegistration wav_seeds{"wavs", WavSeeds};
const SeedRegistration script_seeds{"scripts", ScriptSeeds};

}  // namespace
