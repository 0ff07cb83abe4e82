// The ".lmp" pictures of the menus, the console background and the intermission screens.
#include "game/canvas.h"
#include "game/content.h"
#include "game/ramps.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int T = kTransparentIndex;
constexpr int kRampRowsForClasses[8] = {kGrey, kRust, kOlive, kGreen, kBlue, kAmber, kSand, kRed};

int Shade(int row, int shade) {
    return Sample_Shade(row, shade);
}

// The console background: dark slate with a soft glow, faint ruled lines and the game's name.
Canvas ConsoleBack() {
    Canvas c(320, 200, 0);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            const double dx = (x - 160) / 160.0, dy = (y - 120) / 120.0;
            const double glow = std::max(0.0, 1.0 - std::sqrt(dx * dx + dy * dy));
            const int grain = static_cast<int>(Sample_Hash(x, y, 11) % 2);
            int shade = 1 + static_cast<int>(glow * 5) + grain;
            if (y % 8 == 7) shade = std::max(0, shade - 1);
            c.set(x, y, Shade(kBlue, std::min(shade, 15)));
        }
    }
    c.title((320 - TextWidth("BRIMVALE", 4)) / 2, 70, "BRIMVALE", kAmber, 4);
    c.text_centred(112, "a sample game", Shade(kAmber, 11), 1, Shade(kGrey, 0));
    return c;
}

// A title plaque: the word in large shaded letters on a framed band.
Canvas Title(const char* word) {
    const int scale = 2;
    const int w = TextWidth(word, scale) + 16;
    Canvas c(w, 24, T);
    c.panel(0, 0, w, 24, kRust, 5);
    c.title(8, 4, word, kAmber, scale);
    return c;
}

// A column of menu entries, one every `pitch` pixels, as the picture menus draw them.
Canvas Entries(const std::vector<const char*>& words, int pitch, int row) {
    Canvas c(240, pitch * static_cast<int>(words.size()), T);
    for (std::size_t i = 0; i < words.size(); ++i)
        c.title(0, static_cast<int>(i) * pitch + (pitch - 16) / 2, words[i], row, 2);
    return c;
}

// The upright plaque left of the picture menus, with the game's letters running down it.
Canvas Plaque() {
    Canvas c(32, 144, T);
    c.panel(0, 0, 32, 144, kRust, 6);
    c.outline(3, 3, 26, 138, Shade(kRust, 11));
    const char* letters = "KORVA";
    for (int i = 0; i < 5; ++i) c.title(8, 12 + 26 * i, std::string(1, letters[i]), kAmber, 2);
    return c;
}

// The spinning mark beside the current entry: a ring with a bright spot that goes round.
Canvas MenuDot(int frame) {
    Canvas c(16, 24, T);
    c.disc(8, 12, 6, Shade(kAmber, 5));
    c.disc(8, 12, 4, Shade(kAmber, 9));
    const double a = frame * 3.14159265358979 / 3.0;
    c.disc(8 + static_cast<int>(std::lround(4 * std::cos(a))),
           12 + static_cast<int>(std::lround(4 * std::sin(a))), 2, kPureYellow);
    return c;
}

// The frame box pieces: 8 x 8 corners and sides, 16 x 8 top, middle and bottom.
Canvas BoxPiece(int w, bool top, bool bottom, bool left, bool right, bool second) {
    Canvas c(w, 8, Shade(kGrey, second ? 3 : 2));
    const int edge = Shade(kRust, 10), shadow = Shade(kRust, 4);
    if (top) c.fill(0, 1, w, 2, edge);
    if (bottom) c.fill(0, 5, w, 2, shadow);
    if (left) c.fill(1, 0, 2, 8, edge);
    if (right) c.fill(5, 0, 2, 8, shadow);
    if (top || bottom) {
        for (int x = 0; x < w; ++x)
            if (c.at(x, top ? 0 : 7) != edge) c.set(x, top ? 0 : 7, T);
    }
    if (left || right) {
        for (int y = 0; y < 8; ++y) c.set(left ? 0 : 7, y, T);
    }
    return c;
}

// A full-screen help page: a framed title and lines of text.
Canvas HelpPage(const char* title, const std::vector<const char*>& lines) {
    Canvas c(320, 200, 0);
    c.panel(0, 0, 320, 200, kBlue, 3);
    c.panel(8, 8, 304, 184, kBlue, 2);
    c.title((320 - TextWidth(title, 2)) / 2, 16, title, kAmber, 2);
    int y = 48;
    for (const char* line : lines) {
        c.text(20, y, line, Shade(kGrey, 14), 1, Shade(kGrey, 0));
        y += 10;
    }
    c.text(20, 180, "arrows: more pages   escape: back", Shade(kAmber, 10));
    return c;
}

