/*
 * Runs a server and one client in a single process over the loopback driver, and lets the fuzz
 * targets step both. `connection` is the client's end: Session_Join opens it, Session_Frame runs a
 * host frame and then drains it, and Session_Leave closes it, also after a lost connection or a
 * refused send. Session_StartServer has to run first, since the rest relies on the engine it sets
 * up. Session_ClientParse and Session_ClientSignOn feed bytes to the client's parser through
 * `net_message` and leave `connection` alone, so recorded messages can be replayed without a
 * running level.
 */
#include "net_session.h"

#include "assets/model.h"
#include "assets/notexture.h"
#include "assets/palette.h"
#include "assets/terrain.h"
#include "client/cl_ents.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/cl_tent.h"
#include "client/client.h"
#include "client/teamplay.h"
#include "client/view.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/memory.h"
#include "core/message.h"
#include "host/client_wiring.h"
#include "host/host.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/terminal.h"
#include "server/host_commands.h"
#include "server/pr_builtins.h"
#include "server/pr_builtins_fx.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_native.h"
#include "server/vm/edict.h"
#include "sound/sound.h"
#include "ui/screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::vector<SessionMessage>* session_received = nullptr;

namespace {

constexpr float kFrameSeconds = 0.05f;
constexpr int kSignonFrames = 20;
// A move is exactly 16 bytes: the command 1, the time 4, three angles of 1, three speeds of 2,
// then buttons and impulse 1 each.
constexpr int kMoveMessageSize = 16;
constexpr int kWalkSpeed = 250;
constexpr int kStepSpeed = 40;
constexpr unsigned kScreenWidth = 640, kScreenHeight = 480;
// The string commands with which the real client answers the sign-on stages, sent at once:
// the server takes them in order.
constexpr const char* kSignonCommands[] = {"prespawn", "name \"fuzzer\"\n", "color 3 4\n", "spawn ", "begin"};

ksocket* connection = nullptr;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "network session: %s (level %s, slot 0 %s, %d connections, client end %s)\n", what,
                 sv.active ? sv.name : "not running", svs.clients[0].active ? "taken" : "free",
                 net.activeconnections, connection ? "open" : "closed");
    std::abort();
}

// Reads what the server sent, so that its reliable messages keep flowing.
void ReadServer() {
    while (connection) {
        const int result = NET_GetMessage(connection);
        if (result == kNetNothing) return;
        if (result == kNetLost) {
            Session_Leave();
            return;
        }
        // The bytes are copied, since the next NET_GetMessage reuses net_message.
        if (session_received)
            session_received->emplace_back(net_message.data, net_message.data + net_message.cursize);
    }
}

// The renderer's reset for a new map, without its lightmaps: the world's leaves hold no
// entity fragments of the last one.
void NewMap() {
    // The bound below includes numleafs itself, because leaf 0 is the shared solid leaf that the
    // count leaves out. Without a world there is nothing to clear.
    modelslot_t* world = cl.worldmodel;
    if (world && world->leafs)
        for (int i = 0; i <= world->numleafs; ++i) world->leafs[i].efrags = nullptr;
}

void StartClient() {
    host_colormap = Com_LoadToHunk("gfx/colormap.lmp");
    if (!host_colormap) Fail("the sample has no colour map");
    scr.width = kScreenWidth;
    scr.height = kScreenHeight;
    S_SoundInit(host_params.memsize);
    CL_ClientStartup();
    CL_TeamplayStartup();
    CL_TempEntitySetup();
    Host_WireClientWithoutScreen();
    // The host's new map builds the renderer's lightmaps; without a screen only the leaves
    // are cleared.
    cl_hooks.new_map = NewMap;
    cl_link.state = ca_disconnected;
}

void Append(SessionMessage& out, const SessionMessage& more) {
    out.insert(out.end(), more.begin(), more.end());
}

}  // namespace

void Session_StartServer(bool with_client) {
    // The seed writer's functions share one server.
    static bool started = false;
    if (started) return;
    started = true;
    sys_dedicated = false;
    key_dest = KeyDest::Game;
    View_Startup();
    Host_RegisterCommands();
    Host_RegisterVariables();
    Cvar_Create("_cl_name", "player", 0);
    Cvar_Create("_cl_color", "0", 0);
    Host_DecideMaxClients();
    PR_InitVM();
    PR_RegisterServerBuiltins();
    PR_RegisterEffectBuiltins();
    NAT_RegisterBuiltin();
    Mod_Setup();
    NET_Init();
    SV_Setup();
    R_MakeNoTexture();
    Env_Init();
    Host_InstallServerHooks();
    Cvar_SetNumber("host_framerate", kFrameSeconds);
    // Has to precede the hunk mark below, or the colour map loaded to the hunk would be freed with
    // the first level.
    if (with_client) StartClient();
    // Levels are allocated above this mark, and freed back to it, as the host does.
    host_hunkmark = Hunk_LowUsed();
}

// An open connection is not enough: the slot must be taken, tied to a network connection and
// marked spawned, which comes late in the sign-on. Slot 0 stands for this client because
// Session_Join waits for that slot to be free before connecting.
bool Session_SignedOn() {
    return connection && sv.active && svs.clients[0].active && svs.clients[0].spawned &&
           svs.clients[0].netconnection;
}

void Session_Frame() {
    Host_FrameBody(kFrameSeconds);
    ReadServer();
}

void Session_Send(const std::uint8_t* data, int length, bool reliable) {
    if (!connection) return;
    sizebuf message;
    // SZ_Attach wraps the caller's bytes in place and leaves the buffer counted as empty, so the
    // length is set by hand.
    SZ_Attach(message, const_cast<std::uint8_t*>(data), length);
    message.cursize = length;
    const int sent =
        reliable ? NET_SendMessage(connection, message) : NET_SendUnreliable(connection, message);
    // Just -1 closes; another result, such as 0, leaves the client joined, and the message is not
    // retried.
    if (sent == -1) Session_Leave();
}

