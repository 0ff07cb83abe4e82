// The console host link: the console's screen and key queue, the requests on a block in
// memory, and the link's thread on a real shared memory file and eventfds.
#include "os/conhost.h"
#include "os/conscreen.h"
#include "os/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The string is given the full screen width first, because ConScreen_Read fills a caller's buffer
// and returns how many characters it put there. The second resize cuts to that count, so a row
// outside the screen, which reads as 0, comes back empty.
std::string ScreenRow(int row) {
    std::string text(static_cast<std::size_t>(ConScreen_Columns()), '?');
    text.resize(static_cast<std::size_t>(ConScreen_Read(row, ConScreen_Columns(), text.data())));
    return text;
}

// A row's text without the blanks after it.
std::string Trimmed(int row) {
    std::string text = ScreenRow(row);
    // On a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so the whole text goes
    // and the result is empty.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Taking the keys also empties the queue, which outlives a test:
// UnknownCodesAndTinyBlocksChangeNothing expects an empty queue and does not clear it first.
std::vector<ConsoleKeyRecord> TakeAllKeys() {
    std::vector<ConsoleKeyRecord> keys;
    for (ConsoleKeyRecord key; ConKeys_Take(&key);) keys.push_back(key);
    return keys;
}

// A request block in memory, little-endian as the front-end writes it.
struct Block {
    std::vector<unsigned char> bytes;
    // The 0xAA fill makes stray writes visible: tests of refused requests look for it in bytes
    // that must stay untouched.
    explicit Block(std::size_t size) : bytes(size, 0xAA) {}
    void put(std::size_t offset, std::int32_t value) {
        for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    std::int32_t get(std::size_t offset) const {
        std::uint32_t value = 0;
        // The bytes are joined unsigned, since shifting a top byte of 0x80 or more by 24 would not
        // fit a signed int.
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
        return static_cast<std::int32_t>(value);
    }
    // Copies the terminator too, so the block must hold at least kConHostDataOffset + text.size()
    // + 1 bytes.
    void text(const std::string& text) {
        std::memcpy(bytes.data() + kConHostDataOffset, text.c_str(), text.size() + 1);
    }
    // Writes each argument only if the block has room for it, so that undersized blocks can be
    // served as well. A block of 11 bytes carries the first argument but not the second. The
    // answer overwrites the request code, which is why the code word is read back as the result.
    std::int32_t serve(ConHostRequest code, std::int32_t first = 0, std::int32_t second = 0) {
        put(kConHostCodeOffset, static_cast<std::int32_t>(code));
        if (bytes.size() >= kConHostSecondOffset) put(kConHostDataOffset, first);
        if (bytes.size() >= kConHostSecondOffset + 4) put(kConHostSecondOffset, second);
        ConHost_Serve(bytes.data(), bytes.size());
        return get(kConHostCodeOffset);
    }
    // Leaves everything after the code alone. TypeText needs this because its text starts where
    // serve() would put the first argument, and so do blocks too small for an argument.
    std::int32_t serve_as_is(ConHostRequest code) {
        put(kConHostCodeOffset, static_cast<std::int32_t>(code));
        ConHost_Serve(bytes.data(), bytes.size());
        return get(kConHostCodeOffset);
    }
};

TEST(ConsoleScreen, WritesWrapsAndScrolls) {
    ConScreen_Reset();
    EXPECT_EQ(ConScreen_Columns(), 80);
    EXPECT_EQ(ConScreen_Rows(), 25);
    // The return puts X over the a, giving "Xbc". The tab moves to column 8, and the characters
    // \x01 and \a leave nothing on the row.
    ConScreen_Write("abc\rX\n\ttab\x01\a\n");
    // The backspace only moves the cursor back, and c then replaces b, giving "ac".
    ConScreen_Write("ab\bc\n");
    ConScreen_Write((std::string(80, 'w') + "\nnext\n").c_str());  // a full row wraps only on more text
    ConScreen_Write((std::string(85, 'v') + "\n").c_str());
    EXPECT_EQ(Trimmed(0), "Xbc");
    EXPECT_EQ(Trimmed(1), "        tab");
    EXPECT_EQ(Trimmed(2), "ac");
    EXPECT_EQ(Trimmed(3), std::string(80, 'w'));
    EXPECT_EQ(Trimmed(4), "next");
    EXPECT_EQ(Trimmed(5), std::string(80, 'v'));
    EXPECT_EQ(Trimmed(6), "vvvvv");

    for (int i = 0; i < 30; ++i) ConScreen_Write(("line " + std::to_string(i) + "\n").c_str());
    EXPECT_EQ(Trimmed(0), "line 6");  // the last row stays free for the cursor
    EXPECT_EQ(Trimmed(23), "line 29");
    EXPECT_EQ(Trimmed(24), "");
    // Rows 25 and -1 lie just outside the screen at either end. The null buffer demands that a
    // refused read does not touch its destination.
    EXPECT_EQ(ConScreen_Read(25, 80, nullptr), 0);
    EXPECT_EQ(ConScreen_Read(-1, 80, nullptr), 0);
}

TEST(ConsoleScreen, ResizeKeepsTheCursorRow) {
    ConScreen_Reset();
    for (int i = 0; i < 10; ++i) ConScreen_Write(("row " + std::to_string(i) + "\n").c_str());
    ConScreen_Write("typing");
    // Ten finished rows and "typing" take rows 0 to 10. Cutting the screen to four keeps 7 to 10,
    // so the cursor's row becomes row 3 and typing goes on there.
    ASSERT_TRUE(ConScreen_Resize(80, 4));
    EXPECT_EQ(Trimmed(0), "row 7");
    EXPECT_EQ(Trimmed(3), "typing");
    ConScreen_Write("!");
    EXPECT_EQ(Trimmed(3), "typing!");
    // Growing adds blank rows below; rows 0 to 6, dropped by the cut, do not return.
    ASSERT_TRUE(ConScreen_Resize(80, 30));
    EXPECT_EQ(Trimmed(0), "row 7");
    EXPECT_EQ(Trimmed(4), "");
    EXPECT_FALSE(ConScreen_Resize(80, 0));
    EXPECT_FALSE(ConScreen_Resize(80, kConScreenLargestRows + 1));
    EXPECT_EQ(ConScreen_Rows(), 30);
    // The size is cut to the largest before the screen is resized.
    EXPECT_EQ(ConHost_SetSize(80, 100000), 1);
    EXPECT_EQ(ConScreen_Rows(), kConScreenLargestRows);
    // Only sizes that are too large are cut to fit; a negative one is refused.
    EXPECT_EQ(ConHost_SetSize(80, -1), 0);
}

TEST(ConsoleHostRequests, TypeTextQueuesPressAndReleaseOfEachKey) {
    Block block(64);
    block.text("Ab1 \n");
    EXPECT_EQ(block.serve_as_is(ConHostRequest::TypeText), kConHostDone);
    // The newline is turned into a carriage return in the block itself, so the front-end's own
    // text changes.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block.bytes.data() + 4)), "Ab1 \r");

    struct Expected {
        char character;
        int key_code, scan_code;
        std::uint32_t state;
    };
    // Both cases of a letter give the capital's key code, and only the capital sets state 0x80.
    // The scan codes are offsets from the character: 'A' is 65 - 35 = 30 and '1' is 49 - 46 = 3.
    const Expected expected[] = {
        {'A', 'A', 'A' - 35, 0x80}, {'b', 'B', 'B' - 35, 0}, {'1', '1', '1' - 46, 0},
        {' ', ' ', ' ', 0},         {'\r', '\r', 28, 0},
    };
    const std::vector<ConsoleKeyRecord> keys = TakeAllKeys();
    ASSERT_EQ(keys.size(), 10u);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each character makes two records, so i / 2 picks the character, and an even i is the
        // press.
        const Expected& want = expected[i / 2];
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].key_down, i % 2 == 0);
        EXPECT_EQ(keys[i].repeat_count, 1);
        EXPECT_EQ(keys[i].character, want.character);
        EXPECT_EQ(keys[i].key_code, want.key_code);
        EXPECT_EQ(keys[i].scan_code, want.scan_code);
        EXPECT_EQ(keys[i].control_state, want.state);
    }
}

