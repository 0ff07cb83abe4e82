/*
 * Checks the HUD picture table against a 320 x 200 screen: how a placement code and an offset
 * become a position, which slot a tag reaches, and how slots are filled from direct calls, console
 * commands, view text and entities, server messages and the game logic. The tests share the global
 * hud_slots and scr, so expected slot indices depend on the table being cleared and then filled in
 * a known order. Console output is compared as exact text, while drawing is checked by reading
 * single pixels after one frame. Later assertions in a test often rest on slots left by its
 * earlier steps.
 */
#include "ui/hud_slots.h"

#include "assets/model.h"
#include "assets/palette.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/hooks.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/protocol.h"
#include "server/builtins_env.h"
#include "support/console_capture.h"
#include "ui_env.h"
#include "writers/tga.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Offsets are doubles because the local rule takes fractions; the server rule gets them cast to
// int, which loses nothing as its rows hold whole numbers.
struct placement_case {
    int code;
    double x, y;
    int want_x, want_y;
};

TEST(HudPlacement, ServerRuleMovesThePointAndLocalRuleThePicturesEdges) {
    // The code picks the edge or centre each offset counts from, and 8000 stands for zero offset
    // on a centred axis. Code 4 with 8010, 7990 gives 160 + 10 = 170 and 100 - 10 = 90; code 3
    // with 10, 10 gives 320 - 10 = 310 and 200 - 10 = 190. The codes 9 and -1 act like code 0, the
    // top left corner.
    const placement_case server[] = {
        {0, 10, 20, 10, 20},      {1, 10, 20, 310, 20},   {2, 10, 20, 10, 180},    {3, 10, 10, 310, 190},
        {4, 8010, 7990, 170, 90}, {5, 8000, 20, 160, 20}, {6, 8000, 20, 160, 180}, {7, 10, 8000, 10, 100},
        {8, 10, 8000, 310, 100},  {9, 10, 20, 10, 20},    {-1, 10, 20, 10, 20},
    };
    for (const placement_case& c : server) {
        int x = 0, y = 0;
        HUD_PlaceServer(c.code, static_cast<int>(c.x), static_cast<int>(c.y), kWidth, kHeight, x, y);
        EXPECT_EQ(x, c.want_x) << "server code " << c.code;
        EXPECT_EQ(y, c.want_y) << "server code " << c.code;
    }
    // A 40 x 30 picture: its own right and bottom edges meet the anchor, a centred one is
    // centred on the screen at the offset 2000.
    const placement_case local[] = {
        {0, 10, 20, 10, 20},      {1, 10, 20, 270, 20},   {2, 10, 20, 10, 150},      {3, 10, 10, 270, 160},
        {4, 2000, 2000, 140, 85}, {5, 2000, 20, 140, 20}, {6, 2000, 20, 140, 150},   {7, 10, 2000, 10, 85},
        {8, 10, 2000, 270, 85},   {12, 10, 20, 10, 20},   {1, 10.5, 20.75, 269, 20},
    };
    // The picture's size comes off as well: code 1 with x 10 gives 320 - 10 - 40 = 270, and code 4
    // with 2000 gives 160 - 20 = 140. The last row shows that the fraction is dropped after the
    // sum, since 320 - 10.5 - 40 = 269.5 becomes 269. An unlisted code such as 12 again falls back
    // to the top left.
    for (const placement_case& c : local) {
        int x = 0, y = 0;
        HUD_PlaceLocal(c.code, c.x, c.y, 40, 30, kWidth, kHeight, x, y);
        EXPECT_EQ(x, c.want_x) << "local code " << c.code;
        EXPECT_EQ(y, c.want_y) << "local code " << c.code;
    }
}

