// The effects in the real windowed game: the client's three programs are loaded and called,
// and each family of effects shows in a screenshot taken where the sample level puts it (the
// torch, the rocket's trail and burst with its sparks, the forge's lightning arc, the rain over
// the meadow, the pool under the courtyard's sky). One start serves every check.
#include "support/game_window.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

// The show spots of "start" that impulses 11 to 15 go to.
enum Spot : int { kCourtyard = 11, kMeadow = 12, kHallStart = 13, kForge = 14, kHallSide = 15 };

// A rectangle of a screenshot.
struct Area {
    int x, y, w, h;
};

// The pixels of `area` whose colour passes `test`.
int Count(const Picture& picture, const Area& area, const std::function<bool(const Picture::Colour&)>& test) {
    int count = 0;
    for (int row = area.y; row < area.y + area.h; ++row)
        for (int column = area.x; column < area.x + area.w; ++column) count += test(picture.at(column, row));
    return count;
}

// The pixels of `area` that differ clearly between two pictures.
int Changed(const Picture& a, const Picture& b, const Area& area) {
    int count = 0;
    for (int row = area.y; row < area.y + area.h; ++row)
        for (int column = area.x; column < area.x + area.w; ++column) {
            const Picture::Colour p = a.at(column, row), q = b.at(column, row);
            count += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 60;
        }
    return count;
}

// Fire: red high, green well below it, little blue.
bool Fiery(const Picture::Colour& c) {
    return c.r > 200 && c.g > 90 && c.g < c.r - 30 && c.b < c.g;
}
// The yellow of a spark.
bool Sparkling(const Picture::Colour& c) {
    return c.r > 200 && c.g > 170 && c.b < 140;
}
// Near white: every channel bright.
bool Glaring(const Picture::Colour& c) {
    return c.r > 200 && c.g > 200 && c.b > 200;
}

// Goes to a show spot, then puts the console away so that the effects run (they hold still
// while the console has the keys), and lets them build up.
::testing::AssertionResult GoTo(GameWindow& game, int spot, double settle = 0.6) {
    if (auto went = game.Command("impulse " + std::to_string(spot) + "; echo went", "went"); !went)
        return went;
    game.CloseConsole();
    Pause(settle);
    return ::testing::AssertionSuccess();
}