TEST(ConsoleHostRequests, TypeTextRefusesTextWithoutRoom) {
    Block unterminated(32);
    // Fills the block from byte 4 to its end, so no terminator lies inside it. The request must
    // fail at the block's edge and must not force a terminator into the last byte.
    std::memset(unterminated.bytes.data() + 4, 'x', 28);
    EXPECT_EQ(unterminated.serve_as_is(ConHostRequest::TypeText), kConHostFailed);
    EXPECT_EQ(unterminated.bytes.back(), 'x');

    // More than the key queue holds is refused whole; text that fits still goes in after it.
    Block huge(kConKeysCapacity + 64);
    // Every character needs two records, so half the capacity plus one asks for two records too
    // many, although the block has room for the text. Exactly half then fits, which shows that the
    // refused text left no keys behind.
    huge.text(std::string(kConKeysCapacity / 2 + 1, 'y'));
    EXPECT_EQ(huge.serve_as_is(ConHostRequest::TypeText), kConHostFailed);
    huge.text(std::string(kConKeysCapacity / 2, 'y'));
    EXPECT_EQ(huge.serve_as_is(ConHostRequest::TypeText), kConHostDone);
    huge.text("z");
    EXPECT_EQ(huge.serve_as_is(ConHostRequest::TypeText), kConHostFailed);  // the queue is full
    EXPECT_EQ(TakeAllKeys().size(), static_cast<std::size_t>(kConKeysCapacity));
}

