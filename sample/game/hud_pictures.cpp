// The pictures of "gfx.wad": status bar, digits, icons, faces and the screen's small signs.
#include "game/canvas.h"
#include "game/content.h"
#include "game/ramps.h"

#include <string>

namespace {

// Canvases that start filled with this index are see-through wherever nothing is drawn, and
// drawing with it later cuts a hole in what is already there.
constexpr int T = kTransparentIndex;

int Shade(int row, int shade) {
    return Sample_Shade(row, shade);
}

// A 24 x 24 digit (or sign) of the large font, shaded in a ramp.
Canvas BigCharacter(char ch, int row) {
    Canvas c(24, 24, T);
    c.title(0, 0, std::string(1, ch), row, 3);
    return c;
}

// The seven weapons, drawn as side views on a 24 x 16 icon.
enum Weapon {
    kShotgun,
    kSuperShotgun,
    kNailgun,
    kSuperNailgun,
    kGrenadeLauncher,
    kRocketLauncher,
    kLightning
};
// Indexed by the Weapon values, so the order must match the enum: entry 4 names the pictures that
// DrawWeapon paints in its kGrenadeLauncher case.
constexpr const char* kWeaponNames[7] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                         "rlaunch", "srlaunch", "lightng"};

// Paints over whatever the canvas already holds and clears nothing, so WeaponIcon must lay down
// its background and frame first. Only the metal tones follow the `metal` ramp; the wood keeps its
// own colour in each variant.
void DrawWeapon(Canvas& c, int weapon, int metal) {
    const int body = Shade(metal, 9), light = Shade(metal, 13), dark = Shade(metal, 4);
    const int wood = Shade(kRust, 7);
    switch (weapon) {
        case kShotgun:
            c.fill(2, 6, 14, 2, body);
            // The highlight covers the top row of the barrel just drawn, so it has to come after
            // the body fill.
            c.fill(2, 6, 14, 1, light);
            c.fill(14, 7, 7, 4, wood);
            break;
        case kSuperShotgun:
            c.fill(1, 5, 15, 2, body);
            c.fill(1, 8, 15, 2, body);
            c.fill(1, 5, 15, 1, light);
            c.fill(14, 6, 8, 5, wood);
            break;
        case kNailgun:
            c.fill(2, 6, 13, 3, body);
            c.disc(15, 9, 3, dark);
            c.fill(17, 8, 5, 3, wood);
            break;
        case kSuperNailgun:
            // Four barrels one pixel high at y 4, 6, 8 and 10, alternating light and body tones;
            // the rows between them keep the background.
            for (int k = 0; k < 4; ++k) c.fill(1, 4 + 2 * k, 12, 1, k % 2 ? body : light);
            c.disc(15, 8, 4, dark);
            c.fill(18, 8, 5, 4, wood);
            break;
        case kGrenadeLauncher:
            c.fill(3, 5, 12, 5, body);
            c.fill(3, 5, 12, 1, light);
            c.fill(1, 4, 2, 7, dark);
            c.fill(15, 8, 6, 4, wood);
            break;
        case kRocketLauncher:
            c.fill(1, 4, 18, 6, body);
            c.fill(1, 4, 18, 1, light);
            c.fill(0, 3, 2, 8, dark);
            c.fill(9, 10, 3, 4, dark);
            break;
        default:  // lightning: a coil with a spark
            c.fill(4, 5, 12, 6, dark);
            // Light rings at x 4, 7, 10 and 13 over the dark coil.
            for (int x = 4; x < 16; x += 3) c.fill(x, 5, 1, 6, light);
            c.fill(16, 7, 6, 3, body);
            c.line(0, 8, 2, 5, kSparkWhite);
            c.line(2, 5, 3, 10, kSparkBlue);
            break;
    }
}