TEST(GameSystem, ClientProgramsAreCalledAndEveryFamilyOfEffectsShows) {
    START_DISPLAY_OR_SKIP(display);
    GameWindow game(display);
    {
        const GameWindow::Mark mark = game.Here();
        // Lines typed as the console goes away land in the game: without the chat keys they
        // cannot start a chat line that would swallow the next ones.
        ASSERT_TRUE(game.Start({"+set", "cl_fxprog", "1", "+unbind", "t", "+unbind", "y", "+map", "start"}));
        ASSERT_TRUE(game.WaitFor(kLevelEntered, mark, kStartSeconds)) << game.Since({});
    }

    // The console program is told of its loading, of the new level and of the precache; the
    // HUD program hears of the status numbers that the level's start sets.
    ASSERT_TRUE(game.OpenConsole());
    {
        const std::string log = game.Since({});
        for (const char* line : {"conproc: loaded", "conproc: new map", "conproc: precache", "clhud: stat "})
            EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    // The command it registered passes its arguments; the frames it counted come from its
    // call on every refresh.
    {
        const GameWindow::Mark mark = game.Here();
        ASSERT_TRUE(game.Command("fxinfo one two", "conproc: fxinfo one two, frames "));
        const std::string text = game.Since(mark);
        int frames = 0;
        std::sscanf(text.c_str() + text.find("frames ") + 7, "%d", &frames);
        EXPECT_GT(frames, 10) << text;
    }
    // The rocket launcher fires from the start; the second key also steps aside to the hall's
    // south side, from where the rocket is seen crossing the hall.
    ASSERT_TRUE(game.Command("bind k \"impulse 2; +attack; wait; wait; -attack\"", "]bind k"));
    ASSERT_TRUE(game.Command("bind j \"impulse 2; +attack; wait; wait; -attack; impulse 15\"", "]bind j"));

    // The torch on the north pillar burns, seen from the start.
    Picture start;
    ASSERT_TRUE(GoTo(game, kHallStart));
    ASSERT_TRUE(game.Screenshot(start, "torch"));
    EXPECT_GT(Count(start, {30, 250, 60, 70}, Fiery), 60);

    // The rocket's burst at the door: the fireball, and the effects program's line for it.
    {
        const GameWindow::Mark mark = game.Here();
        game.Key("k");
        ASSERT_TRUE(game.WaitFor("fx: explosion at", mark, 5)) << game.Since(mark);
        Picture burst, sparks;
        ASSERT_TRUE(game.Screenshot(burst, "explosion"));
        ASSERT_TRUE(game.Screenshot(sparks, "sparks"));
        const Area door{340, 220, 120, 140};
        EXPECT_GT(Count(burst, door, Glaring) + Count(burst, door, Fiery), 200);
        EXPECT_LT(Count(start, door, Glaring) + Count(start, door, Fiery), 20);
        // The burst's sparks (the second particle system, fed by the client and by the effects
        // program) fly out yellow around it.
        const Area around{250, 150, 300, 250};
        EXPECT_GT(Count(sparks, around, Sparkling), Count(start, around, Sparkling) + 150);
    }

    // The rocket's trail crossing the hall, against the same view without it.
    {
        Picture before, after;
        ASSERT_TRUE(GoTo(game, kHallSide, 2.5));
        ASSERT_TRUE(game.Screenshot(before, "hall_side"));
        ASSERT_TRUE(GoTo(game, kHallStart));
        game.Key("j");
        Pause(0.3);
        ASSERT_TRUE(game.Screenshot(after, "rocket_trail"));
        EXPECT_GT(Changed(before, after, {0, 285, 800, 45}), 300);
    }

    // The rain over the meadow: pale streaks that move against its dusk sky between two shots
    // (below the console's notice lines, which change too).
    {
        Picture meadow, later;
        ASSERT_TRUE(GoTo(game, kMeadow, 1.5));
        ASSERT_TRUE(game.Screenshot(meadow, "rain"));
        ASSERT_TRUE(game.Screenshot(later, "rain_later"));
        EXPECT_GT(Changed(meadow, later, {0, 24, 800, 276}), 150);
    }

    // The courtyard: the sky's purple and the pool's water.
    {
        Picture courtyard;
        ASSERT_TRUE(GoTo(game, kCourtyard));
        ASSERT_TRUE(game.Screenshot(courtyard, "courtyard"));
        const auto purple = [](const Picture::Colour& c) { return c.r > c.g + 15 && c.b > c.g + 15; };
        const auto water = [](const Picture::Colour& c) { return c.g > c.r + 25 && c.b > c.r + 20; };
        const Area sky{150, 40, 400, 150}, pool{120, 490, 330, 60};
        EXPECT_GT(Count(courtyard, sky, purple), 30000);
        EXPECT_GT(Count(courtyard, pool, water), 2500);  // waves and rain cover some of it
        // The hall from the start has neither.
        EXPECT_LT(Count(start, sky, purple) + Count(start, pool, water), 500);
    }

    // The forge's arc of lightning along the lava channel. Last, as the forge's crawler comes
    // for the player there.
    {
        Picture forge;
        ASSERT_TRUE(GoTo(game, kForge));
        ASSERT_TRUE(game.Screenshot(forge, "lightning_arc"));
        EXPECT_GT(Count(forge, {0, 150, 800, 250}, Glaring), 150);
    }

    // Quitting needs no confirmation.
    const GameWindow::Mark mark = game.Here();
    EXPECT_TRUE(game.Command("quit", "]quit"));
    EXPECT_EQ(game.WaitExit(kCommandSeconds), 0) << game.Since(mark) << game.Output();
}

}  // namespace
