/*
 * Draws the player's status from the client state: the bar with its inventory strip, the score
 * lists, and the intermission and finale screens. StatusBar_Init loads the pictures into the
 * shared sb once; until then StatusBar_Draw and StatusBar_DrawIntermission return without drawing.
 * Most drawing goes through the Bar helpers, whose coordinates count from the bar's top left
 * corner, so negative y values reach the strip above it. The score lists read sb.sorted, which
 * SortFrags must refill first. StatusBar_Draw also times the heartbeat sound.
 */
#include "ui/statusbar.h"

#include "assets/wad.h"
#include "client/client.h"
#include "core/args.h"
#include "core/cvar.h"
#include "net/protocol.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/draw.h"
#include "ui/screen.h"
#include "ui/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kBarWidth = 320;
constexpr int kBarHeight = 24;
constexpr int kDigitWidth = 24;
constexpr int kWeapons = 7;
constexpr int kWeaponRows = 7;  // held, selected and five pick-up flashes
constexpr int kFlashRows = 5;
constexpr int kTavrenicWeapons = 5;
constexpr int kSkarnWeapons = 5;
constexpr int kMaxFragList = 4;
constexpr int kFieldChars = 3;        // "%3i" fields
// '0' is 48, so the small digits start at glyph 18.
constexpr int kSmallDigitShift = 30;  // '0' - 30 is the charset's first small digit
constexpr int kSkarnWeaponBase = 4096;
constexpr float kNoHeartbeat = 90.5f;
constexpr float kHeartbeatStep = 0.008f;

// Takes a bit number from 0 to 31, not a mask. The cast to unsigned keeps the sign bit from being
// dragged along when bit 31 is in use.
constexpr bool Has(int items, int bit) {
    return (static_cast<unsigned>(items) >> bit) & 1u;
}

struct statusbar_state_t {
    bool loaded = false;
    bool tavrenic = false, skarn = false;
    picinfo_t* nums[2][11] = {};  // 0..9 and the minus sign, in two colours
    picinfo_t* colon = nullptr;
    picinfo_t* slash = nullptr;
    picinfo_t* weapons[kWeaponRows][kWeapons] = {};
    picinfo_t* ammo[4] = {};
    picinfo_t* armor[3] = {};
    picinfo_t* items[6] = {};
    picinfo_t* sigils[4] = {};
    picinfo_t* faces[5][2] = {};  // normal and pain
    picinfo_t* face_invis = nullptr;
    picinfo_t* face_invuln = nullptr;
    picinfo_t* face_invis_invuln = nullptr;
    picinfo_t* face_quad = nullptr;
    picinfo_t* sbar = nullptr;
    picinfo_t* ibar = nullptr;
    picinfo_t* scorebar = nullptr;
    picinfo_t* disc = nullptr;
    picinfo_t* tavrenic_weapons[kWeaponRows][kTavrenicWeapons] = {};
    picinfo_t* tavrenic_items[2] = {};
    picinfo_t* skarn_invbar[2] = {};
    picinfo_t* skarn_weapons[kSkarnWeapons] = {};
    picinfo_t* skarn_items[2] = {};
    picinfo_t* skarn_teambord = nullptr;
    picinfo_t* skarn_ammo[3] = {};
    float next_heartbeat = 0;
    int sorted[kMaxScoreboard] = {};
    int sorted_count = 0;
};
statusbar_state_t sb;

// Centred, except in deathmatch, where the bar moves to the left edge and leaves the space from x
// 324 on to the side ranking. On an 800-pixel screen the centred bar starts at 240.
int BarX() {
    return cl.gametype == GameType::Deathmatch ? 0 : (static_cast<int>(scr.width) - kBarWidth) >> 1;
}
int BarY() {
    return static_cast<int>(scr.height) - kBarHeight;
}

// Bar pictures and digits: sbar_alpha, where 0 leaves them opaque.
void BarPic(int x, int y, const picinfo_t* pic) {
    const float alpha = sbar_alpha.value;
    if (alpha > 0)
        Draw_PicAlpha(BarX() + x, BarY() + y, pic, alpha);
    else
        Draw_PicAt(BarX() + x, BarY() + y, pic);
}

