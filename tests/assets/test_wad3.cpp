/*
 * Writes WAD3 files of textures into a temporary game folder, loads them into the shared texlumps
 * table and compares the converted RGBA pixels with values computed independently. Texture makes
 * the indices, Record adds a palette, Load reads a file and returns what was printed, and Take
 * copies and frees the image that W_GetTexture yields. Loading stores only directory entries and
 * keeps the file's stream; pixels are read when a texture is asked for. Bad input is expected to
 * print a message or give a null image, not to stop the program.
 */
#include "assets/image.h"
#include "assets/wad.h"

#include "core/console.h"
#include "core/files.h"
#include "os/terminal.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/map.h"
#include "writers/pack.h"
#include "writers/wad.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// A palette whose index i is (i, 255 - i, i / 2), so that a pixel names its index.
MapPalette TestPalette(int shift = 0) {
    // Only red takes the shift, wrapping at 256, so two records with the same pixels but different
    // shifts can be told apart by their red values.
    MapPalette palette{};
    for (int i = 0; i < kPaletteColours; ++i) {
        palette[3 * i] = static_cast<std::uint8_t>(i + shift);
        palette[3 * i + 1] = static_cast<std::uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<std::uint8_t>(i / 2);
    }
    return palette;
}

// Pixel i holds first + i modulo 256. A 16 x 16 texture therefore contains every index exactly
// once, whatever the start value.
MapTexture Texture(const std::string& name, int width, int height, std::uint8_t first = 0) {
    MapTexture texture{name, width, height,
                       std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (std::size_t i = 0; i < texture.pixels.size(); ++i)
        texture.pixels[i] = static_cast<std::uint8_t>(first + i);
    return texture;
}

Bytes Record(const MapTexture& texture, int shift = 0) {
    const MapPalette palette = TestPalette(shift);
    return Map_TextureRecord(texture, &palette);
}

struct Image {
    std::vector<std::uint8_t> rgba;
    int width = -1, height = -1;
    bool ok = false;
};

// Takes ownership of the pixels: they are copied and freed here, so the caller must not use the
// pointer again. The size comes from the globals image_width and image_height, which the next
// conversion overwrites, so it is read at once, even for a null image.
Image Take(std::uint8_t* pixels) {
    Image out;
    out.width = image_width;
    out.height = image_height;
    if (!pixels) return out;
    out.ok = true;
    out.rgba.assign(pixels, pixels + static_cast<std::size_t>(image_width) * image_height * 4);
    Image_Free(pixels);
    return out;
}

// Index 255 becomes four zero bytes when masked; other pixels are opaque. The sums are cut to
// eight bits just as in TestPalette, so index 255 with shift 1 has red 0.
std::vector<std::uint8_t> Expected(const MapTexture& texture, int shift, bool masked) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t i : texture.pixels) {
        if (masked && i == 255)
            out.insert(out.end(), {0, 0, 0, 0});
        else
            out.insert(out.end(), {static_cast<std::uint8_t>(i + shift), static_cast<std::uint8_t>(255 - i),
                                   static_cast<std::uint8_t>(i / 2), 255});
    }
    return out;
}

// Listing the folder opens a descriptor of its own, which is counted too. That adds the same
// amount to each call, so two results can be compared, but a single one is not an exact count.
int OpenDescriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

class Wad3 : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1");
        TestCore_Start({}, base.path().c_str());
    }
    std::string path(const std::string& name) const { return base / ("ov1/" + name); }
    void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_TRUE(WriteFileBytes(path(name), bytes));
    }

    // What W_LoadTextureWadFile printed (the dedicated console writes to stdout).
    std::string Load(const char* name, bool complain = true) {
        // The flag must be set before the load so that messages reach the captured stdout, and is
        // cleared again so that later code runs as a normal client.
        sys_dedicated = true;
        testing::internal::CaptureStdout();
        W_LoadTextureWadFile(name, complain);
        std::string text = testing::internal::GetCapturedStdout();
        sys_dedicated = false;
        std::string kept;  // without the file system's notes
        // Goes through the output line by line, keeping the newline with its line; a last line
        // without one runs to the end of the text.
        for (std::size_t at = 0; at < text.size();) {
            std::size_t end = text.find('\n', at);
            end = end == std::string::npos ? text.size() : end + 1;
            // Both prefixes are ten characters long, which is why ten are compared.
            if (text.compare(at, 10, "FindFile: ") != 0 && text.compare(at, 10, "PackFile: ") != 0)
                kept.append(text, at, end - at);
            at = end;
        }
        return kept;
    }

    // Unlike Load, this returns the output unfiltered, so any file system notes would be part of
    // the text.
    template <typename F>
    static std::string Printed(F&& f) {
        sys_dedicated = true;
        testing::internal::CaptureStdout();
        f();
        std::string text = testing::internal::GetCapturedStdout();
        sys_dedicated = false;
        return text;
    }

    TempFolder base;
};

