/*
 * Draws the status bar from solid-colour pictures and tells which picture landed where by the
 * colour of one pixel. BarPictures assigns the colours, Start loads them and prepares the client
 * state, and each drawing test then changes the global cl, calls StatusBar_Draw and samples the
 * screen. The heartbeat test records calls to the sound hook instead of pixels. Number formatting
 * is tested without a window, while the other tests skip if none opens.
 */
#include "ui/statusbar.h"

#include "client/client.h"
#include "net/protocol.h"
#include "render/render.h"
#include "server/server.h"
#include "ui/screen.h"
#include "ui_env.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Colours of the pictures: digits 10..19 (colour 0) and 20..29 (colour 1), the minus signs 30
// and 31, the shotgun's flash rows 40..44 (inva1..inva5), held 45 and selected 46, the
// bars 50..52; everything else 60.
std::vector<UiPicture> BarPictures() {
    std::vector<UiPicture> pics;
    char name[32];
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "num_%d", i);
        pics.push_back({name, static_cast<std::uint8_t>(10 + i)});
        std::snprintf(name, sizeof name, "anum_%d", i);
        pics.push_back({name, static_cast<std::uint8_t>(20 + i)});
    }
    pics.push_back({"num_minus", 30});
    pics.push_back({"anum_minus", 31});
    const char* weapons[] = {"shotgun", "sshotgun", "nailgun", "snailgun", "rlaunch", "srlaunch", "lightng"};
    for (int w = 0; w < 7; ++w) {
        // The tests sample only the first weapon's cell, so the other weapons can share the filler
        // colour 60.
        const bool shotgun = w == 0;
        for (int row = 1; row <= 5; ++row) {
            std::snprintf(name, sizeof name, "inva%d_%s", row, weapons[w]);
            pics.push_back({name, static_cast<std::uint8_t>(shotgun ? 39 + row : 60)});
        }
        pics.push_back({std::string("inv_") + weapons[w], static_cast<std::uint8_t>(shotgun ? 45 : 60)});
        pics.push_back({std::string("inv2_") + weapons[w], static_cast<std::uint8_t>(shotgun ? 46 : 60)});
    }
    // The bars span the whole 320-pixel screen; the other pictures keep the 24 x 24 default, which
    // is also the width of a digit cell.
    pics.push_back({"sbar", 50, 320, 24});
    pics.push_back({"ibar", 51, 320, 24});
    pics.push_back({"scorebar", 52, 320, 24});
    for (const char* other :
         {"num_colon", "num_slash",  "sb_shells",   "sb_nails",  "sb_rocket", "sb_cells",  "sb_armor1",
          "sb_armor2", "sb_armor3",  "sb_key1",     "sb_key2",   "sb_invis",  "sb_invuln", "sb_suit",
          "sb_quad",   "sb_sigil1",  "sb_sigil2",   "sb_sigil3", "sb_sigil4", "face1",     "face2",
          "face3",     "face4",      "face5",       "face_p1",   "face_p2",   "face_p3",   "face_p4",
          "face_p5",   "face_invis", "face_invul2", "face_inv2", "face_quad"})
        pics.push_back({other, 60});
    return pics;
}

class StatusBar : public UiTest {
protected:
    // The pictures go into the WAD and the variables get their defaults before StatusBar_Init
    // runs. False means that no window could be opened, and the caller has to skip.
    bool Start() {
        if (!StartDrawing(320, 200, BarPictures())) return false;
        // The variables the bar reads, as the client, the renderer and the server register them.
        for (cvar_rec* variable :
             {&sbar_alpha, &sbar_weaponsalpha, &mod_hdigits, &mod_kiu, &mod_prydon, &r_hearthbeat, &teamplay})
            TestCore_SetVariable(*variable, variable->default_text);
        StatusBar_Init();
        cl.maxclients = 1;
        // Well above zero, so that a pick-up time of 0 lies 100 s back, long after the flash has
        // ended.
        cl.time = 100;
        // Set by hand, as the tests call the bar directly and not through a screen refresh.
        scr.sb_lines = kStatusBarFull;
        return true;
    }
    // The colour inside the 24-pixel cell of bar x, on the bar's row (y 176 on this screen).
    static std::array<int, 3> BarCell(int x, int y = 0) { return At(x + 12, 176 + y + 12); }
};

