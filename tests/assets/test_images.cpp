/*
 * Checks the TGA, PNG, JPEG and PCX readers, the search for an image across folders and formats,
 * and the upload of what it finds as a texture. Most pictures begin as raw samples that PamBytes
 * wraps, pass through ImageMagick's convert to become a real file, and return through Decode to be
 * compared with known RGBA pixels; odd or damaged files are built or patched byte by byte. The
 * readers hand back their size in the shared image_width and image_height. Messages are read from
 * the console ring, so a test notes con.current before the call and passes it to Since afterwards.
 */
#include "assets/image.h"
#include "assets/texture_manager.h"

#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/pack.h"
#include "writers/pcx.h"
#include "writers/tga.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Pixels = std::vector<std::uint8_t>;
using Reader_fn = std::uint8_t* (*)(const std::uint8_t*, std::size_t, const char*);

// The outcome of one reader call, with the pixels copied so that a test has nothing to free. After
// a null from the reader, ok is false, both sizes are 0 and rgba is empty.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    Pixels rgba;
};

// Calls a reader and turns its raw result into a Decoded. The name is handed on to the reader,
// whose messages the tests compare with it.
Decoded Decode(Reader_fn read, const Bytes& bytes, const char* name = "test") {
    Decoded out;
    // The size comes back in globals. They are set to -1 first, so that a size left by an earlier
    // picture cannot pass for the one this reader should have set.
    image_width = image_height = -1;
    std::uint8_t* pixels = read(bytes.data(), bytes.size(), name);
    if (!pixels) return out;
    out.ok = true;
    out.width = image_width;
    out.height = image_height;
    // Four bytes per pixel whatever the depth of the file: 3 x 2 gives 24 bytes. The cast comes
    // first so that the product is computed as size_t, and the copy must be made before the buffer
    // is freed.
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(image_width) * image_height * 4);
    Image_Free(pixels);
    return out;
}

// A file that cannot be opened gives an empty result and no error, so a caller that needs the file
// has to check for that.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A picture for ImageMagick to read: a PAM of grey or colour, with or without alpha.
Bytes PamBytes(int width, int height, int depth, const Pixels& samples) {
    // Indexed by the number of samples per pixel, so depth must be 1 to 4; the empty entry fills
    // slot 0. A depth of 3 picks "RGB".
    static const char* const kTypes[] = {"", "GRAYSCALE", "GRAYSCALE_ALPHA", "RGB", "RGB_ALPHA"};
    std::ostringstream header;
    header << "P7\nWIDTH " << width << "\nHEIGHT " << height << "\nDEPTH " << depth
           << "\nMAXVAL 255\nTUPLTYPE " << kTypes[depth] << "\nENDHDR\n";
    // The samples follow the header's last newline directly. Their count must be width * height *
    // depth, which is not checked here: a 3 x 2 colour picture needs 18.
    Bytes bytes = TextBytes(header.str());
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
}

// 3 x 2, top row red, green, blue; the bottom row three greys-ish colours.
const Pixels kRgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90};
// The same six pixels as kRgb with an alpha of 255 added to each, which is what the readers return
// for a picture without alpha.
const Pixels kRgbAsRgba = {255, 0,  0,  255, 0,  255, 0,  255, 0,  0,  255, 255,
                           10,  20, 30, 255, 40, 50,  60, 255, 70, 80, 90,  255};
// 2 x 2 with four levels of alpha.
const Pixels kRgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 16, 32, 48, 64};
// 2 x 2 with alpha either 0 or 255, as a palette with a transparency chunk keeps it.
const Pixels kMasked = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 0, 16, 32, 48, 255};
// 2 x 2 with one grey byte per pixel.
const Pixels kGrey = {0, 100, 255, 30};
// 2 x 2 as pairs of grey and alpha: 0/255, 100/50, 255/0 and 30/200. The third pixel is fully
// transparent, so SamePixels leaves its colour unchecked.
const Pixels kGreyAlpha = {0, 255, 100, 50, 255, 0, 30, 200};

// Builds the expected RGBA pixels of a grey picture by repeating the grey three times. With alpha
// the input is read in pairs, so its length must be even: {100, 50} becomes 100, 100, 100, 50.
// Without alpha, {100} becomes 100, 100, 100, 255.
Pixels GreyAsRgba(const Pixels& grey, bool alpha) {
    Pixels out;
    for (std::size_t i = 0; i < grey.size(); i += alpha ? 2 : 1) {
        const std::uint8_t a = alpha ? grey[i + 1] : 255;
        out.insert(out.end(), {grey[i], grey[i], grey[i], a});
    }
    return out;
}

