// The audio device and the sound output on SDL's disk driver, which writes what the device
// plays (signed 16-bit stereo) to a file that the tests read back.
#include "host/host.h"
#include "os/audio.h"
#include "platform/window_events.h"
#include "sound/sound.h"
#include "sound/sound_out.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Pair {
    int left, right;
    bool operator==(const Pair&) const = default;
};

// Lets a failed comparison print the two samples instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Pair& p) {
    return out << "(" << p.left << ", " << p.right << ")";
}

// Sends the device's output to `path`.
void UseDiskDevice(const std::string& path) {
    // SDL reads these variables when the device is opened, so this has to be called before
    // Audio_Open or SNDDMA_Open. The 1 replaces a value left by an earlier test in the same
    // process.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
}

// Waits until the device has written at least `frames` frames to `path`.
bool WaitForFrames(const std::string& path, std::size_t frames) {
    // A deadline on the steady clock, so a device that never writes fails the test after five
    // seconds and does not hang it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::error_code error;
        // A frame is two 16-bit samples, so 4 bytes. The error check matters: for a file that does
        // not exist yet, file_size returns the largest possible value, which would pass the
        // comparison.
        if (std::filesystem::file_size(path, error) >= frames * 4 && !error) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<Pair> ReadFrames(const std::string& path) {
    // Reads whole frames of 4 bytes. A frame only partly written at the end makes the read fail
    // and is dropped.
    std::ifstream in(path, std::ios::binary);
    std::vector<Pair> frames;
    std::int16_t s[2];
    while (in.read(reinterpret_cast<char*>(s), sizeof s)) frames.push_back({s[0], s[1]});
    return frames;
}

// The device plays silence until it is started, and a loaded machine may start it late: what
// was played begins at the first frame that is not silent.
std::vector<Pair> PlayedFrames(const std::string& path) {
    // The first real frame must not be silent, or it would be cut off too and every later index
    // would shift. The test data is chosen with that in mind.
    std::vector<Pair> frames = ReadFrames(path);
    std::size_t first = 0;
    while (first < frames.size() && frames[first] == Pair{0, 0}) ++first;
    frames.erase(frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(first));
    return frames;
}

// Polls the condition every 5 ms for up to five seconds. It is for state that the device changes
// in its own time, where a fixed sleep would be either slow or too short.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A source adds to the running 32-bit sums and must not assign to them, or it would wipe out the
// effects and the other source. Left and right alternate, two sums to a frame.
void AddMusic(void*, std::int32_t* sums, int frames, int) {
    for (int i = 0; i < frames; ++i) {
        sums[i * 2] += 500;
        sums[i * 2 + 1] += 500;
    }
}

// Also reports the output rate through the user pointer. That integer must live until the source
// is removed, as the device may call this at any time while playing.
void AddCd(void* user, std::int32_t* sums, int frames, int rate) {
    *static_cast<int*>(user) = rate;
    for (int i = 0; i < frames; ++i) {
        sums[i * 2] += 32000;
        sums[i * 2 + 1] += -300;
    }
}

}  // namespace