class HudSlots : public UiTest {
protected:
    // Tests that call StartCore call this again afterwards, so that they begin with an empty table
    // and the 320 x 200 screen whatever the startup left there.
    void SetUp() override {
        std::memset(hud_slots, 0, sizeof hud_slots);
        scr.width = kWidth;
        scr.height = kHeight;
    }
    static int ActiveCount() {
        int count = 0;
        for (const hudslot_t& slot : hud_slots) count += slot.active ? 1 : 0;
        return count;
    }
    // Runs one console line and returns what it printed. The mark is taken before the command, so
    // earlier output stays out of the result.
    std::string Run(const std::string& line) {
        const int mark = con.current;
        Cmd_RunLine(line.c_str(), CmdSource::Command);
        // Closes a line the command may have left open. When the command ended its own line this
        // adds an empty one, which is taken off again below, so both kinds of output end in a
        // single line feed.
        Con_Write("\n");
        std::string text = Since(mark);
        // The closing line feed of the capture.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\n\n") == 0) text.pop_back();
        return text;
    }
};

TEST_F(HudSlots, ShowReplacesItsTagInPlaceAndAFullTableIgnoresNewTags) {
    HUD_Show(0, "a", "gfx/a.lmp", 1, 2);
    HUD_Show(0, "b", "gfx/b.lmp", 3, 4);
    hud_slots[0].alpha = 0.25f;
    // Set by hand to show that a plain show on the same tag clears it; a reused slot that kept the
    // flag would be dropped after the next frame.
    hud_slots[0].one_frame = 1;
    HUD_Show(3, "a", "gfx/c.lmp", 10, 10);
    EXPECT_STREQ(hud_slots[0].picture, "gfx/c.lmp");
    EXPECT_EQ(hud_slots[0].x, 310);
    EXPECT_EQ(hud_slots[0].y, 190);
    EXPECT_EQ(hud_slots[0].one_frame, 0);
    EXPECT_STREQ(hud_slots[1].tag, "b");
    EXPECT_EQ(ActiveCount(), 2);

    int px = 0, py = 0;
    // Both axes of code 4 are centred and 8000 means no offset, so the answer is the middle of the
    // screen, 160, 100.
    HUD_ShowExtended(4, "a", "gfx/d.lmp", 8000, 8000, kHudRepeated, 3, 5, 6, &px, &py);
    EXPECT_EQ(px, 160);
    EXPECT_EQ(py, 100);
    const hudslot_t& a = hud_slots[0];
    EXPECT_EQ(a.kind, kHudRepeated);
    EXPECT_EQ(a.count, 3);
    EXPECT_EQ(a.step_x, 5);
    EXPECT_EQ(a.step_y, 6);
    EXPECT_EQ(a.alpha, 0.25f);  // the extended show leaves the alpha field alone

    // Slots 0 and 1 hold "a" and "b", so filling from 2 takes exactly the rest.
    for (int i = 2; i < kMaxHudSlots; ++i) HUD_Show(0, ("t" + std::to_string(i)).c_str(), "gfx/t.lmp", i, 0);
    EXPECT_EQ(ActiveCount(), kMaxHudSlots);
    HUD_ShowExtended(1, "new", "gfx/n.lmp", 1, 1, 0, 0, 0, 0, &px, &py);
    EXPECT_EQ(px, 319);  // placed and answered even when no slot takes it
    HUD_Show(0, "new", "gfx/n.lmp", 1, 1);
    for (const hudslot_t& slot : hud_slots) EXPECT_STRNE(slot.tag, "new");
    HUD_Show(0, "b", "gfx/b2.lmp", 0, 0);  // a tag in use still updates
    EXPECT_STREQ(hud_slots[1].picture, "gfx/b2.lmp");
}

