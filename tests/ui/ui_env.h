// A game folder with the pictures the 2-D code loads, a test palette, and (for drawing tests)
// a GL window with the 2-D projection over it.
#pragma once

#include "assets/palette.h"
#include "assets/texture_manager.h"
#include "assets/wad.h"
#include "core/console.h"
#include "core/files.h"
#include "os/terminal.h"
#include "render/r_textures.h"
#include "support/core_env.h"
#include "support/gl_env.h"
#include "support/temp_folder.h"
#include "ui/draw.h"
#include "ui/screen.h"
#include "writers/bytes.h"
#include "writers/wad.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

// Palette entries the tests draw with.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kWhite = 254;
inline constexpr std::uint8_t kRed = 250;
inline constexpr std::uint8_t kGreen = 251;
inline constexpr std::uint8_t kBlue = 252;

// Every index its own colour; the named ones pure.
inline std::array<std::uint8_t, 768> TestPalette() {
    std::array<std::uint8_t, 768> p{};
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<std::uint8_t>(i);
        p[3 * i + 1] = static_cast<std::uint8_t>((i * 3) & 255);
        p[3 * i + 2] = static_cast<std::uint8_t>((i * 7) & 255);
    }
    auto set = [&](int i, int r, int g, int b) {
        p[3 * i] = static_cast<std::uint8_t>(r);
        p[3 * i + 1] = static_cast<std::uint8_t>(g);
        p[3 * i + 2] = static_cast<std::uint8_t>(b);
    };
    set(kBlack, 0, 0, 0);
    set(kWhite, 255, 255, 255);
    set(kRed, 255, 0, 0);
    set(kGreen, 0, 255, 0);
    set(kBlue, 0, 0, 255);
    return p;
}

inline std::vector<std::uint8_t> Solid(int width, int height, std::uint8_t colour) {
    return std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height, colour);
}

// The charset: every character a full white cell, except the space.
inline Bytes Conchars() {
    Bytes cells(128 * 128, kWhite);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            cells[static_cast<std::size_t>((32 >> 4) * 8 + y) * 128 + (32 & 15) * 8 + x] = 0;
    return cells;
}

// A solid WAD picture.
struct UiPicture {
    std::string name;
    std::uint8_t colour;
    int width = 24;
    int height = 24;
};

class UiTest : public testing::Test {
protected:
    void StartCore(const std::vector<UiPicture>& pictures = {}, const std::vector<std::string>& args = {}) {
        std::filesystem::create_directories(game() + "/gfx");
        WadWriter wad;
        wad.add("conchars", 'D', Conchars());
        for (const char* name : {"disc", "backtile", "ram", "net", "turtle"})
            wad.add_picture(name, 8, 8, Solid(8, 8, kBlack));
        for (const UiPicture& p : pictures)
            wad.add_picture(p.name, p.width, p.height, Solid(p.width, p.height, p.colour));
        ASSERT_TRUE(wad.write(game() + "/gfx.wad"));
        ASSERT_TRUE(WriteFileBytes(game() + "/gfx/conback.lmp", PictureBytes(8, 8, Solid(8, 8, kBlue))));
        TestCore_Start(args, base.path().c_str());
        GL_TextureManagerInit();
        sys_dedicated = false;
        const auto palette = TestPalette();
        VID_BuildPalette(palette.data());
        W_LoadWadFile("gfx.wad");
    }

    // The core, a GL window of the size, the textures uploading into it and 2-D start-up.
    bool StartDrawing(int width, int height, const std::vector<UiPicture>& pictures = {},
                      const std::vector<std::string>& args = {}) {
        if (!TestGL_Start(width, height)) return false;
        StartCore(pictures, args);
        R_InstallTextureHooks();
        SCR_SetScreenSize(static_cast<unsigned>(width), static_cast<unsigned>(height));
        Con_FitWidth(width);
        Draw_Startup();
        Clear();
        Draw_Begin2D();
        return true;
    }

    static void Clear() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The colour at screen pixel (x, y), y counted from the top as the 2-D code does.
    static std::array<int, 3> At(int x, int y) {
        std::uint8_t rgba[4];
        glFinish();
        TestGL_ReadPixel(x, static_cast<int>(scr.height) - 1 - y, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }

    static std::array<int, 3> Colour(std::uint8_t index) {
        const auto p = TestPalette();
        return {p[3 * index], p[3 * index + 1], p[3 * index + 2]};
    }

    // Console lines printed since `mark` (a value of con.current), blanks trimmed.
    static std::string Since(int mark) {
        std::string text;
        for (int line = mark + 1; line <= con.current; ++line) {
            const int row = line % con.totallines;
            std::string s(con.text + static_cast<std::size_t>(row) * con.linewidth, con.linewidth);
            s.erase(s.find_last_not_of(' ') + 1);
            text += s + "\n";
        }
        return text;
    }

    std::string game() const { return base / "ov1"; }

    TempFolder base;
};

#define UI_DRAWING_OR_SKIP(...)                                          \
    do {                                                                 \
        if (!StartDrawing(__VA_ARGS__)) GTEST_SKIP() << "no GL display"; \
    } while (0)
inline constexpr std::array<int, 3> kRgbBlack{0, 0, 0};
inline constexpr std::array<int, 3> kRgbWhite{255, 255, 255};
inline constexpr std::array<int, 3> kRgbRed{255, 0, 0};