// Equal, except that the colour of a fully transparent pixel is free.
bool SamePixels(const Pixels& got, const Pixels& expected) {
    // The sizes must agree before the loop, which uses one index for both pictures and steps by
    // whole RGBA pixels.
    if (got.size() != expected.size()) return false;
    for (std::size_t i = 0; i < got.size(); i += 4) {
        // Alpha has to match in any case, also where the colour is not compared.
        if (got[i + 3] != expected[i + 3]) return false;
        if (expected[i + 3] != 0 && !std::equal(got.begin() + i, got.begin() + i + 3, expected.begin() + i))
            return false;
    }
    return true;
}

// Starts the core on a temporary game root for each test and offers helpers to make files, place
// them in the game folder and read back console text.
class Images : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(game());
        std::filesystem::create_directories(work.path());
        TestCore_Start({}, base.path().c_str());
        GL_TextureManagerInit();
        Con_FitWidth(8 * 1026);  // lines as wide as the ring allows, so that messages stay whole
        // The hooks and the dedicated flag are globals that outlive a test. Resetting them here
        // keeps the map name set by one search test from changing the folders that a later test
        // searches.
        image_hooks = {};
        sys_dedicated = false;
    }

    std::string game() const { return base / "ov1"; }

    // Runs ImageMagick's convert on a source picture and returns the file it wrote. The output
    // may name its format first ("PNG8:name.png").
    Bytes Convert(const Bytes& source, const std::string& options, const std::string& output) {
        const std::string in = work / "source.pam";
        // Splits a format prefix from the file name, because the prefix must stand before the
        // whole path and not inside it. "PNG24:e.png" has its colon at 5, so format is "PNG24:"
        // and the file is e.png in the work folder; without a colon format stays empty.
        const std::size_t colon = output.find(':');
        const std::string format = colon == std::string::npos ? "" : output.substr(0, colon + 1);
        const std::string out = work / output.substr(format.size());
        EXPECT_TRUE(WriteFileBytes(in, source));
        // The paths are quoted, while the options are left bare so that the shell splits them into
        // separate arguments. Messages on stderr are joined to stdout.
        const std::string command = "convert '" + in + "' " + options + " '" + format + out + "' 2>&1";
        // A failed convert is recorded, with the command as the message, but does not stop the
        // test; the caller then gets whatever the output file holds, or nothing.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadBytes(out);
    }

    // An ASSERT leaves just this helper, so after a failed write the test is marked as failed but
    // still runs on.
    void Put(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFileBytes(game() + "/" + name, bytes));
    }

    // Console lines printed since `mark` (a value of con.current).
    static std::string Since(int mark) {
        std::string text;
        // Starts one line after the mark, so text that was there before the call is left out. This
        // holds while fewer than con.totallines lines have been printed since, as older rows are
        // then still in the ring.
        for (int line = mark + 1; line <= con.current; ++line) {
            const int row = ((line % con.totallines) + con.totallines) % con.totallines;
            // A row is taken by its fixed width, since its end is marked by padding with spaces
            // and not by a terminator.
            std::string s(con.text + static_cast<std::size_t>(row) * con.linewidth, con.linewidth);
            // For a row of nothing but spaces the search gives npos, and npos + 1 is 0, so the
            // whole row is erased and an empty line remains.
            s.erase(s.find_last_not_of(' ') + 1);
            text += s + "\n";
        }
        return text;
    }

    // The colour of the first pixel of what the search found, or -1.
    static int Found(const char* name, bool complain = false) {
        std::uint8_t* pixels = SearchIMAGE(name, complain);
        if (!pixels) return -1;
        // The search tests give their pictures different reds, so this one byte tells which file
        // won. It has to be read before the buffer is freed.
        const int red = pixels[0];
        Image_Free(pixels);
        return red;
    }

    // A one-pixel picture to be recognised by its red, which must fit a byte because the cast cuts
    // off the rest. At 24 bits the alpha given here is not stored.
    static Bytes Tga(int red) {
        return TgaBytes(1, 1, {static_cast<std::uint8_t>(red), 0, 0, 255}, {.bits = 24});
    }

    // The root that the core is started on; game() is the ov1 folder inside it.
    TempFolder base;
    // Holds what goes into and comes out of convert. It lies apart from the game root, so the
    // image search cannot come across these files by accident.
    TempFolder work;
};

