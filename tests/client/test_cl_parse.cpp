// The reader of the server's messages: what well-formed messages do to the client state, and
// that malformed ones end the connection with the right error instead of reaching outside a
// table.
#include "client/cl_parse.h"
#include "client/cl_world.h"

#include "assets/palette.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/hooks.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/net_env.h"
#include "net/protocol.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/errors.h"
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Slots 0 and 1 exist, and 2 is the first number out of range. The malformed messages below use it
// as such.
constexpr int kTestPlayers = 2;

// net_message is attached to this array in SetUp, and Parse copies each message into it.
std::uint8_t incoming[kNetMessageSize];
// Maps each colour to itself, modulo 256. Tests also compare its address, to see that an entity
// uses the standard map and not a player's own.
std::uint8_t colour_map[kTranslationSize];

// A server message being written.
struct outgoing {
    // buf points into this vector, so the two belong together and an outgoing is not to be copied.
    std::vector<std::uint8_t> storage = std::vector<std::uint8_t>(kNetMessageSize);
    sizebuf buf;
    outgoing() { SZ_Attach(buf, storage.data(), static_cast<int>(storage.size())); }
};

using writer = std::function<void(sizebuf&)>;

// Writes the message that starts a level: protocol, player count, level name, then the model names
// and the sound names. The defaults give two empty lists.
void PutServerInfo(sizebuf& m, int protocol, int players, const std::vector<std::string>& models = {},
                   const std::vector<std::string>& sounds = {}) {
    MSG_PutByte(m, Svc::ServerInfo);
    MSG_PutLong(m, protocol);
    MSG_PutByte(m, players);
    MSG_PutByte(m, 0);
    MSG_PutString(m, "The Test Hall");
    for (const std::string& name : models) MSG_PutString(m, name.c_str());
    // A lone zero byte reads as an empty name, which ends the list. Without it the sound names
    // would be taken for more models.
    MSG_PutByte(m, 0);
    for (const std::string& name : sounds) MSG_PutString(m, name.c_str());
    MSG_PutByte(m, 0);
}

// Parses what `write` puts in one message.
void Parse(const writer& write) {
    outgoing out;
    write(out.buf);
    // Bytes of earlier, longer messages stay in the array behind this one. Only cursize tells the
    // parser where the message ends, and the truncated messages below depend on it being exact.
    std::memcpy(incoming, out.buf.data, static_cast<std::size_t>(out.buf.cursize));
    net_message.cursize = out.buf.cursize;
    CL_ParseServerMessage();
}

class ClientParse : public testing::Test {
protected:
    // The order matters: the core must be up before its hook is set, and net_message needs its
    // storage before NewLevel, which already parses a message.
    void SetUp() override {
        Printed([] {
            TestCore_Start();
            CL_ClientStartup();
        });
        for (int i = 0; i < kTranslationSize; ++i) colour_map[i] = static_cast<std::uint8_t>(i);
        host_colormap = colour_map;
        core_hooks.server_active = [] { return true; };  // keeps the level memory and skips keep-alives
        SZ_Attach(net_message, incoming, kNetMessageSize);
        cl_link.state = ca_connected;
        NewLevel();
    }
    void TearDown() override {
        // Tests install hooks that reach into their own local variables, so none may stay behind
        // for the next test.
        core_hooks = core_hooks_t{};
        cl_hooks = client_hooks_t{};
        host_colormap = nullptr;
    }
    // A fresh level of two players, signed on up to stage 0.
    void NewLevel() {
        // The server info goes through the real parser, so the level state is reset the way a
        // connection does it. Any reply queued on the way is dropped, and a test then sees only
        // the replies it caused itself. A failed ASSERT here leaves NewLevel but not its caller.
        cl_link.signon = 0;
        Printed([] { Parse([](sizebuf& m) { PutServerInfo(m, kProtocolStandard, kTestPlayers); }); });
        ASSERT_EQ(cl.maxclients, kTestPlayers);
        SZ_Empty(cl_link.message);
    }
    // Returns the text of the host error that parsing raised, with console output kept out of the
    // test log.
    std::string ParseError(const writer& write) {
        std::string error;
        Printed([&] { error = HostErrorOf([&] { Parse(write); }); });
        return error;
    }
};

