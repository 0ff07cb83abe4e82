// A virtual X display of a test's own, real key and mouse events on it, and the true-colour
// pictures the program writes, for the system tests that play the windowed game.
#pragma once

#include "support/process.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// An X server in memory (1024x768, 24 bits), stopped with the object. Programs started through
// run() see it as their display.
class VirtualDisplay {
public:
    VirtualDisplay();
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // False when the server or the input tool is missing or did not start.
    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }
    // Starts `program` with this display as its DISPLAY.
    std::unique_ptr<ChildProcess> run(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& folder = "") const;
    // Runs the input tool with `args` and waits at most `seconds`; true when it ended with
    // status 0. Its output goes to `out` when given.
    bool xdo(const std::vector<std::string>& args, std::string* out = nullptr, double seconds = 10) const;
    // Marks `window` as the window of one program on this display, so that programs sharing
    // the display each find their own; false when another program has it already.
    bool claim(const std::string& window) const;
    // Gives up the claim of a program that has ended: the display server hands a later
    // program the same window number.
    void release(const std::string& window) const;
    // Gives `window` the keyboard, unless it was the last window given it: with several
    // programs on one display, keys go to the one the test speaks to.
    void focus(const std::string& window) const;

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    mutable std::set<std::string> claimed_;
    mutable std::string focused_;
};

// A 24-bit uncompressed TGA, rows kept top first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    struct Colour {
        int r, g, b;
    };
    // The pixel at (x, y), y counted from the top row.
    Colour at(int x, int y) const;
    // The mean colour of the rectangle from (x, y), `w` by `h` pixels.
    Colour mean(int x, int y, int w, int h) const;
};

// Reads the picture at `path`; false when it is missing or not a 24-bit uncompressed TGA.
bool ReadTga(const std::string& path, Picture& picture);