void BarPicAlpha(int x, int y, const picinfo_t* pic, float alpha) {
    Draw_PicAlpha(BarX() + x, BarY() + y, pic, alpha);
}

void BarGlyph(int x, int y, int c) {
    Draw_Glyph(BarX() + x, BarY() + y, c);
}

void BarText(int x, int y, const char* text) {
    Draw_TextString(BarX() + x, BarY() + y, text, 0);
}

void BarFill(int x, int y, int w, int h, int colour) {
    Draw_FillRect(BarX() + x, BarY() + y, w, h, colour);
}

// A player's two colours share one number, the top in the high four bits and the bottom in the low
// four. Each picks a row of 16 palette entries, and the 8 takes the middle of it: 0x4D gives 72
// and 216.
int TopColour(int colors) {
    return (colors & 0xF0) + 8;
}
int BottomColour(int colors) {
    return (colors & 15) * 16 + 8;
}

// "%3i", cut to the three characters of its field.
void Field3(int value, char out[kFieldChars + 1]) {
    // The text has at least three characters, so the copy reads only what was written. 7 becomes
    // two spaces and "7"; 1234 becomes "123", keeping the front digits, unlike
    // StatusBar_NumberText.
    char text[16];
    std::snprintf(text, sizeof text, "%3i", value);
    std::memcpy(out, text, kFieldChars);
    out[kFieldChars] = 0;
}

// Zero without a score table, so that loops over the players do not touch it; the upper limit is
// the size of sb.sorted.
int Players() {
    if (!cl.scores) return 0;
    return std::clamp(cl.maxclients, 0, kMaxScoreboard);
}

// Entity numbers of players start at 1 and score slots at 0. With no view entity this is -1, which
// LocalScore turns into null.
int LocalPlayer() {
    return cl.viewentity - 1;
}

const scoreboard_t* LocalScore() {
    const int local = LocalPlayer();
    return local >= 0 && local < Players() ? &cl.scores[local] : nullptr;
}

// Lists the slots that have a name, highest frags first. Only a strictly lower score is swapped
// back, so players with equal frags stay in slot order and do not flicker between frames.
void SortFrags() {
    sb.sorted_count = 0;
    for (int i = 0; i < Players(); ++i)
        if (cl.scores[i].name[0]) sb.sorted[sb.sorted_count++] = i;
    for (int i = 0; i < sb.sorted_count; ++i)
        for (int j = 0; j < sb.sorted_count - 1 - i; ++j)
            if (cl.scores[sb.sorted[j]].frags < cl.scores[sb.sorted[j + 1]].frags)
                std::swap(sb.sorted[j], sb.sorted[j + 1]);
}

void DrawNumberAt(int x, int y, int value, int digits, int colour, bool bar) {
    char text[32];
    StatusBar_NumberText(value, digits, text, sizeof text);
    const int length = static_cast<int>(std::strlen(text));
    // Right-aligns the number in its field: 45 in three digits starts one digit width (24) further
    // right. Index 10 is the minus sign. With bar set the position counts from the bar, otherwise
    // from the screen.
    x += (digits - length) * kDigitWidth;
    for (const char* p = text; *p; ++p, x += kDigitWidth) {
        const int index = *p == '-' ? 10 : *p - '0';
        const picinfo_t* pic = sb.nums[colour ? 1 : 0][std::clamp(index, 0, 10)];
        if (bar)
            BarPic(x, y, pic);
        else
            Draw_PicAt(x, y, pic);
    }
}

// The row of a weapon's picture: a flash for the first second after the pick-up.
int WeaponRow(int bit) {
    // Counts tenths of a second since the pick-up and runs through the five flash rows twice: 0.35
    // s after it, t is 3 and the row is 5. After that, or if the pick-up time lies well ahead of
    // the clock, the row is 1 for the weapon in hand and 0 for the rest.
    const int t = static_cast<int>((cl.time - cl.item_gettime[bit]) * 10);
    if (t >= 0 && t < 10) return t % kFlashRows + 2;
    return cl.stats[Stat::ActiveWeapon] == (1 << bit) ? 1 : 0;
}