// An entity update: bits past the first byte are announced by the extension bits.
void PutUpdate(sizebuf& m, std::uint32_t bits, int entity) {
    // An update's flags span up to four bytes, and the later ones are sent only if a flag
    // announces them. These lines set the announcing flags from the bits in use, so callers name
    // just the fields they want.
    if (bits & 0xFF00) bits |= UpdateBit::MoreBits;
    if (bits & 0xFF0000) bits |= UpdateBit::Extend1;
    if (bits & 0xFF000000) bits |= UpdateBit::Extend2;
    // A number over 255 does not fit the one-byte form. The flag for the long form sits in the
    // second byte, so that byte must be announced too: entity 300 goes out as a short, entity 1 as
    // a byte.
    if (entity > 255) bits |= UpdateBit::LongEntity | UpdateBit::MoreBits;
    // Signal marks the byte as an entity update and not a message code, so the first byte has
    // seven bits left for flags.
    MSG_PutByte(m, static_cast<int>((bits & 0x7F) | UpdateBit::Signal));
    if (bits & UpdateBit::MoreBits) MSG_PutByte(m, static_cast<int>((bits >> 8) & 0xFF));
    if (bits & UpdateBit::Extend1) MSG_PutByte(m, static_cast<int>((bits >> 16) & 0xFF));
    if (bits & UpdateBit::Extend2) MSG_PutByte(m, static_cast<int>((bits >> 24) & 0xFF));
    if (bits & UpdateBit::LongEntity)
        MSG_PutShort(m, entity);
    else
        MSG_PutByte(m, entity);
}

// Writes the part shared by both kinds of static entity. For the kind with alpha the caller adds
// one more byte afterwards.
void PutStatic(sizebuf& m, int code, int model, int frame) {
    MSG_PutByte(m, code);
    MSG_PutByte(m, model);
    MSG_PutByte(m, frame);
    MSG_PutByte(m, 0);  // colormap
    MSG_PutByte(m, 1);  // skin
    // Position and angle alternate axis by axis. The coordinates come out as 8, 16 and 24, so a
    // reader that mixes up the axes is noticed.
    for (int i = 0; i < 3; ++i) {
        MSG_PutCoord(m, 8.0f * (i + 1));
        MSG_PutAngle(m, 90);
    }
}