// Runs one table of file kinds through convert and the matching reader. The grey PNG rows fix the
// colour type and bit depth, because convert may otherwise choose a smaller coding for so few
// colours, and the reader takes 8 bits only.
TEST_F(Images, ReadersDecodeImageMagickFiles) {
    const Bytes rgb = PamBytes(3, 2, 3, kRgb);
    const Bytes rgba = PamBytes(2, 2, 4, kRgba);
    const Bytes masked = PamBytes(2, 2, 4, kMasked);
    const Bytes grey = PamBytes(2, 2, 1, kGrey);
    const Bytes grey_alpha = PamBytes(2, 2, 2, kGreyAlpha);
    // ImageMagick keeps TGA rows in the order it holds them and marks them bottom first, so
    // the picture is flipped for the file to stand upright.
    const struct {
        const char* what;
        // Refers to one of the pictures above, which live as long as the table does.
        const Bytes& source;
        const char* options;
        const char* output;
        Reader_fn read;
        int width, height;
        Pixels expected;
    } cases[] = {
        {"24-bit TGA", rgb, "-flip -compress None", "a.tga", LoadTGA, 3, 2, kRgbAsRgba},
        {"32-bit TGA", rgba, "-flip -compress None", "b.tga", LoadTGA, 2, 2, kRgba},
        {"run-length TGA", rgb, "-flip -compress RLE", "c.tga", LoadTGA, 3, 2, kRgbAsRgba},
        {"run-length 32-bit TGA", rgba, "-flip -compress RLE", "d.tga", LoadTGA, 2, 2, kRgba},
        {"RGB PNG", rgb, "", "PNG24:e.png", Png_LoadImage, 3, 2, kRgbAsRgba},
        {"RGBA PNG", rgba, "", "PNG32:f.png", Png_LoadImage, 2, 2, kRgba},
        {"palette PNG", rgb, "", "PNG8:g.png", Png_LoadImage, 3, 2, kRgbAsRgba},
        {"palette PNG with transparency", masked, "", "PNG8:h.png", Png_LoadImage, 2, 2, kMasked},
        {"grey PNG", grey, "-define png:color-type=0 -define png:bit-depth=8", "i.png", Png_LoadImage, 2, 2,
         GreyAsRgba(kGrey, false)},
        {"grey PNG with alpha", grey_alpha, "-define png:color-type=4 -define png:bit-depth=8", "j.png",
         Png_LoadImage, 2, 2, GreyAsRgba(kGreyAlpha, true)},
        {"paletted PCX", rgb, "-type Palette", "k.pcx", Image_ReadPCX, 3, 2, kRgbAsRgba},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string output = c.output;
        const Bytes file = Convert(c.source, c.options, output);
        ASSERT_FALSE(file.empty());
        if (output.ends_with(".tga")) {
            // Bit 0x20 of the TGA descriptor byte says that the top row is stored first. If
            // convert ever set it, the -flip in the options would put the picture upside down, so
            // this check tells that cause apart from a fault in the reader.
            EXPECT_EQ(file[17] & 0x20, 0) << "rows not stored bottom first";
        }
        const Decoded d = Decode(c.read, file);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_TRUE(SamePixels(d.rgba, c.expected));
    }
}

