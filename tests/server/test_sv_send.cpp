// Entity updates, client data, sounds and the end-of-frame sending.
#include "host_env.h"

#include "assets/model.h"
#include "net/net_loopback.h"
#include "server/sv_send.h"
#include "server/sv_user.h"

#include <cmath>
#include <map>

namespace {

// One entity update read back with the client's layout.
struct Update {
    // The defaults stand for values the update left out: a model or frame of -1 means that no such
    // byte was sent, and alpha and scale fall back to 1.
    std::uint32_t bits = 0;
    int model = -1, frame = -1;
    Vec3 origin;
    float alpha = 1, scale = 1;
    // Size, red, green and blue, in the order they are read.
    float glow[4] = {0, 0, 0, 0};
};

// Reads a datagram of entity updates (and the few codes these tests write); false when it
// does not parse to its very end.
bool ReadUpdates(const sizebuf& message, std::map<int, Update>& out) {
    // Reading goes through the global net_message, so this replaces whatever message was being
    // read.
    net_message = message;
    MSG_StartReading();
    for (;;) {
        // The sole successful exit is exactly at the end of the message and between two updates.
        if (msg_readcount == message.cursize) return true;
        const int first = MSG_GetByte();
        // An entity update is recognised by this flag in its first byte; another kind of message
        // makes the whole read fail.
        if (!(first & UpdateBit::Signal)) return false;
        Update u;
        // The top bit merely marks an update, so it is masked off before the other flag bytes are
        // joined in above bit 7.
        u.bits = static_cast<std::uint32_t>(first & 0x7F);
        // The order is fixed, because each flag byte can announce the one after it: the test for
        // Extend2 has to see the bits that Extend1 brought in.
        if (u.bits & UpdateBit::MoreBits) u.bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 8;
        if (u.bits & UpdateBit::Extend1) u.bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 16;
        if (u.bits & UpdateBit::Extend2) u.bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 24;
        const int number = (u.bits & UpdateBit::LongEntity) ? MSG_GetShort() : MSG_GetByte();
        // From here on the fields must be read in the order they were written. Values the tests do
        // not use are still consumed, since skipping one would shift everything after it.
        if (u.bits & UpdateBit::Model) u.model = MSG_GetByte();
        if (u.bits & UpdateBit::Frame) u.frame = MSG_GetByte();
        if (u.bits & UpdateBit::Colormap) MSG_GetByte();
        if (u.bits & UpdateBit::Skin) MSG_GetByte();
        if (u.bits & UpdateBit::Effects) MSG_GetByte();
        const std::uint32_t origin_bits[3] = {UpdateBit::Origin1, UpdateBit::Origin2, UpdateBit::Origin3};
        const std::uint32_t angle_bits[3] = {UpdateBit::Angle1, UpdateBit::Angle2, UpdateBit::Angle3};
        for (int i = 0; i < 3; ++i) {
            // Coordinates and angles alternate axis by axis, and each has its own flag.
            if (u.bits & origin_bits[i]) u.origin[i] = MSG_GetCoord();
            if (u.bits & angle_bits[i]) MSG_GetAngle();
        }
        if (u.bits & UpdateBit::Alpha) u.alpha = MSG_GetFloat();
        if (u.bits & UpdateBit::Scale) u.scale = MSG_GetFloat();
        if (u.bits & UpdateBit::GlowSize) u.glow[0] = MSG_GetFloat();
        if (u.bits & UpdateBit::GlowRed) u.glow[1] = MSG_GetFloat();
        if (u.bits & UpdateBit::GlowGreen) u.glow[2] = MSG_GetFloat();
        if (u.bits & UpdateBit::GlowBlue) u.glow[3] = MSG_GetFloat();
        // This byte comes after the floats, far from the low frame byte, and is read just to stay
        // in step.
        if (u.bits & UpdateBit::FrameHigh) MSG_GetByte();
        // Catches an update cut off by the end of the message. One check per update is enough,
        // because the flag is still set after the reads that follow the bad one.
        if (msg_badread) return false;
        // A second update for the same entity would replace the first, so the map's size counts
        // distinct entities.
        out[number] = u;
    }
}

// Fixture that builds a level by hand, without a map file, by filling the model and sound tables
// of sv directly. Tests place entities, call one of the sending functions and decode the bytes it
// wrote. Sign makes an entity that is sent from anywhere, and Updates returns what the first
// player would receive.
class SendTest : public HostEnv {
protected:
    // A level whose world sees nothing and whose model 2 is a picture model (always sent).
    void StartLevel(bool extension_fields, int clients = 1) {
        Program();
        // The optional fields must be declared before Start, as the program is complete once it
        // has been loaded.
        if (extension_fields)
            for (const char* name : {"alpha", "scale", "glow_size", "glow_red", "glow_green", "glow_blue"})
                as.field(name);
        Start(clients);
        // Looks for the optional fields in the program that Start has just loaded, so it cannot
        // come earlier.
        PR_FindExtensionFields();
        world_.type = ModelType::Brush;
        picture_.type = ModelType::Picture;
        sv.worldmodel = &world_;
        // Models and their precache names share slot numbers: index 2 has to mean the picture in
        // both tables.
        sv.models[1] = &world_;
        sv.models[2] = &picture_;
        sv.model_precache[0] = "";
        sv.model_precache[1] = "maps/start.bsp";
        sv.model_precache[2] = "pics/sign";
        sv.sound_precache[0] = "";
        sv.sound_precache[1] = "misc/ding.wav";
        player_ = svs.clients[0].player;
    }
    edict* Sign(const Vec3& origin = {}) {
        edict* e = ED_Alloc();
        e->set_float(EntityField::ModelIndex, 2);
        // The model name is set as well as the index, so the entity has a model by either field.
        e->set_int(EntityField::Model, PR_SetString("pics/sign"));
        e->set_vector(EntityField::Origin, origin);
        return e;
    }
    std::map<int, Update> Updates() {
        std::uint8_t storage[kMaxDatagram];
        sizebuf message;
        SZ_Attach(message, storage, sizeof storage);
        SV_WriteEntityUpdates(player_, message);
        std::map<int, Update> updates;
        // Each caller also gets this check: the datagram must parse to its very end, with no
        // update cut short.
        EXPECT_TRUE(ReadUpdates(message, updates));
        EXPECT_LE(message.cursize, kMaxDatagram);
        return updates;
    }

