/*
 * Checks the bounded reader that file loaders use to take numbers, text, vectors and ranges out of
 * a block of bytes. A Reader holds a position that successful reads move forward, and a name that
 * opens its error messages. Reads outside the block throw HostError, which the tests catch and
 * compare as text. Sub-readers and record ranges are checked against the reader they are cut from.
 */
#include "core/reader.h"

#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Turns an expected HostError into its message and a normal return into "(no error)", so that both
// outcomes can be compared as strings. Other exceptions are not caught and fail the test.
std::string HostErrorMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const HostError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Reader, ReadsLittleAndBigEndianFromAnyOffset) {
    const std::uint8_t bytes[] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF,
                                  0x12, 0x34, 0x00, 0x00, 0x00, 0x01, 'a',  'b',  0,    'z'};
    Reader r(bytes, sizeof bytes, "maps/test.bsp");
    EXPECT_EQ(r.u8(), 0xAA);
    EXPECT_EQ(r.u32(), 0x04030201u);  // unaligned
    EXPECT_EQ(r.f32(), 1.0f);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.u16be(), 0x1234);
    EXPECT_EQ(r.i32be(), 1);
    EXPECT_EQ(r.text(4), "ab");  // cut at its NUL, all four bytes consumed
    EXPECT_TRUE(r.at_end());
    // Goes back into the middle of the earlier u32, so that fields overlap: bytes 2 and 3 make
    // 0x0302, and bytes 4 to 7 (04 00 00 80) make 0x80000004.
    r.seek(2);
    EXPECT_EQ(r.u16(), 0x0302);
    EXPECT_EQ(r.i32(), static_cast<std::int32_t>(0x80000004u));  // the sign comes from the last byte
}

TEST(Reader, Vec3BytesAndTake) {
    std::vector<std::uint8_t> bytes;
    for (float f : {1.0f, -2.0f, 0.5f}) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // Shifting the bits out lowest byte first gives little-endian data whatever the byte order
        // of the machine running the test.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    }
    bytes.push_back(7);
    bytes.push_back(8);
    Reader r(bytes.data(), bytes.size(), "v");
    EXPECT_EQ(r.vec3(), Vec3(1, -2, 0.5f));
    std::uint8_t out[1];
    r.bytes(out, 1);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(*r.take(1), 8);
    EXPECT_EQ(r.remaining(), 0u);
    // The reader is at its end here, and an empty read must still succeed, even with a null
    // destination.
    r.bytes(nullptr, 0);
}

TEST(Reader, ReadsPastTheEndThrowNamingTheFile) {
    const std::uint8_t bytes[6] = {};
    const std::vector<std::pair<const char*, std::function<void(Reader&)>>> reads = {
        {"u8", [](Reader& r) { r.u8(); }},
        {"u16", [](Reader& r) { r.u16(); }},
        {"u32", [](Reader& r) { r.u32(); }},
        {"f32", [](Reader& r) { r.f32(); }},
        {"i32be", [](Reader& r) { r.i32be(); }},
        {"u16be", [](Reader& r) { r.u16be(); }},
        {"vec3", [](Reader& r) { r.vec3(); }},
        {"text", [](Reader& r) { r.text(2); }},
        {"take", [](Reader& r) { r.take(2); }},
        {"skip", [](Reader& r) { r.skip(2); }},
        {"bytes",
         [](Reader& r) {
             std::uint8_t o[2];
             r.bytes(o, 2);
         }},
        {"huge", [](Reader& r) { r.take(std::numeric_limits<std::size_t>::max()); }},
    };
    for (const auto& [what, read] : reads) {
        Reader r(bytes, sizeof bytes, "progs/x.mdl");
        r.seek(5);  // one byte left: enough for u8 only
        std::string message = HostErrorMessage([&] { read(r); });
        if (std::string(what) == "u8") {
            EXPECT_EQ(message, "(no error)");
            continue;
        }
        // rfind with start 0 can match at the very beginning and nowhere else, so this asks
        // whether the message starts with the file name.
        EXPECT_EQ(message.rfind("progs/x.mdl: ", 0), 0u) << what << ": " << message;
        EXPECT_EQ(r.pos(), 5u) << what;  // a failed read moves nothing
    }
    Reader r(bytes, sizeof bytes, "progs/x.mdl");
    // The first two reads take 2 + 4 = 6 bytes and succeed, so the error must report the position
    // of the third read.
    EXPECT_EQ(HostErrorMessage([&] {
                  r.u16();
                  r.u32();
                  r.u8();
              }),
              "progs/x.mdl: needs 1 bytes at offset 6 of 6");
    EXPECT_EQ(HostErrorMessage([&] { r.seek(7); }).rfind("progs/x.mdl: ", 0), 0u);
    r.seek(6);  // the end itself is a place
}