TEST_F(Images, JpegDecodesNearTheColoursAndRefusesWhatItCannotConvert) {
    // Two flat halves, so that the lossy coding stays close to them.
    Pixels halves;
    // The halves meet at row 16, which is a border of JPEG's 8 x 8 blocks, so each half fills
    // whole blocks of one colour.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 16; ++x) {
            const Pixels colour = y < 16 ? Pixels{200, 40, 30} : Pixels{20, 60, 220};
            halves.insert(halves.end(), colour.begin(), colour.end());
        }
    const Bytes source = PamBytes(16, 32, 3, halves);
    const Decoded colour = Decode(Image_ReadJPG, Convert(source, "-quality 100", "a.jpg"));
    ASSERT_TRUE(colour.ok);
    // The loop below works out rows from a width of 16, so a wrong size has to end the test here.
    ASSERT_EQ(colour.width, 16);
    ASSERT_EQ(colour.height, 32);
    for (std::size_t i = 0; i < colour.rgba.size(); i += 4) {
        // Four bytes per pixel and 16 pixels per row: byte 1024 is pixel 256, the first of row 16.
        const std::size_t y = i / 4 / 16;
        if (y == 15 || y == 16) continue;  // the seam blurs
        // Binding the temporary to a const reference keeps it alive to the end of the loop body.
        const Pixels& want = y < 16 ? Pixels{200, 40, 30} : Pixels{20, 60, 220};
        // Even at quality 100 the coding is lossy, so each channel may be off by up to 6.
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(colour.rgba[i + c], want[c], 6) << "pixel " << i / 4;
        ASSERT_EQ(colour.rgba[i + 3], 255);
    }

    // A grey JPEG has a single component, which the reader must spread over red, green and blue.
    const Decoded grey = Decode(Image_ReadJPG, Convert(source, "-colorspace Gray -quality 100", "b.jpg"));
    ASSERT_TRUE(grey.ok);
    EXPECT_EQ(grey.rgba[0], grey.rgba[1]);
    EXPECT_EQ(grey.rgba[1], grey.rgba[2]);

    int mark = con.current;
    EXPECT_FALSE(Decode(Image_ReadJPG, Convert(source, "-colorspace CMYK", "c.jpg"), "c.jpg").ok);
    // Only the start of the message is compared: the reader's name and the file name it was given.
    // The text after them is left open.
    EXPECT_NE(Since(mark).find("Image_ReadJPG: c.jpg: "), std::string::npos) << Since(mark);
    mark = con.current;
    EXPECT_FALSE(Decode(Image_ReadJPG, TextBytes("not a picture"), "d.jpg").ok);
    EXPECT_NE(Since(mark).find("Image_ReadJPG: d.jpg: "), std::string::npos) << Since(mark);
}

// Takes PNGs of 16, 4 and 1 bits per sample, which must all be refused with the same message. The
// six colours of the source fit the 16 entries of a 4-bit palette.
TEST_F(Images, PngOtherThanEightBitsIsRefused) {
    const Bytes source = PamBytes(3, 2, 3, kRgb);
    const struct {
        const char* options;
        const char* output;
    } cases[] = {
        {"", "PNG48:a.png"},
        {"-define png:color-type=3 -define png:bit-depth=4", "b.png"},
        {"-colorspace Gray -define png:color-type=0 -define png:bit-depth=1", "c.png"},
    };
    for (const auto& c : cases) {
        const int mark = con.current;
        // The reader is told "pic.png" whatever the file is called, so one expected message serves
        // all three cases.
        EXPECT_FALSE(Decode(Png_LoadImage, Convert(source, c.options, c.output), "pic.png").ok) << c.output;
        EXPECT_EQ(Since(mark), "Bad png color depth: pic.png\n");
    }
    const int mark = con.current;
    // Both inputs are shorter than the eight bytes of the PNG signature; the first at least starts
    // like one, the second does not. One mark covers both calls, so the order of the two messages
    // is checked too.
    EXPECT_FALSE(Decode(Png_LoadImage, Bytes{0x89, 'P', 'N'}, "short.png").ok);
    EXPECT_FALSE(Decode(Png_LoadImage, TextBytes("GIF89a"), "gif.png").ok);
    EXPECT_EQ(Since(mark),
              "Png_LoadImage: short.png is not a PNG file\nPng_LoadImage: gif.png is not a PNG file\n");
}