    // sv keeps pointers to these two models, so they are members and outlive StartLevel.
    modelslot_t world_{};
    modelslot_t picture_{};
    edict* player_ = nullptr;
};

TEST_F(SendTest, AlphaScaleAndGlowFollowTheFields) {
    StartLevel(true);
    // Offsets depend on the loaded program, so they are looked up after StartLevel.
    const int alpha = ED_FieldOffset("alpha"), glow = ED_FieldOffset("glow_size");
    struct Case {
        float alpha, glow;
        bool sent, alpha_bit, glow_bits;
    };
    // Negative alpha hides the entity altogether, 0 is sent as a value, and 1 needs no alpha bit.
    // For glow size, 0, -1 and 2000 send the glow values while -2 sends none.
    const Case cases[] = {
        {-0.5f, 0, false, false, false}, {0.0f, 0, true, true, true},    {1.0f, -2, true, false, false},
        {1.0f, -1, true, false, true},   {0.5f, 2000, true, true, true},
    };
    std::vector<int> numbers;
    for (const Case& c : cases) {
        edict* e = Sign();
        e->set_extension(alpha, c.alpha);
        e->set_extension(glow, c.glow);
        numbers.push_back(NUM_FOR_EDICT(e));
    }
    const auto updates = Updates();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Adds the case number to a failure message, since the checks below are the same for each
        // case.
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        auto it = updates.find(numbers[i]);
        // An assertion and not an expectation, because the iterator is dereferenced below.
        ASSERT_EQ(it != updates.end(), c.sent);
        if (!c.sent) continue;
        const Update& u = it->second;
        EXPECT_EQ((u.bits & UpdateBit::Alpha) != 0, c.alpha_bit);
        if (c.alpha_bit) {
            EXPECT_FLOAT_EQ(u.alpha, c.alpha);
        }
        // The two checks together demand that the four glow bits are either all set or all clear;
        // a partial set fails one of them.
        EXPECT_EQ((u.bits & UpdateBit::kGlowAll) == UpdateBit::kGlowAll, c.glow_bits);
        EXPECT_EQ((u.bits & UpdateBit::kGlowAll) == 0, !c.glow_bits);
        // A sent entity's scale is 0 (the field's value here) and so carries no scale bit.
        EXPECT_EQ(u.bits & UpdateBit::Scale, 0u);
    }
    // The last case asked for a glow size of 2000, which is held to 1024.
    EXPECT_FLOAT_EQ(updates.at(numbers[4]).glow[0], 1024.0f);
}

