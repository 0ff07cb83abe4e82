// The test client: connection, sign-on replies, the move command and the server-message reader.
#include "loopback_client.h"

#include "core/cvar.h"
#include "net/net.h"
#include "net/protocol.h"
#include "server/host_commands.h"
#include "server/server.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Plays the client's side of a connection for server tests. LoopClient_Read takes messages from
// the network and ParseMessage decodes them into the loop_client; sign-on stages queue replies in
// client.message, which LoopClient_Write sends later, along with a move once sign-on is done. The
// parsers share one global read position, so each must consume its fields exactly and in wire
// order. Trouble is noted in client.fault and not thrown. This pointer is the client that the host
// command hooks act on, or null when none is installed.
loop_client* installed = nullptr;

// Layouts of the messages the client only reads past, one letter a field: b byte, c char,
// s short, l long, f float, x coordinate, a angle, z string. "S" is a static entity: four bytes
// and three coordinate and angle pairs.
struct skip_row {
    int code;
    const char* layout;
};
// Messages carry no length, so a code missing both here and in ParseMessage cannot be skipped and
// stops the reading. UpdateFrags, for example, is "bs": a byte and a short, three bytes to pass.
constexpr skip_row kSkipped[] = {
    {Svc::Nop, ""},
    {Svc::StopSound, "s"},
    {Svc::LightStyle, "bz"},
    {Svc::UpdateName, "bz"},
    {Svc::UpdateFrags, "bs"},
    {Svc::UpdateColors, "bb"},
    {Svc::Particle, "xxxcccbb"},
    {Svc::Damage, "bbxxx"},
    {Svc::SpawnStatic, "S"},
    {Svc::SetPause, "b"},
    {Svc::CenterPrint, "z"},
    {Svc::KilledMonster, ""},
    {Svc::FoundSecret, ""},
    {Svc::SpawnStaticSound, "xxxbbb"},
    {Svc::Intermission, ""},
    {Svc::Finale, "z"},
    {Svc::CdTrack, "bb"},
    {Svc::SellScreen, ""},
    {Svc::CutScene, "z"},
    {Svc::ShowLmp, "zzss"},
    {Svc::HideLmp, "z"},
    {Svc::SkyBox, "z"},
    {Svc::ChangeFov, "b"},
    {Svc::Rexec, "z"},
    {Svc::UpdateLmp, "bzzss"},
    {Svc::ShowLmpExtended, "bzzssbsss"},
    {Svc::PlaceLmp, "zbss"},
    {Svc::ChangeLmpPicture, "zz"},
    {Svc::SpawnStaticAlpha, "Sb"},
    {Svc::SoundCompact, "bxxx"},
};

const char* SkipLayout(int code) {
    for (const skip_row& row : kSkipped)
        if (row.code == code) return row.layout;
    // Null means unknown, while an empty layout is a known message without fields; callers must
    // test the pointer and not the text.
    return nullptr;
}

void ReadPast(const char* layout) {
    // Reading beyond the end is not checked here: it sets msg_badread, which ParseMessage tests
    // before the next code.
    for (const char* field = layout; *field; ++field) {
        switch (*field) {
            case 'b':
                MSG_GetByte();
                break;
            case 'c':
                MSG_GetChar();
                break;
            case 's':
                MSG_GetShort();
                break;
            case 'l':
                MSG_GetLong();
                break;
            case 'f':
                MSG_GetFloat();
                break;
            case 'x':
                MSG_GetCoord();
                break;
            case 'a':
                MSG_GetAngle();
                break;
            case 'z':
                MSG_GetString();
                break;
            case 'S':
                // Goes one level deep, since this layout holds no "S" itself.
                ReadPast("bbbbxaxaxa");
                break;
        }
    }
}

void Fault(loop_client& client, const std::string& what) {
    // Keeps the first fault, as later ones often just follow from it.
    if (client.fault.empty()) client.fault = what;
}