TEST_F(Images, TgaRunsCrossRowsAndUnsupportedKindsAreRefused) {
    // Six equal pixels make one run packet over both rows.
    const Pixels same(3 * 2 * 4, 77);
    const Bytes run = TgaBytes(3, 2, same, {.bits = 32, .run_length = true});
    // An 18-byte header, one packet byte and one 32-bit pixel make 23. Had the writer started a
    // new packet for the second row there would be 28, and the test would no longer cover a run
    // that crosses rows.
    ASSERT_EQ(run.size(), 18u + 1 + 4);
    const Decoded d = Decode(LoadTGA, run);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.rgba, same);

    // A packet that runs past the top row ends the read there.
    Bytes longer = TgaBytes(1, 1, {1, 2, 3, 255}, {.bits = 24, .run_length = true});
    // Byte 18 is the first one after the header. The high bit marks a run and the low seven bits
    // hold the count less one, so this asks for 10 pixels in an image of one.
    longer[18] = 0x80 | 9;
    EXPECT_EQ(Decode(LoadTGA, longer).rgba, (Pixels{1, 2, 3, 255}));

    Cvar_Set("developer", "1");
    // The files below are good ones with a header field changed: byte 1 tells of a colour map,
    // byte 2 is the kind of image, bytes 12 and 13 are the width with the low byte first, byte 14
    // is the low byte of the height and byte 16 the bits per pixel. The last file keeps its header
    // and loses its final byte.
    Bytes mapped = TgaBytes(1, 1, {1, 2, 3, 255});
    mapped[2] = 1;  // colour-mapped
    Bytes with_map = TgaBytes(1, 1, {1, 2, 3, 255});
    with_map[1] = 1;
    Bytes sixteen = TgaBytes(1, 1, {1, 2, 3, 255});
    sixteen[16] = 16;
    Bytes wide = TgaBytes(1, 1, {1, 2, 3, 255});
    wide[12] = 0x01;  // 4097 wide
    wide[13] = 0x10;
    Bytes empty = TgaBytes(1, 1, {1, 2, 3, 255});
    empty[14] = 0;  // no rows
    Bytes cut = TgaBytes(2, 2, Pixels(16, 1));
    cut.resize(cut.size() - 1);
    const struct {
        const Bytes& bytes;
        const char* message;
    } cases[] = {
        {mapped, "LoadTGA: x.tga Only type 2 and 10 targa RGB images supported\n"},
        {with_map, "LoadTGA: x.tga Only 32 or 24 bit images supported (no colormaps)\n"},
        {sixteen, "LoadTGA: x.tga Only 32 or 24 bit images supported (no colormaps)\n"},
        {wide, "x.tga: an image of 4097 x 1 is not within 1 x 1 to 4096 x 4096\n"},
        {empty, "x.tga: an image of 1 x 0 is not within 1 x 1 to 4096 x 4096\n"},
        {cut, "LoadTGA: x.tga: "},
    };
    for (const auto& c : cases) {
        const int mark = con.current;
        EXPECT_FALSE(Decode(LoadTGA, c.bytes, "x.tga").ok) << c.message;
        // rfind with position 0 finds the text at the very start or not at all, so this tests a
        // prefix. The cut file needs that, as its message goes on after the name.
        EXPECT_EQ(Since(mark).rfind(c.message, 0), 0u) << Since(mark);
    }
}

// A PCX of 8 bits with the given coded rows (no checks on them) and a grey palette.
Bytes HandPcx(int width, int height, const Bytes& coded) {
    // Entry i is (i, i, 0), so a decoded pixel shows its palette index in red and green, which is
    // the form PcxGrey builds.
    Palette grey;
    for (int i = 0; i < 256; ++i) grey[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0};
    // PcxBytes codes a blank picture of the right size, of which the first 128 bytes, the header,
    // and the last 768, the palette, are kept. The given rows go between them, followed by the
    // byte 12 that announces the palette.
    Bytes file = PcxBytes(width, height, Pixels(static_cast<std::size_t>(width) * height, 0), grey);
    Bytes out(file.begin(), file.begin() + 128);
    out.insert(out.end(), coded.begin(), coded.end());
    out.push_back(12);
    out.insert(out.end(), file.end() - 768, file.end());
    return out;
}

// The RGBA pixels that HandPcx's palette gives for these indices: 5 becomes 5, 5, 0, 255.
Pixels PcxGrey(const std::vector<int>& values) {
    Pixels out;
    for (int v : values)
        out.insert(out.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v), 0, 255});
    return out;
}