// Rows of the inventory: plain, selected, then five flashes after a pick-up.
Canvas WeaponIcon(int weapon, int variant) {
    // Variant 0 is plain, 1 is selected and 2 to 6 are the flashes. Plain icons keep a transparent
    // background, selected ones get a filled one, and flashes get only a coloured frame.
    Canvas c(24, 16, T);
    int metal = kGrey;
    if (variant == 1) {
        c.fill(0, 0, 24, 16, Shade(kAmber, 4));
        c.outline(0, 0, 24, 16, Shade(kAmber, 12));
        metal = kIce;
    } else if (variant >= 2) {
        // The table has five entries, read at variant - 2, so 6 is the highest variant allowed: 2
        // gives kPureWhite and 6 gives the amber shade.
        const int flash[5] = {kPureWhite, kPureYellow, kFireBright, kFireDark + 4, Shade(kAmber, 8)};
        c.outline(0, 0, 24, 16, flash[variant - 2]);
        // The metal alternates through the flashes: kIce for variants 2, 4 and 6, kSand for 3 and
        // 5.
        metal = variant % 2 ? kSand : kIce;
    }
    // Drawn last, so the weapon covers the frame where they meet, as the rocket launcher's muzzle
    // does at x 0.
    DrawWeapon(c, weapon, metal);
    return c;
}

// Adds seven pictures per weapon, with the variant encoded in the name's prefix.
void AddWeaponRows(SampleOutput& out, const std::string& name, int weapon) {
    Sample_AddWadPicture(out, ("inv_" + name).c_str(), WeaponIcon(weapon, 0));
    Sample_AddWadPicture(out, ("inv2_" + name).c_str(), WeaponIcon(weapon, 1));
    // Flash names count from 1 while their variants start at 2, hence i + 1: "inva1_shotgun" is
    // variant 2 and "inva5_shotgun" is variant 6.
    for (int i = 1; i <= 5; ++i)
        Sample_AddWadPicture(out, ("inva" + std::to_string(i) + "_" + name).c_str(),
                             WeaponIcon(weapon, i + 1));
}

Canvas AmmoIcon(int kind) {
    Canvas c(24, 24, T);
    switch (kind) {
        case 0:  // shells: three red cases with brass caps
            // The cases start at x 3, 10 and 17 and are 5 wide, so the last ends at column 21,
            // inside the 24-pixel icon.
            for (int k = 0; k < 3; ++k) {
                c.fill(3 + 7 * k, 6, 5, 12, Shade(kRed, 8));
                c.fill(3 + 7 * k, 6, 1, 12, Shade(kRed, 12));
                // The cap covers the last two rows of the case (16 and 17) and adds one below it,
                // so it must be drawn after the case.
                c.fill(3 + 7 * k, 16, 5, 3, Shade(kAmber, 10));
            }
            break;
        case 1:  // nails: a bundle of spikes
            // Spikes stand at x 4, 8, 12, 16 and 20. Each head is three pixels wide and centred on
            // its spike, which leaves one clear column between neighbouring heads.
            for (int k = 0; k < 5; ++k) {
                c.line(4 + 4 * k, 4, 4 + 4 * k, 18, Shade(kGrey, 12));
                c.set(4 + 4 * k, 19, Shade(kGrey, 15));
                c.fill(3 + 4 * k, 4, 3, 1, Shade(kGrey, 8));
            }
            break;
        case 2:  // rockets: two warheads
            for (int k = 0; k < 2; ++k) {
                // The bodies start at x 4 and 13. The fins reach one pixel past each side,
                // covering columns 3 to 10 and 12 to 19, so a wider fin would close the gap at
                // column 11.
                const int x = 4 + 9 * k;
                c.fill(x, 8, 6, 12, Shade(kGreen, 7));
                c.fill(x + 1, 5, 4, 3, Shade(kRed, 10));
                c.fill(x + 2, 3, 2, 2, Shade(kRed, 12));
                c.fill(x - 1, 18, 8, 2, Shade(kGrey, 6));
            }
            break;
        default:  // cells: a battery with a bolt
            c.panel(3, 4, 18, 17, kBlue, 6);
            c.fill(9, 2, 6, 2, Shade(kGrey, 11));
            c.line(13, 6, 9, 12, kSparkWhite);
            c.line(9, 12, 15, 12, kSparkWhite);
            c.line(15, 12, 11, 18, kSparkWhite);
            break;
    }
    return c;
}