// The sign-on reply for the stage just reached.
void SendSignonStage(loop_client& client) {
    char text[kLoopClientMessageSize];
    // The commands are only queued in client.message; LoopClient_Write sends them.
    switch (client.signon) {
        case 1:
            LoopClient_Command(client, "prespawn");
            break;
        case 2:
            std::snprintf(text, sizeof text, "name \"%s\"\n", client.name.c_str());
            LoopClient_Command(client, text);
            // One byte holds both colours, the first in the high four bits: 77 (0x4D) gives "color
            // 4 13".
            std::snprintf(text, sizeof text, "color %i %i\n", client.color >> 4, client.color & 15);
            LoopClient_Command(client, text);
            std::snprintf(text, sizeof text, "spawn %s", client.spawn_parms.c_str());
            LoopClient_Command(client, text);
            break;
        case 3:
            LoopClient_Command(client, "begin");
            break;
        default:
            break;
    }
}

void ResetLevel(loop_client& client) {
    // Clears what belongs to one level. The sign-on stage, the recorded stages, prints and fault
    // stay, so a level change also needs HookResetSignon before stage 1 is accepted again.
    client.protocol = 0;
    client.maxclients = 0;
    client.level_title.clear();
    client.models.clear();
    client.sounds.clear();
    client.view_entity = 0;
    client.server_time = 0;
    client.moves_built = 0;
    client.moves_sent = 0;
    client.entities.clear();
    std::memset(client.stats, 0, sizeof client.stats);
    client.onground = false;
    client.viewangles = Vec3{};
}

void ParseServerInfo(loop_client& client) {
    ResetLevel(client);
    client.protocol = MSG_GetLong();
    client.maxclients = MSG_GetByte();
    MSG_GetByte();  // game type
    client.level_title = MSG_GetString();
    // An empty name ends each list. The msg_badread test ends it too when the message is cut
    // short. The first name sent lands at index 0.
    for (const char* name = MSG_GetString(); *name && !msg_badread; name = MSG_GetString())
        client.models.emplace_back(name);
    for (const char* name = MSG_GetString(); *name && !msg_badread; name = MSG_GetString())
        client.sounds.emplace_back(name);
    if (client.protocol != kProtocolStandard) Fault(client, "server information of another protocol");
    // Queued even after the fault above. A Version message may later replace client.protocol.
    LoopClient_Command(client, kProtocolUpgradeRequest);
}

void ParseClientData(loop_client& client) {
    const int bits = MSG_GetShort();
    if (bits & ClientDataBit::ViewHeight) MSG_GetChar();
    if (bits & ClientDataBit::IdealPitch) MSG_GetChar();
    // Punch and velocity alternate axis by axis on the wire, so two separate loops would read the
    // wrong bytes. The shifts rely on the three bits of each group being consecutive.
    for (int axis = 0; axis < 3; ++axis) {
        if (bits & (ClientDataBit::Punch1 << axis)) MSG_GetChar();
        if (bits & (ClientDataBit::Velocity1 << axis)) MSG_GetChar();
    }
    MSG_GetLong();  // items
    client.onground = (bits & ClientDataBit::OnGround) != 0;
    if (bits & ClientDataBit::WeaponFrame) client.stats[Stat::WeaponFrame] = MSG_GetByte();
    if (bits & ClientDataBit::Armor) client.stats[Stat::Armor] = MSG_GetByte();
    if (bits & ClientDataBit::Weapon) client.stats[Stat::Weapon] = MSG_GetByte();
    // A signed short, so health below zero arrives intact.
    client.stats[Stat::Health] = MSG_GetShort();
    client.stats[Stat::Ammo] = MSG_GetByte();
    for (int stat = Stat::Shells; stat <= Stat::Cells; ++stat) client.stats[stat] = MSG_GetByte();
    client.stats[Stat::ActiveWeapon] = MSG_GetByte();
}

void ParseSound() {
    // The mask tells which optional bytes follow; the fixed part comes after them.
    const int mask = MSG_GetByte();
    if (mask & SoundBit::Volume) MSG_GetByte();
    if (mask & SoundBit::Attenuation) MSG_GetByte();
    ReadPast("sbxxx");
}