// Two high bits set make a byte a run count in its low six bits. In the first file 0xC3 repeats 5
// three times, 0xC0 repeats 9 zero times and 6 stands for itself, giving 5 5 over 5 6. In the
// second, 0xFF asks for 63 pixels where one is left.
TEST_F(Images, PcxRunsGoOnIntoTheNextRowAndLimitsHold) {
    // 2 x 2: a run of 3 fills row 0 and starts row 1; a run of 0 writes nothing.
    EXPECT_EQ(Decode(Image_ReadPCX, HandPcx(2, 2, {0xC3, 5, 0xC0, 9, 6})).rgba, PcxGrey({5, 5, 5, 6}));
    // A run past the last row is cut at the image's end.
    EXPECT_EQ(Decode(Image_ReadPCX, HandPcx(2, 1, {0xC1, 1, 0xFF, 2})).rgba, PcxGrey({1, 2}));

    Palette palette{};
    // The largest width that is accepted; one more in either direction is refused below. The
    // palette is all black, as just the size matters here.
    const Decoded widest = Decode(Image_ReadPCX, PcxBytes(kMaxPcxSide, 1, Pixels(kMaxPcxSide, 3), palette));
    EXPECT_TRUE(widest.ok);
    EXPECT_EQ(widest.width, 1024);

    Bytes too_wide = PcxBytes(kMaxPcxSide + 1, 1, Pixels(kMaxPcxSide + 1, 3), palette);
    Bytes too_high = PcxBytes(1, kMaxPcxSide + 1, Pixels(kMaxPcxSide + 1, 3), palette);
    Bytes version = PcxBytes(2, 2, Pixels(4, 1), palette);
    // Byte 1 of the header is the version and byte 3 the bits per pixel; the reader accepts
    // neither of the values set here.
    version[1] = 3;
    Bytes bits = PcxBytes(2, 2, Pixels(4, 1), palette);
    bits[3] = 4;
    // The header promises 16 pixels, but the one run gives 4.
    const Bytes short_rows = HandPcx(4, 4, {0xC4, 1});
    // 200 bytes of value 10, which is also the byte a PCX file begins with. A header and a palette
    // alone take 128 + 769 bytes, so this cannot hold both.
    const Bytes no_palette(200, 10);
    for (const Bytes* bytes : std::initializer_list<const Bytes*>{&too_wide, &too_high, &version, &bits,
                                                                  &short_rows, &no_palette}) {
        const int mark = con.current;
        EXPECT_FALSE(Decode(Image_ReadPCX, *bytes, "x.pcx").ok);
        EXPECT_EQ(Since(mark), "x.pcx Bad pcx file\n");
    }
}

TEST_F(Images, OversizedPngAndJpegAreRefused) {
    // One pixel wider than the limit and a single row high, so the width alone is the cause of the
    // refusal.
    const Bytes wide = PamBytes(kMaxImageSide + 1, 1, 3, Pixels((kMaxImageSide + 1) * 3, 9));
    for (const auto& [output, read] : {std::pair<const char*, Reader_fn>{"a.png", Png_LoadImage},
                                       std::pair<const char*, Reader_fn>{"a.jpg", Image_ReadJPG}}) {
        const int mark = con.current;
        EXPECT_FALSE(Decode(read, Convert(wide, "", output), output).ok) << output;
        // The two readers word their refusals differently, so it is enough that something was
        // printed.
        EXPECT_NE(Since(mark), "") << output;
    }
}

