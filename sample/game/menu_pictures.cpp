// The pictures of the menus and the quick menu, the console background, the intermission
// screens and the few pictures that "loadhud" can put on the screen.
#include "game/canvas.h"
#include "game/content.h"
#include "game/ramps.h"
#include "writers/tga.h"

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

// The machine of each class on the class-select page, drawn as a silhouette of its own so the
// eight pages tell apart at a glance.
void DrawMachine(Canvas& c, int n, int row) {
    const int body = Shade(row, 8), light = Shade(row, 12), dark = Shade(row, 4);
    const int eye = kPureYellow;
    switch (n) {
        case 0: {  // a walker: a cab on two jointed legs
            const int leg = Shade(row, 12);
            c.fill(56, 18, 48, 30, body);
            c.fill(56, 18, 48, 4, light);
            c.fill(88, 26, 10, 6, eye);
            for (int k = 0; k < 5; ++k) {
                c.line(62 + k, 48, 52 + k, 72, leg);
                c.line(52 + k, 72, 62 + k, 100, leg);
                c.line(94 + k, 48, 104 + k, 72, leg);
                c.line(104 + k, 72, 94 + k, 100, leg);
            }
            c.fill(54, 100, 18, 5, leg);
            c.fill(90, 100, 18, 5, leg);
            break;
        }
        case 1:  // a crawler: a low shell on six legs
            c.disc(80, 60, 18, body);
            c.disc(80, 55, 10, light);
            for (int k = 0; k < 3; ++k) {
                const int y = 52 + 10 * k;
                c.line(64, y, 36, y - 16 + 14 * k, dark);
                c.line(36, y - 16 + 14 * k, 24, 100, dark);
                c.line(96, y, 124, y - 16 + 14 * k, dark);
                c.line(124, y - 16 + 14 * k, 136, 100, dark);
            }
            c.fill(76, 44, 3, 3, eye);
            c.fill(82, 44, 3, 3, eye);
            break;
        case 2:  // a wreck: a toppled cab, a broken leg and smoke
            for (int k = 0; k < 24; ++k) c.line(48, 70 + k, 88, 50 + k, body);
            c.line(48, 70, 88, 50, light);
            c.line(100, 86, 136, 100, dark);
            c.line(100, 87, 136, 101, dark);
            for (int k = 0; k < 4; ++k) c.disc(70 + 6 * k, 40 - 8 * k, 4 + k, Shade(kGrey, 6 + k));
            c.fill(24, 100, 112, 4, dark);
            break;
        case 3:  // a harvester: a hull on tracks with a toothed scoop in front
            c.fill(52, 36, 60, 36, body);
            c.fill(52, 36, 60, 4, light);
            c.fill(96, 44, 10, 8, eye);
            c.fill(44, 72, 76, 18, dark);
            for (int k = 0; k < 6; ++k) c.disc(52 + 12 * k, 81, 5, Shade(kGrey, 9));
            c.fill(22, 58, 22, 30, Shade(kGrey, 8));
            for (int k = 0; k < 4; ++k) c.fill(16, 60 + 7 * k, 6, 4, Shade(kGrey, 11));
            break;
        case 4:  // a floater: a gas bag with a gondola slung under it
            for (int y = -22; y <= 22; ++y) {
                const int half = static_cast<int>(std::lround(56 * std::sqrt(1.0 - (y * y) / 484.0)));
                c.fill(80 - half, 40 + y, 2 * half, 1, y < -8 ? light : body);
            }
            c.line(64, 62, 70, 78, dark);
            c.line(96, 62, 90, 78, dark);
            c.fill(66, 78, 28, 12, dark);
            c.fill(84, 82, 6, 4, eye);
            c.fill(132, 30, 8, 20, dark);
            break;
        case 5:  // a lifter: a cab on two legs with its arms raised
            c.fill(58, 40, 44, 34, body);
            c.fill(58, 40, 44, 4, light);
            c.fill(84, 48, 10, 6, eye);
            c.fill(40, 14, 10, 40, dark);
            c.fill(110, 14, 10, 40, dark);
            c.fill(50, 44, 8, 8, dark);
            c.fill(102, 44, 8, 8, dark);
            c.fill(36, 8, 18, 6, Shade(kGrey, 10));
            c.fill(106, 8, 18, 6, Shade(kGrey, 10));
            c.fill(62, 74, 12, 30, dark);
            c.fill(86, 74, 12, 30, dark);
            break;
        case 6:  // a hauler: a broad body on four thick legs
            c.fill(28, 34, 104, 40, body);
            c.fill(28, 34, 104, 5, light);
            c.fill(118, 42, 8, 6, eye);
            for (int k = 0; k < 4; ++k) c.fill(34 + 26 * k, 74, 14, 30, dark);
            c.fill(132, 46, 14, 10, body);
            break;
        default:  // a bulwark: a squat hull behind a tall shield plate
            c.fill(60, 36, 44, 56, body);
            c.fill(60, 36, 44, 4, light);
            c.fill(68, 92, 12, 12, dark);
            c.fill(88, 92, 12, 12, dark);
            c.panel(30, 26, 30, 72, kGrey, 9);
            c.fill(84, 44, 12, 6, eye);
            break;
    }
}

// The picture of one class of the class-select page: a framed machine and its label.
Canvas ClassPicture(int n, const char* label) {
    Canvas c(160, 120, T);
    c.panel(0, 0, 160, 120, kGrey, 4);
    DrawMachine(c, n, kRampRowsForClasses[n]);
    c.text((160 - TextWidth(label)) / 2, 108, label, Shade(kGrey, 15), 1, Shade(kGrey, 0));
    return c;
}

// A true-colour copy of a palette picture, transparent where the picture is.
Bytes TgaOf(const Canvas& c) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(c.width * c.height * 4), 0);
    for (int i = 0; i < c.width * c.height; ++i) {
        const int index = c.pixels[static_cast<std::size_t>(i)];
        const Rgb colour = Sample_Palette()[static_cast<std::size_t>(index)];
        std::uint8_t* p = &rgba[static_cast<std::size_t>(i * 4)];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
        p[3] = index == T ? 0 : 255;
    }
    return TgaBytes(c.width, c.height, rgba);
}

// The quick menu's own picture, kept with a menu and written into menu files.
Canvas QuickMenuPicture() {
    Canvas c(128, 64, T);
    c.panel(0, 0, 128, 64, kRust, 5);
    c.title((128 - TextWidth("QUICK", 2)) / 2, 10, "QUICK", kAmber, 2);
    c.title((128 - TextWidth("MENU", 2)) / 2, 34, "MENU", kAmber, 2);
    return c;
}

// Pictures for "loadhud": the game's name and a framed panel to put a text slot in.
Canvas HudLogo() {
    Canvas c(TextWidth("BRIMVALE", 2) + 4, 20, T);
    c.title(2, 2, "BRIMVALE", kAmber, 2);
    return c;
}

Canvas HudPanel() {
    Canvas c(96, 24, T);
    c.panel(0, 0, 96, 24, kBlue, 3);
    c.outline(2, 2, 92, 20, Shade(kAmber, 9));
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

    out.pack("gfx/menu.tga", TgaOf(QuickMenuPicture()));
    out.pack("pics/hudlogo.tga", TgaOf(HudLogo()));
    out.pack("pics/hudpanel.tga", TgaOf(HudPanel()));
}
const SampleRegistration registered{40, "menu pictures", BuildMenuPictures};

}  // namespace