TEST_F(SendTest, WithoutTheFieldsEveryEntityIsOpaqueAtScaleOne) {
    StartLevel(false);
    edict* sign = Sign({100, -50, 8});
    const auto updates = Updates();
    const Update& u = updates.at(NUM_FOR_EDICT(sign));
    EXPECT_EQ(u.bits & UpdateBit::Alpha, 0u);
    // The defaults are treated differently: an alpha of 1 is left out, but a scale of 1 is
    // written. In the test above the scale field exists and holds 0, and no scale is sent.
    EXPECT_TRUE(u.bits & UpdateBit::Scale);
    EXPECT_FLOAT_EQ(u.scale, 1.0f);
    EXPECT_EQ(u.model, 2);
    EXPECT_FLOAT_EQ(u.origin.x, 100);
    EXPECT_FLOAT_EQ(u.origin.y, -50);
    // The player's own entity is always sent, even without a model.
    EXPECT_TRUE(updates.count(NUM_FOR_EDICT(player_)));
}

TEST_F(SendTest, OnlyPictureModelsAreSentFromUnseenLeafs) {
    StartLevel(false);
    // Two leafs split by the plane x = 0; each sees only itself.
    static std::uint8_t vis[] = {0x01, 0x02};
    mplane_t plane;
    plane.normal = {1, 0, 0};
    // Leaf 0 is not part of the visibility data, so bit 0 of a row stands for leaf 1. The byte
    // 0x01 therefore shows leaf 1 and 0x02 shows leaf 2.
    mleaf_t leafs[3] = {};
    // A negative contents value is what tells a leaf from a node during the walk down the tree.
    leafs[1].contents = leafs[2].contents = CONTENTS_EMPTY;
    leafs[1].compressed_vis = &vis[0];
    leafs[2].compressed_vis = &vis[1];
    mnode_t node{};
    node.plane = &plane;
    // Child 0 lies in front of the plane, so positive x leads to leaf 1 and negative x to leaf 2.
    // The casts work because nodes and leafs begin with the same members.
    node.children[0] = reinterpret_cast<mnode_t*>(&leafs[1]);
    node.children[1] = reinterpret_cast<mnode_t*>(&leafs[2]);
    world_.nodes = &node;
    world_.leafs = leafs;
    // The count leaves out leaf 0, although the array has three entries.
    world_.numleafs = 2;
    world_.visdata = vis;
    world_.visdata_size = sizeof vis;
    sv.model_precache[3] = "progs/box.mdl";
    modelslot_t box{};
    box.type = ModelType::Alias;
    // An alias model depends on visibility, unlike the picture in slot 2.
    sv.models[3] = &box;

    player_->set_vector(EntityField::Origin, {100, 0, 0});
    auto in_leaf = [&](edict* e, int leaf) {
        e->num_leafs = 1;
        // Entities store leaf numbers counted from 0, matching the visibility bits: leaf 2 is
        // stored as 1.
        e->leafnums[0] = static_cast<std::int16_t>(leaf - 1);
        return NUM_FOR_EDICT(e);
    };
    // The sign and the first box are both in leaf 2, which a player at x = 100 cannot see. Only
    // the model type differs, so the sign arrives and the box does not.
    const int sign_behind = in_leaf(Sign({-100, 0, 0}), 2);
    edict* box_behind = Sign({-100, 0, 0});
    box_behind->set_float(EntityField::ModelIndex, 3);
    box_behind->set_int(EntityField::Model, PR_SetString("progs/box.mdl"));
    edict* box_near = Sign({50, 0, 0});
    box_near->set_float(EntityField::ModelIndex, 3);
    box_near->set_int(EntityField::Model, PR_SetString("progs/box.mdl"));
    const int behind = in_leaf(box_behind, 2), near = in_leaf(box_near, 1);

    auto updates = Updates();
    EXPECT_TRUE(updates.count(sign_behind));
    EXPECT_FALSE(updates.count(behind));
    EXPECT_TRUE(updates.count(near));
    // Within 8 units of the plane the player's eye sees into both leafs.
    player_->set_vector(EntityField::Origin, {5, 0, 0});
    updates = Updates();
    EXPECT_TRUE(updates.count(behind));
}

