// The sound core: the table, choosing channels, spatialisation, static sounds, the clock and
// the console commands.
#include "assets/model.h"
#include "assets/terrain.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "sound_env.h"
#include "support/console_capture.h"
#include "support/errors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace {

// Drives the sound core through its public calls and then reads the shared state in snd: channels,
// clock and device buffer. SoundCore starts a fresh SoundEnv with three small sounds for each of
// its tests, while the plain tests build their own environment because they need other options or
// files. Most tests move the device position by hand and call S_FrameUpdate, so mixing is exact to
// the frame; the device tests at the end run against SDL's disk driver in real time. Since snd, cl
// and sv outlive a test, whatever is pointed at a local world or blocked is put back afterwards.
constexpr int kMonster = 7;

// Looks through the whole channel array, ambient and static channels included, so a count of 0
// means the sound is nowhere at all.
int ChannelsPlaying(const sfx_t* sfx) {
    int n = 0;
    for (const sound_channel& ch : snd.channels) n += ch.sfx == sfx;
    return n;
}

// Searches only the channels below the static ones. The entity channel must match exactly: -1
// finds a sound stored with -1 and is no wildcard here. Testing sfx first skips free channels,
// whatever entity they still carry.
sound_channel* ChannelOf(int entity, int entity_channel) {
    for (int i = 0; i < kFirstStaticChannel; i++)
        if (snd.channels[i].sfx && snd.channels[i].entity == entity &&
            snd.channels[i].entity_channel == entity_channel)
            return &snd.channels[i];
    return nullptr;
}

class SoundCore : public testing::Test {
protected:
    void SetUp() override {
        env.write("a.wav", FlatSound(4000, 1000));
        env.write("b.wav", FlatSound(4000, 2000));
        WavSound torch = FlatSound(500, 1000);
        // A loop start makes this the only looped sound of the three, which S_AddStaticSound
        // requires.
        torch.loop_start = 0;
        env.write("torch.wav", torch);
        env.start();
        a = S_CacheSoundName("a.wav");
        b = S_CacheSoundName("b.wav");
        torch_sfx = S_CacheSoundName("torch.wav");
        // With sound off S_CacheSoundName gives null, so this stops a test before it compares
        // channels with a null sound, which would match the free ones.
        ASSERT_TRUE(a && b && torch_sfx);
        // listener at the origin looking along +x, right is -y
        S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
    }
    SoundEnv env;
    sfx_t* a = nullptr;
    sfx_t* b = nullptr;
    sfx_t* torch_sfx = nullptr;
};

TEST_F(SoundCore, TableFindsAddsAndRefuses) {
    const int known = S_NumSfx();
    EXPECT_EQ(S_FindName("a.wav"), a);
    sfx_t* fresh = S_FindName("new/name.wav");
    EXPECT_EQ(S_NumSfx(), known + 1);
    EXPECT_STREQ(fresh->name, "new/name.wav");
    EXPECT_EQ(FatalOf([] { S_FindName(nullptr); }), "S_FindName: NULL\n");
    // 254 characters is the longest name accepted and 255 is fatal, so the two calls sit on either
    // side of the limit.
    const std::string longest(254, 'x');
    EXPECT_NE(S_FindName(longest.c_str()), nullptr);
    const std::string too_long(255, 'x');
    EXPECT_EQ(FatalOf([&] { S_FindName(too_long.c_str()); }), "Sound name too long: " + too_long);
    // Counting starts from S_NumSfx() because the 254-character name took an entry too. The names
    // must all differ, since a known name returns its old entry and would leave room in the table.
    for (int i = S_NumSfx(); i < kMaxSfx; i++) S_FindName(("n" + std::to_string(i)).c_str());
    EXPECT_EQ(FatalOf([] { S_FindName("one/more.wav"); }), "S_FindName: out of sfx_t");
}

