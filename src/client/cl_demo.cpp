/*
 * Writes incoming server messages to a demo file and later feeds such a file back through the call
 * that otherwise reads the connection. CL_GetMessage polls the unpacker, then takes one record
 * from the demo or one message from the network, leaving it in net_message. Recording and playback
 * share the single slot cl_link.demofile, and the demorecording and demoplayback flags tell which
 * of them owns it. A packed demo begins as a playback without a file: it waits until PollUnpacker
 * sees the process end and opens the result. Offsets noted while playing forwards form a stack
 * that lets the same reader run backwards.
 */
#include "client/cl_demo.h"

#include "client/cl_main.h"
#include "client/client.h"
#include "core/byteorder.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "core/reader.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/files.h"
#include "os/process.h"
#include "platform/vid.h"
#include "server/server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// A record's header: the message length and the three view angles.
inline constexpr int kRecordHeaderSize = 16;
// Room reserved for the rewind stack when a playback starts, so that a steady playback does
// not allocate; a longer demo grows it.
inline constexpr std::size_t kRewindReserve = 1 << 16;
inline constexpr int kDemoPathSize = 512;
// The unpacker's status while it runs, as its exit code would read.
inline constexpr int kStillActive = 259;

// The unpacker and the wait are tracked apart, because a playback can be ended while the process
// still runs. Then unpacker stays set with waiting false, and the poll only has the leftover file
// to delete.
struct demo_state {
    std::vector<long> rewind;  // file offsets of records read forwards
    long file_end = 0;         // the end of the demo inside its file (an archive may hold more)
    int unpacker = -1;         // process of a running unpacker
    char temp_path[kDemoPathSize] = {};
    bool waiting = false;    // playback waits for the unpacker's ".dem"
    bool temporary = false;  // the demo file is deleted when playback ends
};
demo_state demo;

// Gate of the console commands: a line from any other source is dropped without a message.
bool FromCommandBuffer() {
    return Cmd_Source() == CmdSource::Command;
}

std::FILE* DemoStream() {
    return Sys_SlotStream(cl_link.demofile);
}

// The slot becomes -1, so a second call closes nothing. The error paths rely on this, as the
// caller may close the file again.
void CloseDemoFile() {
    if (cl_link.demofile >= 0) Sys_CloseFile(cl_link.demofile);
    cl_link.demofile = -1;
}

void StopRecordingWithError() {
    Con_Write("ERROR: couldn't write the demo, recording stopped.\n");
    CloseDemoFile();
    cl_link.demorecording = 0;
}

