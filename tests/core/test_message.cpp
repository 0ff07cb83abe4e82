/*
 * Checks how message buffers are written, read back, grown and refused. Writers append to a
 * sizebuf, where cursize counts the bytes in use and maxsize bounds them. Readers take no buffer
 * argument: they share the global net_message, the cursor msg_readcount and the flag msg_badread,
 * so a test fills net_message and calls MSG_StartReading before it reads. The later tests turn to
 * storage: caller memory that gives way to heap memory when allowoverflow is set, the fatal errors
 * when a request is refused, text appending, and buffers taken from the hunk.
 */
#include "core/message.h"

#include "core/memory.h"
#include "os/error.h"
#include "support/core_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Returns the text of the FatalError that the action throws, or a fixed string when it returns
// normally, so a call that wrongly succeeds fails the text comparison. An exception of another
// type passes through to the test framework.
template <typename F>
std::string FatalMessage(F&& action) {
    try {
        action();
    } catch (const FatalError& error) {
        return error.what();
    }
    return "(no fatal error)";
}

// Widens the used bytes to int, so that they compare with plain number lists and a mismatch prints
// as numbers.
std::vector<int> Bytes(const sizebuf& buffer) {
    return std::vector<int>(buffer.data, buffer.data + buffer.cursize);
}

// Makes `bytes` the incoming message and starts reading it.
void Receive(std::vector<std::uint8_t>& bytes) {
    SZ_Attach(net_message, bytes.data(), static_cast<int>(bytes.size()));
    // The readers stop at cursize, so attaching storage is not enough: the count must also say
    // that all of it holds message bytes. The buffer points into the caller's vector, which has to
    // stay alive and unresized while reading goes on.
    net_message.cursize = static_cast<int>(bytes.size());
    MSG_StartReading();
}