void SmallDigits(int x, int y, const char* field) {
    for (int k = 0; field[k]; ++k)
        if (field[k] != ' ') BarGlyph(x + 8 * k, y, field[k] - kSmallDigitShift);
}

void StatusBar_DrawInventory() {
    const int items = cl.items;
    const int active = cl.stats[Stat::ActiveWeapon];
    if (sb.skarn)
        BarPic(0, -24, sb.skarn_invbar[active >= kSkarnWeaponBase ? 1 : 0]);
    else
        BarPic(0, -24, sb.ibar);

    for (int i = 0; i < kWeapons; ++i)
        if (Has(items, ItemBit::Shotgun + i))
            BarPicAlpha(24 * i, -16, sb.weapons[WeaponRow(ItemBit::Shotgun + i)][i], sbar_weaponsalpha.value);

    if (sb.tavrenic) {
        const int bits[2] = {ItemBit::TavrenicLaser, ItemBit::TavrenicMjolnir};
        for (int i = 0; i < 2; ++i)
            if (Has(items, bits[i])) BarPic(176 + 24 * i, -16, sb.tavrenic_weapons[WeaponRow(bits[i])][i]);
        // Grenade launcher and proximity weapon share the fifth slot (x 96), so one picture must
        // stand for both. If both are owned, picture 2 is used while the launcher is selected or
        // flashing, and picture 3 otherwise. With the proximity weapon alone it is picture 4.
        bool grenade_drawn = false;
        if (Has(items, ItemBit::GrenadeLauncher) && Has(items, ItemBit::TavrenicProximity)) {
            const int row = WeaponRow(ItemBit::GrenadeLauncher);
            if (row != 0) {
                BarPic(96, -16, sb.tavrenic_weapons[row][2]);
                grenade_drawn = true;
            }
        }
        if (Has(items, ItemBit::TavrenicProximity)) {
            const int row = WeaponRow(ItemBit::TavrenicProximity);
            if (Has(items, ItemBit::GrenadeLauncher)) {
                if (!grenade_drawn) BarPic(96, -16, sb.tavrenic_weapons[row][3]);
            } else {
                BarPic(96, -16, sb.tavrenic_weapons[row][4]);
            }
        }
    }

    // The extra weapons appear only while one is in hand, over the ordinary slot at the same
    // place: 16384 is 4096 << 2, so the third picture goes to x 96.
    if (sb.skarn && active >= kSkarnWeaponBase)
        for (int i = 0; i < kSkarnWeapons; ++i)
            if ((kSkarnWeaponBase << i) == active) BarPic(48 + 24 * i, -16, sb.skarn_weapons[i]);

    if (mod_kiu.value == 0) {
        for (int i = 0; i < 4; ++i) {
            char field[kFieldChars + 1];
            Field3(cl.stats[Stat::Shells + i], field);
            SmallDigits(10 + 48 * i, -24, field);
        }
        for (int j = 0; j < 6; ++j) {
            // With tavrenic the first two places (x 192 and 208) stay empty, because
            // StatusBar_Draw puts the two keys on the bar itself.
            const int x = 192 + 16 * j;
            if (Has(items, ItemBit::Key1 + j) && (!sb.tavrenic || x > 208)) BarPic(x, -16, sb.items[j]);
        }
    }

    if (sb.tavrenic) {
        const int bits[2] = {ItemBit::TavrenicWetsuit, ItemBit::TavrenicShield};
        for (int i = 0; i < 2; ++i)
            if (Has(items, bits[i])) BarPic(288 + 16 * i, -16, sb.tavrenic_items[i]);
    }
    // The skarn items and the sigils use the same place at the right end, so only one set is
    // drawn.
    if (sb.skarn) {
        for (int i = 0; i < 2; ++i)
            if (Has(items, ItemBit::SkarnShield + i)) BarPic(288 + 16 * i, -16, sb.skarn_items[i]);
    } else if (mod_kiu.value == 0) {
        for (int i = 0; i < 4; ++i)
            if (Has(items, ItemBit::Sigil1 + i)) BarPic(288 + 8 * i, -16, sb.sigils[i]);
    }
}