TEST(ConsoleHostRequests, ReadLinesCopiesRowsAndATerminator) {
    ConScreen_Reset();
    ConScreen_Write("first\nsecond\nthird");
    // Four bytes of code, two rows of 80 and the terminator. The rows follow each other without a
    // separator, so the second one starts at character 80.
    Block block(4 + 160 + 1);
    EXPECT_EQ(block.serve(ConHostRequest::ReadLines, 0, 1), kConHostDone);
    const std::string answer(reinterpret_cast<char*>(block.bytes.data() + 4));
    EXPECT_EQ(answer.size(), 160u);
    EXPECT_EQ(answer.substr(0, 6), "first ");
    EXPECT_EQ(answer.substr(80, 7), "second ");

    Block last(64 + 81);
    EXPECT_EQ(last.serve(ConHostRequest::ReadLines, 2, 2), kConHostDone);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(last.bytes.data() + 4)), "third" + std::string(75, ' '));
    EXPECT_EQ(last.serve(ConHostRequest::ReadLines, 24, 24), kConHostDone);
}

TEST(ConsoleHostRequests, ReadLinesRefusesRowsOutsideTheScreenOrTheBlock) {
    ConScreen_Reset();
    struct Case {
        std::size_t size;
        std::int32_t first, last;
    };
    // The screen has 25 rows, so 24 is the last valid one. For 0 to 0x7fffffff the row count, last
    // - first + 1, would overflow 32 bits, so the range has to be checked before any size is
    // worked out from it.
    const Case cases[] = {
        {4096, -1, 0},  {4096, 3, 2},          {4096, 0, 25},
        {4096, 25, 30}, {4096, 0, 0x7fffffff}, {4 + 160, 0, 1},  // no room for the terminator
        {11, 0, 0},                                              // the last row does not fit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " " << c.first << ".." << c.last);
        Block block(c.size);
        EXPECT_EQ(block.serve(ConHostRequest::ReadLines, c.first, c.last), kConHostFailed);
        // A refusal changes only the code word: the first argument and the bytes after the second
        // keep their values.
        EXPECT_EQ(block.get(4), c.first);
        for (std::size_t i = kConHostSecondOffset + 4; i < block.bytes.size(); ++i)
            ASSERT_EQ(block.bytes[i], 0xAA) << i;
    }
}

TEST(ConsoleHostRequests, HeightsAreReadSetCutAndCheckedAgainstTheBlock) {
    ConScreen_Reset();
    Block block(8192);  // carries a read of 102 rows
    EXPECT_EQ(block.serve(ConHostRequest::GetHeight), kConHostDone);
    EXPECT_EQ(block.get(4), 25);
    EXPECT_EQ(block.serve(ConHostRequest::SetHeight, 40), kConHostDone);
    EXPECT_EQ(ConScreen_Rows(), 40);
    EXPECT_EQ(ConScreen_Columns(), 80);
    EXPECT_EQ(block.serve(ConHostRequest::SetHeight, 102), kConHostDone);
    // A height is accepted only if the whole screen could still be read through this block: 102
    // rows need 4 + 8160 + 1 bytes, while 103 rows need 8245 and exceed 8192. Here 100000 fails
    // even after cutting, but the larger block below accepts it as kConScreenLargestRows.
    for (const std::int32_t rows : {103, 100000, 0, -5}) {
        EXPECT_EQ(block.serve(ConHostRequest::SetHeight, rows), kConHostFailed) << rows;
    }
    EXPECT_EQ(block.serve(ConHostRequest::GetHeight), kConHostDone);
    EXPECT_EQ(block.get(4), 102);

    Block large(4 + kConScreenLargestRows * 80 + 1);
    EXPECT_EQ(large.serve(ConHostRequest::SetHeight, 100000), kConHostDone);
    EXPECT_EQ(ConScreen_Rows(), kConScreenLargestRows);

    for (const ConHostRequest code : {ConHostRequest::GetHeight, ConHostRequest::SetHeight}) {
        // Seven bytes hold the code and three more, one short of a height.
        Block small(7);
        EXPECT_EQ(small.serve_as_is(code), kConHostFailed);
        EXPECT_EQ(small.bytes[4], 0xAA);
    }
}

