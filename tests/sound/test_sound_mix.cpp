// The mixer: looping, both sample widths, the master volume, clamping and the output formats.
#include "sound/sound.h"
#include "sound_env.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Starts `name` on the listener's own entity, so that it plays at its full volume.
sound_channel* PlayOwn(const char* name, int entity_channel = 0, float vol = 1.0f) {
    sfx_t* sfx = S_CacheSoundName(name);
    S_PlaySoundAt(cl.viewentity, entity_channel, sfx, Vec3{}, vol, 0);
    // The channel is looked up by sound, entity and entity channel together, so copies of one
    // sound can be told apart only when each is given its own entity_channel. A null result means
    // that no channel holds the sound.
    for (sound_channel& ch : snd.channels)
        if (ch.sfx == sfx && ch.entity == cl.viewentity && ch.entity_channel == entity_channel) return &ch;
    return nullptr;
}

TEST(SoundMix, LoopingSampleRepeatsFromItsLoopStart) {
    SoundEnv env;
    WavSound s = RampSound(100, 100);
    s.loop_start = 20;
    env.write("loop.wav", s);
    env.start();
    Cvar_Set("volume", "1");
    ASSERT_NE(PlayOwn("loop.wav"), nullptr);
    const int start = snd.painted_time;
    // several blocks, so that loops wrap inside a block and across block ends
    S_MixChannels(start + 3000);
    auto expected = [](int i) {
        // Past the first 100 samples only the 80 from index 20 on repeat: i = 179 gives index 99,
        // and i = 180 wraps to 20 again.
        const int index = i < 100 ? i : 20 + (i - 100) % 80;
        // Full channel volume is 255, not 256, so a sample comes out slightly lower: index 70
        // holds 7000 and is heard as 6972.
        return (index * 100 * 255) >> 8;
    };
    for (int i = 0; i < 3000; i++) {
        ASSERT_EQ(SoundEnv::left(start + i), expected(i)) << i;
        ASSERT_EQ(SoundEnv::right(start + i), expected(i)) << i;
    }
}

TEST(SoundMix, OneShotChannelIsFreedAtItsEnd) {
    SoundEnv env;
    env.write("once.wav", FlatSound(50, 1000));
    env.start();
    Cvar_Set("volume", "1");
    // This points into snd.channels, so it can still be read after the mixer has freed the channel
    // by clearing its sfx.
    sound_channel* ch = PlayOwn("once.wav");
    ASSERT_NE(ch, nullptr);
    const int start = snd.painted_time;
    S_MixChannels(start + 80);
    EXPECT_EQ(ch->sfx, nullptr);
    // Frame 49 carries the last of the 50 samples, 1000 scaled to 996. The block runs on to frame
    // 80, and the rest of it must be silent.
    EXPECT_EQ(SoundEnv::left(start + 49), (1000 * 255) >> 8);
    EXPECT_EQ(SoundEnv::left(start + 50), 0);
}

TEST(SoundMix, MasterVolumeAndClamping) {
    struct Case {
        const char* volume;
        std::int16_t value;
        int copies;
        int expected;
    };
    // One copy of 30000 scales to 29882, which fits in 16 bits, so three copies (89646) are needed
    // to reach the clamp.
    const Case cases[] = {
        {"1", 8000, 1, (8000 * 255) >> 8},
        {"0.5", 8000, 1, ((8000 * 255) >> 8) / 2},
        {"0", 8000, 1, 0},
        {"1", 30000, 3, 32767},
        {"1", -30000, 3, -32768},
        {"100", 30000, 8, 32767},  // sums x multiplier far past 32 bits still clamp
    };
    SoundEnv env;
    env.write("plus.wav", FlatSound(200, 8000));
    env.write("loud.wav", FlatSound(200, 30000));
    env.write("low.wav", FlatSound(200, -30000));
    env.start();
    for (const Case& c : cases) {
        // Channels left from the previous case would add to this one's sum.
        S_HaltAllSounds(true);
        Cvar_Set("volume", c.volume);
        const char* name = c.value == 8000 ? "plus.wav" : (c.value > 0 ? "loud.wav" : "low.wav");
        // Distinct entity channels let the copies sound together and let PlayOwn find each one.
        for (int i = 0; i < c.copies; i++) ASSERT_NE(PlayOwn(name, i + 1), nullptr);
        for (sound_channel& ch : snd.channels) ch.position = 0;  // no start offsets
        // The end must match the position just reset: all 200 samples are now still to be played.
        for (sound_channel& ch : snd.channels)
            if (ch.sfx) ch.end = snd.painted_time + 200;
        const int start = snd.painted_time;
        S_MixChannels(start + 100);
        EXPECT_EQ(SoundEnv::left(start + 10), c.expected) << c.volume << " x" << c.copies;
        EXPECT_EQ(SoundEnv::right(start + 99), c.expected) << c.volume << " x" << c.copies;
    }
}

