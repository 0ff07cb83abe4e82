// WAV reading and conversion to the output's rate and width.
#include "sound/sound.h"
#include "sound_env.h"
#include "support/console_capture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::int16_t* Samples16(const sample_cache* sc) {
    return reinterpret_cast<const std::int16_t*>(sc->data);
}

sample_cache* Load(const char* name) {
    return S_LoadSample(S_FindName(name));
}

TEST(SoundWav, HalvingTheRateKeepsEverySecondSampleAndHalvesTheLoop) {
    SoundEnv env;
    WavSound s = RampSound(100, 3);
    s.loop_start = 40;
    env.write("ramp.wav", s);
    env.start();
    snd.shm->speed = 11025;
    const sample_cache* sc = Load("ramp.wav");
    ASSERT_NE(sc, nullptr);
    EXPECT_EQ(sc->length, 50);
    EXPECT_EQ(sc->loop_start, 20);
    EXPECT_EQ(sc->speed, 11025);
    EXPECT_EQ(sc->width, 2);
    EXPECT_EQ(sc->stereo, 0);
    for (int i = 0; i < 50; i++) ASSERT_EQ(Samples16(sc)[i], i * 2 * 3) << i;
}

TEST(SoundWav, LoopPointsFromCueAndMark) {
    SoundEnv env;
    WavSound cue_only = RampSound(60, 1);
    cue_only.loop_start = 30;
    WavSound marked = RampSound(60, 1);
    marked.loop_start = 10;
    marked.loop_length = 20;
    env.write("cue.wav", cue_only);
    env.write("mark.wav", marked);
    env.start();
    const sample_cache* a = Load("cue.wav");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->loop_start, 30);  // loops from the cue to the end
    EXPECT_EQ(a->length, 60);
    const sample_cache* b = Load("mark.wav");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->loop_start, 10);
    EXPECT_EQ(b->length, 30);  // cut at the end of the marked loop
}

TEST(SoundWav, EightBitStorage) {
    SoundEnv env;
    WavSound wide;
    wide.rate = 22050;
    wide.samples = {0x1234, -1, -300, 32767, -32768};
    WavSound narrow = wide;
    narrow.bits = 8;
    env.write("wide.wav", wide);
    env.write("narrow.wav", narrow);
    env.start();
    Cvar_Set("loadas8bit", "1");
    const sample_cache* w = Load("wide.wav");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, 1);
    const std::int8_t high[] = {0x12, -1, -2, 127, -128};  // high byte, rounded down
    EXPECT_EQ(std::memcmp(w->data, high, sizeof high), 0);
    // an 8-bit file at the output rate is copied as signed bytes
    const sample_cache* n = Load("narrow.wav");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->width, 1);
    EXPECT_EQ(std::memcmp(n->data, high, sizeof high), 0);
}

TEST(SoundWav, CachedDataIsReusedAndReloadedAfterEviction) {
    SoundEnv env;
    env.write("a.wav", RampSound(10, 5));
    env.start();
    sfx_t* sfx = S_FindName("a.wav");
    sample_cache* first = S_LoadSample(sfx);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(S_LoadSample(sfx), first);
    Cache_FlushAll();
    const sample_cache* again = S_LoadSample(sfx);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Samples16(again)[9], 45);
}

// Files the loader refuses: each leaves the sound silent and says why.
TEST(SoundWav, UnplayableFilesGiveSilenceAndAMessage) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    WavSound stereo = RampSound(20, 1);
    stereo.channels = 2;
    WavSound adpcm = RampSound(20, 1);
    adpcm.format = 2;
    WavSound no_rate = RampSound(20, 1, 0);
    WavSound empty = RampSound(0, 1);
    WavSound loop_at_end = RampSound(20, 1);
    loop_at_end.loop_start = 20;
    WavSound wide24 = RampSound(20, 1);
    wide24.bits = 24;
    WavSound long_mark = RampSound(20, 1);  // a loop marked to end past the samples
    long_mark.loop_start = 10;
    long_mark.loop_length = 50;
    Bytes truncated = WavBytes(RampSound(400, 1));
    truncated.resize(60);  // the data chunk claims far more than is left
    Bytes not_riff = TextBytes("this is not a sound file at all, just text");
    Bytes endless = WavBytes(RampSound(20, 1));
    PutI32(endless, 4, -8);  // a RIFF length with its top bit set ends the walk at once

    const Case cases[] = {
        {"stereo.wav", WavBytes(stereo), "stereo.wav is a stereo sample\n"},
        {"adpcm.wav", WavBytes(adpcm), "Microsoft PCM format only\n"},
        {"norate.wav", WavBytes(no_rate), "Sound norate.wav has no sample rate\n"},
        {"empty.wav", WavBytes(empty), "Sound empty.wav has no samples\n"},
        {"loopend.wav", WavBytes(loop_at_end), "Sound loopend.wav loops from past its end\n"},
        {"wide24.wav", WavBytes(wide24), "Sound wide24.wav has a sample width other than 8 or 16 bits\n"},
        {"long.wav", WavBytes(long_mark), "Sound long.wav has a bad loop length\n"},
        {"text.wav", not_riff, "Missing RIFF/WAVE chunks\n"},
        {"endless.wav", endless, "Missing RIFF/WAVE chunks\n"},
    };
    SoundEnv env;
    for (const Case& c : cases) env.write(c.name, c.bytes);
    env.start();
    Cvar_Set("developer", "1");
    for (const Case& c : cases) {
        sample_cache* sc = nullptr;
        const std::string text = Printed([&] { sc = Load(c.name); });
        EXPECT_EQ(sc, nullptr) << c.name;
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(Printed([] { EXPECT_EQ(Load("missing.wav"), nullptr); }), "Couldn't load sound/missing.wav\n");

    // a data chunk cut short by the end of the file plays what is there
    env.write("short.wav", truncated);
    const wavinfo_t info = WAV_ReadInfo("short.wav", truncated.data(), static_cast<int>(truncated.size()));
    EXPECT_EQ(info.samples, (60 - info.data_offset) / 2);
    EXPECT_EQ(info.rate, 22050);
}

}  // namespace