TEST(ConsoleHostRequests, UnknownCodesAndTinyBlocksChangeNothing) {
    Block block(32);
    block.put(0, 7);
    const std::vector<unsigned char> before = block.bytes;
    ConHost_Serve(block.bytes.data(), block.bytes.size());
    // An unknown code stays in place, with no failure written over it.
    EXPECT_EQ(block.bytes, before);

    // Three bytes cannot hold a code, so the block is left alone although its first byte looks
    // like the start of a TypeText request.
    unsigned char tiny[3] = {2, 0, 0};
    ConHost_Serve(tiny, sizeof tiny);
    EXPECT_EQ(tiny[0], 2);
    EXPECT_TRUE(TakeAllKeys().empty());
}

// Standard input and output on pipes, the console the dedicated one.
class DedicatedConsole : public testing::Test {
protected:
    void SetUp() override {
        int in[2], out[2];
        ASSERT_EQ(pipe(in), 0);
        // The output pipe does not block, so reading it in a test cannot hang when nothing was
        // printed.
        ASSERT_EQ(pipe2(out, O_NONBLOCK), 0);
        // dup2 closes whatever descriptors 0 and 1 refer to, so copies are kept for TearDown to
        // put back.
        saved_in = dup(0);
        saved_out = dup(1);
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Once duplicated, the original ends are closed. The test then holds the only write end of
        // standard input, and closing it ends that input.
        close(in[0]);
        close(out[1]);
        writer = in[1];
        output = out[0];
        sys_dedicated = true;
        Sys_ConsoleResetInput();
        ConScreen_Reset();
    }
    void TearDown() override {
        // The link's thread is stopped before the descriptors change under it. Then stdout is
        // flushed while it still leads to the pipe, or buffered text would come out on the
        // restored output.
        ConHost_Stop();
        std::fflush(stdout);
        dup2(saved_in, 0);
        dup2(saved_out, 1);
        close(saved_in);
        close(saved_out);
        close(writer);
        close(output);
        sys_dedicated = false;
    }
    // The next line typed, waiting a little for keys that are on their way.
    std::string NextLine() {
        // Sys_ConsoleInput returns null while no whole line is ready, so it is polled for up to
        // five seconds. A timeout gives an empty string, which fails the comparison instead of
        // hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (const char* line = Sys_ConsoleInput()) return line;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return "";
    }

    int saved_in = -1, saved_out = -1, writer = -1, output = -1;
};

TEST_F(DedicatedConsole, TypedTextBecomesLinesAndShowsOnTheScreen) {
    Sys_ConsoleWrite("Host_Init\n");
    Block block(64);
    block.text("echo hi\nst\bx");
    ASSERT_EQ(block.serve_as_is(ConHostRequest::TypeText), kConHostDone);
    EXPECT_EQ(NextLine(), "echo hi");
    // "st\bx" has been typed but has no newline yet, so it is held back until the next block
    // completes it as "sx".
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    block.text("\n");
    ASSERT_EQ(block.serve_as_is(ConHostRequest::TypeText), kConHostDone);
    EXPECT_EQ(NextLine(), "sx");

    // Keys still arrive after standard input has ended.
    close(writer);
    // TearDown closes writer again, so it is given a fresh descriptor to close instead of a number
    // that is already closed.
    writer = dup(2);
    EXPECT_EQ(Sys_ConsoleInput(), nullptr);
    EXPECT_TRUE(Sys_ConsoleInputEnded());
    block.text("quit\n");
    ASSERT_EQ(block.serve_as_is(ConHostRequest::TypeText), kConHostDone);
    EXPECT_EQ(NextLine(), "quit");

    EXPECT_EQ(Trimmed(0), "Host_Init");
    EXPECT_EQ(Trimmed(1), "echo hi");
    EXPECT_EQ(Trimmed(2), "sx");
    EXPECT_EQ(Trimmed(3), "quit");
    char printed[256] = {};
    EXPECT_EQ(std::string(printed, static_cast<std::size_t>(read(output, printed, sizeof printed))),
              "Host_Init\n");  // typed keys echo on the screen, not into a pipe
}