TEST_F(SoundCore, SameEntityChannelReplacesAndChannelZeroCoexists) {
    const Vec3 here{100, 0, 0};
    S_PlaySoundAt(kMonster, 2, a, here, 1, 1);
    S_PlaySoundAt(kMonster, 2, b, here, 1, 1);
    EXPECT_EQ(ChannelsPlaying(a), 0);
    EXPECT_EQ(ChannelsPlaying(b), 1);
    // -1 replaces any channel of the entity
    S_PlaySoundAt(kMonster, -1, a, here, 1, 1);
    EXPECT_EQ(ChannelsPlaying(b), 0);
    EXPECT_EQ(ChannelsPlaying(a), 1);
    // Entity channel 0 never replaces, so both copies of b play beside a.
    S_PlaySoundAt(kMonster, 0, b, here, 1, 1);
    S_PlaySoundAt(kMonster, 0, b, here, 1, 1);
    EXPECT_EQ(ChannelsPlaying(b), 2);
    // the second copy starts a little way in, so the two do not phase
    const sound_channel* first = nullptr;
    const sound_channel* second = nullptr;
    for (const sound_channel& ch : snd.channels)
        if (ch.sfx == b) (first ? second : first) = &ch;
    ASSERT_TRUE(first && second);
    EXPECT_TRUE(first->position == 0 || second->position == 0);
    // One of the positions is 0, so the sum is the other copy's head start. It must stay under a
    // tenth of a second, 2205 frames at 22050 Hz.
    EXPECT_LT(first->position + second->position, static_cast<int>(snd.shm->speed * 0.1f));
    // A copy that starts some frames in must also end that many frames earlier. With a skip of
    // 500, its end is 500 lower and its position 500 higher, so the sums agree.
    EXPECT_EQ(first->end + first->position, second->end + second->position);
    S_HaltEntitySound(kMonster, -1);
    EXPECT_EQ(ChannelsPlaying(a), 0);
}

TEST_F(SoundCore, AMonsterNeverTakesThePlayersChannel) {
    // Entity channel 0 lets the player's sounds pile up until no dynamic channel is free, which
    // forces the next start to choose a victim.
    for (int i = 0; i < kMaxDynamicChannels; i++) S_PlaySoundAt(cl.viewentity, 0, a, Vec3{}, 1, 1);
    EXPECT_EQ(ChannelsPlaying(a), kMaxDynamicChannels);
    S_PlaySoundAt(kMonster, 1, b, Vec3{10, 0, 0}, 1, 1);
    EXPECT_EQ(ChannelsPlaying(b), 0);
    // the player's own new sound takes the one nearest its end
    snd.channels[kAmbientChannels + 5].end = snd.painted_time + 1;
    S_PlaySoundAt(cl.viewentity, 0, b, Vec3{}, 1, 1);
    EXPECT_EQ(snd.channels[kAmbientChannels + 5].sfx, b);
}

TEST_F(SoundCore, DistanceAttenuationAndStereoSides) {
    struct Case {
        Vec3 origin;
        float attenuation;
        int left, right;
    };
    // Volume is 255 x (1 - distance x factor) x side, cut to an integer. Straight ahead at 750 the
    // side is 1 for both ears: 255 x 0.5 = 127.5, giving 127. Fully to the right the sides are 0
    // and 2, so the right ear gets 255 x 0.5 x 2 = 255 and the left nothing.
    const Case cases[] = {
        {{750, 0, 0}, 1, 127, 127},  // ahead at half the silent distance
        {{1500, 0, 0}, 1, 0, 0},     // at the silent distance
        {{3000, 0, 0}, 1, 0, 0},     // beyond it: no negative volumes
        {{750, 0, 0}, 0, 255, 255},  // attenuation 0 plays everywhere
        {{0, -750, 0}, 1, 0, 255},   // on the right: only the right side
        {{0, 750, 0}, 1, 255, 0},
    };
    for (const Case& c : cases) {
        // The channel is filled by hand and is not part of snd, so only the spatialisation is
        // measured, without the choice of a channel.
        sound_channel ch{};
        ch.entity = kMonster;
        ch.master_volume = 255;
        ch.origin = c.origin;
        ch.distance_factor = c.attenuation / 1500;
        S_SpatializeChannel(&ch);
        EXPECT_EQ(ch.left_volume, c.left) << c.origin.x << "," << c.origin.y;
        EXPECT_EQ(ch.right_volume, c.right) << c.origin.x << "," << c.origin.y;
    }
    // a silent start leaves the channel free
    S_PlaySoundAt(kMonster, 1, a, Vec3{2000, 0, 0}, 1, 1);
    EXPECT_EQ(ChannelsPlaying(a), 0);
}