void StatusBar_DrawFrags() {
    SortFrags();
    const int count = std::min(sb.sorted_count, kMaxFragList);
    for (int k = 0; k < count; ++k) {
        const int player = sb.sorted[k];
        const scoreboard_t& s = cl.scores[player];
        const int x = 194 + 32 * k;
        // The two colour bands go down first and the digits on top of them. Glyphs 16 and 17 then
        // frame the local player's own score.
        BarFill(x, -23, 28, 4, TopColour(s.colors));
        BarFill(x, -19, 28, 3, BottomColour(s.colors));
        char field[kFieldChars + 1];
        Field3(s.frags, field);
        for (int c = 0; c < kFieldChars; ++c) BarGlyph(196 + 32 * k + 8 * c, -24, field[c]);
        if (player == LocalPlayer()) {
            BarGlyph(190 + 32 * k, -24, 16);
            BarGlyph(216 + 32 * k, -24, 17);
        }
    }
}

void StatusBar_DrawFace() {
    const int items = cl.items;
    const scoreboard_t* local = LocalScore();
    const float tp = teamplay.value;
    // In these team modes (4 to 6) a skarn game shows the player's team colours and frags where
    // the face would be.
    if (sb.skarn && tp > 3 && tp < 7 && cl.maxclients > 1 && local) {
        BarPic(112, 0, sb.skarn_teambord);
        BarFill(113, 3, 22, 9, TopColour(local->colors));
        BarFill(113, 12, 22, 9, BottomColour(local->colors));
        char field[kFieldChars + 1];
        Field3(local->frags, field);
        const bool small = (local->colors & 0xF0) == 0;
        for (int k = 0; k < kFieldChars; ++k) {
            const int x = 113 + 7 * k;
            if (!small)
                BarGlyph(x, 3, field[k]);
            else if (field[k] != ' ')
                BarGlyph(x, 3, field[k] - kSmallDigitShift);
        }
        return;
    }
    const picinfo_t* pic = nullptr;
    // The order decides which face wins: invisibility with invulnerability comes before quad, and
    // quad before either of the two alone.
    if (Has(items, ItemBit::Invisibility) && Has(items, ItemBit::Invulnerability))
        pic = sb.face_invis_invuln;
    else if (Has(items, ItemBit::Quad))
        pic = sb.face_quad;
    else if (Has(items, ItemBit::Invisibility))
        pic = sb.face_invis;
    else if (Has(items, ItemBit::Invulnerability))
        pic = sb.face_invuln;
    else {
        const int health = cl.stats[Stat::Health];
        // One face for each 20 points: health 45 gives 2. From 100 up it stays at 4, and the clamp
        // holds negative health at 0.
        const int f = health >= 100 ? 4 : std::clamp(health / 20, 0, 4);
        pic = sb.faces[f][cl.time <= cl.faceanimtime ? 1 : 0];
    }
    BarPic(112, 0, pic);
}

void DrawSoloScores() {
    char text[64];
    std::snprintf(text, sizeof text, "Monsters:%3i /%3i", cl.stats[Stat::Monsters],
                  cl.stats[Stat::TotalMonsters]);
    BarText(8, 4, text);
    std::snprintf(text, sizeof text, "Secrets :%3i /%3i", cl.stats[Stat::Secrets],
                  cl.stats[Stat::TotalSecrets]);
    BarText(8, 12, text);
    const int minutes = static_cast<int>(cl.time / 60);
    const int seconds = static_cast<int>(cl.time - 60 * minutes);
    // The seconds are printed digit by digit to keep the leading zero: 125.7 s is 2 minutes and 5
    // seconds, shown as "2:05".
    std::snprintf(text, sizeof text, "Time :%3i:%i%i", minutes, seconds / 10, seconds % 10);
    BarText(184, 4, text);
    // The length is bounded because the name may fill its record without a closing zero; the copy
    // adds one.
    const int length = static_cast<int>(strnlen(cl.levelname, kClientLevelNameSize));
    char name[kClientLevelNameSize + 1];
    std::memcpy(name, cl.levelname, static_cast<std::size_t>(length));
    name[length] = 0;
    // Centres the name on x 232 at 8 pixels a character: ten characters start at 192.
    BarText(232 - 4 * length, 12, name);
}