TEST_F(ClientParse, WellFormedMessagesChangeTheClientState) {
    // Gives the variable a known text, which the field of view row later expects to find
    // unchanged.
    TestCore_SetVariable(fov, "90");

    struct row {
        const char* what;
        writer write;
        std::function<void()> check;
    };
    const std::vector<row> rows = {
        {"a statistic",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateStat);
             MSG_PutByte(m, Stat::Armor);
             MSG_PutLong(m, 77);
         },
         [] { EXPECT_EQ(cl.stats[Stat::Armor], 77); }},
        {"statistic 255 is read past",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateStat);
             // This statistic is not stored, but its four bytes must still be consumed, or they
             // would be read as message codes. The pause that follows only takes effect if the
             // reader is still in step.
             MSG_PutByte(m, 255);
             MSG_PutLong(m, 9);
             MSG_PutByte(m, Svc::SetPause);
             MSG_PutByte(m, 1);
         },
         [] { EXPECT_EQ(cl.paused, 1); }},
        {"version 16 upgrades, others are ignored",
         [](sizebuf& m) {
             // NewLevel starts at the standard protocol. The first message raises it to the
             // compact one, and the unknown 99 must leave that in place.
             MSG_PutByte(m, Svc::Version);
             MSG_PutLong(m, kProtocolCompact);
             MSG_PutByte(m, Svc::Version);
             MSG_PutLong(m, 99);
         },
         [] { EXPECT_EQ(cl.protocol, kProtocolCompact); }},
        {"view entity and angles",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::SetView);
             // The highest entity number that is accepted; one more is refused in the malformed
             // rows.
             MSG_PutShort(m, MAX_EDICTS - 1);
             MSG_PutByte(m, Svc::SetAngle);
             // 45 and 90 degrees are 32 and 64 whole steps of 360 / 256, so they survive the
             // packing exactly and can be compared without a tolerance.
             MSG_PutAngle(m, 45);
             MSG_PutAngle(m, 90);
             MSG_PutAngle(m, 0);
         },
         [] {
             EXPECT_EQ(cl.viewentity, MAX_EDICTS - 1);
             EXPECT_FLOAT_EQ(cl.viewangles.x, 45);
             EXPECT_FLOAT_EQ(cl.viewangles.y, 90);
         }},
        {"two server times, newest first",
         [](sizebuf& m) {
             // Each time message moves the former newest time to mtime[1] and puts its own in
             // mtime[0]. Entity interpolation relies on this pair.
             MSG_PutByte(m, Svc::Time);
             MSG_PutFloat(m, 1.5f);
             MSG_PutByte(m, Svc::Time);
             MSG_PutFloat(m, 1.6f);
         },
         [] {
             EXPECT_FLOAT_EQ(static_cast<float>(cl.mtime[0]), 1.6f);
             EXPECT_FLOAT_EQ(static_cast<float>(cl.mtime[1]), 1.5f);
         }},
        {"light styles, a long one cut to the record",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::LightStyle);
             MSG_PutByte(m, 254);
             MSG_PutString(m, "azm");
             MSG_PutByte(m, Svc::LightStyle);
             MSG_PutByte(m, 3);
             // The record keeps one character less than its size, for the closing zero. The rest
             // of the text is still read, so the message stays in step.
             MSG_PutString(m, std::string(1000, 'k').c_str());
         },
         [] {
             EXPECT_STREQ(cl_lightstyle[254].map, "azm");
             EXPECT_EQ(cl_lightstyle[254].length, 3);
             EXPECT_EQ(cl_lightstyle[3].length, kLightStyleLength - 1);
         }},
        {"player name, frags and colours",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateName);
             MSG_PutByte(m, 1);
             // As with the light style, the name is cut to its field less the closing zero.
             MSG_PutString(m, std::string(100, 'n').c_str());
             MSG_PutByte(m, Svc::UpdateFrags);
             MSG_PutByte(m, 1);
             // Frags can be negative, so the short has to be read with its sign.
             MSG_PutShort(m, -3);
             MSG_PutByte(m, Svc::UpdateColors);
             MSG_PutByte(m, 1);
             MSG_PutByte(m, 0x4C);
         },
         [] {
             EXPECT_EQ(std::string(cl.scores[1].name), std::string(kPlayerNameSize - 1, 'n'));
             EXPECT_EQ(cl.scores[1].frags, -3);
             EXPECT_EQ(cl.scores[1].colors, 0x4C);
         }},
        {"monsters and secrets count up",
         [](sizebuf& m) {
             // The message carries no number; each one adds 1 to the statistic. The expected 2 and
             // 1 therefore also need NewLevel to have set the counts back to 0.
             MSG_PutByte(m, Svc::KilledMonster);
             MSG_PutByte(m, Svc::KilledMonster);
             MSG_PutByte(m, Svc::FoundSecret);
         },
         [] {
             EXPECT_EQ(cl.stats[Stat::Monsters], 2);
             EXPECT_EQ(cl.stats[Stat::Secrets], 1);
         }},
        {"a finale",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::Finale);
             MSG_PutString(m, "the end");
         },
         [] { EXPECT_EQ(cl.intermission, INTERMISSION_FINALE); }},
        {"a cut scene",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::CutScene);
             MSG_PutString(m, "");
         },
         [] { EXPECT_EQ(cl.intermission, INTERMISSION_CUTSCENE); }},
        {"CD tracks",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::CdTrack);
             MSG_PutByte(m, 4);
             MSG_PutByte(m, 5);
         },
         [] {
             EXPECT_EQ(cl.cdtrack, 4);
             EXPECT_EQ(cl.looptrack, 5);
         }},
        {"the field of view changes its number only",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::ChangeFov);
             MSG_PutByte(m, 120);
         },
         [] {
             // The server's change does not touch the text, so the player's own setting of 90 is
             // still there.
             EXPECT_FLOAT_EQ(fov.value, 120);
             EXPECT_STREQ(fov.string, "90");
         }},
        {"illegible codes are skipped",
         [](sizebuf& m) {
             // These four codes are passed over one byte at a time, with nothing after them
             // consumed. The final pause shows that reading went on at the right place.
             MSG_PutByte(m, Svc::SpawnBinary);
             MSG_PutByte(m, Svc::MoveLmp);
             MSG_PutByte(m, 0);
             MSG_PutByte(m, 60);
             MSG_PutByte(m, Svc::SetPause);
             MSG_PutByte(m, 2);
         },
         [] { EXPECT_EQ(cl.paused, 2); }},
        {"client data",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::ClientData);
             // The flags say which optional fields follow; health, ammunition and the active
             // weapon are sent without a flag. Shifting the first velocity flag by 2 selects the
             // third axis, z.
             MSG_PutShort(m, ClientDataBit::ViewHeight | (ClientDataBit::Velocity1 << 2) |
                                 ClientDataBit::OnGround | ClientDataBit::Armor | ClientDataBit::Weapon |
                                 ClientDataBit::Items);
             MSG_PutChar(m, 30);
             // Velocities travel as a signed byte in units of 16, so -2 becomes -32.
             MSG_PutChar(m, -2);  // velocity z, in sixteens
             MSG_PutLong(m, 0x11);
             MSG_PutByte(m, 50);  // armour
             MSG_PutByte(m, 7);   // weapon model
             MSG_PutShort(m, 95);
             MSG_PutByte(m, 20);  // ammunition
             // The four ammunition counts are 10, 11, 12 and 13. Cells are the last of them, hence
             // the 13 below.
             for (int i = 0; i < 4; ++i) MSG_PutByte(m, 10 + i);
             MSG_PutByte(m, 3);
         },
         [] {
             EXPECT_FLOAT_EQ(cl.viewheight, 30);
             EXPECT_FLOAT_EQ(cl.mvelocity[0].z, -32);
             EXPECT_EQ(cl.items, 0x11);
             EXPECT_EQ(cl.onground, 1);
             EXPECT_EQ(cl.stats[Stat::Armor], 50);
             EXPECT_EQ(cl.stats[Stat::Weapon], 7);
             EXPECT_EQ(cl.stats[Stat::Health], 95);
             EXPECT_EQ(cl.stats[Stat::Ammo], 20);
             EXPECT_EQ(cl.stats[Stat::Cells], 13);
             EXPECT_EQ(cl.stats[Stat::ActiveWeapon], 3);  // the standard game keeps the number
         }},
        {"static entities with alpha",
         [](sizebuf& m) {
             // Both 0 and 255 mean fully opaque. 128 comes out at about one half, and the
             // tolerance of 0.01 covers the exact divisor.
             for (int alpha : {0, 255, 128}) {
                 PutStatic(m, Svc::SpawnStaticAlpha, 0, 2);
                 MSG_PutByte(m, alpha);
             }
         },
         [] {
             // The entries are looked at only if three were really added; a failed ASSERT returns
             // from this check alone.
             ASSERT_EQ(cl.num_statics, 3);
             EXPECT_FLOAT_EQ(cl_static_entities[0].alpha, 1.0f);
             EXPECT_FLOAT_EQ(cl_static_entities[1].alpha, 1.0f);
             EXPECT_NEAR(cl_static_entities[2].alpha, 0.5f, 0.01f);
             EXPECT_EQ(cl_static_entities[2].frame, 2);
             EXPECT_EQ(cl_static_entities[2].skinnum, 1);
             EXPECT_FLOAT_EQ(cl_static_entities[2].origin.z, 24);
             // Colormap 0 stands for the shared map, recognised here by its address.
             EXPECT_EQ(cl_static_entities[2].colormap, colour_map);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // A new level before each row keeps the rows independent: counts, pause and statistics
        // start over, and their order does not matter.
        NewLevel();
        Printed([&] { Parse(r.write); });
        r.check();
    }
    // Codes 43..46 are counted without a name.
    EXPECT_EQ(CL_MessageName(Svc::SpawnStaticAlpha), nullptr);
    EXPECT_STREQ(CL_MessageName(Svc::ShowLmpExtended), "svc_spawnstatic");
    // A code without a name leaves nothing between its two colons, as in the first text searched
    // for. The 3 matches the three alpha statics of the last row.
    const std::string listing = Printed([] { CL_MessagesCmd(); });
    EXPECT_NE(listing.find("45:: 3 msgs"), std::string::npos) << listing;
    EXPECT_NE(listing.find("11:svc_serverinfo: "), std::string::npos) << listing;
}