void ParseBaseline(loop_client& client) {
    // Creates the entity if its number has not been seen in this level.
    loop_entity& entity = client.entities[MSG_GetShort()];
    entity.baseline_model = MSG_GetByte();
    ReadPast("bbb");  // frame, colour map, skin
    for (int axis = 0; axis < 3; ++axis) {
        entity.baseline_origin[axis] = MSG_GetCoord();
        entity.baseline_angles[axis] = MSG_GetAngle();
    }
    // Until an update arrives, the entity stands as its baseline describes.
    entity.origin = entity.baseline_origin;
    entity.angles = entity.baseline_angles;
    entity.model = entity.baseline_model;
}

// An entity update whose first bits byte is `first`.
void ParseEntityUpdate(loop_client& client, int first) {
    // The last stage has no number message of its own: the first entity update after Begin shows
    // that the server is sending the game. Setting Done lets LoopClient_Write start sending moves.
    if (client.signon == Signon::Begin) {
        client.signon = Signon::Done;
        client.stages.push_back(Signon::Done);
        SendSignonStage(client);
    }
    std::uint32_t bits = static_cast<std::uint32_t>(first);
    // Each further byte exists only if a bit already read announces it, so these tests must stay
    // in this order. A second byte of 0x08 becomes 0x0800 in bits.
    if (bits & UpdateBit::MoreBits) bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 8;
    if (bits & UpdateBit::Extend1) bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 16;
    if (bits & UpdateBit::Extend2) bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 24;
    const int number = (bits & UpdateBit::LongEntity) ? MSG_GetShort() : MSG_GetByte();
    loop_entity& entity = client.entities[number];
    // Updates are relative to the baseline, not to the previous update. With a baseline x of 100,
    // an update to 120 followed by one without the x bit puts the entity back at 100.
    entity.model = (bits & UpdateBit::Model) ? MSG_GetByte() : entity.baseline_model;
    if (bits & UpdateBit::Frame) MSG_GetByte();
    if (bits & UpdateBit::Colormap) MSG_GetByte();
    if (bits & UpdateBit::Skin) MSG_GetByte();
    if (bits & UpdateBit::Effects) MSG_GetByte();
    const std::uint32_t origin_bits[3] = {UpdateBit::Origin1, UpdateBit::Origin2, UpdateBit::Origin3};
    const std::uint32_t angle_bits[3] = {UpdateBit::Angle1, UpdateBit::Angle2, UpdateBit::Angle3};
    for (int axis = 0; axis < 3; ++axis) {
        entity.origin[axis] = (bits & origin_bits[axis]) ? MSG_GetCoord() : entity.baseline_origin[axis];
        entity.angles[axis] = (bits & angle_bits[axis]) ? MSG_GetAngle() : entity.baseline_angles[axis];
    }
    // The values are not kept, but they must be read for the next message to start at the right
    // byte.
    if (bits & UpdateBit::Alpha) MSG_GetFloat();
    if (bits & UpdateBit::Scale) MSG_GetFloat();
    if (bits & UpdateBit::GlowSize) MSG_GetFloat();
    if (bits & UpdateBit::GlowRed) MSG_GetFloat();
    if (bits & UpdateBit::GlowGreen) MSG_GetFloat();
    if (bits & UpdateBit::GlowBlue) MSG_GetFloat();
    if (bits & UpdateBit::FrameHigh) MSG_GetByte();
    entity.updates++;
}

void ParseSignon(loop_client& client) {
    const int stage = MSG_GetByte();
    // Recorded before the check, so a test also sees a stage that is refused.
    client.stages.push_back(stage);
    // Stages must rise: a second 2 while at 2 is a fault and gets no reply, whereas a jump from 1
    // to 3 is accepted.
    if (stage <= client.signon) {
        Fault(client,
              "Received signon " + std::to_string(stage) + " when at " + std::to_string(client.signon));
        return;
    }
    client.signon = stage;
    SendSignonStage(client);
}