TEST(Message, WritersStoreLittleEndianBytes) {
    struct Case {
        const char* what;
        std::function<void(sizebuf&)> write;
        std::vector<int> bytes;
    };
    // Integers keep their low bits: 300 is 0x12C and leaves 0x2C. Coordinates are eighths cut
    // toward zero: 1.99 * 8 = 15.92 gives 15, and -1.99 gives -15, or 0xFFF1. Angles are 256ths of
    // a turn, rounded to nearest and wrapped to a byte: 0.7 * 256 / 360 is 0.498 and gives 0, 0.71
    // gives 0.505 and so 1, while -90 gives -64, stored as 192.
    const std::vector<Case> cases = {
        {"char", [](sizebuf& b) { MSG_PutChar(b, -1); }, {0xFF}},
        {"byte", [](sizebuf& b) { MSG_PutByte(b, 300); }, {0x2C}},
        {"short", [](sizebuf& b) { MSG_PutShort(b, 0x12345); }, {0x45, 0x23}},
        {"long", [](sizebuf& b) { MSG_PutLong(b, -2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"float", [](sizebuf& b) { MSG_PutFloat(b, 1.0f); }, {0x00, 0x00, 0x80, 0x3F}},
        {"string", [](sizebuf& b) { MSG_PutString(b, "hi"); }, {'h', 'i', 0}},
        {"null string", [](sizebuf& b) { MSG_PutString(b, nullptr); }, {0}},
        {"coord 1.99", [](sizebuf& b) { MSG_PutCoord(b, 1.99f); }, {15, 0}},
        {"coord -1.99", [](sizebuf& b) { MSG_PutCoord(b, -1.99f); }, {0xF1, 0xFF}},
        {"coord 4095.875", [](sizebuf& b) { MSG_PutCoord(b, 4095.875f); }, {0xFF, 0x7F}},
        {"coord out of range", [](sizebuf& b) { MSG_PutCoord(b, 1e30f); }, {0xFF, 0xFF}},
        {"angle 90", [](sizebuf& b) { MSG_PutAngle(b, 90); }, {64}},
        {"angle -90", [](sizebuf& b) { MSG_PutAngle(b, -90); }, {192}},
        {"angle 359", [](sizebuf& b) { MSG_PutAngle(b, 359); }, {255}},
        {"angle 0.7", [](sizebuf& b) { MSG_PutAngle(b, 0.7f); }, {0}},
        {"angle 0.71", [](sizebuf& b) { MSG_PutAngle(b, 0.71f); }, {1}},
    };
    for (const Case& c : cases) {
        std::uint8_t storage[16];
        sizebuf buffer;
        SZ_Attach(buffer, storage, sizeof storage);
        c.write(buffer);
        EXPECT_EQ(Bytes(buffer), c.bytes) << c.what;
    }
}

// Fields carry no type tags, so the reads must follow the order of the writes exactly. Coordinates
// and angles come back at the wire's precision: 1.99 was stored as 15 and returns 15 / 8 = 1.875,
// and 359 was stored as 255, which reads as the signed byte -1 and returns -360 / 256 = -1.40625.
TEST(Message, ReadersDecodeWhatTheWritersWrote) {
    std::uint8_t storage[64];
    sizebuf out;
    SZ_Attach(out, storage, sizeof storage);
    MSG_PutChar(out, -100);
    MSG_PutByte(out, 200);
    MSG_PutShort(out, -1234);
    MSG_PutLong(out, -123456789);
    MSG_PutFloat(out, -2.5f);
    MSG_PutCoord(out, 1.99f);
    MSG_PutAngle(out, -90);
    MSG_PutAngle(out, 359);
    MSG_PutString(out, "text");

    std::vector<std::uint8_t> bytes(out.data, out.data + out.cursize);
    Receive(bytes);
    EXPECT_EQ(MSG_GetChar(), -100);
    EXPECT_EQ(MSG_GetByte(), 200);
    EXPECT_EQ(MSG_GetShort(), -1234);
    EXPECT_EQ(MSG_GetLong(), -123456789);
    EXPECT_EQ(MSG_GetFloat(), -2.5f);
    EXPECT_EQ(MSG_GetCoord(), 1.875f);
    EXPECT_EQ(MSG_GetAngle(), -90.0f);
    EXPECT_EQ(MSG_GetAngle(), -1.40625f);
    EXPECT_STREQ(MSG_GetString(), "text");
    EXPECT_EQ(msg_badread, 0);
    EXPECT_EQ(msg_readcount, out.cursize);
}

// A failed read returns what a raw value of -1 decodes to, so a coordinate gives -1 / 8 = -0.125.
// The single byte 0x41 is too short for these types, and the later MSG_GetByte shows that a failed
// read consumes nothing.
TEST(Message, ShortReadsSetBadReadAndLeaveTheCursor) {
    struct Case {
        const char* what;
        std::function<float()> read;
        float expected;
    };
    const std::vector<Case> cases = {
        {"short", [] { return static_cast<float>(MSG_GetShort()); }, -1},
        {"long", [] { return static_cast<float>(MSG_GetLong()); }, -1},
        {"float", [] { return MSG_GetFloat(); }, -1},
        {"coord", [] { return MSG_GetCoord(); }, -0.125f},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = {0x41};
        Receive(bytes);
        EXPECT_EQ(c.read(), c.expected) << c.what;
        EXPECT_EQ(msg_badread, 1) << c.what;
        EXPECT_EQ(msg_readcount, 0) << c.what;
        EXPECT_EQ(MSG_GetByte(), 0x41) << c.what;  // the byte is still there
    }
    std::vector<std::uint8_t> empty;
    Receive(empty);
    EXPECT_EQ(MSG_GetChar(), -1);
    EXPECT_EQ(MSG_GetByte(), -1);
    EXPECT_EQ(MSG_GetAngle(), -1.40625f);
    EXPECT_EQ(msg_badread, 1);
    // The flag stays set until reading is started again, so one check after a run of reads covers
    // them all.
    MSG_StartReading();
    EXPECT_EQ(msg_badread, 0);
}

TEST(Message, ReadsStopAtCursizeAndStorage) {
    std::vector<std::uint8_t> bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    Receive(bytes);
    // The first short takes bytes 0 and 1. The second would need bytes 2 and 3, but only byte 2
    // counts as written, so it fails and the cursor stays at 2.
    net_message.cursize = 3;  // written bytes end before the storage does
    EXPECT_EQ(MSG_GetShort(), 0x0201);
    EXPECT_EQ(MSG_GetShort(), -1);
    net_message.cursize = 100;  // a damaged count is bounded by the storage
    // The smaller of the two limits wins. From cursor 2 a long would end at 6, past the storage
    // limit of 4, while a short ends exactly at 4 and succeeds.
    net_message.maxsize = 4;
    EXPECT_EQ(MSG_GetLong(), -1);
    EXPECT_EQ(MSG_GetShort(), 0x0403);
    // A negative cursor must fail as well, or the read would start before the storage.
    msg_readcount = -5;
    EXPECT_EQ(MSG_GetByte(), -1);
}

// The byte 0xFF read as a signed char is -1, the value MSG_GetChar also returns at the end of a
// message. The terminator is consumed, so the second string starts at 'c'.
TEST(Message, StringsEndAtZeroOr0xFFOrTheMessage) {
    std::vector<std::uint8_t> bytes = {'a', 'b', 0xFF, 'c', 'd', 0, 'e', 'f'};
    Receive(bytes);
    EXPECT_STREQ(MSG_GetString(), "ab");
    EXPECT_STREQ(MSG_GetString(), "cd");
    EXPECT_EQ(msg_badread, 0);
    EXPECT_STREQ(MSG_GetString(), "ef");  // no terminator before the end
    EXPECT_EQ(msg_badread, 1);
}

TEST(Message, LongStringsAreCutAt2047Characters) {
    std::vector<std::uint8_t> bytes(3000, 'x');
    bytes.push_back(0);
    Receive(bytes);
    // Reading stops at the length limit without looking for the terminator, so the next call
    // returns the remaining 953 characters and then consumes the zero.
    EXPECT_EQ(std::strlen(MSG_GetString()), 2047u);
    EXPECT_EQ(msg_readcount, 2047);  // the rest stays unread
    EXPECT_EQ(std::strlen(MSG_GetString()), 3000u - 2047u);
    EXPECT_EQ(msg_badread, 0);
}

TEST(Message, GrowingKeepsTheContents) {
    std::vector<std::uint8_t> storage(8000);
    for (int i = 0; i < 8000; ++i) storage[i] = static_cast<std::uint8_t>(i * 7);
    sizebuf buffer;
    // Set before the attach, which must leave the flag alone for the growth below to be allowed.
    buffer.allowoverflow = 1;
    SZ_Attach(buffer, storage.data(), 8000);
    buffer.cursize = 8000;
    std::uint8_t* more = SZ_GetSpace(buffer, 10);
    // The new size is the old maxsize plus the request plus 8192 spare bytes, here 16202. The
    // returned pointer lies in the new block, so pointers into the old storage no longer refer to
    // the buffer.
    EXPECT_EQ(buffer.maxsize, 8000 + 10 + 8192);
    EXPECT_EQ(buffer.cursize, 8010);
    EXPECT_TRUE(buffer.owns_heap_storage);
    EXPECT_NE(buffer.data, storage.data());
    EXPECT_EQ(more, buffer.data + 8000);
    EXPECT_EQ(std::memcmp(buffer.data, storage.data(), 8000), 0);
    EXPECT_EQ(buffer.overflowed, 0);

    // Marks the ten new bytes, so that the second growth can be seen to carry them along; index
    // 8009 is the last of them.
    std::memset(more, 0xEE, 10);
    buffer.cursize = buffer.maxsize;
    SZ_GetSpace(buffer, 1);  // grows the run-time storage a second time
    EXPECT_EQ(buffer.maxsize, 8000 + 10 + 8192 + 1 + 8192);
    EXPECT_EQ(std::memcmp(buffer.data, storage.data(), 8000), 0);
    EXPECT_EQ(buffer.data[8009], 0xEE);
    // After growth the data is a heap block that has to be freed by hand here; the vector still
    // owns the first storage.
    std::free(buffer.data);
}

TEST(Message, FixedBuffersRefuseToOverflow) {
    std::uint8_t storage[8];
    sizebuf buffer;
    SZ_Attach(buffer, storage, sizeof storage);
    // Fills the buffer to the brim, so that even one more byte is too much.
    SZ_GetSpace(buffer, 8);
    EXPECT_EQ(FatalMessage([&] { MSG_PutByte(buffer, 1); }),
              "SZ_GetSpace: overflow without allowoverflow set");
    buffer.allowoverflow = 1;
    // Permission to grow does not cover a single request larger than the current maxsize, here 9
    // against 8. The refused calls leave cursize at 8.
    EXPECT_EQ(FatalMessage([&] { SZ_GetSpace(buffer, 9); }), "SZ_GetSpace: 9 is > full buffer size");
    EXPECT_EQ(FatalMessage([&] { SZ_GetSpace(buffer, -1); }), "SZ_GetSpace: bad length -1");
    EXPECT_EQ(buffer.cursize, 8);
    buffer.overflowed = 1;
    SZ_Empty(buffer);
    EXPECT_EQ(buffer.cursize, 0);
    EXPECT_EQ(buffer.overflowed, 0);
}

// A trailing zero is taken as the old terminator and overwritten, while another last byte is kept.
// So "ab" goes after the 9, and "cd" starts on the zero that "ab" left.
TEST(Message, AppendTextKeepsOneTerminatedString) {
    std::uint8_t storage[16];
    sizebuf buffer;
    SZ_Attach(buffer, storage, sizeof storage);
    MSG_PutByte(buffer, 9);  // a command byte
    SZ_AppendText(buffer, "ab");
    SZ_AppendText(buffer, "cd");
    EXPECT_EQ(Bytes(buffer), (std::vector<int>{9, 'a', 'b', 'c', 'd', 0}));

    SZ_Empty(buffer);
    SZ_AppendText(buffer, "xy");  // an empty buffer has no old terminator to write over
    SZ_AppendText(buffer, "");
    EXPECT_EQ(Bytes(buffer), (std::vector<int>{'x', 'y', 0}));
}

TEST(Message, AppendTextAcrossGrowth) {
    std::uint8_t storage[4];
    sizebuf buffer;
    buffer.allowoverflow = 1;
    SZ_Attach(buffer, storage, sizeof storage);
    SZ_AppendText(buffer, "abc");
    // "abc" and its zero fill all four bytes, so this append has to grow the buffer and still
    // overwrite the old terminator in the new block: five characters and one zero make 6.
    SZ_AppendText(buffer, "de");
    EXPECT_STREQ(reinterpret_cast<char*>(buffer.data), "abcde");
    EXPECT_EQ(buffer.cursize, 6);
    std::free(buffer.data);
}

TEST(Message, CreateTakesAtLeast1024HunkBytes) {
    // Never released: "flush" is registered on it.
    static std::vector<unsigned char> heap(2 * 1024 * 1024);
    TestCore_SetArgs({});
    Memory_Init(heap.data(), static_cast<int>(heap.size()));
    struct Case {
        int request, size;
    };
    for (Case c : {Case{100, 1024}, {1024, 1024}, {5000, 5000}}) {
        sizebuf buffer;
        buffer.allowoverflow = 1;
        int before = Hunk_LowUsed();
        SZ_Create(buffer, c.request);
        EXPECT_EQ(buffer.maxsize, c.size);
        EXPECT_EQ(buffer.cursize, 0);
        EXPECT_EQ(buffer.allowoverflow, 1);
        EXPECT_FALSE(buffer.owns_heap_storage);
        // A hunk block costs its size rounded up to 16 plus a 16-byte header: 1024 uses 1040, and
        // 5000 uses 5008 + 16 = 5024.
        EXPECT_EQ(Hunk_LowUsed() - before, ((c.size + 15) & ~15) + 16);
        // The block's name sits in the last 8 bytes of that header, just before the data.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data) - 8), "sizebuf");
    }
}

}  // namespace