TEST_F(SoundCore, StaticSoundsCombineAndAreLimited) {
    for (int i = 0; i < 5; i++) S_AddStaticSound(torch_sfx, Vec3{100, 0, 0}, 200, 1);
    S_AddStaticSound(a, Vec3{100, 0, 0}, 200, 1);  // not looped: says so and stays free
    // Combining happens in the frame update, not when the sounds are added, so the volumes mean
    // nothing before this call.
    S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
    const sound_channel& first = snd.channels[kFirstStaticChannel];
    EXPECT_EQ(first.sfx, torch_sfx);
    // Four torches at 199 each would give exactly 796 and fail, so the sum has to hold the fifth
    // as well.
    EXPECT_GT(first.left_volume, 4 * 199);  // five torches, barely attenuated
    // The other four keep their channels but are silenced, or they would be heard twice.
    for (int i = 1; i < 5; i++) EXPECT_EQ(snd.channels[kFirstStaticChannel + i].left_volume, 0) << i;
    EXPECT_EQ(snd.channels[kFirstStaticChannel + 5].sfx, nullptr);

    const std::string printed = Printed([&] {
        while (snd.total_channels < kMaxChannels) S_AddStaticSound(torch_sfx, Vec3{}, 255, 1);
        S_AddStaticSound(torch_sfx, Vec3{}, 255, 1);
    });
    EXPECT_EQ(printed, "total_channels == MAX_CHANNELS\n");
    // a.wav is not looped either, yet the message is the one about the limit: a full channel array
    // is checked before the sound is.
    EXPECT_EQ(Printed([&] { S_AddStaticSound(a, Vec3{}, 255, 1); }), "total_channels == MAX_CHANNELS\n");

    S_HaltAllSounds(false);
    // Halting everything also gives back the static channels, so the count returns to where they
    // begin.
    EXPECT_EQ(snd.total_channels, kFirstStaticChannel);
    EXPECT_EQ(ChannelsPlaying(torch_sfx), 0);
}

TEST_F(SoundCore, NotLoopedStaticSoundIsReported) {
    EXPECT_EQ(Printed([&] { S_AddStaticSound(a, Vec3{}, 255, 1); }), "Sound a.wav not looped\n");
}

TEST_F(SoundCore, FrameUpdateMixesAheadOfTheDevicePositionAndCountsWraps) {
    Cvar_Set("volume", "1");
    S_PlaySoundAt(cl.viewentity, 1, a, Vec3{}, 1, 1);
    snd.shm->sample_position = 2000;  // stereo samples: 1000 frames played
    S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
    EXPECT_EQ(snd.sound_time, 1000);
    EXPECT_EQ(snd.painted_time, 1000 + 2205);  // 0.1 s ahead at 22050 Hz
    // the position going back means the buffer wrapped once
    snd.shm->sample_position = 100;
    S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
    // The buffer holds 32768 samples, which is 16384 stereo frames. One wrap plus position 100
    // gives 16384 + 50 = 16434.
    EXPECT_EQ(snd.sound_time, snd.shm->samples / 2 + 50);
    // mixing ahead never passes a whole buffer
    Cvar_Set("_snd_mixahead", "100");
    S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
    // 100 seconds ahead would be 2205000 frames; the limit of one buffer gives 16434 + 16384 =
    // 32818. Going further would overwrite frames the device has not played yet.
    EXPECT_EQ(snd.painted_time, snd.sound_time + snd.shm->samples / 2);
    // a ended thousands of frames ago, so b is the one channel that snd_show counts.
    S_PlaySoundAt(cl.viewentity, 2, b, Vec3{}, 1, 1);
    Cvar_Set("snd_show", "1");
    EXPECT_EQ(Printed([] {
                  S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
              }),
              "----(1)----\n");
    // blocked output: nothing moves
    const int painted = snd.painted_time;
    snd.blocked = 1;
    // Without the block, position 8000 would move the sound time to 16384 + 4000 and the painted
    // end along with it, so an unchanged value shows that the update did nothing.
    snd.shm->sample_position = 8000;
    S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
    EXPECT_EQ(snd.painted_time, painted);
    snd.blocked = 0;
}

