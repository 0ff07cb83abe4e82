/*
 * Builds small WAD2 files in memory, writes them as gfx.wad into a temporary game folder and
 * checks what the loader and the lump lookups return. The fixture starts the core on a fresh
 * folder for every test, so a test first calls Write, then W_LoadWadFile, then the lookups.
 * Failures are expected as a thrown FatalError, whose text FatalMessage hands back for comparison.
 */
#include "assets/wad.h"

#include "os/error.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/bytes.h"
#include "writers/wad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Returns a marker text when nothing is thrown, so a missing fatal error shows up as a failed
// string comparison instead of passing unnoticed.
template <typename F>
std::string FatalMessage(F&& f) {
    try {
        f();
    } catch (const FatalError& error) {
        return error.what();
    }
    return "<no fatal error>";
}

class Wad : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base / "ov1");
        TestCore_Start({}, base.path().c_str());
    }
    // The ASSERT leaves only this helper; a test goes on after a failed write, but is already
    // marked as failed.
    void Write(const Bytes& bytes) { ASSERT_TRUE(WriteFileBytes(path(), bytes)); }
    std::string path() const { return base / "ov1/gfx.wad"; }

    TempFolder base;
};

TEST_F(Wad, LookupsIgnoreCaseAndSeeSixteenCharacters) {
    WadWriter writer;
    writer.add_picture("DISC", 2, 3, {1, 2, 3, 4, 5, 6});
    writer.add("conchars", 'D', Bytes(16, 7));
    writer.add("abcdefghijklmnopqrst", 'D', Bytes{9});  // stored as its first 16 characters
    Write(writer.bytes());
    W_LoadWadFile("gfx.wad");

    const std::uint8_t* disc = W_GetLumpData("disc");
    EXPECT_EQ(W_GetLumpData("Disc"), disc);
    EXPECT_EQ(W_FindLumpData("dISC"), disc);
    const wad_picture picture = W_GetPicture("DiSc");
    EXPECT_EQ(picture.width, 2);
    EXPECT_EQ(picture.height, 3);
    // The pixels point into the lump itself, after two four-byte integers for width and height.
    EXPECT_EQ(picture.pixels, disc + 8);
    EXPECT_EQ(picture.pixels[5], 6);
    EXPECT_EQ(W_GetPicture("conchars").pixels, nullptr);  // not a picture lump
    EXPECT_STREQ(W_GetLumpinfo("DISC")->name, "disc");
    EXPECT_EQ(W_GetLumpinfo("conchars")->size, 16);

    // Nineteen characters are given, but the first sixteen, lowered, match the stored name and the
    // rest is ignored. The fifteen-character name below finds nothing, so a mere prefix does not
    // match.
    EXPECT_EQ(*W_GetLumpData("ABCDEFGHIJKLMNOPxyz"), 9);
    EXPECT_EQ(W_FindLumpData("abcdefghijklmno"), nullptr);
    EXPECT_EQ(W_FindLumpData("nothere"), nullptr);
    EXPECT_EQ(FatalMessage([] { W_GetLumpinfo("NoThere"); }), "W_GetLumpinfo: NoThere not found");
    // The error names W_GetLumpinfo here too, and keeps the caller's spelling of the lump.
    EXPECT_EQ(FatalMessage([] { W_GetLumpData("NoThere"); }), "W_GetLumpinfo: NoThere not found");
}

TEST_F(Wad, CleanupNameLowersAndFillsTheField) {
    char out[kWadNameSize];
    // Filling with 'z' first reveals bytes the call leaves untouched: five characters of name must
    // be followed by eleven zeros.
    std::memset(out, 'z', sizeof out);
    W_CleanupName("AbC_9", out);
    EXPECT_EQ(std::string(out, sizeof out), std::string("abc_9") + std::string(11, '\0'));
    // A name of sixteen or more characters fills the field with no terminating zero, hence the
    // comparison by explicit length.
    W_CleanupName("ABCDEFGHIJKLMNOPQRSTUVWXYZ", out);
    EXPECT_EQ(std::string(out, sizeof out), "abcdefghijklmnop");
}