TEST(SoundMix, EightBitSamplesLimitTheirVolumeTo255) {
    SoundEnv env;
    env.write("s.wav", FlatSound(100, 0x4000));
    env.start();
    Cvar_Set("volume", "1");
    // The width is settled when the sample is loaded, so this has to come before the sound is
    // first played.
    Cvar_Set("loadas8bit", "1");
    sound_channel* ch = PlayOwn("s.wav");
    ASSERT_NE(ch, nullptr);
    // Only the left side is over the limit. Held to 255 it uses row 255 / 8 = 31 like the right
    // side, while 300 would give row 37.
    ch->left_volume = 300;
    ch->right_volume = 255;
    const int start = snd.painted_time;
    S_MixChannels(start + 10);
    // sample 0x40 at volume 255: table row 31 gives 0x40 x 31 x 8
    EXPECT_EQ(SoundEnv::left(start), 0x40 * 31 * 8);
    EXPECT_EQ(SoundEnv::left(start), SoundEnv::right(start));
}

TEST(SoundMix, OutputFormats) {
    struct Case {
        int bits;
        int channels;
    };
    SoundEnv env;
    env.write("s.wav", FlatSound(300, 20000));
    env.start();
    Cvar_Set("volume", "1");
    for (const Case c : {Case{16, 1}, Case{8, 2}, Case{8, 1}}) {
        // The clear has to run at 16 bits, where silence is 0 over the whole buffer. At 8 bits it
        // would write 0x80, and the check past the block below would fail.
        snd.shm->sample_bits = 16;
        S_HaltAllSounds(true);
        snd.shm->sample_bits = c.bits;
        snd.shm->channels = c.channels;
        // start near the end of the buffer so that the transfer wraps
        const int frames = snd.shm->samples / c.channels;
        // Of the 20 frames mixed, 10 fill the end of the buffer and 10 land at its start, so frame
        // 10 is the first one left untouched.
        snd.painted_time = frames - 10;
        ASSERT_NE(PlayOwn("s.wav", 1), nullptr);
        ASSERT_NE(PlayOwn("s.wav", 2), nullptr);
        for (sound_channel& ch : snd.channels) ch.position = 0;
        for (sound_channel& ch : snd.channels)
            if (ch.sfx) ch.end = snd.painted_time + 300;
        S_MixChannels(snd.painted_time + 20);
        const int last = snd.shm->samples - 1;
        if (c.bits == 16) {
            const auto* out = reinterpret_cast<const std::int16_t*>(snd.shm->buffer);
            EXPECT_EQ(out[last], 32767);  // 2 x 19921 clamps
            EXPECT_EQ(out[0], 32767);     // wrapped
        } else {
            // The clamped sum 32767 keeps its high byte, 127, and the unsigned format adds 128.
            EXPECT_EQ(snd.shm->buffer[last], 255);  // clamped to 127, stored unsigned
            EXPECT_EQ(snd.shm->buffer[0], 255);
            EXPECT_EQ(snd.shm->buffer[10 * c.channels], 0);  // past the block: the cleared buffer
        }
    }
}

TEST(SoundMix, ClearBufferFillsSilenceOfTheOutputWidth) {
    SoundEnv env;
    env.start();
    // A pattern that is neither kind of silence shows which bytes the clear really wrote.
    std::memset(snd.shm->buffer, 0x55, static_cast<std::size_t>(snd.shm->samples * 2));
    S_ClearBuffer();
    EXPECT_EQ(snd.shm->buffer[0], 0);
    EXPECT_EQ(snd.shm->buffer[snd.shm->samples * 2 - 1], 0);
    snd.shm->sample_bits = 8;
    S_ClearBuffer();
    EXPECT_EQ(snd.shm->buffer[snd.shm->samples - 1], 0x80);
    // This byte is still 0 from the 16-bit clear, since the 8-bit one stops just before it.
    EXPECT_EQ(snd.shm->buffer[snd.shm->samples], 0);  // only samples x bits / 8 bytes
}

}  // namespace