TEST_F(ClientParse, EntityUpdatesUseTheBaselineAndInterpolate) {
    Printed([] {
        Parse([](sizebuf& m) {
            MSG_PutByte(m, Svc::Time);
            MSG_PutFloat(m, 0.5f);
            // The baseline holds the values an update falls back on for fields it leaves out:
            // frame 6, colormap 1 and the origin (100, 101, 102).
            MSG_PutByte(m, Svc::SpawnBaseline);
            MSG_PutShort(m, 300);
            MSG_PutByte(m, 0);
            MSG_PutByte(m, 6);  // frame
            MSG_PutByte(m, 1);  // colormap: player 1
            MSG_PutByte(m, 0);
            for (int i = 0; i < 3; ++i) {
                MSG_PutCoord(m, 100.0f + i);
                MSG_PutAngle(m, 0);
            }
        });
    });
    // Using entity 300 extends the table to 301 entries. The slots in between, such as 150, are
    // set up along the way although no message named them.
    EXPECT_EQ(cl.num_entities, 301);
    EXPECT_EQ(cl_entities[150].colormap, colour_map);  // a new slot gets the standard map

    // The first update: the entity was not in the previous frame, so it jumps.
    Printed([] {
        Parse([](sizebuf& m) {
            MSG_PutByte(m, Svc::Time);
            MSG_PutFloat(m, 1.0f);
            // Only x is sent, so y and z come from the baseline and the origin is (50, 101, 102).
            // The frame joins the new high byte with the baseline's low one: 2 * 256 + 6 = 518.
            PutUpdate(m, UpdateBit::Origin1 | UpdateBit::FrameHigh | UpdateBit::Alpha, 300);
            MSG_PutCoord(m, 50);
            MSG_PutFloat(m, 0.25f);
            MSG_PutByte(m, 2);  // frame bits 8..15
        });
    });
    // A reference, so the checks after the later messages see the same entity as it changes.
    const clentity_t& e = cl_entities[300];
    EXPECT_EQ(e.forcelink, 1);
    // Both positions are equal after a jump, so there is no path from an old place to slide along.
    EXPECT_EQ(e.msg_origins[0], Vec3(50, 101, 102));
    EXPECT_EQ(e.msg_origins[1], Vec3(50, 101, 102));
    EXPECT_EQ(e.origin, Vec3(50, 101, 102));
    EXPECT_EQ(e.frame, (2 << 8) | 6);
    EXPECT_FLOAT_EQ(e.alpha, 0.25f);
    EXPECT_FLOAT_EQ(e.scale, 1.0f);
    // Colormap numbers count from 1 and the score table from 0, so player 1 uses the entry at
    // index 0.
    EXPECT_EQ(e.colormap, cl.scores[0].translations);

    // The next frame names it again: it interpolates from the previous position.
    Printed([] {
        Parse([](sizebuf& m) {
            MSG_PutByte(m, Svc::Time);
            MSG_PutFloat(m, 1.1f);
            // This update comes with the next server time and leaves out the alpha and the high
            // frame byte.
            PutUpdate(m, UpdateBit::Origin1 | UpdateBit::Colormap | UpdateBit::GlowSize | UpdateBit::GlowRed,
                      300);
            MSG_PutByte(m, 5);  // past the two players: 5 % 2 = player 1
            MSG_PutCoord(m, 60);
            // The pair of -1 and 27 is not kept as a glow size and a red value. The entity becomes
            // a flickering light instead, and both fields read 0 afterwards.
            MSG_PutFloat(m, -1);
            MSG_PutFloat(m, 27);
        });
    });
    EXPECT_EQ(e.forcelink, 0);
    EXPECT_EQ(e.msg_origins[0], Vec3(60, 101, 102));
    // The former newest position has moved to index 1, so the entity glides from x = 50 to x = 60.
    EXPECT_EQ(e.msg_origins[1], Vec3(50, 101, 102));
    EXPECT_EQ(e.engine_class, EngineClass::FlickerLight);
    EXPECT_FLOAT_EQ(e.glow_size, 0);
    EXPECT_FLOAT_EQ(e.glow_colour.x, 0);
    EXPECT_EQ(e.colormap, cl.scores[0].translations);
    // A field left out goes back to its default and not to the last update: the 0.25 from before
    // is gone.
    EXPECT_FLOAT_EQ(e.alpha, 1.0f);

    // The highest entity number is accepted, with the no-lerp bit making it jump.
    Printed([] { Parse([](sizebuf& m) { PutUpdate(m, UpdateBit::NoLerp, MAX_EDICTS - 1); }); });
    // The count may equal MAX_EDICTS, as the last valid number is one lower.
    EXPECT_EQ(cl.num_entities, MAX_EDICTS);
    EXPECT_EQ(cl_entities[MAX_EDICTS - 1].forcelink, 1);
}