// The first line: the forced CD track. False when the file ends before its line end.
bool ReadForcedTrack() {
    std::FILE* stream = DemoStream();
    if (!stream) return false;
    bool negative = false;
    unsigned value = 0;  // wraps instead of overflowing on a long line
    for (;;) {
        // The limit is the demo's own end, not the stream's: inside an archive the bytes of
        // another file may follow.
        if (std::ftell(stream) >= demo.file_end) return false;
        const int c = std::fgetc(stream);
        if (c == EOF) return false;
        if (c == '\n') break;
        if (c == '-')
            negative = true;
        else
            value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // The line "-1" gives value 1 with the sign noted, so the track is -1; "12" builds 1, then 1 *
    // 10 + 2.
    const int track = static_cast<int>(value);
    cl_link.forcetrack = negative ? -track : track;
    return true;
}

// A file is open in the demo slot (its data starts at the current position): start playback.
void StartPlayback(int length) {
    std::FILE* stream = DemoStream();
    // The current position is where the data begins, so data at 5000 with a length of 1200 ends at
    // 6200.
    demo.file_end = stream ? std::ftell(stream) + length : 0;
    demo.rewind.clear();
    demo.rewind.reserve(kRewindReserve);
    // Set before the first line is read, because Demo_EndPlayback does nothing unless a playback
    // is marked as running.
    cl_link.demoplayback = 1;
    cl_link.state = ca_connected;
    cl_link.forcetrack = 0;
    if (!ReadForcedTrack()) {
        Con_Write("ERROR: the demo's first line has no end\n");
        Demo_EndPlayback();
    }
}

// While the unpacker runs its file is not there yet: the path is kept, and the poll that sees
// the unpacker end deletes the file then.
void DeleteTemporaryFile() {
    if (demo.unpacker >= 0) return;
    if (demo.temp_path[0] && std::remove(demo.temp_path) != 0)
        Con_Write("Couldn't delete %s\n", demo.temp_path);
    // The path is forgotten even when the delete failed, so it is not tried again.
    demo.temp_path[0] = 0;
    demo.temporary = false;
}

// Playback that cannot go on before it started: the client is left disconnected.
void AbandonPlayback() {
    cl_link.demoplayback = 0;
    // A live network connection keeps its state; only the connected state that was assumed for the
    // demo is undone.
    if (cl_link.state == ca_connected && !cl_link.netcon) cl_link.state = ca_disconnected;
}

void PollUnpacker() {
    if (demo.unpacker < 0) return;
    int code = 0;
    const ProcessState state = Sys_PollProcess(demo.unpacker, code);
    if (state == ProcessState::Unknown) {
        Con_Write("WARNING: GetExitCodeProcess failed\n");
        // The process is forgotten before DeleteTemporaryFile is called, which returns at once
        // while an unpacker is held.
        demo.unpacker = -1;
        demo.waiting = false;
        demo.temporary = false;
        AbandonPlayback();
        DeleteTemporaryFile();
        return;
    }
    if (state == ProcessState::Running || code == kStillActive) return;
    demo.unpacker = -1;
    if (demo.waiting && cl_link.demoplayback) {
        // From here CL_GetMessage reads records again. The temporary flag stays set, so
        // Demo_EndPlayback deletes the unpacked file.
        demo.waiting = false;
        int slot = -1;
        const int length = Sys_OpenForRead(demo.temp_path, slot);
        if (length < 0) {
            Con_Write("ERROR: couldn't open %s\n", demo.temp_path);
            demo.temporary = false;
            AbandonPlayback();
            host_demoloop.next = -1;
            return;
        }
        cl_link.demofile = slot;
        StartPlayback(length);
        return;
    }
    // The playback was ended while the unpacker ran, so nobody wants its output any more.
    DeleteTemporaryFile();
}

// Plays a ".dem" (or extension-less) name through the file system.
void PlayDemoFile(const char* argument) {
    char name[kDemoPathSize];
    Com_StrCopyTo(name, argument);
    Com_EnsureExtension(name, ".dem", sizeof name);
    Con_Write("Playing demo from %s.\n", name);
    int slot = -1;
    const int length = COM_FindFile(name, &slot, nullptr);
    if (length < 0 || slot < 0) {
        Con_Write("ERROR: couldn't open.\n");
        host_demoloop.next = -1;
        return;
    }
    cl_link.demofile = slot;
    StartPlayback(length);
}

bool IsPackedName(const char* name) {
    const int length = Com_StrLen(name);
    // At least one character must stand before the extension: "a.dz" is packed, a bare ".dz" is
    // not.
    return length >= 4 && Com_StrCompareNoCase(name + length - 3, ".dz") == 0;
}

// The path with the extension of its last component replaced.
void ReplaceExtension(const char* path, const char* extension, char* out, std::size_t size) {
    Com_StrCopyBounded(out, path, size);
    char* dot = std::strrchr(out, '.');
    const char* slash = std::strrchr(out, '/');
    // A dot counts only after the last slash: "dir/run.dz" becomes "dir/run.dem", while
    // "dir.v1/run" keeps its folder and becomes "dir.v1/run.dem".
    if (dot && (!slash || dot > slash)) *dot = 0;
    const std::size_t used = std::strlen(out);
    if (used < size) Com_StrCopyBounded(out + used, extension, size - used);
}

void PlayPackedDemo(const char* argument) {
    if (demo.unpacker >= 0) {
        Con_Write("Cannot unpack -- DZip is still running!\n");
        return;
    }
    // A name that climbs out of the game folder keeps only its file name.
    const char* name = std::strstr(argument, "..") ? Com_PathTail(argument) : argument;
    char full[kDemoPathSize];
    std::snprintf(full, sizeof full, "%s/%s", com_gamedir, name);
    if (Sys_FileExists(full) < 0) {
        Con_Write("ERROR: couldn't open %s\n", name);
        return;
    }
    ReplaceExtension(full, ".dem", demo.temp_path, sizeof demo.temp_path);
    if (Sys_FileExists(demo.temp_path) > 0) {
        Con_Write("Playing demo from %s.\n", demo.temp_path);
        int slot = -1;
        const int length = Sys_OpenForRead(demo.temp_path, slot);
        // This ".dem" was there before and is not ours to delete. Without a path,
        // DeleteTemporaryFile, which Demo_Shutdown also calls, leaves it alone.
        demo.temp_path[0] = 0;
        if (length < 0) {
            Con_Write("ERROR: couldn't open.\n");
            host_demoloop.next = -1;
            return;
        }
        cl_link.demofile = slot;
        StartPlayback(length);
        return;
    }

    // The notice in the console's alternate colour: every letter and full stop lit.
    char notice[] = "unpacking demo. please wait...";
    for (char& c : notice) {
        // The loop also visits the terminating zero, which must stay zero to end the string. For
        // the rest the top bit is set: 'u', 0x75, becomes 0xf5.
        if (c && c != ' ') c = static_cast<char>(static_cast<unsigned char>(c) | 0x80);
    }
    Con_Write("\n");
    Con_WriteText(notice);
    Con_Write("\n\n");
    key_dest = KeyDest::Game;

    char program[kDemoPathSize];
    std::snprintf(program, sizeof program, "%s/%s", com_gamedir, kDemoUnpacker);
    // The name is passed relative to the game folder, which is also the folder the process is
    // started in.
    const char* const argv[] = {program, "-x", "-f", "-c", name, nullptr};
    const int process = Sys_StartProcess(argv, com_gamedir);
    if (process < 0) {
        Con_Write("Couldn't execute %s/%s\n", com_gamedir, kDemoUnpacker);
        demo.temp_path[0] = 0;
        return;
    }
    demo.unpacker = process;
    cl_link.demofile = -1;
    demo.waiting = true;
    demo.temporary = true;
    // Marks a playback with no file yet. CL_GetMessage reports nothing while waiting is set, so no
    // read is tried on the missing file.
    cl_link.demoplayback = 1;
    cl_link.state = ca_connected;
}

// One record into net_message; returns the result of CL_GetMessage.
int ReadRecord() {
    std::FILE* stream = DemoStream();
    std::uint8_t header[kRecordHeaderSize];
    const long start = stream ? std::ftell(stream) : -1;
    // This is also the normal end of a demo: the last record leaves the position at file_end, and
    // no further header fits.
    if (!stream || start < 0 || start + kRecordHeaderSize > demo.file_end ||
        Sys_ReadFile(cl_link.demofile, header, kRecordHeaderSize) != kRecordHeaderSize) {
        Demo_EndPlayback();
        return kDemoNothing;
    }
    Reader record(header, sizeof header, "demo");
    const int length = record.i32();
    // The older angles move down first, since CL_UpdateEntities turns the view between the two
    // sets.
    cl.mviewangles[1] = cl.mviewangles[0];
    cl.mviewangles[0] = record.vec3();
    // Both the format's limit and the buffer's are checked before the read, so a bad length cannot
    // run past net_message.
    if (length > kDemoMaxMessage || length > net_message.maxsize) {
        Con_Write("Demo message (%d) > MAX_MSGLEN (%d)\n", length, kDemoMaxMessage);
        Demo_EndPlayback();
        return kDemoNothing;
    }
    if (length < 0) {
        Con_Write("Demo message (%d) has a negative length\n", length);
        Demo_EndPlayback();
        return kDemoNothing;
    }
    SZ_Empty(net_message);
    if (start + kRecordHeaderSize + length > demo.file_end ||
        (length > 0 && Sys_ReadFile(cl_link.demofile, net_message.data, length) != length)) {
        Demo_EndPlayback();
        return kDemoNothing;
    }
    net_message.cursize = length;
    // A backward step reads the record at the current position, then moves to the one before it.
    // With 100, 200 and 300 on the stack and the file at 400, the record at 400 is delivered and
    // the file goes to 300; the next calls deliver 300 and 200. The file then rests at 100 with
    // the stack empty, and ReadFromDemo delivers nothing more until rewinding is switched off.
    if (dem_rewind.value != 0 && !demo.rewind.empty()) {
        Sys_SeekFile(cl_link.demofile, demo.rewind.back());
        demo.rewind.pop_back();
    }
    return kDemoReliable;
}

int ReadFromDemo() {
    if (demo.rewind.empty() && dem_rewind.value != 0) return kDemoNothing;
    // Signon records are read without waiting for the clock. Clearing the stack keeps a rewind
    // from going back into them.
    if (cl_link.signon < Signon::Done) {
        demo.rewind.clear();
        return ReadRecord();
    }
    if (demopause.value != 0) return kDemoNothing;
    if (cl_link.timedemo) {
        // A timed demo ignores the client time and reads one record per host frame.
        if (host_framenumber == cl_link.td_lastframe) return kDemoNothing;
        cl_link.td_lastframe = host_framenumber;
        // The clock starts one frame after the command, so the work of the starting frame is not
        // measured.
        if (host_framenumber == cl_link.td_startframe + 1)
            cl_link.td_starttime = static_cast<float>(host_realclock);
    } else if (dem_rewind.value == 0) {
        // A record is due once the client time has passed the newest message's time. The rewind
        // test below is its mirror image, waiting until the time has dropped under it.
        if (cl.time <= cl.mtime[0]) return kDemoNothing;
    } else {
        if (cl.time >= cl.mtime[0]) return kDemoNothing;
    }
    if (dem_rewind.value == 0) {
        std::FILE* stream = DemoStream();
        // Noted before the read, so the entry is the offset of the record's header and seeking
        // there allows it to be read again.
        if (stream) demo.rewind.push_back(std::ftell(stream));
    }
    return ReadRecord();
}

}  // namespace