TEST_F(SoundCore, ClockWrapRestartsAndStopsEverything) {
    S_PlaySoundAt(cl.viewentity, 1, a, Vec3{}, 1, 1);
    // The restart needs two things together: a painted time past the limit and a wrap of the
    // buffer. The first S_MixExtra only records position 1000; the second sees it fall to 0 and
    // takes that as the wrap.
    snd.painted_time = kSoundWrapLimit + 10;
    snd.shm->sample_position = 1000;
    S_MixExtra();
    snd.shm->sample_position = 0;
    S_MixExtra();
    EXPECT_EQ(ChannelsPlaying(a), 0);
    EXPECT_EQ(snd.sound_time, 0);
    // After the restart the clock is at 0 and the painted time is one full buffer, 16384 frames.
    EXPECT_EQ(snd.painted_time, snd.shm->samples / 2);
}

TEST_F(SoundCore, Commands) {
    Cvar_Set("volume", "1");
    // A word without an extension gets ".wav", so "a" finds a.wav. Each word plays as an entity of
    // its own, 345 and then 346, so the sounds of one command do not replace each other; playvol
    // numbers its sounds from 543.
    Cbuf_AddText("play a torch.wav\nplayvol b 0.5\n");
    Cbuf_Run();
    EXPECT_NE(ChannelOf(345, 0), nullptr);
    EXPECT_NE(ChannelOf(346, 0), nullptr);
    ASSERT_NE(ChannelOf(543, 0), nullptr);
    // 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(ChannelOf(543, 0)->master_volume, 127);

    const std::string list = Printed([] {
        Cbuf_AddText("soundlist\n");
        Cbuf_Run();
    });
    // The size is in bytes: 4000 samples of 2 bytes each. The L in front of torch.wav marks a
    // looped sound.
    EXPECT_NE(list.find(" (16b)   8000 : a.wav\n"), std::string::npos) << list;
    EXPECT_NE(list.find("L(16b)   1000 : torch.wav\n"), std::string::npos) << list;
    EXPECT_NE(list.find("Total resident: "), std::string::npos);

    const std::string info = Printed([] {
        Cbuf_AddText("soundinfo\n");
        Cbuf_Run();
    });
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with these lines.
    EXPECT_EQ(info.rfind("    1 stereo\n32768 samples\n", 0), 0u) << info;
    EXPECT_NE(info.find("22050 speed\n"), std::string::npos);
    EXPECT_NE(info.find("  132 total_channels\n"), std::string::npos);

    Cbuf_AddText("stopsound\n");
    Cbuf_Run();
    EXPECT_EQ(ChannelOf(345, 0), nullptr);
}

TEST_F(SoundCore, PlayCommandsRefuseANameTooLongForTheTableAndGoOn) {
    // The table's limit is fatal for the game; a word typed at the console only gets a message.
    Cvar_Set("volume", "1");
    const struct {
        std::string word;
        bool refused;
    } cases[] = {{std::string(250, 'n'), false},  // 254 with ".wav"
                 {std::string(251, 'n'), true},
                 {std::string(250, 'n') + ".wav", false},
                 {std::string(251, 'n') + ".wav", true},
                 {std::string(1000, 'n'), true}};
    for (const auto& c : cases) {
        // playvol reads pairs of name and volume, so its line needs a volume after each word. The
        // long word comes first so that a.wav shows whether the command carried on.
        for (const std::string command : {"play ", "play2 ", "playvol "}) {
            const std::string line = command + c.word + (command == "playvol " ? " 1 a 1\n" : " a\n");
            const int known = S_NumSfx();
            std::string printed;
            EXPECT_NO_THROW(printed = Printed([&] {
                                Cbuf_AddText(line.c_str());
                                Cbuf_Run();
                            }));
            EXPECT_EQ(printed.find("Sound name too long") != std::string::npos, c.refused)
                << command << c.word.size() << ": " << printed;
            if (c.refused) {
                // A refused word must not leave an entry in the table. Accepted words are not
                // counted, because a later command finds the name the first one added.
                EXPECT_EQ(S_NumSfx(), known) << command << c.word.size();
            }
        }
    }
    // The word after a refused one still plays.
    EXPECT_GT(ChannelsPlaying(a), 0);
}

TEST(SoundStart, NosoundAndMissingSounds) {
    {
        SoundEnv env;
        const std::string printed = Printed([&] { env.start({"-nosound"}); });
        EXPECT_NE(printed.find("\nSound Initialization\n"), std::string::npos);
        EXPECT_EQ(printed.find("Sound sampling rate"), std::string::npos);
        EXPECT_FALSE(snd.started);
        // With sound off the calls must still be harmless, as the rest of the game makes them
        // without asking whether sound started.
        EXPECT_EQ(S_CacheSoundName("a.wav"), nullptr);
        S_LocalSound("a.wav");  // nothing happens
        S_FrameUpdate(Vec3{}, Vec3{}, Vec3{}, Vec3{});
    }
}