TEST_F(SendTest, HighEntityNumbersUseTwoBytes) {
    StartLevel(false);
    while (pr_edicts.count < 300) ED_Alloc();  // no model: never sent
    // With 300 edicts in use the highest number is 299, so this one becomes 300, which no longer
    // fits the single byte that ends at 255.
    edict* far = Sign();
    ASSERT_EQ(NUM_FOR_EDICT(far), 300);
    const auto updates = Updates();
    ASSERT_TRUE(updates.count(300));
    EXPECT_TRUE(updates.at(300).bits & UpdateBit::LongEntity);
}

TEST_F(SendTest, FullDatagramKeepsWholeUpdatesOnly) {
    StartLevel(false);
    // Far more entities than a datagram holds, with every origin bit set.
    for (int i = 0; i < 1500; ++i) Sign({static_cast<float>(i), 3, 5});
    // Text printed while the datagram runs full is swallowed, so it does not clutter the test
    // output.
    testing::internal::CaptureStdout();
    const auto updates = Updates();
    testing::internal::GetCapturedStdout();
    // Updates has already checked that the datagram parses to its end. The bounds add that a good
    // number of entities got in and that the rest were left out.
    EXPECT_GT(updates.size(), 100u);
    EXPECT_LT(updates.size(), 1500u);
}

TEST_F(SendTest, ClientDataCarriesDamageOnceAndTheWeaponModel) {
    StartLevel(false);
    sv.model_precache[3] = "progs/v_axe.mdl";
    player_->set_float(EntityField::DamageTaken, 12);
    player_->set_float(EntityField::DamageSaved, 3);
    player_->set_int(EntityField::WeaponModel, PR_SetString("progs/v_axe.mdl"));
    player_->set_float(EntityField::Health, 77);
    player_->set_vector(EntityField::ViewOffset, {0, 0, 22});

    std::uint8_t storage[kMaxDatagram];
    sizebuf message;
    SZ_Attach(message, storage, sizeof storage);
    SV_WriteClientData(player_, message);
    net_message = message;
    MSG_StartReading();
    ASSERT_EQ(MSG_GetByte(), Svc::Damage);
    // Damage saved is sent before damage taken, followed by three coordinates for where it came
    // from.
    EXPECT_EQ(MSG_GetByte(), 3);
    EXPECT_EQ(MSG_GetByte(), 12);
    for (int i = 0; i < 3; ++i) MSG_GetCoord();
    ASSERT_EQ(MSG_GetByte(), Svc::ClientData);
    const int bits = MSG_GetShort();
    // The comparison covers the whole set of bits, so a value that is zero, such as velocity here,
    // must not set one.
    EXPECT_EQ(bits, ClientDataBit::Items | ClientDataBit::Weapon);  // view height 22: no byte
    MSG_GetLong();
    EXPECT_EQ(MSG_GetByte(), 3);  // weapon model index
    EXPECT_EQ(MSG_GetShort(), 77);
    // Writing the message clears the damage fields. That is why the second write below starts
    // directly with the client data.
    EXPECT_EQ(player_->get_float(EntityField::DamageTaken), 0);

    SZ_Empty(message);
    SV_WriteClientData(player_, message);
    EXPECT_EQ(message.data[0], Svc::ClientData);
}