// A player's name cut to its record.
void DrawName(int x, int y, const scoreboard_t& s) {
    char name[kPlayerNameSize + 1];
    const std::size_t length = strnlen(s.name, kPlayerNameSize);
    std::memcpy(name, s.name, length);
    name[length] = 0;
    Draw_TextString(x, y, name, 0);
}

void DrawFragField(int x, int y, int frags) {
    char field[kFieldChars + 1];
    Field3(frags, field);
    for (int c = 0; c < kFieldChars; ++c) Draw_Glyph(x + 8 * c, y, field[c]);
}

void StatusBar_DrawRanking() {
    // Centred on the screen and not taken from BarX, which is 0 in deathmatch.
    const int x0 = (static_cast<int>(scr.width) - kBarWidth) >> 1;
    if (const picinfo_t* pic = Draw_CachePic("gfx/ranking.lmp"))
        Draw_PicAt(x0 + (kBarWidth - pic->width) / 2, 8, pic);
    SortFrags();
    int y = 40;
    for (int k = 0; k < sb.sorted_count; ++k, y += 10) {
        const int player = sb.sorted[k];
        const scoreboard_t& s = cl.scores[player];
        Draw_FillRect(x0 + 80, y, 40, 4, TopColour(s.colors));
        Draw_FillRect(x0 + 80, y + 4, 40, 4, BottomColour(s.colors));
        DrawFragField(x0 + 88, y, s.frags);
        if (player == LocalPlayer()) Draw_Glyph(x0 + 72, y, 12);
        DrawName(x0 + 144, y, s);
    }
}

void StatusBar_DrawSideRanking() {
    if (scr.width < 512 || scr.sb_lines == 0) return;
    SortFrags();
    const int rows = scr.sb_lines / 8;
    if (rows < 3) return;
    const int height = static_cast<int>(scr.height);
    int y = height - scr.sb_lines;
    int place = 0;
    for (int k = 0; k < sb.sorted_count; ++k)
        if (sb.sorted[k] == LocalPlayer()) place = k;
    // Starts half a window above the local player, then pulls back from the end of the list. The
    // limit at 0 must come last: with 3 players and 6 rows, the end limit gives -3. For place 10
    // of 12 players and 6 rows, 7 is pulled back to 6.
    int first = place - rows / 2;
    if (first > sb.sorted_count - rows) first = sb.sorted_count - rows;
    if (first < 0) first = 0;
    for (int k = first; k < sb.sorted_count && y < height - 8; ++k, y += 8) {
        const int player = sb.sorted[k];
        const scoreboard_t& s = cl.scores[player];
        Draw_FillRect(324, y + 1, 40, 3, TopColour(s.colors));
        Draw_FillRect(324, y + 4, 40, 4, BottomColour(s.colors));
        DrawFragField(332, y, s.frags);
        if (player == LocalPlayer()) {
            Draw_Glyph(324, y, 16);
            Draw_Glyph(356, y, 17);
        }
        DrawName(372, y, s);
    }
}

void Heartbeat() {
    // Drops a beat time more than 5 s ahead. That covers a clock that has jumped back and also the
    // long wait set at zero health, so the beat returns as soon as the player is alive again.
    if (sb.next_heartbeat - cl.time > 5) sb.next_heartbeat = 0;
    if (r_hearthbeat.value == 0 || !screen_hooks.sound_exists || !screen_hooks.sound_exists("beat1.wav"))
        return;
    if (cl.time < sb.next_heartbeat) return;
    const int health = std::max(cl.stats[Stat::Health], 0);
    if (health == 0) {
        sb.next_heartbeat = static_cast<float>(cl.time + kNoHeartbeat);
        return;
    }
    // The lower the health, the louder and faster the beat: 45 picks volumes[4], 0.6, and waits 45
    // * 0.008 = 0.36 s; 100 plays at 0.3 every 0.8 s. Health below 70 keeps the index at 6 or
    // less.
    const float volumes[] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f};
    const float volume = health < 70 ? volumes[health / 10] : 0.3f;
    if (screen_hooks.play_sound) screen_hooks.play_sound("beat1.wav", r_refdef.vieworg, volume, 1.0f);
    sb.next_heartbeat = static_cast<float>(cl.time + health * kHeartbeatStep);
}

