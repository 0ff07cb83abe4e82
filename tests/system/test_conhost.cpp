// A front-end hosts the real program's console: it types commands through shared memory and
// reads the answers back from the console's screen; bad requests are refused and the server
// goes on serving.
#include "support/process.h"
#include "support/temp_folder.h"
#include "writers/wad.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

constexpr double kStartSeconds = 20;
constexpr const char* kReady = "========Korva Initialized=========";
constexpr std::size_t kBlockSize = 8192;  // carries a read of 102 rows

enum : std::int32_t { kTypeText = 2, kReadLines = 3, kGetHeight = 4, kSetHeight = 5 };

// The front-end's side of the link: the shared memory file, the two events and a view.
class FrontEnd {
public:
    FrontEnd() {
        EXPECT_GE(file_, 0);
        EXPECT_EQ(ftruncate(file_, kBlockSize), 0);
        view_ = static_cast<unsigned char*>(
            mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, file_, 0));
        EXPECT_NE(view_, MAP_FAILED);
    }
    ~FrontEnd() {
        munmap(view_, kBlockSize);
        close(file_);
        close(parent_);
        close(child_);
    }
    std::vector<std::string> switches() const {
        return {"-HFILE",  std::to_string(file_), "-HPARENT", std::to_string(parent_),
                "-HCHILD", "0x" + Hex(child_)};
    }
    std::vector<int> descriptors() const { return {file_, parent_, child_}; }

    void put(std::size_t offset, std::int32_t value) {
        for (int i = 0; i < 4; ++i) view_[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    std::int32_t get(std::size_t offset) const {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(view_[offset + i]) << (8 * i);
        return static_cast<std::int32_t>(value);
    }
    unsigned char* data() { return view_ + 4; }

    // Signals the request in the block and waits for the answer; the result, or -1 when no
    // answer came within `seconds`.
    std::int32_t send(std::int32_t code, double seconds = 5) {
        put(0, code);
        const std::uint64_t one = 1;
        if (write(parent_, &one, sizeof one) != 8) return -1;
        pollfd ready = {child_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(seconds * 1000)) != 1) return -1;
        std::uint64_t count = 0;
        if (read(child_, &count, sizeof count) != 8) return -1;
        return get(0);
    }
    std::int32_t type(const std::string& text) {
        std::memcpy(data(), text.c_str(), text.size() + 1);
        return send(kTypeText);
    }
    std::int32_t height() { return send(kGetHeight) == 1 ? get(4) : -1; }
    // The whole screen, one string a row, or nothing when the read was refused.
    std::vector<std::string> screen() {
        const std::int32_t rows = height();
        put(4, 0);
        put(8, rows - 1);
        if (send(kReadLines) != 1) return {};
        const std::string text(reinterpret_cast<const char*>(data()));
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < text.size(); at += 80) {
            std::string line = text.substr(at, 80);
            line.erase(line.find_last_not_of(' ') + 1);
            lines.push_back(line);
        }
        return lines;
    }
    // Reads the screen until a row equals `line`, for at most a few seconds.
    bool wait_for_row(const std::string& line) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            for (const std::string& row : screen())
                if (row == line) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    static std::string Hex(int value) {
        char text[16];
        std::snprintf(text, sizeof text, "%x", value);
        return text;
    }
    int file_ = memfd_create("front-end", MFD_CLOEXEC);
    int parent_ = eventfd(0, EFD_CLOEXEC);
    int child_ = eventfd(0, EFD_CLOEXEC);
    unsigned char* view_ = nullptr;
};

TEST(ConsoleHost, FrontEndTypesCommandsAndReadsTheScreen) {
    TempFolder base;
    WadWriter wad;
    wad.add_picture("disc", 8, 8, std::vector<std::uint8_t>(64, 15));
    ASSERT_TRUE(wad.write(base / "ov1/gfx.wad"));

    FrontEnd front;
    std::vector<std::string> args = {"-dedicated", "-nolan", "-basedir", base.path()};
    for (const std::string& arg : front.switches()) args.push_back(arg);
    ChildProcess server(BRIMVALE_PROGRAM, args, "", front.descriptors());
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();

    EXPECT_EQ(front.height(), 25);
    ASSERT_TRUE(front.wait_for_row(kReady));
    ASSERT_EQ(front.type("echo hello from the front-end\n"), 1);
    EXPECT_TRUE(front.wait_for_row("hello from the front-end")) << server.output();
    EXPECT_TRUE(front.wait_for_row("echo hello from the front-end"));  // the typed line's echo
    EXPECT_TRUE(server.wait_for_output("hello from the front-end", kStartSeconds));

    front.put(4, 60);
    EXPECT_EQ(front.send(kSetHeight), 1);
    EXPECT_EQ(front.height(), 60);
    EXPECT_EQ(front.screen().size(), 60u);

    // Bad requests: rows off the screen, a screen too tall to read back, text without an end.
    struct Rows {
        std::int32_t first, last;
    };
    for (const Rows rows : {Rows{0, 60}, Rows{-1, 3}, Rows{5, 4}, Rows{0, 0x7fffffff}}) {
        front.put(4, rows.first);
        front.put(8, rows.last);
        std::memset(front.data() + 8, 0x5A, 16);
        EXPECT_EQ(front.send(kReadLines), 0) << rows.first << ".." << rows.last;
        EXPECT_EQ(front.data()[8], 0x5A);
    }
    for (const std::int32_t rows : {103, 100000, 0, -1}) {
        front.put(4, rows);
        EXPECT_EQ(front.send(kSetHeight), 0) << rows;
    }
    EXPECT_EQ(front.height(), 60);
    std::memset(front.data(), 'q', kBlockSize - 4);
    EXPECT_EQ(front.send(kTypeText), 0);
    EXPECT_EQ(front.data()[kBlockSize - 5], 'q');
    std::memcpy(front.data(), "keep", 5);
    EXPECT_EQ(front.send(7), 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(front.data())), "keep");

    // The server goes on: it still answers, and quits when told to.
    ASSERT_EQ(front.type("echo still serving\n"), 1);
    EXPECT_TRUE(front.wait_for_row("still serving")) << server.output();
    EXPECT_EQ(server.output().find("qqqq"), std::string::npos);
    ASSERT_EQ(front.type("quit\n"), 1);
    EXPECT_EQ(server.wait_exit(kStartSeconds), 0) << server.output();
}

TEST(ConsoleHost, WithoutAllThreeSwitchesThereIsNoLink) {
    TempFolder base;
    WadWriter wad;
    wad.add_picture("disc", 8, 8, std::vector<std::uint8_t>(64, 15));
    ASSERT_TRUE(wad.write(base / "ov1/gfx.wad"));

    FrontEnd front;
    std::vector<std::string> args = {"-dedicated", "-nolan", "-basedir", base.path()};
    std::vector<std::string> switches = front.switches();
    args.insert(args.end(), switches.begin(), switches.begin() + 2);  // "-HFILE" only
    args.push_back("-HCHILD");
    args.push_back(switches[5]);
    ChildProcess server(BRIMVALE_PROGRAM, args, "", front.descriptors());
    ASSERT_TRUE(server.wait_for_output(kReady, kStartSeconds)) << server.output();
    EXPECT_EQ(front.send(kGetHeight, 0.5), -1);
    EXPECT_EQ(front.get(0), kGetHeight);
    server.write("quit\n");
    EXPECT_EQ(server.wait_exit(kStartSeconds), 0) << server.output();
}

}  // namespace