// Parses net_message from its start; false when reading had to stop.
bool ParseMessage(loop_client& client) {
    MSG_StartReading();
    for (;;) {
        // Catches an overrun by whichever message was parsed in the previous round.
        if (msg_badread) {
            Fault(client, "bad server message");
            return false;
        }
        const int code = MSG_GetByte();
        // The normal end of the message. It must come before the Signal test, because -1 has every
        // bit set and would pass for an entity update.
        if (code == -1) return true;
        if (code & UpdateBit::Signal) {
            ParseEntityUpdate(client, code & 0x7F);
            continue;
        }
        switch (code) {
            case Svc::Disconnect:
                // This flag makes LoopClient_Read close the connection. The other false returns
                // leave it open, and reading goes on with the next message.
                client.server_disconnected = true;
                return false;
            case Svc::UpdateStat: {
                const int stat = MSG_GetByte();
                const int value = MSG_GetLong();
                // The value has already been read, so a stat outside 0 to 254 is dropped without
                // upsetting the read position.
                if (stat >= 0 && stat < 255) client.stats[stat] = value;
                break;
            }
            case Svc::Version:
                client.protocol = MSG_GetLong();
                break;
            case Svc::SetView:
                client.view_entity = MSG_GetShort();
                break;
            case Svc::Sound:
                ParseSound();
                break;
            case Svc::Time:
                client.server_time = MSG_GetFloat();
                break;
            case Svc::Print:
                client.prints.emplace_back(MSG_GetString());
                break;
            case Svc::StuffText:
                // Recorded for the test to look at; the text is not run as commands.
                client.stuffed.emplace_back(MSG_GetString());
                break;
            case Svc::SetAngle:
                for (int axis = 0; axis < 3; ++axis) client.viewangles[axis] = MSG_GetAngle();
                break;
            case Svc::ServerInfo:
                ParseServerInfo(client);
                break;
            case Svc::ClientData:
                ParseClientData(client);
                break;
            case Svc::SpawnBaseline:
                ParseBaseline(client);
                break;
            case Svc::SignonNum:
                ParseSignon(client);
                break;
            default: {
                const char* layout = SkipLayout(code);
                if (!layout) {
                    Fault(client, "unreadable server message code " + std::to_string(code));
                    return false;
                }
                ReadPast(layout);
                break;
            }
        }
    }
}

void SendMove(loop_client& client) {
    client.moves_built++;
    // The first moves of a level are counted but not sent. If kLoopUnsentMoves were 2, the third
    // call would send the first move.
    if (client.moves_built <= kLoopUnsentMoves) return;
    std::uint8_t storage[kLoopMoveBufferSize];
    sizebuf move;
    SZ_Attach(move, storage, sizeof storage);
    MSG_PutByte(move, Clc::Move);
    MSG_PutFloat(move, client.server_time);
    // Decides the size of the angles on the wire, so the server has to read moves under the same
    // setting.
    const bool float_angles = Cvar_NumberOf("impaim") != 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (float_angles)
            MSG_PutFloat(move, client.viewangles[axis]);
        else
            MSG_PutAngle(move, client.viewangles[axis]);
    }
    // Fractions are dropped toward zero: -200.7 is sent as -200.
    MSG_PutShort(move, static_cast<int>(std::trunc(client.forwardmove)));
    MSG_PutShort(move, static_cast<int>(std::trunc(client.sidemove)));
    MSG_PutShort(move, static_cast<int>(std::trunc(client.upmove)));
    MSG_PutByte(move, client.buttons);
    MSG_PutByte(move, client.impulse);
    // An impulse goes out once, while buttons stay until the test changes them. One set during the
    // unsent moves waits for the first move that is built in full.
    client.impulse = 0;
    if (NET_SendUnreliable(client.connection, move) == -1) {
        Fault(client, "CL_SendMove: lost server connection");
        LoopClient_Disconnect(client);
        return;
    }
    client.moves_sent++;
}