picinfo_t* Pic(const char* format, int number) {
    char name[kWadNameSize + 8];
    std::snprintf(name, sizeof name, format, number);
    return Draw_WadPic(name);
}

// The rows of a set of weapons' pictures, each weapon's in row order: held "inv_", selected
// "inv2_" and the pick-up flashes "inva1_" .. "inva5_" before its name.
template <int N>
void LoadWeaponPictures(picinfo_t* (&rows)[kWeaponRows][N], const char* const (&names)[N]) {
    char name[kWadNameSize + 8];
    for (int i = 0; i < N; ++i) {
        // The rows match what WeaponRow returns: 0 held, 1 selected, and 2 to 6 for "inva1_" to
        // "inva5_".
        for (int row = 0; row < kWeaponRows; ++row) {
            if (row < 2)
                std::snprintf(name, sizeof name, "%s_%s", row == 0 ? "inv" : "inv2", names[i]);
            else
                std::snprintf(name, sizeof name, "inva%i_%s", row - 1, names[i]);
            rows[row][i] = Draw_WadPic(name);
        }
    }
}

}  // namespace

// Keeps the last digits when the number is too long for its field: 1234 in three digits becomes
// "234". Shorter numbers are not padded; DrawNumberAt does the aligning.
void StatusBar_NumberText(int value, int digits, char* out, int out_size) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    const int length = static_cast<int>(std::strlen(text));
    const int keep = std::clamp(digits, 0, length);
    std::snprintf(out, static_cast<std::size_t>(out_size), "%s", text + length - keep);
}

void StatusBar_DrawNumber(int x, int value, int digits, int colour) {
    DrawNumberAt(x, 0, value, std::clamp(digits, 1, 10), colour, true);
}