Canvas ArmourIcon(int row) {
    Canvas c(24, 24, T);
    for (int y = 2; y < 22; ++y) {
        // The half width stays 9 down to row 12, then shrinks by one per row to form the point.
        // Row 20 has half width 1 and is two pixels wide; at row 21 it is 0 and the inner loop
        // draws nothing.
        const int half = y < 12 ? 9 : 9 - (y - 12);
        // The split at x 12 gives a light left half and a darker right half.
        for (int x = 12 - half; x < 12 + half; ++x) c.set(x, y, Shade(row, x < 12 ? 11 : 7));
    }
    c.fill(11, 4, 2, 14, Shade(row, 14));
    return c;
}

// 16 x 16 item icons.
Canvas ItemIcon(int kind) {
    Canvas c(16, 16, T);
    switch (kind) {
        case 0:
        case 1: {  // keys: silver and gold
            // Both keys share one drawing and differ only in the ramp.
            const int row = kind == 0 ? kIce : kAmber;
            c.disc(4, 8, 3, Shade(row, 12));
            // Painting with the transparent index punches the hole in the key's bow, so this must
            // follow the larger disc.
            c.disc(4, 8, 1, T);
            c.fill(7, 7, 8, 2, Shade(row, 10));
            c.fill(12, 9, 1, 3, Shade(row, 10));
            c.fill(14, 9, 1, 2, Shade(row, 10));
            break;
        }
        case 2:  // invisibility: an open eye
            c.disc(8, 8, 6, Shade(kGrey, 3));
            c.fill(2, 7, 12, 3, Shade(kGrey, 13));
            c.disc(8, 8, 2, kSparkBlue);
            break;
        case 3:  // invulnerability: a glowing ring
            // Discs go from largest to smallest, each covering the middle of the one before, which
            // leaves rings. In another order the big disc would hide the others.
            c.disc(8, 8, 7, kFireBright);
            c.disc(8, 8, 5, Shade(kRed, 6));
            c.disc(8, 8, 2, kPureYellow);
            break;
        case 4:  // environment suit: a helmet
            c.disc(8, 7, 6, Shade(kGreen, 9));
            c.fill(4, 5, 8, 4, Shade(kIce, 13));
            c.fill(3, 12, 10, 3, Shade(kGreen, 6));
            break;
        default:  // quad damage: four bright points
            c.fill(0, 0, 16, 16, Shade(kViolet, 3));
            // k % 2 picks the column and k / 2 the row, giving centres (4, 4), (12, 4), (4, 12)
            // and (12, 12).
            for (int k = 0; k < 4; ++k) c.disc(4 + 8 * (k % 2), 4 + 8 * (k / 2), 2, Shade(kViolet, 15));
            break;
    }
    return c;
}

Canvas SigilIcon(int n) {
    Canvas c(8, 16, T);
    c.fill(2, 1, 4, 14, Shade(kRust, 5));
    // Draws n + 1 marks, so n = 0 still shows one. With n = 3 the last mark fills rows 12 and 13,
    // just inside the bar that ends at row 14.
    for (int k = 0; k <= n; ++k) c.fill(3, 3 + 3 * k, 2, 2, kFireBright);
    return c;
}