void Demo_Setup() {
    Cmd_AddCommand("record", Demo_RecordCmd);
    Cmd_AddCommand("stop", Demo_StopCmd);
    Cmd_AddCommand("playdemo", Demo_PlayCmd);
    Cmd_AddCommand("timedemo", Demo_TimeCmd);
}

int CL_GetMessage() {
    if (cl.paused & 2) return kDemoNothing;
    PollUnpacker();
    // Going on would reach ReadRecord without a file, which would end the playback.
    if (demo.waiting) return kDemoNothing;
    if (cl_link.demoplayback) return ReadFromDemo();

    for (;;) {
        const int result = cl_link.netcon ? NET_GetMessage(cl_link.netcon) : kNetNothing;
        if (result != kDemoReliable && result != kDemoUnreliable) return result;
        if (net_message.cursize == 1 && net_message.data[0] == Svc::Nop) {
            Con_Write("<-- server to client keepalive\n");
            continue;
        }
        if (cl_link.demorecording) CL_WriteDemoMessage();
        return result;
    }
}

void CL_WriteDemoMessage() {
    if (demopause.value != 0 || !cl_link.demorecording) return;
    std::FILE* stream = DemoStream();
    if (!stream) {
        StopRecordingWithError();
        return;
    }
    std::uint8_t header[kRecordHeaderSize];
    // The layout is four bytes of length, three floats of four bytes, then the message, so 100
    // bytes of message take 116 in the file.
    Byte_WriteLE32(header, net_message.cursize);
    for (int i = 0; i < 3; ++i) Byte_WriteLEFloat(header + 4 + 4 * i, cl.viewangles[i]);
    bool written = Sys_WriteFile(cl_link.demofile, header, kRecordHeaderSize) == kRecordHeaderSize;
    if (written && net_message.cursize > 0)
        written =
            Sys_WriteFile(cl_link.demofile, net_message.data, net_message.cursize) == net_message.cursize;
    // The flush makes a full disk show up at this record instead of at the close, and puts each
    // finished record in the file at once.
    if (!written || std::fflush(stream) != 0) StopRecordingWithError();
}