// The front-end's side: a shared memory file and the two events.
struct FrontEnd {
    int file = memfd_create("console-host", 0);
    int parent = eventfd(0, 0);
    int child = eventfd(0, 0);
    unsigned char* view = nullptr;
    std::size_t size = 0;

    // With zero bytes the file stays empty and view stays null, because mmap refuses a length of
    // zero.
    explicit FrontEnd(std::size_t bytes) : size(bytes) {
        if (bytes) {
            EXPECT_EQ(ftruncate(file, static_cast<off_t>(bytes)), 0);
            view = static_cast<unsigned char*>(
                mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0));
        }
    }
    ~FrontEnd() {
        if (view) munmap(view, size);
        close(file);
        close(parent);
        close(child);
    }
    // Signals a request and waits for the answer; false when none comes within the time.
    bool request(double seconds = 5) {
        const std::uint64_t one = 1;
        // An eventfd takes its count as exactly eight bytes.
        EXPECT_EQ(write(parent, &one, sizeof one), 8);
        pollfd ready = {child, POLLIN, 0};
        // The wait is done by poll because a plain read of this blocking eventfd would never
        // return without an answer. The read afterwards sets the count back to zero, so the next
        // request waits for a new signal.
        if (poll(&ready, 1, static_cast<int>(seconds * 1000)) != 1) return false;
        std::uint64_t count = 0;
        return read(child, &count, sizeof count) == 8;
    }
};

TEST_F(DedicatedConsole, TheLinkServesRequestsUntilStopped) {
    FrontEnd front(4096);
    EXPECT_EQ(ConHost_Start(front.file, 0, front.child), nullptr);  // no parent event: no link
    EXPECT_FALSE(ConHost_Running());

    // A height other than the default shows that starting the link sets the screen back to 25
    // rows.
    ConScreen_Resize(80, 50);
    ASSERT_EQ(ConHost_Start(front.file, front.parent, front.child), nullptr);
    // ConHost_Start returned null above without making a link too, so only ConHost_Running tells
    // the two outcomes apart.
    EXPECT_TRUE(ConHost_Running());
    EXPECT_EQ(ConScreen_Rows(), 25);

    std::memset(front.view, 0x55, 64);
    front.view[0] = 7;
    front.view[1] = front.view[2] = front.view[3] = 0;
    const std::vector<unsigned char> before(front.view, front.view + front.size);
    // An unknown request still gets its signal, so the front-end does not wait forever, but not
    // one byte of the view changes.
    ASSERT_TRUE(front.request());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), front.view));

    // Twelve bytes: four of code, seven of text and the literal's own terminator.
    std::memcpy(front.view, "\x02\0\0\0status\n", 12);
    ASSERT_TRUE(front.request());
    EXPECT_EQ(front.view[0], 1);
    EXPECT_EQ(NextLine(), "status");

    ConHost_Stop();
    EXPECT_FALSE(ConHost_Running());
    EXPECT_FALSE(front.request(0.2));
    // Stopping twice must be harmless; TearDown stops the link once more.
    ConHost_Stop();
}

TEST_F(DedicatedConsole, AnEmptySharedFileEndsTheLink) {
    FrontEnd front(0);
    // The start itself succeeds, so the empty file shows only through the link ending by itself
    // and through its notice.
    ASSERT_EQ(ConHost_Start(front.file, front.parent, front.child), nullptr);
    EXPECT_FALSE(front.request(0.5));
    // The thread ends in its own time, so this waits up to 500 times 2 ms, about a second.
    for (int i = 0; i < 500 && ConHost_Running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(ConHost_Running());
    EXPECT_EQ(ConHost_TakeNotice(), "Invalid hfileBuffer\n");
    // A notice is handed over once; taking it clears it.
    EXPECT_EQ(ConHost_TakeNotice(), "");
}

}  // namespace