TEST_F(HudSlots, LongTagsAndPicturesAreCutToTheirFieldsAndStillFound) {
    const std::string tag(100, 'g');
    const std::string picture(300, 'p');
    HUD_Show(0, tag.c_str(), picture.c_str(), 0, 0);
    EXPECT_EQ(std::string(hud_slots[0].tag), tag.substr(0, kHudTagSize - 1));
    EXPECT_EQ(std::string(hud_slots[0].picture), picture.substr(0, kHudPictureSize - 1));
    // The lookup has to match the full 100-character tag with the shortened one in the slot. If it
    // compared them whole, this call would take a second slot and the count would be 2.
    HUD_Show(0, tag.c_str(), "gfx/x.lmp", 0, 0);
    EXPECT_EQ(ActiveCount(), 1);
    HUD_ChangePicture(tag.c_str(), picture.c_str());
    EXPECT_EQ(std::string(hud_slots[0].picture), picture.substr(0, kHudPictureSize - 1));
    HUD_Hide(tag.c_str());
    EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(HudSlots, HideMoveAndChangeTakeTheFirstActiveSlotWithTheTag) {
    // Slots are written directly because HUD_Show would update the first "twin" and never create a
    // second.
    for (int i : {0, 1, 2}) {
        hud_slots[i].active = 1;
        Com_StrCopyTo(hud_slots[i].tag, i == 2 ? "other" : "twin");
        Com_StrCopyTo(hud_slots[i].picture, "gfx/old.lmp");
    }
    hud_slots[0].active = 0;  // a free slot with the tag is passed over

    // Code 2 counts y from the bottom: 200 - 9 = 191.
    HUD_Move("twin", 2, 7, 9);
    EXPECT_EQ(hud_slots[1].x, 7);
    EXPECT_EQ(hud_slots[1].y, 191);
    HUD_ChangePicture("twin", "gfx/new.lmp");
    EXPECT_STREQ(hud_slots[1].picture, "gfx/new.lmp");
    EXPECT_STREQ(hud_slots[0].picture, "gfx/old.lmp");
    HUD_Hide("twin");
    EXPECT_EQ(hud_slots[1].active, 0);
    EXPECT_EQ(hud_slots[2].active, 1);

    // Unknown tags must change nothing: slot 2 keeps the x of 0 from the cleared table and its old
    // picture.
    HUD_Move("nobody", 0, 1, 1);
    HUD_ChangePicture("nobody", "gfx/x.lmp");
    HUD_Hide("nobody");
    EXPECT_EQ(hud_slots[2].x, 0);
    EXPECT_STREQ(hud_slots[2].picture, "gfx/old.lmp");
    EXPECT_EQ(ActiveCount(), 1);
    HUD_ClearSlots();
    EXPECT_EQ(ActiveCount(), 0);
}

TEST_F(HudSlots, HudFileCommandsLoadListAndUnload) {
    StartCore();
    SetUp();
    Cmd_AddCommand("loadhud", HUD_LoadFileCmd);
    Cmd_AddCommand("unloadhud", HUD_UnloadCmd);
    Cmd_AddCommand("listhud", HUD_ListCmd);
    std::filesystem::create_directories(game() + "/pics");
    std::vector<std::uint8_t> rgba(40 * 30 * 4, 255);
    ASSERT_TRUE(WriteFileBytes(game() + "/pics/face.tga", TgaBytes(40, 30, rgba)));

    // The file loader uses the local rule with the picture's own size: 320 - 10 - 40 = 270 and 200
    // - 10 - 30 = 160.
    EXPECT_EQ(Run("loadhud face.tga 3 10 10"), "pic pics/face.tga, hudx 270, hudy 160\n");
    const hudslot_t& first = hud_slots[0];
    EXPECT_STREQ(first.tag, "hud");
    EXPECT_STREQ(first.picture, "pics/face.tga");
    EXPECT_EQ(first.kind, kHudPicture);
    EXPECT_EQ(first.alpha, 255.0f);
    EXPECT_EQ(first.one_frame, 0);
    // Centred with the offset: the picture's middle on the screen's middle.
    EXPECT_EQ(Run("loadhud face.tga 4 2000 2000 mid"), "pic pics/face.tga, hudx 140, hudy 85\n");
    // Without a tag argument this is "hud" again, yet it takes a new slot instead of replacing the
    // first, unlike HUD_Show. The listing below therefore has two "hud" lines.
    EXPECT_EQ(Run("loadhud face.tga 0 1 2"), "pic pics/face.tga, hudx 1, hudy 2\n");

    EXPECT_EQ(Run("loadhud gone.tga 0 0 0"), "Pic not found\n");
    // A file the picture cache refuses, also when asked again (the cache keeps the failure).
    ASSERT_TRUE(WriteFileBytes(game() + "/pics/icon.lmp", PictureBytes(2, 2, Solid(2, 2, kRed))));
    EXPECT_EQ(Run("loadhud icon.lmp 0 0 0"), "Cant load the image you request...\nPic not load\n");
    EXPECT_EQ(Run("loadhud icon.lmp 0 0 0"), "Pic not load\n");
    EXPECT_EQ(Run("loadhud face.tga 0 0"),
              "usage: loadhud <hudfile> <org> <px> <py> <tag>\n"
              "       loadhud <hudfile> <org> <px> <py>\n"
              " Default tag is 'hud'\n");
    // Listed in slot order. The refused loads and the usage error in between took no slot.
    EXPECT_EQ(Run("listhud"),
              "hudfile:'hud', x:'270' y:'160'\n"
              "hudfile:'mid', x:'140' y:'85'\n"
              "hudfile:'hud', x:'1' y:'2'\n");
    EXPECT_EQ(Run("unloadhud"), "usage: unloadhud <tag>\n");
    Run("unloadhud hud");  // every slot with the tag
    EXPECT_EQ(ActiveCount(), 1);
    // Freed slots are not closed up: "mid" stays at index 1 after slots 0 and 2 go.
    EXPECT_STREQ(hud_slots[1].tag, "mid");
}

TEST_F(HudSlots, OneFrameSlotsFromTheViewAndTheRenderer) {
    StartCore();
    SetUp();
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/menudot1.lmp", PictureBytes(16, 24, Solid(16, 24, kRed))));
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/mark.lmp", PictureBytes(10, 20, Solid(10, 20, kRed))));
    // Occupies slot 0, so the text lands in slot 1 and the entity in slot 2.
    hud_slots[0].active = 1;

    // Code 3 with offsets 10, 10 and the 16 x 24 menu dot gives 320 - 10 - 16 = 294 and 200 - 10 -
    // 24 = 166. The text itself is kept in the slot's picture field.
    HUD_AddTextSlot(10, 10, 3, 0.5f, "speed");
    const hudslot_t& text = hud_slots[1];
    EXPECT_EQ(text.kind, kHudText);
    EXPECT_STREQ(text.picture, "speed");
    EXPECT_EQ(text.x, 320 - 26);  // placed with the size of the menu dot
    EXPECT_EQ(text.y, 200 - 34);
    EXPECT_EQ(text.alpha, 0.5f);
    EXPECT_EQ(text.one_frame, 1);

    static modelslot_t picture_model;
    Com_StrCopyTo(picture_model.name, "gfx/mark.lmp");
    static clentity_t entity;
    entity.model = &picture_model;
    // An entity carries its placement in its origin: x and y are the offsets and z is the code.
    // With the 10-pixel-wide picture, 2000 gives 160 - 5 = 155, and y stays 5 from the top.
    entity.origin = Vec3(2000, 5, kHudTopCentre);
    entity.alpha = 0.75f;
    HUD_AddEntitySlot(&entity);
    const hudslot_t& mark = hud_slots[2];
    EXPECT_STREQ(mark.picture, "gfx/mark.lmp");
    EXPECT_EQ(mark.x, 155);
    EXPECT_EQ(mark.y, 5);
    EXPECT_EQ(mark.kind, kHudAlphaField);
    EXPECT_EQ(mark.alpha, 0.75f);
    EXPECT_EQ(mark.one_frame, 1);
}

class HudDraw : public HudSlots {};

TEST_F(HudDraw, KindsDrawWhereAskedAndOneFrameSlotsGoAfterOneFrame) {
    UI_DRAWING_OR_SKIP(64, 48);
    ASSERT_TRUE(WriteFileBytes(game() + "/gfx/box.lmp", PictureBytes(4, 4, Solid(4, 4, kRed))));
    // Each copy moves on by the step 8, 1, so the three land at 2,2 then 10,3 then 18,4. A fourth
    // would cover 26,5, which is checked to be black.
    HUD_ShowExtended(0, "row", "gfx/box.lmp", 2, 2, kHudRepeated, 3, 8, 1, nullptr, nullptr);
    HUD_ShowExtended(0, "none", "gfx/box.lmp", 2, 30, kHudRepeated, 0, 8, 0, nullptr, nullptr);
    HUD_Show(0, "plain", "gfx/box.lmp", 40, 30);
    HUD_Show(0, "lost", "gfx/missing.lmp", 50, 2);
    hud_slots[3].one_frame = 1;  // a picture that cannot load still goes after its frame
    HUD_AddTextSlot(30, 10, 0, 1, "A");
    HUD_DrawSlots();

    EXPECT_EQ(At(2, 2), kRgbRed);
    EXPECT_EQ(At(10, 3), kRgbRed);
    EXPECT_EQ(At(18, 4), kRgbRed);
    EXPECT_EQ(At(26, 5), kRgbBlack);  // three copies only
    EXPECT_EQ(At(3, 31), kRgbBlack);  // a count below 1 draws nothing
    EXPECT_EQ(At(41, 31), kRgbRed);
    EXPECT_EQ(At(33, 13), kRgbWhite);  // the text's glyph (a full white cell)
    EXPECT_EQ(hud_slots[3].active, 0);
    EXPECT_EQ(hud_slots[4].active, 0);
    // The slots "row", "none" and "plain" remain; a repeat count of 0 draws nothing but does not
    // free its slot.
    EXPECT_EQ(ActiveCount(), 3);
}

// The messages as the client reads them: each payload is read whole whether or not a slot
// takes it, so the message after it still parses.
TEST(HudMessages, EveryPayloadIsReadWholeAndTheNextMessageParses) {
    // Static storage, because the global net_message is attached to this buffer and keeps pointing
    // at it after the test returns.
    static std::uint8_t incoming[kNetMessageSize];
    static std::uint8_t colour_map[kTranslationSize];
    Printed([] {
        TestCore_Start();
        CL_ClientStartup();
    });
    host_colormap = colour_map;
    core_hooks.server_active = [] { return true; };
    // The parser reaches the HUD through these hooks, so the messages below act on the real slot
    // table.
    cl_hooks.hud_show = HUD_Show;
    cl_hooks.hud_hide = HUD_Hide;
    cl_hooks.hud_move = HUD_Move;
    cl_hooks.hud_change = HUD_ChangePicture;
    cl_hooks.hud_show_extended = HUD_ShowExtended;
    SZ_Attach(net_message, incoming, kNetMessageSize);
    cl_link.state = ca_connected;
    scr.width = kWidth;
    scr.height = kHeight;
    // Starts at 1 to leave slot 0 for the message tagged "first"; after that one the table is
    // full.
    for (int i = 1; i < kMaxHudSlots; ++i) {
        hud_slots[i].active = 1;
        Com_StrCopyTo(hud_slots[i].tag, ("busy" + std::to_string(i)).c_str());
    }

    std::vector<std::uint8_t> storage(kNetMessageSize);
    sizebuf m;
    SZ_Attach(m, storage.data(), static_cast<int>(storage.size()));
    MSG_PutByte(m, Svc::ChangeLmpPicture);  // no such tag
    MSG_PutString(m, "nobody");
    MSG_PutString(m, "gfx/unused.lmp");
    MSG_PutByte(m, Svc::ShowLmp);
    MSG_PutString(m, "first");
    MSG_PutString(m, "gfx/one.lmp");
    MSG_PutShort(m, 4);
    MSG_PutShort(m, 5);
    // The field order differs between messages: here the placement code comes before the tag, in
    // PlaceLmp it follows the tag, and ShowLmp carries none. A reader using one order for all
    // would lose its place in the stream.
    MSG_PutByte(m, Svc::ShowLmpExtended);  // the table is full now
    MSG_PutByte(m, kHudBottomRight);
    MSG_PutString(m, "extra");
    MSG_PutString(m, "gfx/two.lmp");
    for (int value : {10, 10}) MSG_PutShort(m, value);
    MSG_PutByte(m, kHudRepeated);
    for (int value : {2, 3, 4}) MSG_PutShort(m, value);
    // Moves "first" from where ShowLmp put it to 320 - 20 = 300, 30, and leaves its picture alone.
    MSG_PutByte(m, Svc::PlaceLmp);
    MSG_PutString(m, "first");
    MSG_PutByte(m, kHudTopRight);
    MSG_PutShort(m, 20);
    MSG_PutShort(m, 30);
    // "busy9" already has slot 9, so this succeeds although the table is full, with y at 200 - 2 =
    // 198.
    MSG_PutByte(m, Svc::UpdateLmp);
    MSG_PutByte(m, kHudBottomLeft);
    MSG_PutString(m, "busy9");
    MSG_PutString(m, "gfx/nine.lmp");
    MSG_PutShort(m, 1);
    MSG_PutShort(m, 2);
    // Last in the stream, so slot 7 is freed only if every payload before it was read to its exact
    // length.
    MSG_PutByte(m, Svc::HideLmp);
    MSG_PutString(m, "busy7");
    std::memcpy(incoming, m.data, static_cast<std::size_t>(m.cursize));
    net_message.cursize = m.cursize;
    // The one line printed answers the extended show, 320 - 10 and 200 - 10, even though no slot
    // took that picture.
    EXPECT_EQ(Printed([] { CL_ParseServerMessage(); }), " x: 310, y: 190 \n");

    EXPECT_STREQ(hud_slots[0].tag, "first");
    EXPECT_STREQ(hud_slots[0].picture, "gfx/one.lmp");
    EXPECT_EQ(hud_slots[0].x, 300);
    EXPECT_EQ(hud_slots[0].y, 30);
    for (const hudslot_t& slot : hud_slots) EXPECT_STRNE(slot.tag, "extra");
    EXPECT_STREQ(hud_slots[9].picture, "gfx/nine.lmp");
    EXPECT_EQ(hud_slots[9].y, 198);
    EXPECT_EQ(hud_slots[7].active, 0);
    host_colormap = nullptr;
}

// The game logic's "loadhud": its own parameters, a picture under pics/ and its tag.
class HudBuiltin : public BuiltinEnv {};

TEST_F(HudBuiltin, LoadsAPictureWithTheGivenTagOrSaysItCannot) {
    Start();
    GL_TextureManagerInit();
    sys_dedicated = false;
    const auto palette = TestPalette();
    VID_BuildPalette(palette.data());
    pf_hooks.hud_load = HUD_LoadFile;
    // This fixture does not derive from HudSlots, so the table and the screen size are set here.
    std::memset(hud_slots, 0, sizeof hud_slots);
    scr.width = kWidth;
    scr.height = kHeight;
    std::filesystem::create_directories(game_path("pics"));
    std::vector<std::uint8_t> rgba(40 * 30 * 4, 255);
    ASSERT_TRUE(WriteFileBytes(game_path("pics/face.tga"), TgaBytes(40, 30, rgba)));

    const int mark = con.current;
    // The builtin takes the tag second, before the code and offsets, whereas the console command
    // takes it last.
    Call(183, {"face.tga", "badge", kHudBottomRight, 10, 10});
    Call(183, {"none.tga", "gone", 0, 0, 0});
    Con_Write("\n");
    std::string printed;
    for (int line = mark + 1; line <= con.current; ++line) {
        // Console text is a ring of fixed-width rows without terminators, so a line number is
        // wrapped by totallines and exactly linewidth characters are copied.
        std::string text(con.text + static_cast<std::size_t>(line % con.totallines) * con.linewidth,
                         con.linewidth);
        // Strips the padding. On a blank row find_last_not_of returns npos, and adding 1 wraps to
        // 0, so the whole row is erased and leaves an empty string.
        text.erase(text.find_last_not_of(' ') + 1);
        // File search messages are left out, so the expected text does not depend on them; the
        // prefix is 10 characters long.
        if (text.compare(0, 10, "FindFile: ") != 0) printed += text + "\n";
    }
    EXPECT_EQ(printed,
              "hello from loadhud\npic pics/face.tga, hudx 270, hudy 160\n"
              "hello from loadhud\nDraw_CachePic: failed to load 'pics/none.tga'Pic not load\n\n");
    EXPECT_STREQ(hud_slots[0].tag, "badge");
    EXPECT_STREQ(hud_slots[0].picture, "pics/face.tga");
    EXPECT_EQ(hud_slots[0].alpha, 255.0f);
    // The failed load printed its message but took no slot.
    EXPECT_EQ(hud_slots[1].active, 0);
}

}  // namespace
