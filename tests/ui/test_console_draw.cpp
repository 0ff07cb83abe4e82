#include "ui/console_draw.h"

#include "client/console_line.h"
#include "core/hooks.h"
#include "core/host_clock.h"
#include "ui_env.h"

namespace {

constexpr std::array<int, 3> kBackdrop{0, 0, 255};  // the test's console background

class ConsoleDraw : public UiTest {
protected:
    bool Start() {
        if (!StartDrawing(320, 200)) return false;
        core_hooks.real_clock = [] { return host_realclock; };
        Key_ResetEditLines();
        host_realclock = 10;
        return true;
    }
};

TEST_F(ConsoleDraw, PanelShowsTheNewestLinesAboveTheEditLine) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    Con_WriteText("older\n");
    Con_WriteText("&f9000 R&rxW\n");
    key_dest = KeyDest::Console;
    Con_DrawPanel(100, true);
    // Ten rows from y = 4: the newest line on the last one (y 76), the one before above it.
    EXPECT_EQ(At(8 + 4, 76 + 4), kRgbRed);
    EXPECT_EQ(At(16 + 4, 76 + 4), kRgbWhite);  // "&rx" takes no cells
    EXPECT_EQ(At(24 + 4, 76 + 4), kBackdrop);
    EXPECT_EQ(At(8 + 4, 68 + 4), kRgbWhite);
    EXPECT_EQ(At(8 + 4, 84 + 4), kRgbWhite);  // the prompt of the edit line
    EXPECT_EQ(At(300, 50), kBackdrop);
    EXPECT_EQ(At(300, 150), kRgbBlack);
    EXPECT_EQ(con.visible_height, 100);

    // Scrolled back, the two lowest rows stay free and the marks show below the text.
    con.backscroll = 1;
    Clear();
    Con_DrawPanel(100, false);
    EXPECT_EQ(At(8 + 4, 60 + 4), kRgbWhite);  // "older", one line back, on the last text row
    EXPECT_EQ(At(8 + 4, 68 + 4), kRgbWhite);  // a '^'
    EXPECT_EQ(At(8 + 4, 76 + 4), kBackdrop);
    EXPECT_EQ(At(8 + 4, 84 + 4), kBackdrop);
}

TEST_F(ConsoleDraw, NotifyLinesLastTheirTimeAndChatFollows) {
    if (!Start()) GTEST_SKIP() << "no GL display";
    Con_WriteText("note\n");
    key_dest = KeyDest::Game;
    host_realclock = 12.9;
    Con_DrawNotifyLines();
    EXPECT_EQ(At(8 + 4, 4), kRgbWhite);
    EXPECT_EQ(scr.notify_height, 8);
    Clear();
    host_realclock = 13.1;
    Con_DrawNotifyLines();
    EXPECT_EQ(At(8 + 4, 4), kRgbBlack);

    key_dest = KeyDest::Message;
    Con_DrawNotifyLines();
    // "say:" at x = 8, the chat text from 8 x 4 + 16, then the cursor.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(At(8 + 8 * k + 4, 4), kRgbWhite) << k;
    EXPECT_EQ(At(48 + 4, 4), kRgbWhite);
}

}  // namespace