TEST_F(Wad3, TexturesConvertWithTheirOwnPalettes) {
    WadWriter wad(true);
    // The four levels take 4096 + 1024 + 256 + 64 = 5440 bytes, and a two-byte colour count
    // precedes the palette, which gives the 5442 below.
    const MapTexture brick = Texture("BRICK", 64, 64, 3);
    const MapTexture fence = Texture("{fence", 16, 16, 250);  // indices run through 255
    const MapTexture plain = Texture("plain", 16, 16, 250);
    // Shift 1 makes this palette differ from the other two, so using another texture's palette
    // would show in the red values.
    wad.add(brick.name, 0x43, Record(brick, 1));
    wad.add(fence.name, 0x43, Record(fence));
    wad.add(plain.name, 0x43, Record(plain));
    Write("textures.wad", wad.bytes());
    EXPECT_EQ(Load("textures.wad"), "");

    // A 64 x 64 texture's palette lies 5442 bytes after its level 0: only that reading of
    // the record gives these colours.
    const Image b = Take(W_GetTexture("brick"));
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.width, 64);
    EXPECT_EQ(b.height, 64);
    EXPECT_EQ(b.rgba, Expected(brick, 1, false));
    EXPECT_EQ(Take(W_GetTexture("BRICK")).rgba, b.rgba);

    // A name starting with '{' turns index 255 transparent. "plain" has the same pixels, and there
    // index 255 must stay an opaque colour.
    const Image f = Take(W_GetTexture("{FENCE"));
    EXPECT_EQ(f.rgba, Expected(fence, 0, true));
    // Starting from 250, pixel 5 is the one with index 255, and it alone contributes four zero
    // bytes. This makes sure the masked case really occurs.
    EXPECT_EQ(std::count(f.rgba.begin(), f.rgba.end(), 0) >= 4, true);
    EXPECT_EQ(Take(W_GetTexture("plain")).rgba, Expected(plain, 0, false));

    const Image missing = Take(W_GetTexture("nothere"));
    EXPECT_FALSE(missing.ok);
    // A failed lookup resets the global size to 0 x 0; the size of the image before must not
    // linger.
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.height, 0);
}

TEST_F(Wad3, LaterFilesAndEntriesReplaceEarlierOnes) {
    const MapTexture a = Texture("stone", 16, 16, 0);
    const MapTexture b = Texture("stone", 16, 16, 100);
    WadWriter first(true);
    first.add("stone", 0x43, Record(a));
    first.add("only_first", 0x43, Record(a));
    WadWriter second(true);
    second.add("STONE", 0x43, Record(b));
    second.add("twice", 0x43, Record(a));
    // The same name twice in one directory: the later entry wins, as it does between files.
    second.add("twice", 0x43, Record(b));
    Write("first.wad", first.bytes());
    Write("second.wad", second.bytes());
    Load("first.wad");
    Load("second.wad");

    EXPECT_EQ(Take(W_GetTexture("stone")).rgba, Expected(b, 0, false));
    EXPECT_EQ(Take(W_GetTexture("twice")).rgba, Expected(b, 0, false));
    EXPECT_EQ(Take(W_GetTexture("only_first")).rgba, Expected(a, 0, false));
    // A replaced entry keeps its slot: "stone" stays at 0 and "only_first" at 1, and "twice" takes
    // 2 as the one new name. Slots 0 and 2 now refer to the second file, slot 1 still to the
    // first.
    EXPECT_STREQ(texlumps[0].name, "stone");
    EXPECT_STREQ(texlumps[2].name, "twice");
    EXPECT_EQ(texlumps[0].file, texlumps[2].file);
    EXPECT_NE(texlumps[0].file, texlumps[1].file);
    // An empty name marks the first unused slot.
    EXPECT_EQ(texlumps[3].name[0], '\0');
}