TEST_F(SendTest, CompactSoundOnlyWhenEveryClientReadsIt) {
    StartLevel(false, 2);
    Join(0, "a");
    Join(1, "b");
    edict* sign = Sign();
    // The sound goes into one datagram shared by both clients. Client 0 reads the compact form in
    // each pass, so client 1 decides: a single standard reader forces the standard form.
    for (int protocol : {kProtocolStandard, kProtocolCompact}) {
        svs.clients[0].protocol = kProtocolCompact;
        svs.clients[1].protocol = protocol;
        SZ_Empty(sv.datagram);
        SV_StartSound(sign, 0, "misc/ding.wav", 255, 1.0f);
        EXPECT_EQ(sv.datagram.data[0], protocol == kProtocolCompact ? Svc::SoundCompact : Svc::Sound);
    }
    SZ_Empty(sv.datagram);
    // Both clients are still compact here, yet the standard form is expected. This sound has
    // another channel, volume and attenuation than those in the loop, so the readers' protocol is
    // not the only condition.
    SV_StartSound(sign, 3, "misc/ding.wav", 100, 0.5f);
    net_message = sv.datagram;
    MSG_StartReading();
    EXPECT_EQ(MSG_GetByte(), Svc::Sound);
    // Volume and attenuation are written because 100 and 0.5 differ from the defaults of 255 and
    // 1.
    EXPECT_EQ(MSG_GetByte(), SoundBit::Volume | SoundBit::Attenuation);
    EXPECT_EQ(MSG_GetByte(), 100);
    // Attenuation is sent in steps of 1/64, so 0.5 becomes 32.
    EXPECT_EQ(MSG_GetByte(), 32);
    // The channel takes the low three bits and the entity number the rest. Entity 3 on channel 3,
    // for example, gives 3 | 24 = 27.
    EXPECT_EQ(MSG_GetShort(), 3 | (NUM_FOR_EDICT(sign) << 3));
    EXPECT_EQ(MSG_GetByte(), 1);

    SZ_Empty(sv.datagram);
    Output();
    SV_StartSound(sign, 0, "misc/none.wav", 255, 1.0f);
    // A sound missing from the precache list leaves the datagram untouched and is reported on the
    // console.
    EXPECT_EQ(sv.datagram.cursize, 0);
    EXPECT_NE(Output().find("SV_StartSound: misc/none.wav not precacheed\n"), std::string::npos);
    // The size is set by hand to one byte past the limit, and both the sound and the particle
    // effect must then add nothing.
    sv.datagram.cursize = kDatagramEventLimit + 1;
    SV_StartSound(sign, 0, "misc/ding.wav", 255, 1.0f);
    SV_QueueParticleEffect({}, {}, 0, 1);
    EXPECT_EQ(sv.datagram.cursize, kDatagramEventLimit + 1);
}

// The sending end of a frame, over the loopback driver.
using FrameSendTest = SendTest;

TEST_F(FrameSendTest, UnspawnedClientGetsAKeepaliveEveryFiveSeconds) {
    StartLevel(false);
    Host_InstallServerHooks();
    NET_Init();
    // The client end is opened first, since the server can accept only a connection that is
    // already waiting.
    ksocket* client_end = NET_OpenConnection("local");
    ASSERT_TRUE(client_end);
    svs.clients[0].netconnection = NET_AcceptNewConnection();
    // The last argument leaves the client signing on, the state in which it gets keepalives in
    // place of updates.
    Join(0, "a", false);
    int nops = 0;
    // The clock runs from 0 to 10.9 seconds. That leaves room for two gaps of five seconds but not
    // for a third, hence two messages.
    for (int frame = 0; frame < 110; ++frame) {
        host_realclock = frame * 0.1;
        SV_SendAllClientMessages();
        // Emptied in each frame, so a message still waiting cannot hold up or hide a later one.
        while (NET_GetMessage(client_end) == kNetUnreliable) {
            ASSERT_EQ(net_message.cursize, 1);
            EXPECT_EQ(net_message.data[0], Svc::Nop);
            ++nops;
        }
    }
    EXPECT_EQ(nops, 2);
}

TEST_F(FrameSendTest, OverlongReliableMessageDropsTheClient) {
    StartLevel(false);
    Host_InstallServerHooks();
    NET_Init();
    ASSERT_TRUE(NET_OpenConnection("local"));
    svs.clients[0].netconnection = NET_AcceptNewConnection();
    svclient& client = Join(0, "a");
    // Set by hand because the connection was accepted directly, and dropping the client counts it
    // down again.
    net.activeconnections = 1;
    // Each piece fits by itself but two do not: with a limit of 100, 51 + 51 makes 102. The
    // overflow therefore comes from the second append.
    std::vector<std::uint8_t> junk(NET_MAXMESSAGE / 2 + 1, Svc::Nop);
    for (int i = 0; i < 2; ++i) SZ_Append(client.message, junk.data(), static_cast<int>(junk.size()));
    SV_SendAllClientMessages();
    EXPECT_FALSE(client.active);
    // The special value marks the slot as dropped and is no real score.
    EXPECT_EQ(client.old_frags, kDroppedFrags);
}