// Faces from badly hurt (0) to healthy (4), with a pain variant.
Canvas Face(int health, bool pain) {
    // Layers are painted back to front: head, hair, eyes, mouth, then the hurt marks, which may
    // land on any of them.
    Canvas c(24, 24, T);
    c.disc(12, 12, 10, Shade(kSand, 8));
    c.disc(12, 10, 8, Shade(kSand, 10));
    c.fill(4, 2, 16, 3, Shade(kRust, 4));  // hair
    const int eye_y = pain ? 10 : 9;
    if (pain) {
        c.fill(7, eye_y, 4, 1, Shade(kGrey, 1));
        c.fill(14, eye_y, 4, 1, Shade(kGrey, 1));
    } else {
        // SpecialFace recognises the eyes by this exact shade, so changing it here means changing
        // it there as well.
        c.fill(7, eye_y, 3, 2, Shade(kGrey, 15));
        c.fill(14, eye_y, 3, 2, Shade(kGrey, 15));
        c.set(8, eye_y + 1, Shade(kBlue, 4));
        c.set(15, eye_y + 1, Shade(kBlue, 4));
    }
    // The mouth falls from a grin to a grimace as health drops.
    const int mouth = 17;
    c.fill(9, mouth, 7, 1, Shade(kRed, 3));
    // Health 3 and 4 raise the corners of the mouth, 0 and 1 lower them, and 2 leaves the line
    // straight.
    if (health >= 3) {
        c.set(8, mouth - 1, Shade(kRed, 3));
        c.set(16, mouth - 1, Shade(kRed, 3));
    } else if (health <= 1) {
        c.set(8, mouth + 1, Shade(kRed, 3));
        c.set(16, mouth + 1, Shade(kRed, 3));
    }
    // Six marks for each step below full health: none at 4, 24 at 0. Marks can fall on the same
    // pixel, so fewer may be seen.
    for (int k = 0; k < (4 - health) * 6; ++k) {
        const std::uint32_t h =
            Sample_Hash(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(health), 77);
        // Different bits of one hash choose x, y and shade. Both coordinates stay within 4 to 19
        // and the shade within 5 to 8. The pain variant feeds in the same k and health as the
        // normal face.
        c.set(4 + static_cast<int>(h % 16), 4 + static_cast<int>((h >> 8) % 16),
              Shade(kRed, 5 + static_cast<int>(h >> 16) % 4));
    }
    return c;
}

// Recolours the healthy face pixel by pixel instead of drawing a new one. Health 4 adds no hurt
// marks, so none need handling here.
Canvas SpecialFace(int kind) {
    Canvas c = Face(4, false);
    for (std::uint8_t& pixel : c.pixels) {
        const int p = pixel;
        // Without this skip the background around the head would be recoloured too and the picture
        // would become a solid square.
        if (p == T) continue;
        // Matches only the whites of the eyes. The blue pupils fail the test and darken with the
        // rest of the face.
        const bool eye = p == Shade(kGrey, 15);
        int q = p;
        if (kind == 0) q = eye ? p : Shade(kGrey, 2);            // invisible: the eyes only
        // The remainder of the palette index spreads the face's colours over shades 6 to 13, so
        // the features can still differ from each other after the change of ramp.
        if (kind == 1) q = Shade(kAmber, 6 + p % 8);             // invulnerable: gilded
        if (kind == 2) q = eye ? kFireBright : Shade(kGrey, 2);  // both
        if (kind == 3) q = Shade(kViolet, 5 + p % 9);            // quad damage
        pixel = static_cast<std::uint8_t>(q);
    }
    return c;
}

Canvas Bar(int row, int shade, bool slots) {
    Canvas c(320, 24, T);
    c.panel(0, 0, 320, 24, row, shade);
    // With slots, seven 24 x 16 outlines from x 0 to 144 match the size of a weapon icon. Without
    // them, thin dividers stand one pixel left of the listed positions. Both are three shades
    // darker than the panel, so `shade` must be at least 3; the callers pass 5 or 7.
    if (slots)
        for (int i = 0; i < 7; ++i) c.outline(24 * i, 8, 24, 16, Shade(row, shade - 3));
    else
        for (int x : {24, 112, 136, 224, 248}) c.fill(x - 1, 2, 1, 20, Shade(row, shade - 3));
    return c;
}