// The player seen from the front, in the shirt and trousers ramps so the colours apply.
Canvas MenuPlayer() {
    Canvas c(48, 56, T);
    c.disc(24, 8, 6, Shade(kSand, 9));  // head
    c.fill(21, 7, 2, 2, Shade(kGrey, 1));
    c.fill(26, 7, 2, 2, Shade(kGrey, 1));
    for (int y = 15; y < 34; ++y)  // shirt
        for (int x = 13; x < 35; ++x)
            c.set(x, y, kShirtRamp + 6 + (x < 24 ? 4 : 0) + static_cast<int>(Sample_Hash(x, y, 3) % 2));
    c.fill(8, 16, 5, 16, kShirtRamp + 8);  // arms
    c.fill(35, 16, 5, 16, kShirtRamp + 6);
    c.fill(8, 32, 5, 4, Shade(kSand, 8));
    c.fill(35, 32, 5, 4, Shade(kSand, 8));
    for (int y = 34; y < 54; ++y) {  // trousers
        for (int x = 14; x < 34; ++x)
            if (x < 23 || x > 24) c.set(x, y, kPantsRamp + 6 + (x < 24 ? 4 : 0));
    }
    c.fill(13, 53, 10, 3, Shade(kGrey, 3));  // boots
    c.fill(25, 53, 10, 3, Shade(kGrey, 3));
    return c;
}

Canvas BigBox() {
    Canvas c(72, 72, T);
    c.panel(0, 0, 72, 72, kRust, 6);
    c.fill(8, 6, 56, 60, Shade(kGrey, 2));
    return c;
}

// The picture of one class of the class-select page: a framed figure and its label.
Canvas ClassPicture(int n, const char* label) {
    Canvas c(160, 120, T);
    c.panel(0, 0, 160, 120, kGrey, 4);
    const int row = kRampRowsForClasses[n];
    c.fill(60, 20, 40, 56, Shade(row, 8));
    c.disc(80, 16, 10, Shade(row, 11));
    c.fill(50, 76, 16, 28, Shade(row, 6));
    c.fill(94, 76, 16, 28, Shade(row, 6));
    c.text((160 - TextWidth(label)) / 2, 108, label, Shade(kGrey, 15), 1, Shade(kGrey, 0));
    return c;
}

Canvas Banner(const char* word, int row, int w, int h) {
    Canvas c(w, h, T);
    c.title((w - TextWidth(word, 2)) / 2, (h - 16) / 2, word, row, 2);
    return c;
}

// The intermission labels: time, secrets and kills beside the digits that the status bar draws.
Canvas Intermission() {
    Canvas c(160, 112, T);
    c.title(8, 8, "Time", kAmber, 2);
    c.title(8, 48, "Secrets", kAmber, 2);
    c.title(8, 88, "Kills", kAmber, 2);
    return c;
}