void Demo_EndPlayback() {
    if (!cl_link.demoplayback) return;
    // Closed before the temporary file is deleted, because Windows does not normally remove a file
    // that is open.
    CloseDemoFile();
    cl_link.demoplayback = 0;
    cl_link.state = ca_disconnected;
    demo.rewind.clear();
    demo.waiting = false;  // an unpacker still running no longer feeds a playback
    if (demo.temporary) DeleteTemporaryFile();
    if (cl_link.timedemo) {
        cl_link.timedemo = 0;
        // Matches the clock, which starts at td_startframe + 1: from start frame 100 to frame 1101
        // there are 1000 frames, and 10 seconds give 100 fps.
        const int frames = host_framenumber - cl_link.td_startframe - 1;
        float seconds = static_cast<float>(host_realclock) - cl_link.td_starttime;
        if (seconds == 0) seconds = 1;
        const float fps = static_cast<float>(frames) / seconds;
        char line[kCmdLineBuffer];
        // The result reaches scripts as command text: profile "a" at 72.5 fps yields set fps_a
        // "72.5000000", followed by the OnTimedemoEnd command.
        std::snprintf(line, sizeof line, "set fps_%s \"%5.7f\";OnTimedemoEnd\n", timedemo_profile.string,
                      fps);
        Cbuf_AddText(line);
        Con_Write("%i frames %5.7f seconds %5.7f fps\n", frames, seconds, fps);
    }
    Capture_DemoFinished();
}

void Demo_StopRecording() {
    if (!cl_link.demorecording) {
        Con_Write("Not recording a demo.\n");
        return;
    }
    SZ_Empty(net_message);
    MSG_PutByte(net_message, Svc::Disconnect);
    // demorecording must still be set here, or the call would return without writing the
    // disconnect record.
    CL_WriteDemoMessage();
    CloseDemoFile();
    cl_link.demorecording = 0;
    Con_Write("Completed demo\n");
}