void Session_Leave() {
    if (!connection) return;
    // As the real client does, the server is told: the loopback driver never times a peer out.
    const std::uint8_t goodbye[] = {static_cast<std::uint8_t>(Clc::Disconnect)};
    sizebuf message;
    SZ_Attach(message, const_cast<std::uint8_t*>(goodbye), sizeof goodbye);
    message.cursize = sizeof goodbye;
    NET_SendUnreliable(connection, message);
    NET_CloseConnection(connection);
    connection = nullptr;
}

void Session_Join() {
    if (Session_SignedOn()) return;
    Session_Leave();
    if (!sv.active) {
        Cmd_RunLine("map start", CmdSource::Command);
        if (!sv.active) Fail("the sample's first map did not start");
    }
    // A slot the server has not yet seen go stays taken until its next frame.
    for (int i = 0; i < kSignonFrames && svs.clients[0].active; ++i) Session_Frame();
    connection = NET_OpenConnection("local");
    if (!connection) Fail("the loopback connection did not open");
    Session_Frame();  // the server accepts it and sends the server information
    SessionMessage commands;
    // Each command carries its own command byte and closing zero, so five of them joined in one
    // reliable message still parse one after another.
    for (const char* command : kSignonCommands) Append(commands, Session_CommandMessage(command));
    Session_Send(commands.data(), static_cast<int>(commands.size()), true);
    for (int i = 0; i < kSignonFrames && !Session_SignedOn(); ++i) Session_Frame();
    if (!Session_SignedOn()) Fail("the client did not sign on");
    // The first entity update, the client's last sign-on stage, comes with the next frame.
    Session_Frame();
}

void Session_ClientParse(const std::uint8_t* data, int length) {
    if (length > net_message.maxsize) length = net_message.maxsize;
    // An empty vector may hand over a null pointer, which memcpy must not get even for zero bytes;
    // the clock and the entities still move on then.
    if (length > 0) std::memcpy(net_message.data, data, static_cast<std::size_t>(length));
    net_message.cursize = length;
    // Taken before the clock moves, so the difference is one frame: from time 2.00 this gives
    // oldtime 2.00 and time 2.05.
    cl.oldtime = cl.time;
    cl.time += kFrameSeconds;
    host_frameseconds = kFrameSeconds;
    CL_ParseServerMessage();
    CL_UpdateEntities();
    CL_UpdateTempEntities();
}

void Session_ClientDrop() {
    CL_DropConnection();
    cl_link.state = ca_disconnected;
}

SessionRecording Session_Record(int walk_frames) {
    SessionRecording recording;
    session_received = &recording.signon;
    // Fills the sign-on record just when no client is signed on yet, because Session_Join returns
    // at once otherwise.
    Session_Join();
    session_received = &recording.walk;
    for (int frame = 0; frame < walk_frames; ++frame) {
        // Attack falls on frames 1, 5, 9 and so on, jump on 5, 15, 25, so frame 5 presses both.
        const int buttons =
            (frame % 4 == 1 ? MoveButton::Attack : 0) | (frame % 10 == 5 ? MoveButton::Jump : 0);
        // Impulse 1 goes out at frame 0, 2 at frame 8, 3 at frame 16; the frames between send 0.
        const int impulse = frame % 8 == 0 ? 1 + frame / 8 : 0;
        // Yaw grows by 9 degrees a frame, so 40 frames close the circle.
        recording.moves.push_back(Session_MoveMessage(static_cast<float>(sv.time), -5.0f, 9.0f * frame,
                                                      kWalkSpeed, frame % 2 ? kStepSpeed : 0, 0, buttons,
                                                      impulse));
        Session_Send(recording.moves.back().data(), static_cast<int>(recording.moves.back().size()), false);
        Session_Frame();
    }
    // Cleared while `recording` is still in scope, since the pointer leads into this local.
    session_received = nullptr;
    Session_Leave();
    Host_ShutdownServer(false);
    return recording;
}

void Session_ClientSignOn(const std::vector<SessionMessage>& signon) {
    Session_ClientDrop();
    cl_link.state = ca_connected;
    cl_link.signon = 0;
    for (const SessionMessage& message : signon)
        Session_ClientParse(message.data(), static_cast<int>(message.size()));
    if (cl_link.signon != Signon::Done) Fail("the recorded sign-on did not sign the client on");
}

SessionMessage Session_MoveMessage(float time, float pitch, float yaw, int forward, int side, int up,
                                   int buttons, int impulse) {
    std::uint8_t storage[kMoveMessageSize];
    sizebuf move;
    SZ_Attach(move, storage, sizeof storage);
    MSG_PutByte(move, Clc::Move);
    MSG_PutFloat(move, time);
    MSG_PutAngle(move, pitch);
    MSG_PutAngle(move, yaw);
    MSG_PutAngle(move, 0);
    MSG_PutShort(move, forward);
    MSG_PutShort(move, side);
    MSG_PutShort(move, up);
    MSG_PutByte(move, buttons);
    MSG_PutByte(move, impulse);
    return SessionMessage(storage, storage + move.cursize);
}

SessionMessage Session_CommandMessage(const char* text) {
    // For "begin" this gives 7 bytes: the command byte, five letters and the zero that ends the
    // string for the reader.
    SessionMessage out = {static_cast<std::uint8_t>(Clc::StringCmd)};
    for (const char* c = text; *c; ++c) out.push_back(static_cast<std::uint8_t>(*c));
    out.push_back(0);
    return out;
}