// Small signs of the screen layer.
Canvas Sign(const char* word, int row) {
    Canvas c(32, 32, T);
    c.panel(0, 4, 32, 24, row, 6);
    // Half of the width left over goes before the word, which centres it; a word wider than 32
    // pixels would start at a negative x.
    c.text((32 - TextWidth(word)) / 2, 12, word, Shade(kGrey, 15), 1, Shade(kGrey, 0));
    return c;
}

Canvas Turtle() {
    Canvas c(32, 32, T);
    c.disc(15, 17, 9, Shade(kGreen, 6));
    // The lighter disc sits one row higher than the dark one, leaving a thicker dark rim along the
    // bottom of the shell.
    c.disc(15, 16, 6, Shade(kGreen, 10));
    c.disc(27, 16, 3, Shade(kOlive, 9));
    for (int k : {8, 22}) {
        c.fill(k - 1, 24, 3, 4, Shade(kOlive, 8));
    }
    c.set(28, 15, Shade(kGrey, 0));
    return c;
}

Canvas Disc() {
    Canvas c(24, 24, T);
    c.disc(12, 12, 11, Shade(kGrey, 11));
    c.disc(12, 12, 9, Shade(kIce, 13));
    c.disc(12, 12, 3, Shade(kGrey, 5));
    // Cuts the spindle hole through the hub, so it has to come after the hub disc.
    c.disc(12, 12, 1, T);
    c.line(6, 6, 10, 10, kPureWhite);
    return c;
}

// Stone blocks that tile every 64 pixels.
Canvas BackTile() {
    Canvas c(64, 64, 0);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int course = y / 16;
            // Odd courses shift by 16, half of a 32-pixel block, so upright joints are staggered:
            // at x 16 the joint appears in course 1 but not in course 0. The tile holds two blocks
            // across and four courses down, so both the joints and the stagger carry on across its
            // edges.
            const int bx = (x + (course % 2) * 16) % 32;
            const bool mortar = (y % 16 == 0) || bx == 0;
            const int grain = static_cast<int>(Sample_Hash(x, y, 5) % 4);
            c.set(x, y, mortar ? Shade(kGrey, 2) : Shade(kSand, 3 + grain));
        }
    }
    return c;
}

// A labelled icon for the add-on packs' items, which the sample game does not draw itself.
Canvas LabelIcon(int w, int h, const char* label, int row) {
    Canvas c(w, h, T);
    c.panel(0, 0, w, h, row, 6);
    // Centres the label across the icon and sets it one pixel below the middle for a text height
    // of 8: y is 5 in a 16-pixel icon and 9 in a 24-pixel one.
    c.text((w - TextWidth(label)) / 2, (h - 8) / 2 + 1, label, Shade(kGrey, 15));
    return c;
}