// Each effects format is read frame by frame, round the loop, as 16-bit stereo.
TEST(Audio, LoopBufferPlaysEveryFormatAsStereo) {
    struct Case {
        AudioFormat format;
        std::vector<std::uint8_t> bytes;  // two frames
        Pair first, second;
    };
    // Low byte first: -2000 is 0xF830 and becomes 0x30, 0xF8.
    auto le = [](int v) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(v & 0xFF),
                                         static_cast<std::uint8_t>((v >> 8) & 0xFF)};
    };
    auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    // 8-bit samples are unsigned with 128 as silence, and become (value - 128) * 256: 138 gives
    // 2560, 0 gives -32768, 255 gives 32512. A mono sample goes to both sides. Each first frame is
    // audible, so PlayedFrames finds the right start.
    const Case cases[] = {
        {{22050, 2, 16}, join({le(1000), le(-2000), le(-3), le(4)}), {1000, -2000}, {-3, 4}},
        {{22050, 1, 16}, join({le(-1234), le(77)}), {-1234, -1234}, {77, 77}},
        {{22050, 2, 8}, {138, 118, 0, 255}, {2560, -2560}, {-32768, 32512}},
        {{22050, 1, 8}, {129, 128}, {256, 256}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format.channels << " channel(s), " << c.format.bits << " bits");
        TempFolder folder;
        const std::string path = folder / "out.raw";
        UseDiskDevice(path);
        std::vector<std::uint8_t> loop;
        // 32 copies of two frames make a loop of 64 frames, so the 128 frames required below mean
        // that the end was passed and joined to the start.
        for (int i = 0; i < 32; ++i) loop.insert(loop.end(), c.bytes.begin(), c.bytes.end());
        ASSERT_EQ(Audio_Open(c.format, AudioEffects::Looping), AudioOpenResult::Opened) << Audio_LastError();
        EXPECT_EQ(Audio_Format().rate, 22050);
        Audio_SetLoopBuffer(loop.data(), static_cast<int>(loop.size()));
        Audio_Play();
        ASSERT_TRUE(WaitForFrames(path, 4096));
        const int position = Audio_LoopPosition();
        // The position is a byte offset into the loop and must stay below its size.
        EXPECT_GE(position, 0);
        EXPECT_LT(position, static_cast<int>(loop.size()));
        // Closing comes before reading, so the file no longer grows, and before `loop` goes out of
        // scope, as the device plays from that memory.
        Audio_Close();
        const std::vector<Pair> frames = PlayedFrames(path);
        ASSERT_GE(frames.size(), 128u);  // twice round the loop
        for (std::size_t i = 0; i < frames.size(); ++i)
            ASSERT_EQ(frames[i], i % 2 ? c.second : c.first) << "frame " << i;
    }
}

// The effects loop, the music and the CD are added in 32 bits and clamped once at the end. The
// left side makes 1000 + 500 + 32000 = 33500 and is held at 32767, and the right side makes -2000
// + 500 - 300 = -1800.
TEST(Audio, SumsTheSourcesAndClamps) {
    TempFolder folder;
    const std::string path = folder / "out.raw";
    UseDiskDevice(path);
    int cd_rate = 0;
    Audio_SetSource(AudioSource::Music, AddMusic, nullptr);  // before opening: kept
    ASSERT_EQ(Audio_Open({11025, 2, 16}, AudioEffects::Looping), AudioOpenResult::Opened)
        << Audio_LastError();
    Audio_SetSource(AudioSource::Cd, AddCd, &cd_rate);
    std::int16_t loop[64];
    for (int i = 0; i < 64; i += 2) loop[i] = 1000, loop[i + 1] = -2000;
    Audio_SetLoopBuffer(reinterpret_cast<std::uint8_t*>(loop), sizeof loop);
    Audio_Play();
    ASSERT_TRUE(WaitForFrames(path, 2048));
    // A source set while the device is closed is kept, so sources outlast a device and have to be
    // taken out by hand. The CD source also points at a local variable of this test.
    Audio_SetSource(AudioSource::Cd, nullptr, nullptr);
    Audio_SetSource(AudioSource::Music, nullptr, nullptr);
    Audio_Close();
    EXPECT_EQ(cd_rate, 11025);
    const std::vector<Pair> frames = PlayedFrames(path);
    ASSERT_GE(frames.size(), 256u);
    EXPECT_EQ(frames[0], (Pair{32767, -1800}));  // 1000 + 500 + 32000 clamps
    // Only early frames are compared, since those played after the sources were removed hold the
    // bare loop.
    EXPECT_EQ(frames[255], (Pair{32767, -1800}));
}