void StatusBar_Init() {
    if (sb.loaded) return;
    sb.loaded = true;
    // The two switches are read once here and decide both which extra pictures are loaded and
    // which drawing branches run, so those branches can rely on their pictures having been
    // requested.
    sb.tavrenic = Com_FindArg("-tavrenic") != 0;
    sb.skarn = Com_FindArg("-skarn") != 0;
    for (int i = 0; i < 10; ++i) {
        sb.nums[0][i] = Pic("num_%i", i);
        sb.nums[1][i] = Pic("anum_%i", i);
    }
    sb.nums[0][10] = Draw_WadPic("num_minus");
    sb.nums[1][10] = Draw_WadPic("anum_minus");
    sb.colon = Draw_WadPic("num_colon");
    sb.slash = Draw_WadPic("num_slash");

    // The order must follow the item bits counted up from ItemBit::Shotgun, as the inventory uses
    // one index for both. The ammo, item and sigil lists below depend on their bits in the same
    // way.
    const char* const weapons[kWeapons] = {"shotgun", "sshotgun", "nailgun", "snailgun",
                                           "rlaunch", "srlaunch", "lightng"};
    LoadWeaponPictures(sb.weapons, weapons);
    const char* ammo[4] = {"sb_shells", "sb_nails", "sb_rocket", "sb_cells"};
    for (int i = 0; i < 4; ++i) sb.ammo[i] = Draw_WadPic(ammo[i]);
    for (int i = 0; i < 3; ++i) sb.armor[i] = Pic("sb_armor%i", i + 1);
    const char* items[6] = {"sb_key1", "sb_key2", "sb_invis", "sb_invuln", "sb_suit", "sb_quad"};
    for (int i = 0; i < 6; ++i) sb.items[i] = Draw_WadPic(items[i]);
    for (int i = 0; i < 4; ++i) sb.sigils[i] = Pic("sb_sigil%i", i + 1);
    for (int i = 0; i < 5; ++i) {
        sb.faces[i][0] = Pic("face%i", i + 1);
        sb.faces[i][1] = Pic("face_p%i", i + 1);
    }
    sb.face_invis = Draw_WadPic("face_invis");
    sb.face_invuln = Draw_WadPic("face_invul2");
    sb.face_invis_invuln = Draw_WadPic("face_inv2");
    sb.face_quad = Draw_WadPic("face_quad");
    sb.sbar = Draw_WadPic("sbar");
    sb.ibar = Draw_WadPic("ibar");
    sb.scorebar = Draw_WadPic("scorebar");

    if (sb.tavrenic) {
        // StatusBar_DrawInventory picks these by fixed index, the last three for the shared
        // grenade slot.
        const char* const extra[kTavrenicWeapons] = {"laser", "mjolnir", "gren_prox", "prox_gren", "prox"};
        LoadWeaponPictures(sb.tavrenic_weapons, extra);
        sb.tavrenic_items[0] = Draw_WadPic("sb_wsuit");
        sb.tavrenic_items[1] = Draw_WadPic("sb_eshld");
    }
    if (sb.skarn) {
        sb.skarn_invbar[0] = Draw_WadPic("r_invbar1");
        sb.skarn_invbar[1] = Draw_WadPic("r_invbar2");
        const char* extra[kSkarnWeapons] = {"r_lava", "r_superlava", "r_gren", "r_multirock", "r_plasma"};
        for (int i = 0; i < kSkarnWeapons; ++i) sb.skarn_weapons[i] = Draw_WadPic(extra[i]);
        sb.skarn_items[0] = Draw_WadPic("r_shield1");
        sb.skarn_items[1] = Draw_WadPic("r_agrav1");
        sb.skarn_teambord = Draw_WadPic("r_teambord");
        sb.skarn_ammo[0] = Draw_WadPic("r_ammolava");
        sb.skarn_ammo[1] = Draw_WadPic("r_ammomulti");
        sb.skarn_ammo[2] = Draw_WadPic("r_ammoplasma");
    }
    sb.disc = Draw_WadPic("disc");
}

void StatusBar_Draw() {
    // Under a console that covers the whole screen the bar would not be seen; the heartbeat pauses
    // with it.
    if (!sb.loaded || scr.con_current == static_cast<float>(scr.height)) return;
    Heartbeat();
    const bool deathmatch = cl.gametype == GameType::Deathmatch;
    if (scr.sb_lines > kStatusBarSmall) {
        StatusBar_DrawInventory();
        if (cl.maxclients > 1) StatusBar_DrawFrags();
    }

    const int items = cl.items;
    // At zero health the score bar replaces the normal one, even at a view size that hides the
    // bar.
    if (cl.stats[Stat::Health] <= 0) {
        BarPic(0, 0, sb.scorebar);
        DrawSoloScores();
        if (deathmatch) StatusBar_DrawRanking();
    } else if (scr.sb_lines != 0) {
        BarPic(0, 0, sb.sbar);
        if (sb.tavrenic) {
            if (Has(items, ItemBit::Key1)) BarPic(209, 3, sb.items[0]);
            if (Has(items, ItemBit::Key2)) BarPic(209, 12, sb.items[1]);
        }
        const bool kiu = mod_kiu.value != 0;
        const int armour = cl.stats[Stat::Armor];
        if (Has(items, ItemBit::Invulnerability)) {
            // Invulnerability shows a fixed 666 and the disc in place of the armour value and its
            // picture.
            StatusBar_DrawNumber(24, 666, 3, 1);
            BarPic(0, 0, sb.disc);
        } else {
            const int first = sb.skarn ? ItemBit::SkarnArmor1 : ItemBit::Armor1;
            // Colour 1 selects the second digit set as a warning at 25 or less. The loop below
            // runs from the highest level down and stops at the first one owned, so only one
            // armour picture is drawn.
            if (sb.skarn || !kiu) StatusBar_DrawNumber(24, armour, 3, armour <= 25 ? 1 : 0);
            for (int level = 2; level >= 0; --level)
                if (Has(items, first + level)) {
                    BarPic(0, 0, sb.armor[level]);
                    break;
                }
        }
        if (!kiu) StatusBar_DrawFace();
        const int health = cl.stats[Stat::Health];
        // The field's width comes from a variable; StatusBar_DrawNumber limits it to 1..10.
        StatusBar_DrawNumber(136, health, static_cast<int>(mod_hdigits.value), health <= 25 ? 1 : 0);

        const picinfo_t* ammo_pic = nullptr;
        if (sb.skarn) {
            // The bits and pictures are parallel lists, and the first bit that is set wins. The
            // skarn ammo bits do not follow on from the ordinary four, so they cannot be counted
            // up from ItemBit::Shells.
            const int bits[7] = {7, 8, 9, 10, 26, 27, 28};
            picinfo_t* pics[7] = {sb.ammo[0],       sb.ammo[1],       sb.ammo[2],      sb.ammo[3],
                                  sb.skarn_ammo[0], sb.skarn_ammo[1], sb.skarn_ammo[2]};
            for (int i = 0; i < 7 && !ammo_pic; ++i)
                if (Has(items, bits[i])) ammo_pic = pics[i];
        } else if (!kiu) {
            for (int i = 0; i < 4 && !ammo_pic; ++i)
                if (Has(items, ItemBit::Shells + i)) ammo_pic = sb.ammo[i];
        }
        if (ammo_pic) BarPic(224, 0, ammo_pic);
        if (!kiu) {
            const int ammo = cl.stats[Stat::Ammo];
            StatusBar_DrawNumber(248, ammo, 3, ammo <= 10 ? 1 : 0);
        }
        if (mod_prydon.value != 0) {
            BarText(264, -8, "{ Mana }");
            BarText(120, -8, "{ Life }");
            BarText(8, -8, "{ Ammo }");
        }
    }
    if (scr.width > kBarWidth && deathmatch) StatusBar_DrawSideRanking();
}