TEST_F(Wad, MissingOrForeignFilesAreFatal) {
    EXPECT_EQ(FatalMessage([] { W_LoadWadFile("gfx.wad"); }),
              "W_LoadWadFile: couldn't load gfx.wad. Its the workdir set?");
    WadWriter wad3(true);
    Write(wad3.bytes());
    EXPECT_EQ(FatalMessage([] { W_LoadWadFile("gfx.wad"); }), "Wad file gfx.wad doesn't have WAD2 id\n");
    // Two bytes are too few to hold an id, and that is reported like a wrong id.
    Write(Bytes{'W', 'A'});
    EXPECT_EQ(FatalMessage([] { W_LoadWadFile("gfx.wad"); }), "Wad file gfx.wad doesn't have WAD2 id\n");
}

TEST_F(Wad, DamagedDirectoriesAndPicturesAreFatalNamingTheFault) {
    WadWriter writer;
    writer.add_picture("pic", 4, 4, std::vector<std::uint8_t>(16, 1));
    const Bytes good = writer.bytes();
    // The writer puts the directory last, so with one lump its entry is the final kWadEntrySize
    // bytes.
    const std::size_t entry = good.size() - kWadEntrySize;
    auto patched = [&](std::size_t at, std::int32_t value) {
        Bytes bytes = good;
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
        return bytes;
    };
    // Offset 4 holds the lump count, 8 the directory position, 12 and 16 the picture's width and
    // height; within the entry, 0 is the position, 4 the size on disk and 8 the size. The lump has
    // 8 + 4 x 4 = 24 bytes, so a width of 5 would need 28.
    const struct {
        Bytes bytes;
        const char* fault;
    } cases[] = {
        {Bytes(good.begin(), good.begin() + 8), "gfx.wad"},
        {patched(4, 2), "lies outside the data"},  // two entries, one present
        {patched(4, -1), "negative lump count"},
        {patched(8, static_cast<std::int32_t>(good.size())), "lies outside the data"},
        {patched(entry, -4), "lump \"pic\": range -4+"},
        {patched(entry + 8, 1000), "lump \"pic\": range"},
        {patched(entry + 4, -1), "lump \"pic\": range"},
        {patched(entry + 8, 4), "lump \"pic\": needs 4 bytes"},
        {patched(12, 5), "lump \"pic\": picture of 5 x 4 is larger than its lump"},
        {patched(16, -1), "is larger than its lump"},
    };
    for (const auto& c : cases) {
        Write(c.bytes);
        const std::string message = FatalMessage([] { W_LoadWadFile("gfx.wad"); });
        EXPECT_EQ(message.rfind("W_LoadWadFile: gfx.wad", 0), 0u) << message;
        EXPECT_NE(message.find(c.fault), std::string::npos) << message;
    }
}

TEST_F(Wad, PicturesAtAnyPositionAreReadInPlace) {
    // A directory entry may place a picture anywhere; its header is read where it lies.
    ByteWriter out;
    out.text("WAD2", 4);
    out.i32(1);
    out.i32(0);  // directory position, patched below
    // The header takes 12 bytes, so the picture starts at 13 and its 8 + 3 = 11 bytes end at 24,
    // where the directory begins.
    out.u8(0);   // puts the picture at an odd position
    const auto position = static_cast<std::int32_t>(out.size());
    out.append(PictureBytes(3, 1, {7, 8, 9}));
    out.patch_i32(8, static_cast<std::int32_t>(out.size()));
    out.i32(position);
    out.i32(11);
    out.i32(11);
    out.u8(TYP_PICTURE);
    out.u8(0);
    out.u16(0);
    out.text("odd", kWadNameSize);
    Write(out.bytes());
    W_LoadWadFile("gfx.wad");

    const wad_picture picture = W_GetPicture("odd");
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 1);
    EXPECT_EQ(picture.pixels, W_GetLumpData("odd") + 8);
    EXPECT_EQ(picture.pixels[2], 9);
}

TEST_F(Wad, SwapPicHeaderReadsLittleEndian) {
    // Four different bytes in the width expose any wrong byte order.
    const Bytes bytes = PictureBytes(0x01020304, 320, {});
    qpic_t picture;
    std::memcpy(&picture, bytes.data(), sizeof picture);
    W_SwapPicHeader(&picture);
    EXPECT_EQ(picture.width, 0x01020304);
    EXPECT_EQ(picture.height, 320);
}

}  // namespace