void BuildMenuPictures(SampleOutput& out) {
    out.write_loose("gfx/conback.lmp", ConsoleBack().lmp());

    Sample_PackPicture(out, "gfx/kplaque.lmp", Plaque());
    Sample_PackPicture(out, "gfx/ttl_main.lmp", Title("MAIN MENU"));
    Sample_PackPicture(out, "gfx/ttl_sgl.lmp", Title("SINGLE PLAYER"));
    Sample_PackPicture(out, "gfx/ttl_cstm.lmp", Title("CONTROLS"));
    Sample_PackPicture(out, "gfx/p_load.lmp", Title("LOAD"));
    Sample_PackPicture(out, "gfx/p_save.lmp", Title("SAVE"));
    Sample_PackPicture(out, "gfx/p_multi.lmp", Title("MULTIPLAYER"));
    Sample_PackPicture(out, "gfx/p_option.lmp", Title("OPTIONS"));
    Sample_PackPicture(out, "gfx/mainmenu.lmp",
                       Entries({"Single Player", "Multiplayer", "Options", "Help", "Quit"}, 20, kAmber));
    Sample_PackPicture(out, "gfx/sp_menu.lmp", Entries({"New Game", "Load", "Save"}, 20, kAmber));
    Sample_PackPicture(out, "gfx/mp_menu.lmp", Entries({"Join a Game", "New Game", "Setup"}, 20, kAmber));
    Sample_PackPicture(out, "gfx/netmen1.lmp", Entries({"Modem"}, 19, kAmber));
    Sample_PackPicture(out, "gfx/netmen2.lmp", Entries({"Direct Connect"}, 19, kAmber));
    Sample_PackPicture(out, "gfx/netmen3.lmp", Entries({"IPX"}, 19, kAmber));
    Sample_PackPicture(out, "gfx/netmen4.lmp", Entries({"TCP/IP"}, 19, kAmber));
    Sample_PackPicture(out, "gfx/dim_ipx.lmp", Entries({"IPX"}, 19, kGrey));
    Sample_PackPicture(out, "gfx/dim_tcp.lmp", Entries({"TCP/IP"}, 19, kGrey));
    for (int i = 1; i <= 6; ++i)
        Sample_PackPicture(out, ("gfx/menudot" + std::to_string(i) + ".lmp").c_str(), MenuDot(i - 1));

    Sample_PackPicture(out, "gfx/box_tl.lmp", BoxPiece(8, true, false, true, false, false));
    Sample_PackPicture(out, "gfx/box_ml.lmp", BoxPiece(8, false, false, true, false, false));
    Sample_PackPicture(out, "gfx/box_bl.lmp", BoxPiece(8, false, true, true, false, false));
    Sample_PackPicture(out, "gfx/box_tm.lmp", BoxPiece(16, true, false, false, false, false));
    Sample_PackPicture(out, "gfx/box_mm.lmp", BoxPiece(16, false, false, false, false, false));
    Sample_PackPicture(out, "gfx/box_mm2.lmp", BoxPiece(16, false, false, false, false, true));
    Sample_PackPicture(out, "gfx/box_bm.lmp", BoxPiece(16, false, true, false, false, false));
    Sample_PackPicture(out, "gfx/box_tr.lmp", BoxPiece(8, true, false, false, true, false));
    Sample_PackPicture(out, "gfx/box_mr.lmp", BoxPiece(8, false, false, false, true, false));
    Sample_PackPicture(out, "gfx/box_br.lmp", BoxPiece(8, false, true, false, true, false));
    Sample_PackPicture(out, "gfx/bigbox.lmp", BigBox());
    Sample_PackPicture(out, "gfx/menuplyr.lmp", MenuPlayer());

    const std::vector<std::vector<const char*>> help = {
        {"Moving", "  W, S        forward, back", "  A, D        step left, right",
         "  SPACE       jump, swim up", "  C           swim down", "  SHIFT       run",
         "  mouse       look around"},
        {"Fighting", "  mouse 1     attack", "  1 .. 8      choose a weapon", "  wheel, /    next weapon",
         "  E           use"},
        {"Talking", "  T           say to everyone", "  Y           say to your team",
         "  `           console"},
        {"The console", "  map start   play the first level", "  bind K CMD  bind a key",
         "  cvarlist    list the settings", "  cmdlist     list the commands"},
        {"Menus", "  ESCAPE      main menu", "  F1          this help", "  F2, F3      save, load",
         "  F4          options", "  F10         quit"},
        {"About", "  This small game is made by a", "  program that comes with the",
         "  engine, so that it has", "  something to show."},
    };
    for (int i = 0; i < 6; ++i) {
        std::vector<const char*> lines(help[i].begin() + 1, help[i].end());
        Sample_PackPicture(out, ("gfx/help" + std::to_string(i) + ".lmp").c_str(),
                           HelpPage(help[i][0], lines));
    }

    Sample_PackPicture(out, "gfx/pause.lmp", Banner("PAUSED", kAmber, 128, 24));
    Sample_PackPicture(out, "gfx/complete.lmp", Banner("COMPLETE", kAmber, 192, 24));
    Sample_PackPicture(out, "gfx/ranking.lmp", Banner("RANKING", kAmber, 160, 24));
    Sample_PackPicture(out, "gfx/finale.lmp", Banner("THE END", kAmber, 160, 24));
    Sample_PackPicture(out, "gfx/inter.lmp", Intermission());

    const char* classes[8][2] = {{"mech3", "Walker"},    {"spider3", "Crawler"}, {"fallen3", "Wreck"},
                                 {"harv3", "Harvester"}, {"zepe3", "Floater"},   {"herc3", "Lifter"},
                                 {"mamu3", "Hauler"},    {"heav3", "Bulwark"}};
    for (int i = 0; i < 8; ++i)
        Sample_PackPicture(out, ("gfx/mech/" + std::string(classes[i][0]) + ".lmp").c_str(),
                           ClassPicture(i, classes[i][1]));
}
const SampleRegistration registered{40, "menu pictures", BuildMenuPictures};

}  // namespace