TEST_F(Wad3, BadFilesArePrintedAndAddNothing) {
    WadWriter good(true);
    // Loaded first, so that the checks after the bad files can show that this entry survived and
    // that slot 1 is still empty.
    good.add("keep", 0x43, Record(Texture("keep", 16, 16)));
    Write("good.wad", good.bytes());
    Load("good.wad");

    WadWriter one(true);
    one.add("lost", 0x43, Record(Texture("lost", 16, 16)));
    const Bytes valid = one.bytes();
    auto patched = [&](std::size_t at, std::int32_t value) {
        Bytes bytes = valid;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        return bytes;
    };
    Bytes wad2 = valid;
    wad2[3] = '2';
    // Eleven bytes are one short of the header. Offset 4 is the lump count, where 16384 is the
    // most accepted, and offset 8 the directory position. A count of 2 with one entry present and
    // a file lacking its last byte both end inside the directory, which lies at the end.
    const struct {
        Bytes bytes;
        const char* message;
    } cases[] = {
        {Bytes(valid.begin(), valid.begin() + 11), "W_LoadTextureWadFile: unable to read wad header\n"},
        {wad2, "W_LoadTextureWadFile: Wad file bad.wad doesn't have WAD3 id\n"},
        {patched(4, 0), "W_LoadTextureWadFile: invalid number of lumps (0)\n"},
        {patched(4, kMaxTextureLumps + 1), "W_LoadTextureWadFile: invalid number of lumps (16385)\n"},
        {patched(4, -3), "W_LoadTextureWadFile: invalid number of lumps (-3)\n"},
        {patched(8, -1), "W_LoadTextureWadFile: unable to seek to lump table\n"},
        {patched(8, 1 << 30), "W_LoadTextureWadFile: unable to seek to lump table\n"},
        {patched(4, 2), "W_LoadTextureWadFile: unable to read lump table\n"},
        {Bytes(valid.begin(), valid.end() - 1), "W_LoadTextureWadFile: unable to read lump table\n"},
    };
    for (const auto& c : cases) {
        Write("bad.wad", c.bytes);
        EXPECT_EQ(Load("bad.wad"), c.message);
        // Each case is checked on its own, so a file that is refused but still leaves its entry
        // behind is caught.
        EXPECT_EQ(W_GetTexture("lost"), nullptr);
    }

    // The second argument decides whether a missing file is reported; either way nothing is
    // loaded.
    EXPECT_EQ(Load("absent.wad", false), "");
    EXPECT_EQ(Load("absent.wad", true), "W_LoadTextureWadFile: couldn't find absent.wad\n");
    EXPECT_TRUE(Take(W_GetTexture("keep")).ok);
    EXPECT_EQ(texlumps[1].name[0], '\0');

    // An entry that points outside the file is dropped; the rest of the file loads.
    WadWriter partly(true);
    partly.add("outside", 0x43, Record(Texture("outside", 16, 16)));
    partly.add("inside", 0x43, Record(Texture("inside", 16, 16)));
    Bytes partly_bytes = partly.bytes();
    // The last two entries of the file are its directory, and the first of them is "outside".
    // Setting the two low bytes of its size on disk gives 65535, while the whole file is only a
    // few thousand bytes long.
    const std::size_t directory = partly_bytes.size() - 2 * kWadEntrySize;
    partly_bytes[directory + 4] = 0xFF;  // size on disk far beyond the end
    partly_bytes[directory + 5] = 0xFF;
    Write("partly.wad", partly_bytes);
    EXPECT_EQ(Load("partly.wad"),
              "W_LoadTextureWadFile: partly.wad: lump \"outside\" lies outside the file\n");
    EXPECT_EQ(W_GetTexture("outside"), nullptr);
    EXPECT_TRUE(Take(W_GetTexture("inside")).ok);
}

