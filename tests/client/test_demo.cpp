// Demo recording and playback through the real writer and reader: the record layout, the CD
// track line, rewinding, timing, the packed route through an outside unpacker, and files that
// are broken in each way a record can be.
#include "client/cl_demo.h"
#include "client/cl_main.h"
#include "client/client.h"
#include "core/byteorder.h"
#include "core/cmd.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "net/net.h"
#include "net/net_env.h"
#include "net/protocol.h"
#include "server/host_commands.h"
#include "server/host_lists.h"
#include "support/console_capture.h"
#include "support/core_env.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One record as the writer lays it out.
Bytes Record(const Bytes& message, const Vec3& angles = {}) {
    // The header takes 16 bytes: a little-endian length, then three little-endian floats at
    // offsets 4, 8 and 12. The length counts the message bytes without the header, so {7, 8, 9}
    // gives a length of 3 and a record of 19 bytes.
    Bytes out(16);
    Byte_WriteLE32(out.data(), static_cast<int>(message.size()));
    for (int i = 0; i < 3; ++i) Byte_WriteLEFloat(out.data() + 4 + 4 * i, angles[i]);
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

// Builds a bare header with zero angles, so that a test can claim a length that its bytes do not
// back up, such as 40 with ten bytes behind it.
Bytes RecordWithLength(int length) {
    Bytes out(16);
    Byte_WriteLE32(out.data(), length);
    return out;
}

// The caller puts the line end into first_line itself. Nothing is added here, and the records
// follow directly after the last character.
Bytes Demo(const std::string& first_line, const std::vector<Bytes>& records) {
    Bytes out(first_line.begin(), first_line.end());
    for (const Bytes& r : records) out.insert(out.end(), r.begin(), r.end());
    return out;
}

// The recorder and player work on globals, so the fixture puts those back before each test and
// gives each one its own game folder on disk.
class DemoTest : public testing::Test {
protected:
    void SetUp() override {
        TestCore_Start({}, base_.path().c_str());
        // com_gamedir is read after TestCore_Start has been given the temporary base folder. The
        // folder has to exist before a test writes a demo into it, since an output stream does not
        // create directories.
        std::filesystem::create_directories(com_gamedir);
        for (cvar_rec* v : {&dem_rewind, &timedemo_profile, &demopause}) Cvar_RegisterVariable(v);
        Demo_Setup();
        // The shared message buffer gets room for the largest record, which the round trip test
        // fills to the last byte.
        SZ_Create(net_message, kDemoMaxMessage);
        // These globals outlive a test. Without the reset, a connection state, view angles or a
        // clock value set by one test would reach the next.
        cl_link = client_link_t{};
        cl_link.state = ca_disconnected;
        cl = client_state_t{};
        // Starts at 0 so that the -1 expected after a failed or refused playback can be told from
        // the starting value.
        host_demoloop.next = 0;
    }
    void TearDown() override { Demo_Shutdown(); }

    // Runs the line with the local command source and hands back what it printed, so one
    // expression can check a command's whole output.
    std::string Run(const std::string& line) {
        return Printed([&] { Cmd_RunLine(line.c_str(), CmdSource::Command); });
    }
    // Binary mode keeps record bytes that happen to equal a line end as they are. The stream
    // closes on return, so the demo code can open the file straight afterwards.
    void Write(const std::string& name, const Bytes& bytes) {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes Read(const std::string& name) {
        std::ifstream in(Path(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    bool Exists(const std::string& name) { return std::filesystem::exists(Path(name)); }
    static std::string Path(const std::string& name) { return std::string(com_gamedir) + "/" + name; }
    // The next message as bytes, or an empty list when none came (the result in `result`).
    Bytes Next(int* result = nullptr) {
        const int got = CL_GetMessage();
        if (result) *result = got;
        // An empty record comes back as the same empty list as no record. A caller that must tell
        // them apart passes `result`, which is kDemoReliable for the empty record and kDemoNothing
        // when there was none.
        if (got <= 0) return {};
        return Bytes(net_message.data, net_message.data + net_message.cursize);
    }
    // Replaces the contents of net_message, the buffer that CL_WriteDemoMessage records from.
    // Emptying it first keeps the previous message out of the next record.
    void Put(const Bytes& message) {
        SZ_Empty(net_message);
        SZ_Append(net_message, message.data(), static_cast<int>(message.size()));
    }

    // As a member, the folder object lives until after TearDown, so Demo_Shutdown runs before it
    // is destroyed.
    TempFolder base_;
};

TEST_F(DemoTest, RecordingWritesTheTrackLineRecordsAndTheClosingDisconnect) {
    EXPECT_EQ(Run("record first"), "recording to " + std::string(com_gamedir) + "/first.dem.\n");
    ASSERT_TRUE(cl_link.demorecording);
    // The angles are set before the write because a record carries the view angles of its moment.
    // They stay unchanged until "stop", so the closing disconnect carries them too.
    cl.viewangles = {10, 20, 30};
    Put({7, 8, 9});
    CL_WriteDemoMessage();
    // demopause holds the recording back.
    Cvar_Set("demopause", "1");
    // This message must be missing from the file compared below, although the write call is the
    // same as before.
    Put({1, 1});
    CL_WriteDemoMessage();
    Cvar_Set("demopause", "0");
    EXPECT_EQ(Run("stop"), "Completed demo\n");
    EXPECT_FALSE(cl_link.demorecording);
    // The whole file is compared: 3 bytes of track line, 19 for the message and 17 for the
    // disconnect, 39 in all. "-1" is what gets written when no track was asked for.
    EXPECT_EQ(Read("first.dem"),
              Demo("-1\n", {Record({7, 8, 9}, {10, 20, 30}), Record({Svc::Disconnect}, {10, 20, 30})}));
    EXPECT_EQ(Run("stop"), "Not recording a demo.\n");

    // A track argument is forced and written; the map argument runs "map" first.
    EXPECT_EQ(Run("record second.dem start 12"),
              "Forcing CD track to 12\nUnknown command \"map\"\nrecording to " + std::string(com_gamedir) +
                  "/second.dem.\n");
    // The name already ended in ".dem" and did not get a second ending. The "map" command is not
    // registered in this test, hence the unknown command line, and recording goes on regardless.
    EXPECT_EQ(cl_link.forcetrack, 12);
    Run("stop");
    EXPECT_EQ(Read("second.dem"), Demo("12\n", {Record({Svc::Disconnect}, {10, 20, 30})}));
}

TEST_F(DemoTest, KeepalivesFromTheServerAreNeitherReturnedNorRecorded) {
    Cvar_Create("deathmatch", "0", 0);
    Cvar_Create("coop", "0", 0);
    TestNet_InstallHooks();
    NET_Init();
    Run("record live");
    // Opening "local" gives the client end of a connection inside the process, and accepting it
    // gives the server end. The test then plays the server by sending through the second one.
    cl_link.netcon = NET_OpenConnection("local");
    ksocket* server = NET_AcceptNewConnection();
    ASSERT_NE(server, nullptr);
    cl_link.state = ca_connected;
    // The keepalive is a message whose single byte is Nop. It is sent ahead of the real update, so
    // the reader has to get past it first.
    TestMessage keepalive(std::string(1, static_cast<char>(Svc::Nop)));
    TestMessage update(std::string("\x05\x06"));
    NET_SendUnreliable(server, keepalive.buffer);
    NET_SendMessage(server, update.buffer);

    int result = 0;
    Bytes got;
    // One call deals with both messages: it prints the notice for the keepalive, carries on, and
    // returns the update.
    EXPECT_EQ(Printed([&] { got = Next(&result); }), "<-- server to client keepalive\n");
    EXPECT_EQ(result, kDemoReliable);
    EXPECT_EQ(got, Bytes({5, 6}));
    EXPECT_EQ(Next(&result), Bytes{});
    EXPECT_EQ(result, kDemoNothing);
    Run("stop");
    // The angles are zero here because SetUp cleared the client state. The keepalive has left no
    // record between the track line and the update.
    EXPECT_EQ(Read("live.dem"), Demo("-1\n", {Record({5, 6}), Record({Svc::Disconnect})}));
}

TEST_F(DemoTest, RecordRefusesBadRequests) {
    EXPECT_EQ(Run("record"), "record <demoname> [<map> [cd track]]\n");
    EXPECT_EQ(Run("record a b c d"), "record <demoname> [<map> [cd track]]\n");
    EXPECT_EQ(Run("record ../up"), "Relative pathnames are not allowed.\n");
    // Being connected is enough to refuse. The state is put back afterwards so that the next cases
    // fail for their own reasons.
    cl_link.state = ca_connected;
    EXPECT_EQ(Run("record late"),
              "Can not record - already connected to server\nClient demo recording must be started before "
              "connecting\n");
    cl_link.state = ca_disconnected;
    // The "recording to" line is printed before the open is tried, so a failure shows both lines.
    // The missing folder is not created on the way.
    EXPECT_EQ(Run("record missing/folder"),
              "recording to " + std::string(com_gamedir) + "/missing/folder.dem.\nERROR: couldn't open.\n");
    EXPECT_FALSE(cl_link.demorecording);
    // A file that takes no bytes stops the recording at once.
    std::filesystem::create_symlink("/dev/full", Path("full.dem"));
    // On Linux /dev/full can be opened but fails writes as if the disk were full. The open
    // succeeds, and the error comes from writing.
    EXPECT_EQ(Run("record full"), "recording to " + std::string(com_gamedir) +
                                      "/full.dem.\nERROR: couldn't write the demo, recording stopped.\n");
    EXPECT_FALSE(cl_link.demorecording);
    // -1 is the handle value for no open file, so the failed recording has not kept its file.
    EXPECT_EQ(cl_link.demofile, -1);
    // Only the local command buffer may start one.
    Printed([] { Cmd_RunLine("record remote", CmdSource::Client); });
    // Neither the flag nor a file on disk may show a trace of the command that came with the
    // client source.
    EXPECT_FALSE(cl_link.demorecording);
    EXPECT_FALSE(Exists("remote.dem"));
}

TEST_F(DemoTest, PlaybackReturnsEachRecordWithItsAnglesThenEnds) {
    Write("one.dem", Demo("-1\n", {Record({1, 2}, {1, 2, 3}), Record({3}, {4, 5, 6}), Record({})}));
    EXPECT_EQ(Run("playdemo one"), "Playing demo from one.dem.\n");
    EXPECT_TRUE(cl_link.demoplayback);
    // Playback puts the client in the connected state, and the end of the file takes it back to
    // disconnected.
    EXPECT_EQ(cl_link.state, ca_connected);
    EXPECT_EQ(cl_link.forcetrack, -1);
    EXPECT_EQ(Next(), Bytes({1, 2}));
    EXPECT_EQ(Next(), Bytes({3}));
    // Slot 0 holds the angles of the newest record and slot 1 those of the one before, so each
    // read moves the old value along. After two records that is (4, 5, 6) and (1, 2, 3).
    EXPECT_EQ(cl.mviewangles[0], Vec3(4, 5, 6));
    EXPECT_EQ(cl.mviewangles[1], Vec3(1, 2, 3));
    int result = 0;
    EXPECT_EQ(Next(&result), Bytes{});
    EXPECT_EQ(result, kDemoReliable);  // an empty record is still a record
    // This read meets the end of the file, which stops playback, disconnects and gives up the file
    // handle.
    EXPECT_EQ(Next(&result), Bytes{});
    EXPECT_EQ(result, kDemoNothing);
    EXPECT_FALSE(cl_link.demoplayback);
    EXPECT_EQ(cl_link.state, ca_disconnected);
    EXPECT_EQ(cl_link.demofile, -1);

    // The first line forces the CD track of the whole playback.
    Write("track.dem", Demo("12\n", {Record({1})}));
    Run("playdemo track.dem");
    EXPECT_EQ(cl_link.forcetrack, 12);
    // track.dem was started just above and not read to its end, so the cleared playback flag below
    // also shows that a failed "playdemo" leaves no earlier demo running.
    EXPECT_EQ(Run("playdemo nothing"), "Playing demo from nothing.dem.\nERROR: couldn't open.\n");
    EXPECT_EQ(host_demoloop.next, -1);
    EXPECT_FALSE(cl_link.demoplayback);
    EXPECT_EQ(Run("playdemo"), "playdemo <demoname> : plays a demo\n");
}

TEST_F(DemoTest, RecordAndPlaybackRoundTrip) {
    Run("record trip");
    // Exactly the largest size the reader accepts, 64000 bytes. One byte more is refused in the
    // broken file test.
    const Bytes big(kDemoMaxMessage, 0x5a);
    for (const Bytes& m : {Bytes{4, 5, 6}, big}) {
        Put(m);
        CL_WriteDemoMessage();
    }
    Run("stop");
    Run("playdemo trip");
    EXPECT_EQ(Next(), Bytes({4, 5, 6}));
    EXPECT_EQ(Next(), big);
    // The last record was not put in by the loop: "stop" wrote it.
    EXPECT_EQ(Next(), Bytes({Svc::Disconnect}));
}

TEST_F(DemoTest, BrokenFilesEndPlaybackWithAMessage) {
    // Bad lengths are reported with their value, while files that simply run out end in silence.
    // 64001 is the first length over the limit.
    const struct {
        const char* what;
        Bytes file;
        std::string printed;
    } cases[] = {
        {"negative length", Demo("-1\n", {RecordWithLength(-5)}),
         "Demo message (-5) has a negative length\n"},
        {"too long", Demo("-1\n", {RecordWithLength(kDemoMaxMessage + 1)}),
         "Demo message (64001) > MAX_MSGLEN (64000)\n"},
        {"cut message", Demo("-1\n", {RecordWithLength(40), Bytes(10, 1)}), ""},
        {"cut header", Demo("-1\n", {Bytes(7, 0)}), ""},
        {"no records", Demo("3\n", {}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("bad.dem", c.file);
        Run("playdemo bad");
        // Starting reads no further than the first line, so these files start normally and fail at
        // the first message read.
        ASSERT_TRUE(cl_link.demoplayback);
        // The start value is one no case expects, so a result that was not set would show.
        int result = -9;
        EXPECT_EQ(Printed([&] { Next(&result); }), c.printed);
        EXPECT_EQ(result, kDemoNothing);
        EXPECT_FALSE(cl_link.demoplayback);
        EXPECT_EQ(cl_link.state, ca_disconnected);
    }
    // A first line without its end never starts.
    Write("bad.dem", Bytes{'1', '2'});
    // Here the fault lies in the first line itself, "12" with nothing after it, so the command
    // fails and no message read is needed.
    EXPECT_EQ(Run("playdemo bad"), "Playing demo from bad.dem.\nERROR: the demo's first line has no end\n");
    EXPECT_FALSE(cl_link.demoplayback);
    EXPECT_EQ(cl_link.state, ca_disconnected);
}

TEST_F(DemoTest, RewindingReplaysBackwardsAndStopsAtTheFirstRecord) {
    Write("r.dem", Demo("-1\n", {Record({1}), Record({2}), Record({3})}));
    Run("playdemo r");
    // With the last sign-on stage reached, the test steers reading by moving cl.time to either
    // side of the message time, which stays 0.
    cl_link.signon = 4;
    cl.time = 1;  // after message time 0: forward reads are due
    EXPECT_EQ(Next(), Bytes({1}));
    EXPECT_EQ(Next(), Bytes({2}));
    // Each forward read adds one step that can be taken back.
    EXPECT_EQ(Demo_RewindDepth(), 2);

    Cvar_Set("dem_rewind", "1");
    EXPECT_EQ(Next(), Bytes{});  // client time is not behind the message time yet
    cl.time = -1;
    // Two forward reads left the file before record 3, so the first backward read returns 3 and
    // the second returns 2. Each uses up one step, which leaves the file before record 1 with a
    // depth of 0.
    EXPECT_EQ(Next(), Bytes({3}));
    EXPECT_EQ(Next(), Bytes({2}));
    EXPECT_EQ(Demo_RewindDepth(), 0);
    int result = -9;
    // With no steps left the reader returns nothing but keeps the demo open, so that playing
    // forward can resume.
    EXPECT_EQ(Next(&result), Bytes{});
    EXPECT_EQ(result, kDemoNothing);
    EXPECT_TRUE(cl_link.demoplayback);

    Cvar_Set("dem_rewind", "0");
    cl.time = 1;
    // Record 1 was not returned while rewinding. It comes first here because the file now stands
    // right before it.
    EXPECT_EQ(Next(), Bytes({1}));
    EXPECT_EQ(Next(), Bytes({2}));
    EXPECT_EQ(Next(), Bytes({3}));

    // demopause holds the playback; a paused game (bit 2) reads nothing either.
    Cvar_Set("demopause", "1");
    EXPECT_EQ(Next(), Bytes{});
    Cvar_Set("demopause", "0");
    cl.paused = 2;
    EXPECT_EQ(Next(), Bytes{});
    // The three records are used up, so a real read would have met the end and stopped playback.
    // That it still runs proves that both kinds of pause held back the read itself.
    EXPECT_TRUE(cl_link.demoplayback);

    // "playdemo" refuses while rewinding is on.
    Cvar_Set("dem_rewind", "1");
    // The refusal is not without effect: the demo that was playing stops and the demo loop is
    // switched off.
    EXPECT_EQ(Run("playdemo r"), "ERROR: rewind is on\n");
    EXPECT_EQ(host_demoloop.next, -1);
    EXPECT_FALSE(cl_link.demoplayback);
}

TEST_F(DemoTest, TimedemoReadsOneRecordAFrameAndReportsTheRate) {
    std::vector<Bytes> records(50, Record({1}));
    Write("t.dem", Demo("-1\n", records));
    // The frame number is set before the command so that the timed frames, 101 onwards, come after
    // the one in which the demo started.
    host_framenumber = 100;
    Run("timedemo t");
    EXPECT_TRUE(cl_link.timedemo);
    EXPECT_STREQ(timedemo_profile.string, "");
    // "timedemo t" named no profile and left the variable empty. Setting it during the run still
    // decides where the result goes.
    Cvar_Set("timedemo_profile", "normal");
    cl_link.signon = 4;
    std::string printed;
    // Frames 101 to 150 read the 50 records and frame 151 finds the end. The clock goes from 10.0
    // to 12.5 between them, so the report is 50 / 2.5 = 20 frames a second; the 11.0 in between
    // does not affect it.
    for (int frame = 101; frame <= 151; ++frame) {
        host_framenumber = frame;
        host_realclock = frame == 101 ? 10.0 : (frame == 151 ? 12.5 : 11.0);
        printed += Printed([&] {
            CL_GetMessage();
            EXPECT_EQ(CL_GetMessage(), kDemoNothing);  // one record a frame
        });
    }
    EXPECT_EQ(printed, "50 frames 2.5000000 seconds 20.0000000 fps\n");
    EXPECT_FALSE(cl_link.timedemo);
    // The command buffer runs before fps_normal is looked up. The variable's name is "fps_"
    // followed by the profile set above.
    Printed([] { Cbuf_Run(); });
    EXPECT_STREQ(Cvar_TextOf("fps_normal"), "20.0000000");

    EXPECT_EQ(Run("timedemo"),
              "timedemo <demoname> : gets demo speeds\ntimedemo <demoname> <profile>: gets demo "
              "speeds, setting fps_<profile> var to frames\n");
}

TEST_F(DemoTest, PackedDemosAreUnpackedBesideThemAndRemovedAfterPlayback) {
    // An unpacker of our own: checks its switches and copies the packed file to the ".dem" name.
    const std::string script =
        "#!/bin/sh\n[ \"$1 $2 $3\" = \"-x -f -c\" ] || exit 3\nsleep 0.2\ncp \"$4\" \"${4%.*}.dem\"\n";
    // The script exits with 3 unless its switches match. Its pause of 0.2 seconds leaves time to
    // see playback waiting, and "${4%.*}.dem" turns packed.DZ into packed.dem.
    Write("dzip.exe", Bytes(script.begin(), script.end()));
    // A freshly written file has no execute permission, so without this the script could not be
    // started.
    std::filesystem::permissions(Path("dzip.exe"), std::filesystem::perms::owner_all);
    // The content is a plain demo because the script just copies it. The capital letters show that
    // the ending is recognised in either case, as gone.dz below uses small ones.
    Write("packed.DZ", Demo("7\n", {Record({9, 9})}));

    const std::string printed = Run("playdemo packed.DZ");
    // An empty line, the notice in the alternate colour, two line ends.
    EXPECT_EQ(printed.substr(0, 1), "\n");
    EXPECT_NE(printed.find("\xf5\xee\xf0\xe1\xe3\xeb\xe9\xee\xe7 \xe4\xe5\xed\xef\xae"), std::string::npos);
    EXPECT_EQ(printed.substr(printed.size() - 2), "\n\n");
    // The command returns while the unpacker still runs. Playback already counts as on, although
    // there is no demo file to read yet.
    ASSERT_TRUE(Demo_WaitingForUnpacker());
    EXPECT_TRUE(cl_link.demoplayback);
    Bytes got;
    // Polls for about four seconds at most, 200 tries 20 milliseconds apart, so a stuck unpacker
    // fails the test instead of hanging it. Reads made while waiting must print nothing.
    for (int i = 0; i < 200 && got.empty(); ++i) {
        EXPECT_EQ(Printed([&] { got = Next(); }), "");
        if (got.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(got, Bytes({9, 9}));
    // The track is checked this late because its line sits in the unpacked file.
    EXPECT_EQ(cl_link.forcetrack, 7);
    EXPECT_TRUE(Exists("packed.dem"));
    Next();  // the end of the file
    EXPECT_FALSE(cl_link.demoplayback);
    // The end of playback deletes the unpacked copy and leaves the packed file alone.
    EXPECT_FALSE(Exists("packed.dem"));
    EXPECT_TRUE(Exists("packed.DZ"));

    // A second request while unpacking ends the waiting playback; the unpacked file does not stay.
    Run("playdemo packed.DZ");
    EXPECT_EQ(Run("playdemo packed.DZ"), "Cannot unpack -- DZip is still running!\n");
    EXPECT_FALSE(cl_link.demoplayback);
    // Playback is already over, yet the loop keeps calling CL_GetMessage until the unpacker has
    // finished. The script still writes packed.dem after the refusal, and that late copy must be
    // gone too.
    for (int i = 0; i < 200 && Demo_UnpackerRunning(); ++i) {
        CL_GetMessage();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(Demo_UnpackerRunning());
    EXPECT_FALSE(Exists("packed.dem"));
    EXPECT_FALSE(cl_link.demoplayback);

    EXPECT_EQ(Run("playdemo gone.dz"), "ERROR: couldn't open gone.dz\n");
    std::filesystem::remove(Path("dzip.exe"));
    // The notice comes before the attempt to start the unpacker, so it is printed again. Skipping
    // as many characters as the first run printed leaves just the error.
    EXPECT_EQ(Run("playdemo packed.DZ").substr(printed.size()),
              "Couldn't execute " + std::string(com_gamedir) + "/dzip.exe\n");
    EXPECT_FALSE(cl_link.demoplayback);
}

TEST_F(DemoTest, AnUnpackerThatLeavesNoDemoStopsThePlayback) {
    const std::string script = "#!/bin/sh\nexit 0\n";
    // This unpacker reports success but writes nothing, so its exit status alone cannot tell the
    // player that a demo exists.
    Write("dzip.exe", Bytes(script.begin(), script.end()));
    std::filesystem::permissions(Path("dzip.exe"), std::filesystem::perms::owner_all);
    Write("empty.dz", Bytes{1});
    Run("playdemo empty.dz");
    std::string printed;
    for (int i = 0; i < 200 && Demo_WaitingForUnpacker(); ++i) {
        printed += Printed([] { CL_GetMessage(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The output of the whole wait is collected, so the error has to appear exactly once however
    // many reads it took.
    EXPECT_EQ(printed, "ERROR: couldn't open " + std::string(com_gamedir) + "/empty.dem\n");
    EXPECT_FALSE(cl_link.demoplayback);
    EXPECT_EQ(cl_link.state, ca_disconnected);
    EXPECT_EQ(host_demoloop.next, -1);
}

}  // namespace