void StatusBar_DrawIntermission() {
    if (!sb.loaded) return;
    if (cl.gametype == GameType::Deathmatch) {
        StatusBar_DrawRanking();
        return;
    }
    const int cx = static_cast<int>(scr.width) / 2, cy = static_cast<int>(scr.height) / 2;
    Draw_PicAt(cx - 94, cy - 96, Draw_CachePic("gfx/complete.lmp"));
    Draw_PicAt(cx - 160, cy - 64, Draw_CachePic("gfx/inter.lmp"));
    const int minutes = cl.completed_time / 60;
    const int seconds = cl.completed_time - 60 * minutes;
    // These numbers stand at screen positions, hence bar is false. The seconds are drawn as two
    // separate digits to keep a leading zero: 125 s gives 2, the colon, 0 and 5.
    DrawNumberAt(cx, cy - 56, minutes, 3, 0, false);
    Draw_PicAt(cx + 74, cy - 56, sb.colon);
    // The clamps keep the index inside the ten digits if the completed time is negative.
    Draw_PicAt(cx + 86, cy - 56, sb.nums[0][std::clamp(seconds / 10, 0, 9)]);
    Draw_PicAt(cx + 106, cy - 56, sb.nums[0][std::clamp(seconds % 10, 0, 9)]);
    DrawNumberAt(cx, cy - 16, cl.stats[Stat::Secrets], 3, 0, false);
    Draw_PicAt(cx + 72, cy - 16, sb.slash);
    DrawNumberAt(cx + 80, cy - 16, cl.stats[Stat::TotalSecrets], 3, 0, false);
    DrawNumberAt(cx, cy + 24, cl.stats[Stat::Monsters], 3, 0, false);
    Draw_PicAt(cx + 72, cy + 24, sb.slash);
    DrawNumberAt(cx + 80, cy + 24, cl.stats[Stat::TotalMonsters], 3, 0, false);
}

// Draws only the heading, and nothing when its picture cannot be had; SCR_RefreshScreen adds the
// centre text afterwards.
void StatusBar_DrawFinale() {
    if (const picinfo_t* pic = Draw_CachePic("gfx/finale.lmp"))
        Draw_PicAt((static_cast<int>(scr.width) - pic->width) / 2, 16, pic);
}