// A row passes only if the host error has exactly the given text, so a message that fails for
// another reason is noticed.
TEST_F(ClientParse, MalformedMessagesEndTheConnection) {
    struct row {
        const char* error;
        writer write;
    };
    const std::vector<row> rows = {
        {"svc_setview >= MAX_EDICTS\n",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::SetView);
             MSG_PutShort(m, MAX_EDICTS);
         }},
        {"svc_setview >= MAX_EDICTS\n",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::SetView);
             // -1 lies below the table just as MAX_EDICTS lies above it, and both have to end in
             // the same error.
             MSG_PutShort(m, -1);
         }},
        {"CL_EntityNum: 2048 is an invalid number", [](sizebuf& m) { PutUpdate(m, 0, MAX_EDICTS); }},
        {"CL_EntityNum: -5 is an invalid number",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::SpawnBaseline);
             MSG_PutShort(m, -5);
         }},
        {"CL_ParseServerMessage: bad server time",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::Time);
             // A finite number, but too large to be accepted as a server time.
             MSG_PutFloat(m, 4e15f);
         }},
        {"CL_ParseServerMessage: bad server time",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::Time);
             // NaN compares false with any number, so a check that only asks whether the time is
             // too large would let it pass.
             MSG_PutFloat(m, std::nanf(""));
         }},
        {"svc_lightstyle > MAX_LIGHTSTYLES",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::LightStyle);
             // The first number past the table. The error text says ">", but an equal number is
             // refused too.
             MSG_PutByte(m, MAX_LIGHTSTYLES);
             MSG_PutString(m, "a");
         }},
        {"CL_ParseServerMessage: svc_updatename > cl.maxclients",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateName);
             // Slot 2 of two players, numbered from 0: equal to maxclients and already outside the
             // score table.
             MSG_PutByte(m, kTestPlayers);
             MSG_PutString(m, "x");
         }},
        {"CL_ParseServerMessage: svc_updatefrags > cl.maxclients",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateFrags);
             MSG_PutByte(m, 200);
             MSG_PutShort(m, 1);
         }},
        {"CL_ParseServerMessage: svc_updatecolors > cl.maxclients",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateColors);
             MSG_PutByte(m, kTestPlayers);
             MSG_PutByte(m, 1);
         }},
        {"Received signon 1 when at 1",
         [](sizebuf& m) {
             // The first stage 1 is accepted and moves the client to 1. Stages must rise, so the
             // repeat is an error.
             MSG_PutByte(m, Svc::SignonNum);
             MSG_PutByte(m, 1);
             MSG_PutByte(m, Svc::SignonNum);
             MSG_PutByte(m, 1);
         }},
        {"Received signon 9 when at 0",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::SignonNum);
             MSG_PutByte(m, 9);
         }},
        {"CL_ParseStartSoundPacket: ent = 2048",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::Sound);
             MSG_PutByte(m, 0);
             // Entity and channel share one short, with the channel in the low bits. Shifting puts
             // 2048 in the entity part and leaves channel 0.
             MSG_PutShort(m, MAX_EDICTS << kSoundChannelBits);
             MSG_PutByte(m, 1);
             for (int i = 0; i < 3; ++i) MSG_PutCoord(m, 0);
         }},
        {"CL_ParseServerMessage: Bad server message",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::UpdateStat);
             // The message stops after the statistic's number, and its four-byte value is missing.
             MSG_PutByte(m, 1);
         }},
        {"CL_ParseServerMessage: Bad server message",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::ClientData);
             // Announces many optional fields and then sends none of them.
             MSG_PutShort(m, 0x7FFF);
         }},
        {"CL_ParseServerMessage: Bad server message",
         [](sizebuf& m) { PutUpdate(m, UpdateBit::Origin1 | UpdateBit::Alpha | UpdateBit::GlowBlue, 1); }},
        {"CL_ParseServerMessage: Bad server message",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::Print);
             // Appends the six characters alone. MSG_PutString would add the closing zero that
             // this row has to leave out.
             SZ_Append(m, "no end", 6);  // the string runs off the message
         }},
        {"Server version 16, not 15 compatible\n",
         [](sizebuf& m) {
             // The server info must name the standard protocol. The compact one is reached only
             // later, through a version message, as the well-formed rows show.
             PutServerInfo(m, kProtocolCompact, 1);
             MSG_PutByte(m, Svc::SetPause);  // never reached
             MSG_PutByte(m, 1);
         }},
        {"Bad maxclients (17) from server\n", [](sizebuf& m) { PutServerInfo(m, kProtocolStandard, 17); }},
        {"Bad maxclients (0) from server\n", [](sizebuf& m) { PutServerInfo(m, kProtocolStandard, 0); }},
        {"Server sent too many model precaches\n",
         [](sizebuf& m) {
             std::vector<std::string> models;
             // kMaxPrecache names are already too many, so the largest list accepted is shorter
             // than that constant.
             for (int i = 0; i < kMaxPrecache; ++i) models.push_back("progs/m" + std::to_string(i) + ".mdl");
             PutServerInfo(m, kProtocolStandard, 1, models);
         }},
        {"Server sent too many sound precaches\n",
         [](sizebuf& m) {
             std::vector<std::string> sounds;
             for (int i = 0; i < kMaxPrecache; ++i) sounds.push_back("s" + std::to_string(i) + ".wav");
             // The model list is left empty, so the error can only come from the sounds.
             PutServerInfo(m, kProtocolStandard, 1, {}, sounds);
         }},
        {"CL_ParseServerMessage: Bad server message",
         [](sizebuf& m) {
             MSG_PutByte(m, Svc::ServerInfo);
             MSG_PutLong(m, kProtocolStandard);
             MSG_PutByte(m, 1);
             MSG_PutByte(m, 0);
             MSG_PutString(m, "cut short");
             MSG_PutString(m, "progs/a.mdl");  // the lists never end
         }},
        {"Too many static entities",
         [](sizebuf& m) {
             // Sets the counter directly instead of sending that many entities. It happens inside
             // the writer because NewLevel runs before it and starts the count again.
             cl.num_statics = MAX_STATIC_ENTITIES;
             PutStatic(m, Svc::SpawnStatic, 0, 0);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.error);
        NewLevel();
        EXPECT_EQ(ParseError(r.write), r.error);
        // Parsing has to stop at the error. The row with the wrong protocol puts a pause behind
        // it, and this shows that the pause was never carried out.
        EXPECT_EQ(cl.paused, 0);
    }
}