// Three blocks of 400 samples are 200 stereo frames each, with the values 100, 200 and 300. Frame
// i must therefore hold (i / 200 + 1) * 100: frame 399 gives 200 and frame 400 gives 300.
TEST(Audio, QueuedBlocksPlayInOrderThenSilence) {
    TempFolder folder;
    const std::string path = folder / "out.raw";
    UseDiskDevice(path);
    ASSERT_EQ(Audio_Open({11025, 2, 16}, AudioEffects::Queued), AudioOpenResult::Opened) << Audio_LastError();
    std::int16_t block[3][400];
    for (int b = 0; b < 3; ++b)
        for (int i = 0; i < 400; ++i) block[b][i] = static_cast<std::int16_t>((b + 1) * 100);
    const auto* first = reinterpret_cast<const std::uint8_t*>(block[0]);
    EXPECT_FALSE(Audio_QueueBlock(first, 3));  // not a whole frame
    EXPECT_FALSE(Audio_QueueBlock(nullptr, 4));
    for (auto& b : block) ASSERT_TRUE(Audio_QueueBlock(reinterpret_cast<const std::uint8_t*>(b), sizeof b));
    // Queueing starts nothing, so no block can be finished before Audio_Play.
    EXPECT_EQ(Audio_BlocksDone(), 0);
    Audio_Play();
    ASSERT_TRUE(WaitFor([] { return Audio_BlocksDone() == 3; }));
    // The extra 512 frames leave room for silence after the last block, which the final loop
    // checks. A queue that started over would show up there.
    ASSERT_TRUE(WaitForFrames(path, 600 + 512));
    Audio_Close();
    const std::vector<Pair> frames = PlayedFrames(path);
    ASSERT_GE(frames.size(), 600u);
    for (int i = 0; i < 600; ++i) {
        const int v = (i / 200 + 1) * 100;
        ASSERT_EQ(frames[i], (Pair{v, v})) << "frame " << i;
    }
    for (std::size_t i = 600; i < frames.size(); ++i) ASSERT_EQ(frames[i], (Pair{0, 0})) << "frame " << i;
}

// Dropped blocks still count as done, so whoever waits for them is released, but not a single loud
// sample may reach the file.
TEST(Audio, ResetQueueDropsUnplayedBlocks) {
    TempFolder folder;
    const std::string path = folder / "out.raw";
    UseDiskDevice(path);
    ASSERT_EQ(Audio_Open({11025, 1, 8}, AudioEffects::Queued), AudioOpenResult::Opened) << Audio_LastError();
    std::vector<std::uint8_t> loud(4000, 255);
    ASSERT_TRUE(Audio_QueueBlock(loud.data(), static_cast<int>(loud.size())));
    ASSERT_TRUE(Audio_QueueBlock(loud.data(), static_cast<int>(loud.size())));
    std::uint8_t frame[2] = {0, 0};
    EXPECT_FALSE(Audio_QueueBlock(frame, 0));
    Audio_SetLoopBuffer(frame, 2);  // ignored for queued effects
    Audio_ResetQueue();
    EXPECT_EQ(Audio_BlocksDone(), 2);
    Audio_Play();
    ASSERT_TRUE(WaitForFrames(path, 1024));
    Audio_Close();
    // Reads with ReadFrames, because PlayedFrames would strip the very silence that is being
    // checked.
    for (const Pair& p : ReadFrames(path)) ASSERT_EQ(p, (Pair{0, 0}));
}

// The bad values are a rate of zero, three channels, 12 bits and a negative rate. A refused open
// leaves the device closed with a zeroed format, and the calls made on it afterwards fail or
// return 0.
TEST(Audio, RefusesFormatsItCannotPlay) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const AudioFormat bad[] = {{0, 2, 16}, {11025, 3, 16}, {11025, 2, 12}, {-5, 1, 8}};
    for (const AudioFormat& f : bad) {
        EXPECT_EQ(Audio_Open(f, AudioEffects::Looping), AudioOpenResult::Failed);
        EXPECT_FALSE(Audio_IsOpen());
        EXPECT_EQ(Audio_Format().rate, 0);
    }
    std::uint8_t frame[4] = {};
    EXPECT_FALSE(Audio_QueueBlock(frame, 4));  // closed
    EXPECT_EQ(Audio_LoopPosition(), 0);
}

// --- The sound output ---