TEST(StatusBarNumbers, KeepTheLastDigitsOfTheirField) {
    // A minus sign counts as a character of the field: "-5" fits in three, but "-1234" is cut to
    // its last three and loses the sign.
    const struct {
        int value, digits;
        const char* text;
    } cases[] = {{1234, 3, "234"}, {7, 3, "7"}, {-5, 3, "-5"}, {-1234, 3, "234"}, {0, 1, "0"}};
    for (const auto& c : cases) {
        char text[16];
        StatusBar_NumberText(c.value, c.digits, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.value;
    }
}

TEST_F(StatusBar, DrawsArmourHealthAndAmmunitionInTheirFields) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    // Normal digits have colour 10 + digit and low ones 20 + digit, so health 234 reads 12, 13,
    // 14, armour 20 reads 22, 20 and ammunition 5 reads 25. An unused leading cell shows the bar
    // behind it, 50.
    cl.stats[Stat::Health] = 1234;
    cl.stats[Stat::Armor] = 20;
    cl.stats[Stat::Ammo] = 5;
    StatusBar_Draw();
    EXPECT_EQ(BarCell(24), Colour(50));  // armour 20: two digits, right-aligned, low colour
    EXPECT_EQ(BarCell(48), Colour(22));
    EXPECT_EQ(BarCell(72), Colour(20));
    EXPECT_EQ(BarCell(136), Colour(12));  // health 1234 in 3 digits
    EXPECT_EQ(BarCell(160), Colour(13));
    EXPECT_EQ(BarCell(184), Colour(14));
    EXPECT_EQ(BarCell(296), Colour(25));  // ammunition 5, low

    cl.items = 1 << 20;  // invulnerability
    StatusBar_Draw();
    // The armour field shows 666 in place of 20, each digit being anum_6 with colour 26.
    for (int x : {24, 48, 72}) EXPECT_EQ(BarCell(x), Colour(26)) << x;
    // The test WAD's disc is a black 8 x 8 picture, and this pixel lies in its middle when it is
    // drawn at (0, 176).
    EXPECT_EQ(At(4, 180), kRgbBlack);  // the disc over the armour picture

    // The one-character mod leaves armour number, face and ammunition out.
    TestCore_SetVariable(mod_kiu, "1");
    cl.items = 0;
    // Wipes the previous frame, so that no digit or disc from it can be mistaken for new drawing.
    Clear();
    StatusBar_Draw();
    // Fields left out show the bar picture, not the cleared black; health stays, with its middle
    // digit 3 in colour 13.
    EXPECT_EQ(BarCell(72), Colour(50));
    EXPECT_EQ(BarCell(112), Colour(50));
    EXPECT_EQ(BarCell(296), Colour(50));
    EXPECT_EQ(BarCell(160), Colour(13));
}

TEST_F(StatusBar, WeaponsFlashForASecondAfterThePickUp) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    TestCore_SetVariable(sbar_weaponsalpha, "1");
    cl.stats[Stat::Health] = 100;
    cl.items = 1;  // the shotgun
    // The flash moves on every tenth of a second through five pictures and starts over: 0.3 s is
    // step 3, inva4, colour 43; 0.75 s is step 7, 7 % 5 = 2, inva3, colour 42, even though the
    // weapon is selected. After 2 s the selection decides between 46 and 45.
    const struct {
        float ago;
        int active;
        std::uint8_t colour;
    } cases[] = {{0.3f, 0, 43}, {0.05f, 0, 40}, {0.75f, 1, 42}, {2, 1, 46}, {2, 0, 45}};
    for (const auto& c : cases) {
        cl.item_gettime[0] = static_cast<float>(cl.time - c.ago);
        cl.stats[Stat::ActiveWeapon] = c.active;
        StatusBar_Draw();
        // The weapon row is 16 pixels high and sits right above the bar; this is the middle of its
        // first cell.
        EXPECT_EQ(At(12, 176 - 16 + 8), Colour(c.colour)) << c.ago;
    }
}

struct beat_t {
    double time;
    float volume;
};
// Global because the hook that fills it captures nothing; emptied before each case.
std::vector<beat_t> beats;

TEST_F(StatusBar, HeartbeatFollowsTheHealth) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    TestCore_SetVariable(r_hearthbeat, "1");
    screen_hooks.sound_exists = [](const char* name) { return std::string(name) == "beat1.wav"; };
    screen_hooks.play_sound = [](const char*, const Vec3&, float volume, float attenuation) {
        EXPECT_EQ(attenuation, 1.0f);
        beats.push_back({cl.time, volume});
    };
    // The beat interval is 0.008 s per health point: 5 * 0.008 = 0.04 and 80 * 0.008 = 0.64.
    // Health of zero or less must stay silent, so the last row's 90.5 is just a long wait.
    const struct {
        int health;
        float volume;
        double interval;
    } cases[] = {{5, 1.0f, 0.04}, {80, 0.3f, 0.64}, {-3, 0, 90.5}};
    for (const auto& c : cases) {
        cl.stats[Stat::Health] = c.health;
        // Moves past any beat still due from the case before, so the first draw beats at once.
        cl.time += 100;
        beats.clear();
        const double start = cl.time;
        StatusBar_Draw();
        // Three draws make two beats: one at the start, none 0.01 s before the interval is over,
        // and one 0.001 s after it.
        cl.time = start + c.interval - 0.01;
        StatusBar_Draw();
        cl.time = start + c.interval + 0.001;
        StatusBar_Draw();
        if (c.health <= 0) {
            EXPECT_TRUE(beats.empty());
            continue;
        }
        // Has to stop the test on a wrong count, since beats[0] is read next.
        ASSERT_EQ(beats.size(), 2u) << c.health;
        EXPECT_FLOAT_EQ(beats[0].volume, c.volume);
        EXPECT_DOUBLE_EQ(beats[0].time, start);
    }
}

}  // namespace