TEST_F(ClientParse, ColourTranslationMovesTheShirtAndTrousersRanges) {
    // The high half gives the shirt, 2 * 16 = 32, and the low half the trousers, 11 * 16 = 176.
    // Ranges from 128 up are stored the other way round, which is why the trousers are reversed.
    cl.scores[0].colors = 0x2B;  // top 32 (forwards), bottom 176 (reversed)
    CL_NewTranslation(0);
    // Row 5 of the table, with 256 entries to a row. Since the test map gives back the index
    // modulo 256, the 5 * 256 drops out of the expected values and just the colour is left.
    const std::uint8_t* row = cl.scores[0].translations + 5 * 256;
    // The shirt's entries 16 to 31 become 32 to 47, in the same order.
    EXPECT_EQ(row[16], static_cast<std::uint8_t>(5 * 256 + 32));
    EXPECT_EQ(row[31], static_cast<std::uint8_t>(5 * 256 + 47));
    // The trousers' entries 96 to 111 become 191 down to 176.
    EXPECT_EQ(row[96], static_cast<std::uint8_t>(5 * 256 + 191));
    EXPECT_EQ(row[111], static_cast<std::uint8_t>(5 * 256 + 176));
    // A colour outside both ranges keeps its own value.
    EXPECT_EQ(row[40], static_cast<std::uint8_t>(5 * 256 + 40));
    EXPECT_EQ(HostErrorOf([] { CL_NewTranslation(kTestPlayers); }),
              "CL_NewTranslation: slot > cl.maxclients");
}