TEST(SoundStart, SimulatedOutputAndLocalSounds) {
    SoundEnv env;
    env.write("misc/beep.wav", FlatSound(100, 500));
    const std::string printed = Printed([&] { env.start(); });
    EXPECT_NE(printed.find("Sound sampling rate: 22050\n"), std::string::npos) << printed;
    EXPECT_TRUE(snd.started);
    EXPECT_EQ(snd.shm->channels, 2);
    EXPECT_EQ(snd.shm->sample_bits, 16);
    S_LocalSound("misc/beep.wav");
    // Interface sounds belong to the view entity and are stored with entity channel -1.
    EXPECT_NE(ChannelOf(cl.viewentity, -1), nullptr);
    Cvar_Set("nosound", "1");
    EXPECT_EQ(Printed([] { S_LocalSound("misc/beep.wav"); }), "");
    S_CloseOutput();
    EXPECT_FALSE(snd.started);
    EXPECT_EQ(snd.shm, nullptr);
}

// A world split at x = 0 into two leafs with their own ambient levels, and a hull with a wall
// from x = 400 to x = 410.
struct TinyWorld {
    mplane_t split{};
    mplane_t wall_near{}, wall_far{};
    mnode_t node{};
    mleaf_t leafs[2]{};
    mclipnode_t clip[2]{};
    mplane_t clip_planes[2]{};
    modelslot_t model{};

    // The model points at this object's own members, so a copy would still refer to the original.
    // The tests keep it static and pass its address.
    TinyWorld() {
        split.type = PLANE_X;
        split.normal = {1, 0, 0};
        leafs[0].contents = leafs[1].contents = CONTENTS_EMPTY;
        leafs[0].ambient_sound_level[0] = 200;
        leafs[1].ambient_sound_level[0] = 20;  // 0.3 x 20 is below the threshold of 8
        node.plane = &split;
        // Node children may be leafs, stored through the node type; the negative contents set
        // above tell a leaf from a node. Child 0 is the side in front of the plane, x above 0.
        node.children[0] = reinterpret_cast<mnode_t*>(&leafs[0]);
        node.children[1] = reinterpret_cast<mnode_t*>(&leafs[1]);
        model.nodes = &node;
        model.numnodes = 1;
        for (int i = 0; i < 2; i++) {
            clip_planes[i].type = PLANE_X;
            clip_planes[i].normal = {1, 0, 0};
            clip_planes[i].dist = i == 0 ? 400.0f : 410.0f;
            clip[i].planenum = i;
        }
        // A child of 0 or more is the index of another clip node and a negative one is contents.
        // For x = 405: in front of 400, so node 1; behind 410, so solid. For x = 750: in front of
        // both, so empty.
        clip[0].children[0] = 1;  // beyond 400: the wall or the far side
        clip[0].children[1] = CONTENTS_EMPTY;
        clip[1].children[0] = CONTENTS_EMPTY;
        clip[1].children[1] = CONTENTS_SOLID;
        model.hulls[0].clipnodes = clip;
        model.hulls[0].planes = clip_planes;
        model.hulls[0].firstclipnode = 0;
        model.hulls[0].lastclipnode = 1;
    }
};

TEST_F(SoundCore, AWallDoublesTheDistance) {
    static TinyWorld world;
    sv.worldmodel = &world.model;
    env_hooks.server_world = [] { return sv.worldmodel; };
    TestCore_SetVariable(sound_block, sound_block.default_text);
    sound_channel ch{};
    ch.entity = kMonster;
    ch.master_volume = 255;
    ch.origin[0] = 750;
    ch.distance_factor = 1.0f / 1500;
    S_SpatializeChannel(&ch);
    // The line to x = 750 crosses the wall, so the distance counts as 1500 and the volume reaches
    // 0. The same origin gives 127 below, once sound_block is off.
    EXPECT_EQ(ch.left_volume + ch.right_volume, 0);
    ch.origin[0] = 350;  // on the listener's side of the wall
    S_SpatializeChannel(&ch);
    // 255 x (1 - 350 / 1500) = 195.5, cut to 195: the plain distance, not the doubled one.
    EXPECT_EQ(ch.left_volume, static_cast<int>(255 * (1 - 350.0f / 1500)));
    TestCore_SetVariable(sound_block, "0");
    ch.origin[0] = 750;
    S_SpatializeChannel(&ch);
    EXPECT_EQ(ch.left_volume, 127);
    sv.worldmodel = nullptr;
    env_hooks.server_world = nullptr;
}