TEST_F(Images, DamagedFilesEndInAnImageOrNull) {
    const Bytes rgb = PamBytes(3, 2, 3, kRgb);
    // A gradient with much variety, so that the coded files are long enough to be damaged in many
    // places. The values wrap at 256.
    Pixels big;
    for (int i = 0; i < 24 * 20; ++i)
        big.insert(big.end(), {std::uint8_t(i), std::uint8_t(i * 3), std::uint8_t(i / 2)});
    const Bytes picture = PamBytes(24, 20, 3, big);
    const struct {
        Bytes file;
        Reader_fn read;
    } fixtures[] = {
        {Convert(picture, "-compress None", "a.tga"), LoadTGA},
        {Convert(picture, "-compress RLE", "b.tga"), LoadTGA},
        {Convert(picture, "-type Palette", "c.pcx"), Image_ReadPCX},
        {Convert(picture, "", "PNG24:d.png"), Png_LoadImage},
        {Convert(picture, "", "PNG8:e.png"), Png_LoadImage},
        {Convert(picture, "-quality 90", "f.jpg"), Image_ReadJPG},
        {Convert(rgb, "-quality 90 -interlace JPEG", "g.jpg"), Image_ReadJPG},
    };
    // A fixed seed makes each run damage the same bytes, so a failure can be repeated.
    std::mt19937 random(1234);
    for (const auto& fixture : fixtures) {
        // With more than 64 bytes, the cuts at size * i / 64 below all have different lengths.
        ASSERT_GT(fixture.file.size(), 64u);
        ASSERT_TRUE(Decode(fixture.read, fixture.file).ok);
        for (int i = 0; i < 64; ++i) {
            // The first cut, i = 0, is an empty file; the last one leaves off about a 64th.
            Bytes cut(fixture.file.begin(), fixture.file.begin() + fixture.file.size() * i / 64);
            Bytes flipped = fixture.file;
            // XOR with 1 to 255 is never without effect, so the chosen byte surely changes.
            flipped[random() % flipped.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
            for (const Bytes* damaged : {&cut, &flipped}) {
                // A null is as good a result as a picture. When a picture comes back, Decode
                // copies all width * height * 4 bytes of it, so a buffer smaller than the reported
                // size would be read past its end.
                const Decoded d = Decode(fixture.read, *damaged);
                if (d.ok) {
                    EXPECT_GE(d.width, 1);
                    EXPECT_LE(d.width, kMaxImageSide);
                    EXPECT_GE(d.height, 1);
                    EXPECT_LE(d.height, kMaxImageSide);
                }
            }
        }
    }
}

TEST_F(Images, SearchOrderOfFoldersAndFormats) {
    // With a map name, the folder of that map under textures is searched before the general ones.
    image_hooks.server_map_name = [] { return "e1m1"; };
    Put("textures/e1m1/progs/wall.tga", Tga(10));
    Put("textures/e1m1/wall.tga", Tga(20));
    Put("textures/wall.tga", Tga(30));
    Put("textures/models/wall.tga", Tga(40));
    Put("textures/progs/wall.tga", Tga(25));
    Put("wall.png", Convert(PamBytes(1, 1, 3, {50, 0, 0}), "", "PNG24:x.png"));
    // Each folder group ends with the bare name, so the game folder's own file comes third.
    const struct {
        int red;
        const char* file;
    } order[] = {
        {10, "textures/e1m1/progs/wall.tga"},
        {20, "textures/e1m1/wall.tga"},
        {50, "wall.png"},
        {25, "textures/progs/wall.tga"},
        {30, "textures/wall.tga"},
        {40, "textures/models/wall.tga"},
    };
    // The file that won is removed after its turn, so the next search has to find the one that
    // comes after it.
    for (const auto& step : order) {
        EXPECT_EQ(Found("wall"), step.red) << step.file;
        std::filesystem::remove(game() + "/" + step.file);
    }
    EXPECT_EQ(Found("wall"), -1);

    // The extension is dropped and '*' stands as '#'; a TGA wins over a PNG of the same name.
    Put("textures/#lava.tga", Tga(60));
    Put("textures/#lava.png", Convert(PamBytes(1, 1, 3, {70, 0, 0}), "", "PNG24:y.png"));
    // Everything from the first dot is dropped, so "*lava.bsp.old" is looked up as "#lava".
    EXPECT_EQ(Found("*lava.bsp.old"), 60);
    // A broken TGA hides a good PNG of its name: the search goes on to other folders only.
    Put("textures/#lava.tga", TextBytes("broken"));
    EXPECT_EQ(Found("*lava"), -1);
    // A one-pixel picture with index 0, whose palette entry is red 80. It lies in the models
    // folder, where the search goes after the broken TGA has ended its try in textures.
    Put("textures/models/#lava.pcx", PcxBytes(1, 1, {0}, Palette{{{80, 0, 0}}}));
    EXPECT_EQ(Found("*lava"), 80);

    // A name with folders is first looked for by its last part in the theme folder.
    Put("textures/player.tga", Tga(90));
    // Both files exist now. The name asked for matches this one with its folder, yet the theme
    // folder's player.tga wins.
    Put("progs/player.tga", Tga(100));
    EXPECT_EQ(Found("progs/player.mdl"), 90);

    // Images inside a pack are found too.
    PackWriter pack;
    // The pack is written outside ov1 and added as a further game folder, so the picture can be
    // found through the pack alone.
    pack.add("textures/packed.tga", Tga(110));
    ASSERT_TRUE(pack.write(base / "extra/pak0.pak"));
    Com_AddGameFolder((base / "extra").c_str());
    EXPECT_EQ(Found("packed"), 110);
}

TEST_F(Images, SearchReportsAtEachDebugLevel) {
    image_hooks.server_map_name = [] { return "e1m1"; };
    int mark = con.current;
    Cvar_Set("debug_textures_open", "3");
    Cvar_Set("debug_textures_fail", "3");
    EXPECT_EQ(Found("maps/x.bsp"), -1);
    // The first three are the tries by the last part of the name, the other nine are three groups
    // for the whole name. The bare maps/x ends each group and so comes up three times.
    const char* const tried[] = {
        "textures/progs/x",
        "textures/x",
        "x",
        "textures/e1m1/progs/maps/x",
        "textures/e1m1/maps/x",
        "maps/x",
        "textures/progs/maps/x",
        "textures/maps/x",
        "maps/x",
        "textures/models//progs/maps/x",
        "textures/models//maps/x",
        "maps/x",
    };
    std::string expected;
    for (const char* path : tried)
        expected += std::string("LoadIMAGE?: '") + path + "'\nLoadIMAGE: '" + path + "' failed open\n";
    EXPECT_EQ(Since(mark), expected);

    // Level 2 reports a folder group once and not each path. "x" has no folder of its own, so
    // there is no first pass by its last part and three groups remain.
    mark = con.current;
    Cvar_Set("debug_textures_open", "2");
    Cvar_Set("debug_textures_fail", "2");
    EXPECT_EQ(Found("x"), -1);
    EXPECT_EQ(Since(mark),
              "SearchIMAGE: 'textures/e1m1/x'\n"
              "SearchIMAGE: 'textures/e1m1/x' not found has brimvale_ , classic_ , etc..\n"
              "SearchIMAGE: 'textures/x'\n"
              "SearchIMAGE: 'textures/x' not found has brimvale_ , classic_ , etc..\n"
              "SearchIMAGE: 'textures/models//x'\n"
              "SearchIMAGE: 'textures/models//x' not found has brimvale_ , classic_ , etc..\n");

    // Level 1 reports once per search: the name as it was asked for, then the name without its
    // extension when nothing was found.
    mark = con.current;
    Cvar_Set("debug_textures_open", "1");
    Cvar_Set("debug_textures_fail", "1");
    EXPECT_EQ(Found("x.tga"), -1);
    EXPECT_EQ(Since(mark), "loadimage: 'x.tga'\n'x' external texture not found\n");

    // At level 0 a failed search is silent unless the caller asks for the complaint, so "y" prints
    // nothing and "z" one line.
    mark = con.current;
    Cvar_Set("debug_textures_open", "0");
    Cvar_Set("debug_textures_fail", "0");
    EXPECT_EQ(Found("y"), -1);
    EXPECT_EQ(Found("z", true), -1);
    EXPECT_EQ(Since(mark), "'z' external texture not found\n");

    // The theme folder follows gl_themefolder once it exists.
    Cvar_Create("gl_themefolder", "skins", 0);
    // The map hook is still set, so the picture lies in the map's folder under the new theme
    // folder.
    Put("skins/e1m1/y.tga", Tga(5));
    EXPECT_EQ(Found("y"), 5);
}

TEST_F(Images, DedicatedServerReadsNoImage) {
    Put("textures/wall.tga", Tga(10));
    Cvar_Set("developer", "1");
    sys_dedicated = true;
    testing::internal::CaptureStdout();
    // Two calls are made but the captured text must be one line, so only one of them reports the
    // refusal.
    EXPECT_EQ(SearchIMAGE("wall", true), nullptr);
    EXPECT_EQ(GL_TextureFromImageFile("wall", true, true), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Dedicated mode avoid to load wall image\n");
    sys_dedicated = false;
    // Shows that the file was in place all along and that the dedicated flag alone kept it from
    // being read.
    EXPECT_EQ(Found("wall"), 10);
}

// Lives outside the test so that the upload hook can fill it without a capture.
std::vector<bool> uploaded_alpha;

TEST_F(Images, TextureFromImageFileUploadsWithAlphaWhereAnyPixelHasIt) {
    texture_hooks = {};
    // Smaller mip levels also pass through this hook; level 0 alone is recorded, which gives one
    // entry per texture.
    texture_hooks.upload = [](int level, int, int, const std::uint8_t*, bool alpha) {
        if (level == 0) uploaded_alpha.push_back(alpha);
    };
    Put("textures/solid.tga", TgaBytes(2, 1, {1, 2, 3, 255, 4, 5, 6, 255}));
    // Differs from the solid picture in one alpha of 254, the least that makes a texture count as
    // transparent.
    Put("textures/glass.tga", TgaBytes(2, 1, {1, 2, 3, 255, 4, 5, 6, 254}));
    const int solid = GL_TextureFromImageFile("solid", false, true);
    const int glass = GL_TextureFromImageFile("glass", false, false);
    EXPECT_GT(solid, 0);
    EXPECT_EQ(glass, solid + 1);
    EXPECT_EQ(uploaded_alpha, (std::vector<bool>{false, true}));
    // Asking for a known name gives its old number without another upload, which the final count
    // of 2 confirms.
    EXPECT_EQ(GL_TextureFromImageFile("solid", false, true), solid);
    EXPECT_EQ(GL_TextureFromImageFile("missing", false, true), 0);
    EXPECT_STREQ(textures.list[0].identifier, "solid");
    EXPECT_EQ(textures.list[0].width, 2);
    EXPECT_EQ(uploaded_alpha.size(), 2u);
}

}  // namespace
