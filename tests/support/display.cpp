/*
 * Starts an Xvfb server, runs programs and xdotool against it, and decodes the TGA pictures that
 * tests compare. The constructor waits for the server to report its number and stores it as the
 * display name; an empty name is the one sign of failure, so callers check ok() before anything
 * else. Later commands receive that name through env, which leaves the test's own environment
 * alone. Claims and focus are bookkeeping shared by the programs on one display. ReadTga fills a
 * Picture in top-first RGB order, which its pixel lookups rely on.
 */
#include "support/display.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kServer = "/usr/bin/Xvfb";
constexpr const char* kInputTool = "/usr/bin/xdotool";
constexpr const char* kEnv = "/usr/bin/env";
constexpr double kServerStartSeconds = 10;
constexpr int kTgaHeaderSize = 18;
constexpr int kTgaTrueColour = 2;
constexpr int kTgaTopOrigin = 0x20;

}  // namespace

VirtualDisplay::VirtualDisplay() {
    if (access(kServer, X_OK) != 0 || access(kInputTool, X_OK) != 0) return;
    // The server writes its display number on the descriptor it is given once it accepts
    // connections, which is the moment to start clients.
    server_ = std::make_unique<ChildProcess>(
        kServer,
        std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    // Its messages share the pipe: the number is the first line that holds nothing else.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(kServerStartSeconds);
    std::string number;
    // Ends at the first number found or after 10 seconds. Each pass searches the whole output
    // again from its start, so messages printed before the number do no harm.
    while (number.empty() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        server_->read_pending();
        std::istringstream lines(server_->output());
        for (std::string line; number.empty() && std::getline(lines, line);) {
            if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos) number = line;
        }
    }
    if (!number.empty()) name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() = default;

std::unique_ptr<ChildProcess> VirtualDisplay::run(const std::string& program,
                                                  const std::vector<std::string>& args,
                                                  const std::string& folder) const {
    // env takes assignments first, then the program, then its arguments, so this order matters.
    std::vector<std::string> all = {"DISPLAY=" + name_, program};
    all.insert(all.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(kEnv, all, folder);
}

bool VirtualDisplay::xdo(const std::vector<std::string>& args, std::string* out, double seconds) const {
    std::vector<std::string> all = {"DISPLAY=" + name_, kInputTool};
    all.insert(all.end(), args.begin(), args.end());
    ChildProcess tool(kEnv, all);
    // The tool gets no input from the test, so its standard input is closed before the wait.
    tool.close_input();
    const int status = tool.wait_exit(seconds);
    // The output is handed over whatever the status, so a caller can also read what a failed
    // command printed.
    if (out) *out = tool.output();
    return status == 0;
}

bool VirtualDisplay::claim(const std::string& window) const {
    return claimed_.insert(window).second;
}

void VirtualDisplay::release(const std::string& window) const {
    claimed_.erase(window);
    // Without this, a later program given the same window number would look focused already, and
    // focus() would skip it.
    if (window == focused_) focused_.clear();
}

void VirtualDisplay::focus(const std::string& window) const {
    if (window == focused_) return;
    // Without a window manager the focus is given straight to the window.
    if (xdo({"windowfocus", "--sync", window})) focused_ = window;
}

Picture::Colour Picture::at(int x, int y) const {
    // Points outside the picture read as black instead of indexing past rgb.
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

// Pixels beyond the edge count as black: a 2 by 1 area half outside a picture of value 200
// averages 100. An area with no pixels gives black, and fractions are dropped.
Picture::Colour Picture::mean(int x, int y, int w, int h) const {
    long sum[3] = {0, 0, 0};
    long count = 0;
    for (int row = y; row < y + h; ++row) {
        for (int column = x; column < x + w; ++column) {
            const Colour c = at(column, row);
            sum[0] += c.r;
            sum[1] += c.g;
            sum[2] += c.b;
            ++count;
        }
    }
    if (!count) return {0, 0, 0};
    return {static_cast<int>(sum[0] / count), static_cast<int>(sum[1] / count),
            static_cast<int>(sum[2] / count)};
}

bool ReadTga(const std::string& path, Picture& picture) {
    std::ifstream file(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)),
                                          std::istreambuf_iterator<char>());
    // The size is tested first because the header bytes are read right after it. A missing file
    // yields no bytes and fails here too, with `picture` untouched.
    if (bytes.size() < kTgaHeaderSize || bytes[2] != kTgaTrueColour || bytes[16] != 24) return false;
    // Sizes are stored low byte first: 0x80, 0x02 is 640.
    const int width = bytes[12] | bytes[13] << 8;
    const int height = bytes[14] | bytes[15] << 8;
    // Byte 0 is the length of an optional text between the header and the pixels.
    const std::size_t start = kTgaHeaderSize + bytes[0];
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    if (bytes.size() < start + row * height) return false;
    const bool top_first = (bytes[17] & kTgaTopOrigin) != 0;
    picture.width = width;
    picture.height = height;
    picture.rgb.assign(row * height, 0);
    for (int y = 0; y < height; ++y) {
        // Without the top-origin bit the bottom row comes first, so in a picture 480 high, row 0
        // is read from stored row 479.
        const std::uint8_t* source = bytes.data() + start + row * (top_first ? y : height - 1 - y);
        std::uint8_t* target = picture.rgb.data() + row * y;
        // Stored blue, green, red.
        for (std::size_t x = 0; x < row; x += 3) {
            target[x] = source[x + 2];
            target[x + 1] = source[x + 1];
            target[x + 2] = source[x];
        }
    }
    return true;
}