TEST_F(Wad3, AWadInsideAPackCountsFromItsOwnStart) {
    const MapTexture t = Texture("packed", 16, 16, 7);
    WadWriter wad(true);
    wad.add("packed", 0x43, Record(t));
    PackWriter pack;
    pack.add("padding.bin", Bytes(1000, 0xEE));
    pack.add("packed.wad", wad.bytes());
    // The thousand bytes of padding come before the wad in the pack, so positions counted from the
    // pack's start and from the wad's start differ clearly.
    ASSERT_TRUE(pack.write(base / "extra/pak0.pak"));
    Com_AddGameFolder((base / "extra").c_str());
    EXPECT_EQ(Load("packed.wad"), "");
    // The stored start is a position in the pack, although the wad's directory counts from the
    // wad's first byte; the loader has to add the wad's own place.
    EXPECT_GT(texlumps[0].start, 1000);
    EXPECT_EQ(Take(W_GetTexture("packed")).rgba, Expected(t, 0, false));
}

TEST_F(Wad3, AFileCutAfterLoadingIsACorruptWad) {
    // Larger than a stream's buffer, so that the read of "last" goes back to the file.
    WadWriter wad(true);
    wad.add("first", 0x43, Record(Texture("first", 128, 64)));
    wad.add("last", 0x43, Record(Texture("last", 16, 16)));
    Write("cut.wad", wad.bytes());
    Load("cut.wad");
    // The stream opened by Load stays in use, so the cut hits it afterwards: 40 bytes keep the
    // header and a little of "first", and nothing of "last".
    std::filesystem::resize_file(path("cut.wad"), 40);
    std::uint8_t* pixels = nullptr;
    EXPECT_EQ(Printed([&] { pixels = W_GetTexture("last"); }), "W_GetTexture: corrupt WAD3 file\n");
    EXPECT_EQ(pixels, nullptr);
}

TEST_F(Wad3, ReloadingTheSameFilesKeepsOneStreamEach) {
    WadWriter wad(true);
    wad.add("a", 0x43, Record(Texture("a", 16, 16)));
    Write("a.wad", wad.bytes());
    WadWriter other(true);
    other.add("b", 0x43, Record(Texture("b", 16, 16)));
    Write("b.wad", other.bytes());
    Load("a.wad");
    Load("b.wad");
    // Counted after the first load of both files, so the streams that are kept are already
    // included. A hundred further loads must not raise the number.
    const int open = OpenDescriptors();
    for (int level = 0; level < 50; ++level) {
        Load("a.wad");
        Load("b.wad");
    }
    EXPECT_EQ(OpenDescriptors(), open);
    EXPECT_TRUE(Take(W_GetTexture("a")).ok);
    EXPECT_TRUE(Take(W_GetTexture("b")).ok);
}

TEST_F(Wad3, AFullTableDropsTheRestOfADirectory) {
    // One file of 16384 distinct names fills the table; in the next file a known name still
    // replaces its entry, and the first new name drops the rest of the directory.
    ByteWriter out;
    const Bytes lump = Record(Texture("x", 16, 16));  // every entry points at this one record
    out.text("WAD3", 4);
    out.i32(kMaxTextureLumps);
    // The directory follows the header and the single record. Sharing that record keeps the file
    // small: 16384 entries of 32 bytes are 524288 bytes, with just one texture besides.
    out.i32(static_cast<std::int32_t>(kWadHeaderSize + lump.size()));
    out.append(lump);
    for (int i = 0; i < kMaxTextureLumps; ++i) {
        out.i32(kWadHeaderSize);
        out.i32(static_cast<std::int32_t>(lump.size()));
        out.i32(static_cast<std::int32_t>(lump.size()));
        out.u8(0x43);
        out.u8(0);
        out.u16(0);
        out.text("x" + std::to_string(i), kWadNameSize);
    }
    Write("full.wad", out.bytes());
    EXPECT_EQ(Load("full.wad"), "");
    EXPECT_STREQ(texlumps[kMaxTextureLumps - 1].name, "x16383");

    WadWriter more(true);
    // The order of these three matters: "x5" is replaced before the table overflows, "newname"
    // finds no slot, and "x6" comes after it and is never looked at.
    more.add("x5", 0x43, Record(Texture("x5", 16, 16, 9)));
    more.add("newname", 0x43, Record(Texture("n", 16, 16)));
    more.add("x6", 0x43, Record(Texture("x6", 16, 16, 9)));
    Write("more.wad", more.bytes());
    EXPECT_EQ(Load("more.wad"), "");
    EXPECT_EQ(Take(W_GetTexture("x5")).rgba, Expected(Texture("x5", 16, 16, 9), 0, false));
    EXPECT_EQ(W_GetTexture("newname"), nullptr);
    // Pixels that start at 0 and not at 9 prove that "x6" still comes from full.wad.
    EXPECT_EQ(Take(W_GetTexture("x6")).rgba, Expected(Texture("x", 16, 16), 0, false));
}