TEST(SoundAmbient, FadesTowardTheLevelOfTheListenersLeaf) {
    SoundEnv env;
    env.write("ambience/water1.wav", [] {
        WavSound s = FlatSound(100, 100);
        s.loop_start = 0;
        return s;
    }());
    env.start();
    static TinyWorld world;
    cl.worldmodel = &world.model;
    host_frameseconds = 0.1;  // ambient_fade 100: 10 a frame
    const Vec3 forward{1, 0, 0}, right{0, -1, 0}, up{0, 0, 1};
    for (int frame = 1; frame <= 8; frame++) {
        S_FrameUpdate(Vec3{10, 0, 0}, forward, right, up);
        // The leaf asks for 0.3 x 200 = 60 and the fade adds 10 a frame, so frame 6 arrives at 60
        // and later frames must not overshoot.
        const int expected = frame < 6 ? frame * 10 : 60;  // 0.3 x 200, reached and held
        ASSERT_EQ(snd.channels[0].master_volume, expected) << frame;
        ASSERT_EQ(snd.channels[0].left_volume, expected) << frame;
    }
    EXPECT_NE(snd.channels[0].sfx, nullptr);
    EXPECT_EQ(snd.channels[2].sfx, nullptr);  // only two ambient sounds exist
    EXPECT_EQ(snd.channels[1].master_volume, 0);
    S_FrameUpdate(Vec3{-10, 0, 0}, forward, right, up);
    // Behind the split the level is 0.3 x 20 = 6, under the threshold, so the target is 0 and the
    // volume falls by one step from 60.
    EXPECT_EQ(snd.channels[0].master_volume, 50);
    Cvar_Set("ambient_level", "0");
    S_FrameUpdate(Vec3{-10, 0, 0}, forward, right, up);
    // Switching the ambient level off frees the channel at once instead of fading the remaining
    // 50.
    EXPECT_EQ(snd.channels[0].sfx, nullptr);
    cl.worldmodel = nullptr;
}

// The whole path on SDL's disk driver: a looping interface sound, mixed ahead frame by frame,
// reaches the device through the direct output and through the block output.
void ExpectHeardOnTheDevice(const char* output) {
    {
        SoundEnv env;
        const std::string path = env.path("out.raw");
        // SDL reads these variables when its audio starts, so they must be set before env.start.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
        // The sound is recorded at the 11025 Hz asked for below, and it loops so that it cannot
        // run out before the device has written some of it.
        WavSound hum = FlatSound(22050, 1000, 11025);
        hum.loop_start = 0;
        env.write("hum.wav", hum);
        Printed([&] { env.start({output, "11025"}); });
        ASSERT_TRUE(snd.started) << output;
        Cvar_Set("volume", "1");
        S_LocalSound("hum.wav");
        // The device runs on its own time, so the test polls; the deadline turns silence into a
        // failure instead of an endless loop.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool heard = false;
        while (!heard && std::chrono::steady_clock::now() < deadline) {
            S_FrameUpdate(Vec3{}, Vec3{1, 0, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1});
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The file grows while the device plays, so each pass opens it again and reads from
            // the start.
            std::ifstream in(path, std::ios::binary);
            std::int16_t frame[2];
            while (!heard && in.read(reinterpret_cast<char*>(frame), sizeof frame))
                heard = frame[0] == (1000 * 255) >> 8 && frame[1] == frame[0];
        }
        EXPECT_TRUE(heard) << output;
        S_CloseOutput();
        EXPECT_FALSE(snd.started);
    }
}

TEST(SoundDevice, AMixedSoundReachesTheDirectOutput) {
    ExpectHeardOnTheDevice("-sndspeed");
}

TEST(SoundDevice, AMixedSoundReachesTheBlockOutput) {
    ExpectHeardOnTheDevice("-wavonly");
}

}  // namespace