namespace {

// A device that answers from a script: each open takes the next result, and an "opened"
// result really opens the dummy device so that the output sees its format.
struct ScriptedDevice {
    std::vector<AudioOpenResult> results;
    std::vector<bool> answers;  // Retry (true) or Cancel for each box
    std::vector<AudioEffects> opens;
    int boxes = 0;
};
ScriptedDevice scripted;

// The call is logged before the script is consulted, so its index is the number of earlier opens.
// An exhausted script answers Failed, which keeps an unexpected extra open from succeeding by
// chance.
AudioOpenResult ScriptedOpen(const AudioFormat& format, AudioEffects effects) {
    scripted.opens.push_back(effects);
    const std::size_t i = scripted.opens.size() - 1;
    const AudioOpenResult r = i < scripted.results.size() ? scripted.results[i] : AudioOpenResult::Failed;
    return r == AudioOpenResult::Opened ? Audio_Open(format, effects) : r;
}

// Retry is answered only under the expected title. A box with another title counts as Cancel, so
// the "retry" case would then fail.
bool ScriptedRetry(const char* title, const char*) {
    const bool answer =
        scripted.boxes < static_cast<int>(scripted.answers.size()) && scripted.answers[scripted.boxes];
    ++scripted.boxes;
    return answer && std::string(title) == "Sound not available";
}

constexpr char kDirectFirstStart[] =
    "Set primary sound buffer format: yes\n"
    "Using secondary sound buffer\n"
    "   2 channel(s)\n"
    "   16 bits/sample\n"
    "   11025 bytes/sec\n"
    "DirectSound initialized\n";

}  // namespace

// Which outputs are tried, and what is said, on the first start. Each case starts the output
// afresh in a process of its own.
TEST(SoundOut, FirstStartTriesDirectThenBlocks) {
    using R = AudioOpenResult;
    using E = AudioEffects;
    // `said` lists texts that must be printed and `unsaid` texts that must not be. `opens` is the
    // exact order of attempts, and the length of `answers` is also the number of boxes expected.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<R> results;
        std::vector<bool> answers;
        std::vector<E> opens;
        int opened;
        std::vector<std::string> said, unsaid;
    };
    // Failed moves on from the direct output to the block output. Busy shows a box instead: Retry
    // opens the same output again, and Cancel gives up without trying the other one.
    const Case cases[] = {
        {"direct", {}, {R::Opened}, {}, {E::Looping}, 1, {kDirectFirstStart}, {"Wave"}},
        {"wave only",
         {"-wavonly"},
         {R::Opened},
         {},
         {E::Queued},
         1,
         {"Wave sound initialized\n"},
         {"DirectSound"}},
        {"fallback",
         {},
         {R::Failed, R::Opened},
         {},
         {E::Looping, E::Queued},
         1,
         {"DirectSound create failed\nDirectSound failed to init\nWave sound initialized\n"},
         {}},
        {"cancel",
         {},
         {R::Busy},
         {false},
         {E::Looping},
         0,
         {"DirectSoundCreate failure\n  hardware already in use\nDirectSound failed to init\n"},
         {"Wave"}},
        {"retry",
         {},
         {R::Busy, R::Busy, R::Opened},
         {true, true},
         {E::Looping, E::Looping, E::Looping},
         1,
         {"DirectSound initialized\n"},
         {"Wave"}},
        {"neither",
         {},
         {R::Failed, R::Failed},
         {},
         {E::Looping, E::Queued},
         0,
         {"DirectSound failed to init\nwaveOutOpen failed\nWave sound failed to init\n"},
         {}},
        {"wave busy",
         {"-wavonly"},
         {R::Busy},
         {false},
         {E::Queued},
         0,
         {"waveOutOpen failure;\n  hardware already in use\nWave sound failed to init\n"},
         {}},
        {"no forced format",
         {"-snoforceformat", "-primarysound"},
         {R::Opened},
         {},
         {E::Looping},
         1,
         {"Using secondary sound buffer\n"},
         {"Set primary", "primary sound buffer\n"}},
        {"primary",
         {"-primarysound"},
         {R::Opened},
         {},
         {E::Looping},
         1,
         {"Using primary sound buffer\n"},
         {"secondary"}},
    };
    // The threadsafe style runs the test program anew for each child instead of only forking, so a
    // child does not inherit a half-copied state of threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Case& c : cases) {
        auto run = [&c] {
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            TestCore_Start(c.args);
            scripted = ScriptedDevice{};
            scripted.results = c.results;
            scripted.answers = c.answers;
            SNDDMA_SetDevice({ScriptedOpen, ScriptedRetry});
            int opened = -1;
            const std::string text = Printed([&] { opened = SNDDMA_Open(); });
            // A failed expectation in the child would not reach the parent process, so all checks
            // are gathered in one flag that becomes the exit code.
            bool ok = opened == c.opened && scripted.opens == c.opens &&
                      scripted.boxes == static_cast<int>(c.answers.size());
            for (const std::string& s : c.said) ok = ok && text.find(s) != std::string::npos;
            for (const std::string& s : c.unsaid) ok = ok && text.find(s) == std::string::npos;
            if (opened)
                ok = ok && snd.shm && snd.shm->buffer && snd.shm->samples == 32768 && snd.shm->speed == 11025;
            // Written to stderr, which the death test captures and shows when the exit code is
            // wrong.
            if (!ok)
                std::fprintf(stderr, "opened %d after %zu opens and %d boxes, printed:\n%s", opened,
                             scripted.opens.size(), scripted.boxes, text.c_str());
            SNDDMA_Close();
            // EXPECT_EXIT needs a statement that ends the process, and returning from the lambda
            // would count as a failure.
            std::exit(ok ? 0 : 1);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "") << c.name;
    }
}