TEST_F(Wad3, MiptexThatBreaksItsLumpIsRefused) {
    const Bytes good = Record(Texture("ok", 16, 16));
    auto patched = [&](std::size_t at, std::uint32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        return bytes;
    };
    // After the 16-byte name, offset 16 is the width, 20 the height and 24 the position of level
    // 0. Width and height count as unsigned, so 0x80000000 prints as 2147483648. The position
    // 0xFFFFFFF0 plus 256 pixels would wrap to 240 in 32 bits and seem to fit, so the range check
    // must not overflow.
    const struct {
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {Bytes(good.begin(), good.begin() + 20), "lump: "},
        {Bytes(good.begin(), good.end() - 1), "lump: range"},
        {patched(16, 0), "lump: an image of 0 x 16"},
        {patched(20, 100000), "lump: an image of 16 x 100000"},
        {patched(16, 0x80000000u), "lump: an image of 2147483648 x 16"},
        {patched(24, static_cast<std::uint32_t>(good.size())), "lump: range"},
        {patched(24, 0xFFFFFFF0u), "lump: range"},
    };
    for (const auto& c : cases) {
        std::uint8_t* pixels = nullptr;
        const std::string printed =
            Printed([&] { pixels = W_MiptexToRGBA(c.bytes.data(), c.bytes.size(), "lump"); });
        EXPECT_EQ(pixels, nullptr) << c.fault;
        EXPECT_NE(printed.find(c.fault), std::string::npos) << printed;
        EXPECT_EQ(image_width, 0);
        // EXPECT does not end the test, so an image returned by mistake still has to be released.
        Image_Free(pixels);
    }
    // The unchanged record must convert, or the refusals above would prove nothing.
    EXPECT_TRUE(Take(W_MiptexToRGBA(good.data(), good.size(), "lump")).ok);
}

TEST_F(Wad3, DamagedFilesLoadCleanlyOrNotAtAll) {
    WadWriter wad(true);
    wad.add("one", 0x43, Record(Texture("one", 16, 16)));
    wad.add("{two", 0x43, Record(Texture("{two", 32, 16)));
    const Bytes good = wad.bytes();
    // A fixed seed gives the same damage on every run, so a failure can be repeated.
    std::mt19937 random(99);
    for (int i = 0; i < 64; ++i) {
        // The cut lengths run from an empty file up to 63/64 of it, so the whole file is never
        // among them.
        Bytes cut(good.begin(), good.begin() + good.size() * i / 64);
        Bytes flipped = good;
        // The mask is between 1 and 255, never 0, so each of the three steps really changes the
        // byte it hits.
        for (int k = 0; k < 3; ++k)
            flipped[random() % flipped.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
        for (const Bytes* damaged : {&cut, &flipped}) {
            Write("damaged.wad", *damaged);
            Load("damaged.wad");
            for (const char* name : {"one", "{two"}) {
                std::uint8_t* pixels = nullptr;
                Printed([&] { pixels = W_GetTexture(name); });
                // Both outcomes are accepted, since some damage hits only pixels or colours; an
                // image that does come back must have a width within the limits.
                if (pixels) {
                    EXPECT_GE(image_width, 1);
                    EXPECT_LE(image_width, kMaxImageSide);
                }
                Image_Free(pixels);
            }
        }
    }
}

}  // namespace