void BuildHudPictures(SampleOutput& out) {
    for (int d = 0; d < 10; ++d) {
        Sample_AddWadPicture(out, ("num_" + std::to_string(d)).c_str(),
                             BigCharacter(static_cast<char>('0' + d), kAmber));
        Sample_AddWadPicture(out, ("anum_" + std::to_string(d)).c_str(),
                             BigCharacter(static_cast<char>('0' + d), kRed));
    }
    Sample_AddWadPicture(out, "num_minus", BigCharacter('-', kAmber));
    Sample_AddWadPicture(out, "anum_minus", BigCharacter('-', kRed));
    Sample_AddWadPicture(out, "num_colon", BigCharacter(':', kAmber));
    Sample_AddWadPicture(out, "num_slash", BigCharacter('/', kAmber));

    // The same index selects the name and the drawing, which is why the name table and the enum
    // must stay in step.
    for (int w = 0; w < 7; ++w) AddWeaponRows(out, kWeaponNames[w], w);
    const char* ammo[4] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};
    for (int i = 0; i < 4; ++i) Sample_AddWadPicture(out, ammo[i], AmmoIcon(i));
    Sample_AddWadPicture(out, "sb_armor1", ArmourIcon(kGreen));
    Sample_AddWadPicture(out, "sb_armor2", ArmourIcon(kAmber));
    Sample_AddWadPicture(out, "sb_armor3", ArmourIcon(kRed));
    const char* items[6] = {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"};
    for (int i = 0; i < 6; ++i) Sample_AddWadPicture(out, items[i], ItemIcon(i));
    for (int i = 1; i <= 4; ++i)
        Sample_AddWadPicture(out, ("sb_sigil" + std::to_string(i)).c_str(), SigilIcon(i - 1));

    // Picture numbers run from 1 and health from 0, so "face1" is the worst hurt and "face5" the
    // healthy one.
    for (int f = 1; f <= 5; ++f) {
        Sample_AddWadPicture(out, ("face" + std::to_string(f)).c_str(), Face(f - 1, false));
        Sample_AddWadPicture(out, ("face_p" + std::to_string(f)).c_str(), Face(f - 1, true));
    }
    Sample_AddWadPicture(out, "face_invis", SpecialFace(0));
    Sample_AddWadPicture(out, "face_invul2", SpecialFace(1));
    Sample_AddWadPicture(out, "face_inv2", SpecialFace(2));
    Sample_AddWadPicture(out, "face_quad", SpecialFace(3));

    Sample_AddWadPicture(out, "sbar", Bar(kRust, 7, false));
    Sample_AddWadPicture(out, "ibar", Bar(kRust, 5, true));
    Sample_AddWadPicture(out, "scorebar", Bar(kGrey, 5, false));

    Sample_AddWadPicture(out, "disc", Disc());
    Sample_AddWadPicture(out, "backtile", BackTile());
    Sample_AddWadPicture(out, "ram", Sign("RAM", kRed));
    Sample_AddWadPicture(out, "net", Sign("NET", kBlue));
    Sample_AddWadPicture(out, "turtle", Turtle());

    // The add-on packs' status-bar pictures, so that their switches find every lump.
    for (const char* name : {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"}) {
        // The label is the first three letters of the name, so "prox" and "prox_gren" both read
        // "pro" and differ only in their picture names.
        const std::string n = name;
        Sample_AddWadPicture(out, ("inv_" + n).c_str(), LabelIcon(24, 16, n.substr(0, 3).c_str(), kGrey));
        Sample_AddWadPicture(out, ("inv2_" + n).c_str(), LabelIcon(24, 16, n.substr(0, 3).c_str(), kAmber));
        for (int i = 1; i <= 5; ++i)
            Sample_AddWadPicture(out, ("inva" + std::to_string(i) + "_" + n).c_str(),
                                 LabelIcon(24, 16, n.substr(0, 3).c_str(), i % 2 ? kSand : kIce));
    }
    Sample_AddWadPicture(out, "sb_wsuit", LabelIcon(16, 16, "W", kTeal));
    Sample_AddWadPicture(out, "sb_eshld", LabelIcon(16, 16, "E", kBlue));
    Sample_AddWadPicture(out, "r_invbar1", Bar(kGrey, 5, true));
    Sample_AddWadPicture(out, "r_invbar2", Bar(kBlue, 5, true));
    const struct {
        const char* name;
        const char* label;
        int w, h;
    } skarn[] = {{"r_lava", "LAV", 24, 16},      {"r_superlava", "SLV", 24, 16}, {"r_gren", "GRN", 24, 16},
                 {"r_multirock", "MRK", 24, 16}, {"r_plasma", "PLS", 24, 16},    {"r_shield1", "S", 16, 16},
                 {"r_agrav1", "G", 16, 16},      {"r_teambord", "", 24, 24},     {"r_ammolava", "LV", 24, 24},
                 {"r_ammomulti", "MR", 24, 24},  {"r_ammoplasma", "PL", 24, 24}};
    for (const auto& s : skarn) Sample_AddWadPicture(out, s.name, LabelIcon(s.w, s.h, s.label, kRust));
}
// Nothing else here calls BuildHudPictures; this object is what hands it over to be run.
const SampleRegistration registered{30, "hud pictures", BuildHudPictures};

}  // namespace