TEST_F(SendTest, FragChangesReachEveryClient) {
    StartLevel(false, 3);
    for (int i = 0; i < 3; ++i) {
        svclient& client = Join(i, "p", false);  // signing on: nothing is sent yet
        client.old_frags = 0;
        // A fresh time keeps the keepalive from adding its own byte to the messages compared
        // below.
        client.last_message = host_realclock;
    }
    // Clients 0 and 2 now differ from their old score of 0 and client 1 does not, so two updates
    // are expected.
    svs.clients[0].player->set_float(EntityField::Frags, 4);
    svs.clients[2].player->set_float(EntityField::Frags, -1);
    MSG_PutByte(sv.reliable_datagram, Svc::KilledMonster);
    SV_SendAllClientMessages();
    // Scores are 16-bit with the low byte first, so -1 is 0xFF, 0xFF. They stand ahead of what was
    // already waiting in the reliable datagram.
    const std::vector<std::uint8_t> expected = {
        Svc::UpdateFrags, 0, 4, 0, Svc::UpdateFrags, 2, 0xFF, 0xFF, Svc::KilledMonster,
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(BytesOf(svs.clients[i].message), expected) << i;
    // The datagram is emptied once it has been copied to the clients, and the new scores are
    // remembered; otherwise the next frame would send both again.
    EXPECT_EQ(sv.reliable_datagram.cursize, 0);
    EXPECT_EQ(svs.clients[2].old_frags, -1);
}

TEST_F(SendTest, RemovedClientIsClearedForTheOthers) {
    StartLevel(false, 2);
    Join(0, "a");
    Join(1, "b");
    net.activeconnections = 2;
    // SV_RemoveClient takes no client argument and works on host_client, so this must be set
    // first.
    host_client = &svs.clients[1];
    SV_RemoveClient(true);
    EXPECT_FALSE(svs.clients[1].active);
    EXPECT_EQ(svs.clients[1].name[0], 0);
    // For slot 1 the others receive an empty name, which is just its terminator, a two-byte score
    // of 0 and a colour of 0.
    const std::vector<std::uint8_t> expected = {
        Svc::UpdateName, 1, 0, Svc::UpdateFrags, 1, 0, 0, Svc::UpdateColors, 1, 0,
    };
    EXPECT_EQ(BytesOf(svs.clients[0].message), expected);
    EXPECT_EQ(net.activeconnections, 1);
}

TEST_F(FrameSendTest, ShutdownTellsEveryClientAndEmptiesTheSlots) {
    StartLevel(false);
    Host_InstallServerHooks();
    NET_Init();
    ksocket* client_end = NET_OpenConnection("local");
    ASSERT_TRUE(client_end);
    svs.clients[0].netconnection = NET_AcceptNewConnection();
    Join(0, "a");
    net.activeconnections = 1;
    Host_ShutdownServer(false);
    EXPECT_FALSE(sv.active);
    EXPECT_FALSE(svs.clients[0].active);
    EXPECT_EQ(svs.clients[0].netconnection, nullptr);
    // The message is still readable at the client's end, although the server has already let go of
    // its own.
    ASSERT_EQ(NET_GetMessage(client_end), kNetReliable);
    EXPECT_EQ(net_message.data[0], Svc::Disconnect);
}

TEST_F(SendTest, PrintsGoToTheLocalConsoleOnlyWithoutNetworkOutput) {
    StartLevel(false);
    svclient& client = Join(0, "a");
    host_client = &client;
    sv.active = 0;
    Output();
    // The percent sign comes in as an argument, so it must reach the console unchanged. With the
    // server inactive, nothing is queued for the client.
    SV_PrintToClient("%s", "100% sure\n");
    EXPECT_NE(Output().find("100% sure\n"), std::string::npos);
    EXPECT_EQ(client.message.cursize, 0);
    sv.active = 1;
    SV_PrintToAll("to all %d\n", 2);
    Host_SendClientCommands("bf\n");
    // The list holds just the second print, so the first went to the console alone.
    EXPECT_EQ(PrintsIn(client.message), std::vector<std::string>{"to all 2\n"});
    // The command takes five bytes at the end of the message: the code, b, f, the line break and
    // the terminating zero.
    EXPECT_EQ(client.message.data[client.message.cursize - 5], Svc::StuffText);
}

}  // namespace