void HookConnect(const char* host) {
    // Without an installed client the hooks do nothing.
    if (installed && !LoopClient_Connect(*installed, host)) Fault(*installed, "CL_Connect: connect failed");
}
void HookDrop() {
    if (installed) LoopClient_Disconnect(*installed);
}
void HookResetSignon() {
    // Lets the stages of the next level start from 1 without being taken for repeats.
    if (installed) installed->signon = 0;
}
void HookSpawnParms(const char* text) {
    // Kept for the spawn command sent at stage 2.
    if (installed) installed->spawn_parms = text;
}

}  // namespace

void LoopClient_Install(loop_client& client) {
    // The client is not owned and must live until LoopClient_Uninstall. Installing another one
    // replaces it.
    installed = &client;
    SZ_Attach(client.message, client.message_buf, sizeof client.message_buf);
    hostcmd_hooks.establish_connection = HookConnect;
    hostcmd_hooks.drop_connection = HookDrop;
    // Two hooks share HookDrop, which does no harm if both fire, since LoopClient_Disconnect
    // returns at once without a connection.
    hostcmd_hooks.disconnect = HookDrop;
    hostcmd_hooks.reset_signon = HookResetSignon;
    hostcmd_hooks.set_spawn_parms = HookSpawnParms;
}

void LoopClient_Uninstall() {
    // An open connection is left as it is; the caller disconnects it if needed.
    installed = nullptr;
    hostcmd_hooks.establish_connection = nullptr;
    hostcmd_hooks.drop_connection = nullptr;
    hostcmd_hooks.disconnect = nullptr;
    hostcmd_hooks.reset_signon = nullptr;
    hostcmd_hooks.set_spawn_parms = nullptr;
}

bool LoopClient_Connect(loop_client& client, const char* host) {
    // Says goodbye on an earlier connection first, so that it is not left open when the pointer is
    // replaced.
    LoopClient_Disconnect(client);
    // For a client that was not installed, whose buffer is still unattached.
    if (!client.message.data) SZ_Attach(client.message, client.message_buf, sizeof client.message_buf);
    client.connection = NET_OpenConnection(host);
    if (!client.connection) return false;
    client.signon = 0;
    client.server_disconnected = false;
    SZ_Empty(client.message);
    return true;
}

void LoopClient_Disconnect(loop_client& client) {
    if (!client.connection) return;
    std::uint8_t storage[4];
    sizebuf goodbye;
    SZ_Attach(goodbye, storage, sizeof storage);
    MSG_PutByte(goodbye, Clc::Disconnect);
    // The result is not checked, as the connection is closed next in either case.
    NET_SendUnreliable(client.connection, goodbye);
    NET_CloseConnection(client.connection);
    client.connection = nullptr;
    client.signon = 0;
    // Drops unsent commands, which would otherwise reach the next server connected to.
    SZ_Empty(client.message);
}

void LoopClient_Read(loop_client& client) {
    // Tested again each round, because handling a message can close the connection.
    while (client.connection) {
        const int received = NET_GetMessage(client.connection);
        if (received == kNetNothing) return;
        if (received == kNetLost) {
            Fault(client, "CL_ReadFromServer: lost server connection");
            LoopClient_Disconnect(client);
            return;
        }
        if (!ParseMessage(client) && client.server_disconnected) LoopClient_Disconnect(client);
    }
}

void LoopClient_Write(loop_client& client) {
    if (!client.connection) return;
    if (client.signon == Signon::Done) SendMove(client);
    // SendMove may have disconnected on a failed send, so the connection is checked a second time.
    if (!client.connection || !client.message.cursize) return;
    if (!NET_ReadyToSend(client.connection)) return;  // kept for the next frame
    if (NET_SendMessage(client.connection, client.message) == -1) {
        Fault(client, "CL_WriteToServer: lost server connection");
        LoopClient_Disconnect(client);
        return;
    }
    // Reached only after a successful send; until then queued commands add up in the buffer.
    SZ_Empty(client.message);
}

void LoopClient_Command(loop_client& client, const std::string& text) {
    // Appends to the reliable message, so several commands can share one send. The buffer must
    // have been attached by LoopClient_Install or LoopClient_Connect.
    MSG_PutByte(client.message, Clc::StringCmd);
    MSG_PutString(client.message, text.c_str());
}