TEST_F(ClientParse, SignonStagesAnswerTheServer) {
    Cvar_Set("_cl_name", "Ann");
    Cvar_Set("_cl_color", "59");  // 3 << 4 | 11
    Com_StrCopyTo(cl_link.spawnparms, "1 2 3");

    // Takes what is queued and empties the buffer, so a second call returns only what came after
    // the first.
    auto sent = [] {
        std::string text(reinterpret_cast<const char*>(cl_link.message.data), cl_link.message.cursize);
        SZ_Empty(cl_link.message);
        return text;
    };
    const std::string cmd(1, static_cast<char>(Clc::StringCmd));
    // The stages arrive as real messages here. Nothing is taken out between them, so the replies
    // pile up in one buffer and their order can be checked as a whole.
    for (int stage = 1; stage <= 3; ++stage)
        Printed([stage] {
            Parse([stage](sizebuf& m) {
                MSG_PutByte(m, Svc::SignonNum);
                MSG_PutByte(m, stage);
            });
        });
    EXPECT_EQ(cl_link.signon, 3);
    EXPECT_EQ(sent(), cmd + "prespawn" + '\0' + cmd + "name \"Ann\"\n" + '\0' + cmd + "color 3 11\n" + '\0' +
                          cmd + "spawn 1 2 3" + '\0' + cmd + "begin" + '\0');

    // The first entity update at stage 3 completes the sign-on and resets nothing else.
    Printed([] { Parse([](sizebuf& m) { PutUpdate(m, 0, 1); }); });
    // No message announces the last step: the client takes an entity update at stage 3 as the sign
    // that the level is running. It sends nothing in answer.
    EXPECT_EQ(cl_link.signon, Signon::Done);
    EXPECT_EQ(sent(), "");
}

TEST_F(ClientParse, WorldKeysSetTheFogVariables) {
    static cvar_rec red("gl_fogred", "0"), green("gl_foggreen", "0"), blue("gl_fogblue", "0"),
        end("gl_fogend", "0");
    for (cvar_rec* v : {&red, &green, &blue, &end}) Cvar_RegisterVariable(v);
    std::string sky;
    // The hook's lambda captures nothing, so it reaches the local string through a static pointer.
    // TearDown removes the hook again.
    static std::string* sky_seen = &sky;
    cl_hooks.set_sky_box = [](const char* name) { *sky_seen = name; };

    // The first fog number is not a colour; red, green and blue are the three after it. A leading
    // underscore and a trailing blank in a key are ignored, so "_fog_end " sets gl_fogend. The
    // second entity's fog_red of 1 has no effect, because only the first entity is read.
    Mod_ParseSkyKeys(
        "{\n\"classname\" \"worldspace\"\n\"fog\" \"0.5 0.1 0.2 0.3\"\n\"_fog_end \" \"900\"\n"
        "\"skyname\" \"storm\"\n}\n{\n\"fog_red\" \"1\"\n}");
    // Unlike the fog command, the world keys change the variable's text as well, written with six
    // decimals.
    EXPECT_STREQ(red.string, "0.100000");
    EXPECT_STREQ(green.string, "0.200000");
    EXPECT_STREQ(blue.string, "0.300000");
    EXPECT_FLOAT_EQ(end.value, 900);
    EXPECT_EQ(sky, "storm");

    // This key takes percentages: 50, 25 and 100 become 0.5, 0.25 and 1.
    Mod_ParseSkyKeys("{ \"_fog_color\" \"50 25 100\" }");
    EXPECT_FLOAT_EQ(red.value, 0.5f);
    EXPECT_FLOAT_EQ(green.value, 0.25f);
    EXPECT_FLOAT_EQ(blue.value, 1.0f);
}

