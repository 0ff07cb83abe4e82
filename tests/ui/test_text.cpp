#include "ui/text.h"

#include "client/client.h"
#include "client/keys.h"
#include "core/host_clock.h"
#include "ui/dialog.h"
#include "ui/screen.h"
#include "ui_env.h"

#include <string>
#include <vector>

namespace {

class Text : public UiTest {
protected:
    // The colour of character cell `k` of a row drawn at (0, y).
    static std::array<int, 3> Cell(int k, int y = 0) { return At(8 * k + 4, y + 4); }
};

TEST_F(Text, ColourCodesColourAndHideThemselves) {
    UI_DRAWING_OR_SKIP(256, 64);
    const std::array<int, 3> off = kRgbBlack, white = kRgbWhite, red = kRgbRed;
    struct Case {
        const char* text;
        std::vector<std::array<int, 3>> cells;
    };
    const Case cases[] = {
        {"A&f9000 BC", {white, red, red, off}},
        {"&x", {white, white, off}},
        {"A&f90", {white, off}},  // ends inside a code
        {" &f9000 *Fail&r\n", {off, red, red, red, red, red, off}},
        // The character after a code is drawn as it stands, even an '&'.
        {"&f9000 &f0900 A", {red, red, red, red, red, red, off, red}},
    };
    for (const Case& c : cases) {
        Clear();
        Draw_TextString(0, 0, c.text, 0);
        for (std::size_t k = 0; k < c.cells.size(); ++k)
            EXPECT_EQ(Cell(static_cast<int>(k)), c.cells[k]) << c.text << " cell " << k;
    }
    // A length stops the string early; the drawers leave the colour white.
    Clear();
    Draw_TextString(0, 8, "&f0090 ABCD", 9);
    EXPECT_EQ(Cell(1, 8), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(Cell(2, 8), off);
    float colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0] + colour[1] + colour[2] + colour[3], 4);
}

TEST_F(Text, CentrePrintLastsItsTimeAndStaysInIntermission) {
    UI_DRAWING_OR_SKIP(160, 100);
    key_dest = KeyDest::Game;
    cl.time = 10;
    SCR_SetCenterText("AB");
    EXPECT_EQ(scr_center.lines, 1);
    const int x = (160 - 16) / 2, y = 35;
    host_frameseconds = 1.5;
    SCR_DrawCenterPrintIfDue();
    EXPECT_EQ(At(x + 12, y + 4), kRgbWhite);
    Clear();
    SCR_DrawCenterPrintIfDue();  // 2 s have passed
    EXPECT_EQ(At(x + 12, y + 4), kRgbBlack);
    cl.intermission = INTERMISSION_SCORES;  // which also types the text out
    cl.time = 11;
    SCR_DrawCenterPrintIfDue();
    EXPECT_EQ(At(x + 12, y + 4), kRgbWhite);
}

TEST_F(Text, TypewriterStyleCountsTheSkippedPrefix) {
    UI_DRAWING_OR_SKIP(160, 100);
    cl.time = 3;
    SCR_SetCenterText("/TABCDEFGHIJ");
    const int x0 = (160 - 12 * 8) / 2, y = 35;
    SCR_DrawCenterPrint();
    for (int j = 0; j < 12; ++j) EXPECT_EQ(At(x0 + 8 * j + 4, y + 4), kRgbBlack) << j;
    cl.time = 4;
    SCR_DrawCenterPrint();
    for (int j = 2; j < 12; ++j) EXPECT_EQ(At(x0 + 8 * j + 4, y + 4), j <= 8 ? kRgbWhite : kRgbBlack) << j;
}

TEST_F(Text, PrefixStylesSkipTheFirstCharactersOfEveryLine) {
    UI_DRAWING_OR_SKIP(160, 100);
    SCR_SetCenterText("/AXY\nPQRS");
    SCR_DrawCenterPrint();
    // Line one at 0.4 x 100 + 35, line two 8 lower; characters from x = 20, 8 apart.
    EXPECT_EQ(At(20 + 4, 75 + 4), kRgbBlack);
    EXPECT_EQ(At(20 + 16 + 4, 75 + 4), kRgbWhite);
    EXPECT_EQ(At(20 + 4, 83 + 4), kRgbBlack);
    EXPECT_EQ(At(20 + 8 + 4, 83 + 4), kRgbBlack);
    EXPECT_EQ(At(20 + 24 + 4, 83 + 4), kRgbWhite);
}

std::vector<int> queued_keys;
int pumps = 0;

TEST(Prompt, OnlyALowerCaseAnswerOrEscapeEndsIt) {
    TestCore_Start();
    screen_hooks.pump_messages = [] {
        ++pumps;
        if (queued_keys.empty()) return;
        Key_HandleEvent(queued_keys.front(), true);
        queued_keys.erase(queued_keys.begin());
    };
    cl_link.state = ca_dedicated;
    EXPECT_EQ(SCR_AskYesNo("Quit?"), 1);
    EXPECT_EQ(pumps, 0);

    cl_link.state = ca_disconnected;
    struct Case {
        std::vector<int> keys;
        int answer;
        int pumps;
    };
    const Case cases[] = {
        {{'Y', 'x', 'y'}, 1, 3},
        {{'N', 0, 'n'}, 0, 3},
        {{Key::Escape}, 0, 1},
    };
    for (const Case& c : cases) {
        queued_keys = c.keys;
        pumps = 0;
        EXPECT_EQ(SCR_AskYesNo("Quit?"), c.answer);
        EXPECT_EQ(pumps, c.pumps);
    }

    // Without a way to read the keys the prompt would wait for ever; it answers no.
    screen_hooks.pump_messages = nullptr;
    queued_keys = {'y'};
    EXPECT_EQ(SCR_AskYesNo("Quit?"), 0);
}

}  // namespace