void Demo_Shutdown() {
    Demo_EndPlayback();
    if (cl_link.demorecording) {
        CloseDemoFile();
        cl_link.demorecording = 0;
    }
    // The process must be over before its file is deleted: it may still be writing, and
    // DeleteTemporaryFile refuses while an unpacker is held.
    if (demo.unpacker >= 0) Sys_WaitProcess(demo.unpacker);
    demo.unpacker = -1;
    demo.waiting = false;
    DeleteTemporaryFile();
    demo.rewind = {};
}

void Demo_RecordCmd() {
    if (!FromCommandBuffer()) return;
    const int count = Cmd_ArgCount();
    if (count < 2 || count > 4) {
        Con_Write("record <demoname> [<map> [cd track]]\n");
        return;
    }
    if (std::strstr(Cmd_ArgAt(1), "..")) {
        Con_Write("Relative pathnames are not allowed.\n");
        return;
    }
    if (count == 2 && cl_link.state == ca_connected) {
        Con_Write(
            "Can not record - already connected to server\nClient demo recording must be started before "
            "connecting\n");
        return;
    }
    int track = -1;
    if (count == 4) {
        track = std::atoi(Cmd_ArgAt(3));
        Con_Write("Forcing CD track to %i\n", track);
    }
    char path[kDemoPathSize];
    // The path and the track are copied out before "map" runs, since running another line may
    // replace the arguments.
    std::snprintf(path, sizeof path, "%s/%s", com_gamedir, Cmd_ArgAt(1));
    if (count > 2) {
        char line[kCmdLineBuffer];
        std::snprintf(line, sizeof line, "map %s", Cmd_ArgAt(2));
        Cmd_RunLine(line, CmdSource::Command);
    }
    Com_EnsureExtension(path, ".dem", sizeof path);
    Con_Write("recording to %s.\n", path);
    if (cl_link.demorecording) CloseDemoFile();  // a second "record" replaces the first file
    const int slot = Sys_TryOpenForWrite(path);
    if (slot < 0) {
        Con_Write("ERROR: couldn't open.\n");
        cl_link.demorecording = 0;
        return;
    }
    cl_link.demofile = slot;
    cl_link.forcetrack = track;
    char line[16];
    // This is the line that ReadForcedTrack reads back; without a track argument it is "-1".
    const int length = std::snprintf(line, sizeof line, "%i\n", track);
    cl_link.demorecording = 1;
    if (Sys_WriteFile(slot, line, length) != length || std::fflush(DemoStream()) != 0)
        StopRecordingWithError();
}

void Demo_StopCmd() {
    if (!FromCommandBuffer()) return;
    Demo_StopRecording();
}

void Demo_PlayCmd() {
    if (!FromCommandBuffer()) return;
    if (Cmd_ArgCount() < 2) {
        Con_Write("playdemo <demoname> : plays a demo\n");
        return;
    }
    CL_DropConnection();
    // A playback starts with an empty rewind stack, and ReadFromDemo delivers nothing from an
    // empty stack while rewinding, so the demo would never begin.
    if (dem_rewind.value != 0) {
        Con_Write("ERROR: rewind is on\n");
        host_demoloop.next = -1;
        return;
    }
    const char* name = Cmd_ArgAt(1);
    if (IsPackedName(name))
        PlayPackedDemo(name);
    else
        PlayDemoFile(name);
}

void Demo_TimeCmd() {
    if (!FromCommandBuffer()) return;
    if (Cmd_ArgCount() < 2) {
        Con_Write("timedemo <demoname> : gets demo speeds\n");
        Con_Write("timedemo <demoname> <profile>: gets demo speeds, setting fps_<profile> var to frames\n");
        return;
    }
    Cvar_Set("timedemo_profile", Cmd_ArgCount() > 2 ? Cmd_ArgAt(2) : "");
    // Argument 1 is the demo's name for both commands, so the play command can read the same line.
    Demo_PlayCmd();
    cl_link.timedemo = 1;
    cl_link.td_startframe = host_framenumber;
    // No frame has this number, so the once-per-frame test does not hold back the first record.
    cl_link.td_lastframe = -1;
}

int Demo_RewindDepth() {
    return static_cast<int>(demo.rewind.size());
}

bool Demo_WaitingForUnpacker() {
    return demo.waiting;
}

bool Demo_UnpackerRunning() {
    return demo.unpacker >= 0;
}