TEST_F(ClientParse, WadKeyLoadsEachFileByItsLastNameAndSkipsMissingOnesQuietly) {
    // The list starts with a semicolon, so its first entry is empty and has to be passed over. The
    // other two use backslashes and a forward slash, and both kinds separate directories from the
    // file name.
    const std::string printed =
        Printed([] { Mod_ParseSkyKeys("{ \"wad\" \";c:\\\\maps\\\\first.wad;half/second.wad\" }"); });
    EXPECT_NE(printed.find("/first.wad'"), std::string::npos) << printed;
    EXPECT_NE(printed.find("/second.wad'"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("couldn't find"), std::string::npos) << printed;
}

TEST(ClientKeepalive, AnswersWhileLoadingAndRefusesRealMessages) {
    TestNet_Start();  // no local server
    // CL_ClientStartup is not called in this test, so the client's outgoing buffer has to be
    // created by hand.
    SZ_Create(cl_link.message, kClientMessageSize);
    // The loopback driver joins two ends in one process. The test holds both, and so can play the
    // server.
    cl_link.netcon = NET_OpenConnection("local");
    ASSERT_NE(cl_link.netcon, nullptr);
    ksocket* server = NET_AcceptNewConnection();
    ASSERT_NE(server, nullptr);
    cl_link.state = ca_connected;

    // The message being parsed when a load starts.
    const std::vector<std::uint8_t> parsing = {Svc::Nop, Svc::SetPause, 1};
    // Puts the client in the middle of a message: three bytes long, with the first already read.
    auto start_parsing = [&] {
        std::memcpy(net_message.data, parsing.data(), parsing.size());
        net_message.cursize = static_cast<int>(parsing.size());
        msg_readcount = 1;
    };
    // CL_KeepaliveMessage receives into the same net_message that is being parsed. It must put
    // back both the bytes and the read position, or parsing would go on inside the server's
    // keep-alive.
    auto resumes_where_it_was = [&] {
        EXPECT_EQ(TestNet_Incoming(), parsing);
        EXPECT_EQ(msg_readcount, 1);
    };

    // The server's keep-alive is read past; the client's own goes out as a reliable nop once
    // five seconds have passed, and not again before five more.
    test_clock = 10;
    start_parsing();
    TestMessage nop(std::string(1, static_cast<char>(Svc::Nop)));
    ASSERT_EQ(NET_SendUnreliable(server, nop.buffer), 1);
    const std::string printed = TestNet_Printed([] { CL_KeepaliveMessage(); });
    EXPECT_NE(printed.find("--> client to server keepalive\n"), std::string::npos) << printed;
    resumes_where_it_was();
    // The buffer is empty again because the nop has been sent, not just queued; the server end
    // receives it next.
    EXPECT_EQ(cl_link.message.cursize, 0);
    ASSERT_EQ(NET_GetMessage(server), kNetReliable);
    EXPECT_EQ(TestNet_Incoming(), std::vector<std::uint8_t>{Clc::Nop});
    // Only four seconds after the last one at 10, so nothing is due and nothing is printed.
    test_clock = 14;
    EXPECT_EQ(TestNet_Printed([] { CL_KeepaliveMessage(); }), "");

    // Anything else is a server that does not wait for the load.
    start_parsing();
    TestMessage print(std::string(1, static_cast<char>(Svc::Print)) + "hi");
    ASSERT_EQ(NET_SendUnreliable(server, print.buffer), 1);
    EXPECT_EQ(HostErrorOf([] { CL_KeepaliveMessage(); }), "CL_KeepaliveMessage: datagram wasn't a nop");
    // The interrupted message has to be restored on the error path too.
    resumes_where_it_was();

    // The same bytes sent reliably are refused under a different error text, so the two cases can
    // be told apart.
    ASSERT_EQ(NET_SendMessage(server, print.buffer), 1);
    EXPECT_EQ(HostErrorOf([] { CL_KeepaliveMessage(); }), "CL_KeepaliveMessage: received a message");
    resumes_where_it_was();
}

}  // namespace