// A restart after a failure during mixing tries only the output that was in use, quietly.
TEST(SoundOut, RestartKeepsToTheOutputInUse) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    TestCore_Start({});
    SNDDMA_SetDevice({ScriptedOpen, ScriptedRetry});
    // Three answers for three opens: direct fails, blocks succeed, and the reopening succeeds. If
    // the restart tried the direct output again, the log compared below would hold Looping as its
    // third entry.
    scripted.results = {AudioOpenResult::Failed, AudioOpenResult::Opened, AudioOpenResult::Opened};
    ASSERT_EQ(SNDDMA_Open(), 1);
    EXPECT_TRUE(SNDDMA_WaveActive());
    SNDDMA_Close();
    EXPECT_FALSE(SNDDMA_WaveActive());
    std::string text = Printed([] { EXPECT_EQ(SNDDMA_Open(), 1); });
    EXPECT_EQ(text, "");
    EXPECT_EQ(scripted.opens,
              (std::vector<AudioEffects>{AudioEffects::Looping, AudioEffects::Queued, AudioEffects::Queued}));
    SNDDMA_Close();
    // Once both have failed, nothing is tried again.
    scripted.results.push_back(AudioOpenResult::Failed);
    // This success must stay unused. After the failure before it the next SNDDMA_Open returns 0
    // without asking the device, so the log stops at four opens.
    scripted.results.push_back(AudioOpenResult::Opened);
    Printed([] { EXPECT_EQ(SNDDMA_Open(), 0); });
    Printed([] { EXPECT_EQ(SNDDMA_Open(), 0); });
    EXPECT_EQ(scripted.opens.size(), 4u);
    std::uint8_t* buffer = nullptr;
    // With no output open, locking fails and the position reads 0, so a mixer that calls on after
    // a failure gets defined answers.
    EXPECT_EQ(SNDDMA_LockBuffer(&buffer), SndLockResult::Failed);
    EXPECT_EQ(SNDDMA_GetPosition(), 0);
}