TEST(Reader, SubRangesMustLieInside) {
    std::uint8_t bytes[100];
    for (int i = 0; i < 100; ++i) bytes[i] = static_cast<std::uint8_t>(i);
    Reader file(bytes, sizeof bytes, "maps/e1m1.bsp");
    // Each byte holds its own index, so a first read of 90 proves that the sub-reader starts at
    // the right place. It keeps the file's name for its own errors.
    Reader lump = file.sub(90, 10);
    EXPECT_EQ(lump.size(), 10u);
    EXPECT_EQ(lump.u8(), 90);
    EXPECT_EQ(lump.name(), "maps/e1m1.bsp");
    // An empty range may start exactly at the end; at 101 it fails below, although it would read
    // nothing.
    EXPECT_EQ(file.sub(100, 0).size(), 0u);

    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    struct Case {
        std::int64_t offset, length;
    };
    // 90 + 11 ends one byte too far. The kMax cases would overflow if offset and length were
    // simply added, and negative values must be refused before they are turned into unsigned
    // sizes.
    for (Case c : {Case{90, 11}, {101, 0}, {-1, 10}, {0, -1}, {kMax, 1}, {1, kMax}, {kMax, kMax}}) {
        std::string message = HostErrorMessage([&] { file.sub(c.offset, c.length); });
        EXPECT_EQ(message.rfind("maps/e1m1.bsp: ", 0), 0u) << c.offset << "+" << c.length << ": " << message;
    }
    // The range is checked against the sub-reader, not the whole file.
    EXPECT_NE(HostErrorMessage([&] { lump.sub(0, 11); }), "(no error)");
}

TEST(Reader, RecordsMustBeWholeAndInside) {
    std::uint8_t bytes[64] = {};
    Reader file(bytes, sizeof bytes, "maps/start.bsp");
    int count = -1;
    // The count is the length divided by the record size, 60 / 20 = 3, and the range ends exactly
    // at byte 64.
    Reader planes = file.records(4, 60, 20, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(planes.size(), 60u);
    file.records(64, 0, 20, count);
    EXPECT_EQ(count, 0);

    struct Case {
        std::int64_t offset, length;
        std::size_t record_size;
    };
    // In order: 30 is not a multiple of 20, 8 + 60 passes the end at 64, two values are negative,
    // a record size of 0 cannot divide anything, and the last sum overflows.
    for (Case c : {Case{0, 30, 20},
                   {8, 60, 20},
                   {-20, 20, 20},
                   {0, -20, 20},
                   {0, 20, 0},
                   {std::numeric_limits<std::int64_t>::max() - 10, 20, 20}}) {
        // Reset before each case, so that the check below shows a failed call leaving the caller's
        // count untouched.
        count = -1;
        std::string message =
            HostErrorMessage([&] { file.records(c.offset, c.length, c.record_size, count); });
        EXPECT_EQ(message.rfind("maps/start.bsp: ", 0), 0u) << c.offset << "+" << c.length << ": " << message;
        EXPECT_EQ(count, -1);
    }
}

TEST(Reader, CheckAndFail) {
    // Null data is accepted with size 0; with a size of 4 the constructor itself throws.
    Reader r(nullptr, 0, "gfx/palette.lmp");
    EXPECT_TRUE(r.at_end());
    r.check(true, "fine");
    EXPECT_EQ(HostErrorMessage([&] { r.check(false, "bad version 7"); }), "gfx/palette.lmp: bad version 7");
    EXPECT_EQ(HostErrorMessage([] { Reader(nullptr, 4, "x.wav"); }), "x.wav: no data");
}

}  // namespace