// The direct output at "-sndspeed" 22050: what the mixer writes under the lock is played, and
// the play position moves round the buffer. Muting does not touch it.
TEST(SoundOut, DirectOutputPlaysTheMixersBuffer) {
    TempFolder folder;
    const std::string path = folder / "out.raw";
    UseDiskDevice(path);
    TestCore_Start({"-sndspeed", "22050"});
    // With nothing put in place of the device, the output opens the real one, which here writes to
    // the disk file.
    SNDDMA_SetDevice({});
    int opened = 0;
    Printed([&] { opened = SNDDMA_Open(); });
    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(SNDDMA_DirectActive());
    EXPECT_EQ(Audio_Format().rate, 22050);
    EXPECT_EQ(snd.shm->speed, 22050);
    EXPECT_EQ(snd.shm->samples, 32768);

    std::uint8_t* buffer = nullptr;
    ASSERT_EQ(SNDDMA_LockBuffer(&buffer), SndLockResult::Ok);
    auto* samples = reinterpret_cast<std::int16_t*>(buffer);
    // Even samples are left and odd ones right, so each frame is (700, -700) wherever playing
    // begins. The buffer may be written only between lock and unlock.
    for (int i = 0; i < snd.shm->samples; ++i) samples[i] = static_cast<std::int16_t>(i % 2 ? -700 : 700);
    SNDDMA_UnlockBuffer();

    const int start = SNDDMA_GetPosition();
    // Waits for a change and not for a larger value, as the position wraps round at the end of the
    // buffer.
    EXPECT_TRUE(WaitFor([start] { return SNDDMA_GetPosition() != start; }));
    for (int i = 0; i < 20; ++i) {
        const int p = SNDDMA_GetPosition();
        EXPECT_GE(p, 0);
        EXPECT_LT(p, snd.shm->samples);
        EXPECT_EQ(p % 2, 0);  // whole frames
    }
    S_MuteOutput();
    // The direct output does not take part in muting: the count stays 0, and the last frame in the
    // file is still loud although it was written after the call.
    EXPECT_EQ(snd.blocked, 0);
    ASSERT_TRUE(WaitForFrames(path, 8192));
    SNDDMA_Close();
    const std::vector<Pair> frames = ReadFrames(path);
    EXPECT_EQ(frames.back(), (Pair{700, -700}));
}

// The block output keeps blocks of the buffer queued ahead; minimising the window drops them
// and stops the sound until the window is active again and the output is fed again.
TEST(SoundOut, MutingStopsTheBlockOutput) {
    TempFolder folder;
    const std::string path = folder / "out.raw";
    UseDiskDevice(path);
    TestCore_Start({"-wavonly"});
    SNDDMA_SetDevice({});
    int opened = 0;
    Printed([&] { opened = SNDDMA_Open(); });
    ASSERT_EQ(opened, 1);
    ASSERT_TRUE(SNDDMA_WaveActive());
    auto* samples = reinterpret_cast<std::int16_t*>(snd.shm->buffer);
    for (int i = 0; i < snd.shm->samples; ++i) samples[i] = 900;

    // Copies blocks from the mixer's buffer into the device queue. The block output makes no sound
    // until this is called.
    SNDDMA_Submit();
    // 16-bit blocks count double: eight 1024-byte blocks are queued ahead.
    EXPECT_EQ(SNDDMA_GetPosition(), 8 * kSndOutBlockBytes / 2);
    // The window's deactivation mutes through the host's wiring; mutes nest.
    Host_InstallClientHooks();
    VID_OnActivate(false, true);
    EXPECT_EQ(snd.blocked, 1);
    S_MuteOutput();
    EXPECT_EQ(snd.blocked, 2);
    // The queue is dropped at the first mute, which marks all eight blocks as done whether they
    // were heard or not.
    EXPECT_EQ(Audio_BlocksDone(), 8);
    ASSERT_TRUE(WaitForFrames(path, 4096));
    std::vector<Pair> frames = ReadFrames(path);
    std::size_t loud = 0;
    for (const Pair& p : frames) loud += p == Pair{900, 900};
    // The eight blocks hold 2048 frames, so fewer loud ones in the file prove that some were
    // thrown away.
    EXPECT_LT(loud, 2048u);  // not everything queued was played
    EXPECT_EQ(frames.back(), (Pair{0, 0}));

    // Two mutes need two releases. The order does not matter, and sound is allowed again when the
    // count is back at 0.
    S_UnmuteOutput();
    VID_OnActivate(true, false);
    EXPECT_EQ(snd.blocked, 0);
    // The dropped blocks do not come back, so eight new ones are sent. The position goes on from
    // before: 16 * 1024 / 2 = 8192.
    SNDDMA_Submit();
    EXPECT_EQ(SNDDMA_GetPosition(), 16 * kSndOutBlockBytes / 2);
    // The eight dropped blocks already count as done, so the ninth is the first that was played
    // after the pause.
    ASSERT_TRUE(WaitFor([] { return Audio_BlocksDone() >= 9; }));
    SNDDMA_Close();
    frames = ReadFrames(path);
    std::size_t after = 0;
    for (const Pair& p : frames) after += p == Pair{900, 900};
    EXPECT_GT(after, loud);
}
