// The host's console commands: registration, the game and connection commands and the sign-on
// commands that a client sends while it joins.
#include "server/host_commands.h"

#include "assets/model.h"
#include "assets/terrain.h"
#include "client/client.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/hooks.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/error.h"
#include "os/terminal.h"
#include "server/host_cheats.h"
#include "server/host_lists.h"
#include "server/host_save.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_send.h"
#include "server/vm/edict.h"
#include "server/vm/interpreter.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// Carries out console commands that may be typed on this machine or arrive from a connected
// client, and registers them all at start. Many handlers check the source first: a typed command
// is forwarded with Cmd_SendToServer, and the work is done when a client's command is served, with
// host_client and served_player naming who asked. A joining client runs prespawn, spawn and begin
// in that order, each filling its message buffer or advancing its state. Handlers that print to
// other clients swap host_client for the time of the call and must restore it. Client-side actions
// go through hooks that may be empty.
hostcmd_hooks_t hostcmd_hooks;

cvar_rec demopause("demopause", "0");
// These three hold the spot for the "telecheat" command, and all zero means that none is stored.
// They are defined here because they are registered here.
cvar_rec telecheat_x("telecheat_x", "0");
cvar_rec telecheat_y("telecheat_y", "0");
cvar_rec telecheat_z("telecheat_z", "0");

namespace {

constexpr float kVersion = 1.09f;
constexpr const char* kBuildStamp = "Exe: 16:37:32 Nov 27 2003\n";
constexpr int kNameLength = 15;         // a player name keeps this many characters
constexpr int kSayLength = 254;         // a "say" line with its prefix, before the line end
constexpr int kTellLength = 1022;       // a "tell" line, before the line end
constexpr int kMaxColour = 13;          // the last colour of the player palette
constexpr int kUpgradeWordLimit = 200;  // longer "upgrade" words are ignored
constexpr char kTalkCharacter = 1;      // the leading byte that makes the console beep
constexpr int kReplyBufferSize = 1024;  // a reply keeps one byte less than this

bool FromClient() {
    return Cmd_Source() == CmdSource::Client;
}

// The served client and its entity, for commands that came from a client.
bool HaveServedPlayer() {
    return host_client && host_client->active && served_player;
}

// Client slots that can be walked (none before the array exists).
int ClientSlots() {
    return svs.clients ? svs.maxclients : 0;
}

// Output of a command that answers whoever asked: this machine's console or the asking client.
[[gnu::format(printf, 1, 2)]] void Reply(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The text is formatted once into a bounded string and then passed on as data, so a percent
    // sign in a player or host name is not taken for a format directive.
    const std::string text = Com_VFormat(kReplyBufferSize, format, args);
    va_end(args);
    if (FromClient())
        SV_PrintToClient("%s", text.c_str());
    else
        Con_WriteText(text.c_str());
}

// Reads the name from the entity's field, not from the client record, and turns a missing entity
// or name into an empty string.
const char* PlayerNetName(const edict* player) {
    if (!player) return "";
    const char* name = PR_StringOrNull(player->get_int(EntityField::NetName));
    return name ? name : "";
}

// The text after the command name, with the quotes that wrap a whole sentence taken off.
std::string UnquotedArgs(const char* text) {
    std::string out = text ? text : "";
    if (!out.empty() && out[0] == '"') {
        out.erase(0, 1);
        if (!out.empty()) out.pop_back();
    }
    return out;
}

// Skips blanks and one word (quoted or plain) of a command's argument text.
const char* SkipWord(const char* text) {
    while (*text && *text <= ' ') ++text;
    // A quoted word ends after its closing quote, or at the end of the text if there is none. The
    // result points into the caller's text and never past its terminator, so calls can be chained
    // to drop several words.
    if (*text == '"') {
        ++text;
        while (*text && *text != '"') ++text;
        if (*text) ++text;
    } else {
        while (*text > ' ') ++text;
    }
    return text;
}

const char* SkipBlanks(const char* text) {
    while (*text && *text <= ' ') ++text;
    return text;
}

// Typed without a local server, the request is forwarded; otherwise this machine answers, and
// Reply sends each line to whoever asked.
void StatusCmd() {
    if (!FromClient()) {
        if (!sv.active) {
            Cmd_SendToServer();
            return;
        }
    }
    Reply("host:    %s\n", hostname.string ? hostname.string : "");
    Reply("version: %4.2f\n", kVersion);
    if (net.tcpip_available) Reply("tcp/ip:  %s\n", net.tcpip_address);
    if (net.ipx_available) Reply("ipx:     %s\n", net.ipx_address);
    Reply("map:     %s\n", sv.name);
    Reply("players: %i active (%i max)\n\n", net.activeconnections, svs.maxclients);
    const double now = NET_RefreshTime();
    for (int slot = 0; slot < ClientSlots(); ++slot) {
        const svclient& client = svs.clients[slot];
        if (!client.active) continue;
        // The connection time is split step by step: 3725 seconds give 62 minutes and 5 seconds,
        // then 1 hour and 2 minutes, printed as 1:02:05. A slot without a connection shows zero.
        int seconds = client.netconnection ? static_cast<int>(now - client.netconnection->connect_time) : 0;
        int minutes = seconds / 60;
        int hours = 0;
        if (minutes) {
            seconds -= minutes * 60;
            hours = minutes / 60;
            if (hours) minutes -= hours * 60;
        }
        const int frags = client.player ? static_cast<int>(client.player->get_float(EntityField::Frags)) : 0;
        Reply("#%-2u %-16.16s  %3i  %2i:%02i:%02i\n", static_cast<unsigned>(slot + 1), client.name, frags,
              hours, minutes, seconds);
        Reply("   %s\n", client.netconnection ? client.netconnection->address_text : "");
    }
}

// Starts a new game, so the old demo loop, connection and server are ended first, in that order,
// before the level is built. A client cannot use it to change the server's level.
void MapCmd() {
    if (FromClient()) return;
    Host_StopDemoLoop();
    Host_DropClientConnection();
    if (sv.active) Host_ShutdownServer(false);
    key_dest = KeyDest::Game;
    Host_ShowLoadingPlaque();

    // The whole command is put together again from its arguments with a blank after each, so "map
    // start a b" is handed on as "map start a b " plus a line end. The words after the level name,
    // here "a b ", become the spawn parameters.
    std::string line;
    for (int i = 0; i < Cmd_ArgCount(); ++i) {
        line += Cmd_ArgAt(i);
        line += ' ';
    }
    line += '\n';
    if (hostcmd_hooks.set_map_command) hostcmd_hooks.set_map_command(line.c_str());

    std::string spawn_parms;
    for (int i = 2; i < Cmd_ArgCount(); ++i) {
        spawn_parms += Cmd_ArgAt(i);
        spawn_parms += ' ';
    }
    const std::string name = Cmd_ArgAt(1);

    // Flags carried between levels belong to the previous game and are cleared here; "changelevel"
    // leaves them alone.
    svs.serverflags = 0;
    SpawnServer(name.c_str());
    // A failed spawn leaves no active server, and connecting to it would then be pointless.
    if (!sv.active) return;
    if (!sys_dedicated) {
        if (hostcmd_hooks.set_spawn_parms) hostcmd_hooks.set_spawn_parms(spawn_parms.c_str());
        // The player on this machine joins through the ordinary connect command. A dedicated
        // server has no such player.
        Cmd_RunLine("connect local", CmdSource::Command);
    }
}

void ChangelevelCmd() {
    if (Cmd_ArgCount() != 2) {
        Con_Write("changelevel <levelname> : continue game on a new level\n");
        return;
    }
    if (!sv.active || Host_DemoPlayback()) {
        Con_Write("Only the server may changelevel\n");
        return;
    }
    const std::string name = Cmd_ArgAt(1);
    // The players' parameters must be saved while the old level still exists, because SpawnServer
    // replaces it. "restart" has no such step, so it starts from the parameters saved earlier.
    SV_StoreChangeParms();
    SpawnServer(name.c_str());
}

void RestartCmd() {
    if (FromClient() || !sv.active || Host_DemoPlayback()) return;
    char name[kLevelNameSize];
    Com_StrCopyTo(name, sv.name);  // the level record is rebuilt under it
    SpawnServer(name);
}

// Only puts the client back to the start of the sign-on; the connection itself is neither closed
// nor opened here.
void ReconnectCmd() {
    Host_ShowLoadingPlaque();
    Host_ResetSignon();
}

void ConnectCmd() {
    std::string host = Cmd_ArgAt(1);
    // The colon is a token of its own, so "host:port" arrives as three arguments; the port
    // would otherwise be lost and the connection go to this machine's own port.
    if (Cmd_ArgCount() >= 4 && std::string(Cmd_ArgAt(2)) == ":") host += std::string(":") + Cmd_ArgAt(3);
    Host_StopDemoLoop();
    // A running demo is ended and its connection dropped before a real one is made.
    if (Host_DemoPlayback()) {
        if (hostcmd_hooks.end_demo_playback) hostcmd_hooks.end_demo_playback();
        Host_DropClientConnection();
    }
    if (hostcmd_hooks.establish_connection) hostcmd_hooks.establish_connection(host.c_str());
    Host_ShowLoadingPlaque();
    Host_ResetSignon();
}

// Works in two stages. Typed here, it stores the name in a cvar and forwards the command if a
// connection exists; from a client, it updates the client record and the entity and announces the
// name to all.
void NameCmd() {
    const char* current = Cvar_TextOf("_cl_name");
    Con_DevWrite("\"name\" is \"%s\"\n", current);
    if (Cmd_ArgCount() == 1) {
        Con_Write("\"name\" is \"%s\"\n", current);
        return;
    }
    char name[kNameLength + 1];
    // A single argument is taken without its quotes, while several words are taken together as
    // typed. Cutting to 15 characters comes before the comparison, so a longer name that shortens
    // to the current one counts as unchanged.
    Com_StrCopyTo(name, Cmd_ArgCount() == 2 ? Cmd_ArgAt(1) : Cmd_ArgsText());

    if (!FromClient()) {
        if (std::strcmp(current, name) == 0) return;
        Cvar_Set("_cl_name", name);
        if (Host_ClientConnected()) Cmd_SendToServer();
        return;
    }
    if (!HaveServedPlayer()) return;
    Con_DevWrite("host_client->name is '%s'\n", host_client->name);
    // No message appears for the first real name, when the record is still empty or holds the
    // placeholder "unconnected".
    if (host_client->name[0] && std::strcmp(host_client->name, "unconnected") != 0 &&
        std::strcmp(host_client->name, name) != 0)
        Con_Write("%s renamed to %s\n", host_client->name, name);
    // The record is updated first because both the entity's name and the broadcast below are taken
    // from it.
    Com_StrCopyTo(host_client->name, name);
    served_player->set_int(EntityField::NetName, PR_SetString(host_client->name));
    Con_DevWrite("Sending new name to server...\n");
    MSG_PutByte(sv.reliable_datagram, Svc::UpdateName);
    // Clients know players by slot number, which is the distance of the record from the start of
    // the array.
    MSG_PutByte(sv.reliable_datagram, static_cast<int>(host_client - svs.clients));
    MSG_PutString(sv.reliable_datagram, host_client->name);
}

void VersionCmd() {
    Con_Write("Version %4.2f\n", kVersion);
    Con_Write("%s", kBuildStamp);
}

// Builds one line and prints it to each spawned client in turn. On a machine that is not
// dedicated, typed text is forwarded, so the line is made only where the speaker's record is
// known.
void Say(bool team_only) {
    bool from_server = false;
    if (!FromClient()) {
        if (!sys_dedicated) {
            Cmd_SendToServer();
            return;
        }
        // The dedicated server speaks for itself and has no team.
        from_server = true;
        team_only = false;
    } else if (!HaveServedPlayer()) {
        return;
    }
    if (Cmd_ArgCount() < 2) return;

    svclient* const speaker = host_client;
    std::string text;
    {
        char prefix[128];
        if (from_server)
            std::snprintf(prefix, sizeof prefix, "%c<%s> ", kTalkCharacter,
                          hostname.string ? hostname.string : "");
        else
            std::snprintf(prefix, sizeof prefix, "%c%s: ", kTalkCharacter, speaker->name);
        text = prefix;
    }
    const std::string body = UnquotedArgs(Cmd_ArgsText());
    // The body gets whatever room the prefix leaves. For a speaker named Bob the prefix takes 6
    // characters, counting the leading byte, so up to 248 characters of the message follow, and
    // the line end makes 255 in all.
    if (text.size() < static_cast<std::size_t>(kSayLength))
        text.append(body, 0, static_cast<std::size_t>(kSayLength) - text.size());
    text += '\n';

    const float speaker_team = from_server ? 0.0f : speaker->player->get_float(EntityField::Team);
    for (int slot = 0; slot < ClientSlots(); ++slot) {
        svclient& client = svs.clients[slot];
        if (!client.active || !client.spawned || !client.player) continue;
        // Teams count only while teamplay is on; otherwise "say_team" reaches everyone, just as
        // "say" does.
        if (teamplay.value && team_only && client.player->get_float(EntityField::Team) != speaker_team)
            continue;
        // SV_PrintToClient writes to host_client, so each receiver is put there in turn. The
        // speaker is restored after the loop because later code still expects the client being
        // served.
        host_client = &client;
        SV_PrintToClient("%s", text.c_str());
    }
    host_client = speaker;
    // The leading byte is meant for the clients' consoles and is skipped on the server's own
    // output.
    Sys_ConsolePrint("%s", text.c_str() + 1);
}

void SayCmd() {
    Say(false);
}

void SayTeamCmd() {
    Say(true);
}

void TellCmd() {
    if (!FromClient()) {
        Cmd_SendToServer();
        return;
    }
    if (Cmd_ArgCount() < 3 || !HaveServedPlayer()) return;

    std::string text = host_client->name;
    text += ": ";
    // From the arguments Bob "hello there", SkipWord drops the name, SkipBlanks the gap and
    // UnquotedArgs the quotes, which leaves hello there.
    const std::string body = UnquotedArgs(SkipBlanks(SkipWord(Cmd_ArgsText())));
    if (text.size() < static_cast<std::size_t>(kTellLength))
        text.append(body, 0, static_cast<std::size_t>(kTellLength) - text.size());
    text += '\n';

    svclient* const speaker = host_client;
    const std::string target = Cmd_ArgAt(1);
    for (int slot = 0; slot < ClientSlots(); ++slot) {
        svclient& client = svs.clients[slot];
        if (!client.active || !client.spawned) continue;
        // Case is ignored and only the first match gets the line. Without a match nothing is sent,
        // and the sender is not told.
        if (Com_StrCompareNoCase(client.name, target.c_str()) != 0) continue;
        host_client = &client;
        SV_PrintToClient("%s", text.c_str());
        break;
    }
    host_client = speaker;
}

// Keeps the low four bits and then clamps, so the result is within 0 to 13: 14 becomes 13, 16
// wraps to 0, and -1 becomes 15 and then 13.
int ColourArgument(const char* text) {
    int colour = std::atoi(text) & 15;
    return colour > kMaxColour ? kMaxColour : colour;
}

void ColorCmd() {
    if (Cmd_ArgCount() == 1) {
        const int current = static_cast<int>(Cvar_NumberOf("_cl_color"));
        Con_Write("\"color\" is \"%i %i\"\n", current >> 4, current & 15);
        Con_Write("color <0-13> [0-13]\n");
        return;
    }
    const int top = ColourArgument(Cmd_ArgAt(1));
    const int bottom = Cmd_ArgCount() == 2 ? top : ColourArgument(Cmd_ArgAt(2));
    // Both colours share one number, the top one in the upper four bits. "color 4 12" gives 4 * 16
    // + 12 = 76, and the display above splits 76 into 4 and 12 again. With one argument both parts
    // get the same colour.
    const int colour = top * 16 + bottom;

    if (!FromClient()) {
        Cvar_SetNumber("_cl_color", static_cast<float>(colour));
        if (Host_ClientConnected()) Cmd_SendToServer();
        return;
    }
    if (!HaveServedPlayer()) return;
    host_client->colors = colour;
    // The team follows the bottom colour, shifted by one so that a coloured player never gets team
    // 0. ConnectPlayer uses the same rule when the entity is rebuilt.
    served_player->set_float(EntityField::Team, static_cast<float>(bottom + 1));
    MSG_PutByte(sv.reliable_datagram, Svc::UpdateColors);
    MSG_PutByte(sv.reliable_datagram, static_cast<int>(host_client - svs.clients));
    MSG_PutByte(sv.reliable_datagram, colour);
}

// The game program decides how the player dies; this code only calls its function. A player
// without health is refused, so the function does not run for someone already dead.
void KillCmd() {
    if (!FromClient()) {
        Cmd_SendToServer();
        return;
    }
    if (!HaveServedPlayer()) return;
    if (served_player->get_float(EntityField::Health) <= 0) {
        SV_PrintToClient("Can't suicide -- allready dead!\n");
        return;
    }
    // The program reads the time and the acting entity from its globals, so both must be set
    // before the call.
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(served_player);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::ClientKill));
}

void PauseCmd() {
    if (!FromClient()) {
        Cmd_SendToServer();
        return;
    }
    if (!HaveServedPlayer()) return;
    if (!pausable.value) {
        SV_PrintToClient("Pause not allowed.\n");
        return;
    }
    // The flag flips between 0 and 1, and its new value is what the message to the clients
    // carries. PrespawnCmd and the other sign-on steps do not depend on it.
    sv.paused ^= 1;
    if (sv.paused)
        SV_PrintToAll("%s paused the game\n", PlayerNetName(served_player));
    else
        SV_PrintToAll("%s unpaused the game\n", PlayerNetName(served_player));
    MSG_PutByte(sv.reliable_datagram, Svc::SetPause);
    MSG_PutByte(sv.reliable_datagram, sv.paused);
}

// On the machine that runs the server this works in any mode; a client may use it only outside
// deathmatch. The target is found by slot number after a separate "#", or else by name without
// regard to case.
void KickCmd() {
    if (!FromClient()) {
        if (!sv.active) {
            Cmd_SendToServer();
            return;
        }
    } else if (!HaveServedPlayer() || PR_GlobalFloat(GlobalWord::Deathmatch) != 0) {
        return;
    }
    if (Cmd_ArgCount() < 2 || !svs.clients) return;

    svclient* const kicker = host_client;
    svclient* target = nullptr;
    bool by_number = false;
    if (Cmd_ArgCount() > 2 && std::strcmp(Cmd_ArgAt(1), "#") == 0) {
        // Users count slots from 1, as "status" prints them, so "# 3" means index 2. Zero or text
        // that is not a number gives -1 and is refused.
        const int slot = static_cast<int>(std::atof(Cmd_ArgAt(2))) - 1;
        if (slot < 0 || slot >= ClientSlots()) return;
        if (!svs.clients[slot].active) return;
        target = &svs.clients[slot];
        by_number = true;
    } else {
        for (int slot = 0; slot < ClientSlots(); ++slot) {
            svclient& client = svs.clients[slot];
            if (client.active && Com_StrCompareNoCase(client.name, Cmd_ArgAt(1)) == 0) {
                target = &client;
                break;
            }
        }
    }
    if (!target) return;

    const char* who;
    if (!FromClient())
        who = sys_dedicated ? "Console" : Cvar_TextOf("_cl_name");
    else
        who = kicker->name;
    if (FromClient() && target == kicker) return;  // nobody kicks himself

    const char* reason = "";
    if (Cmd_ArgCount() > 2) {
        // With "# 3 bad language", the first SkipWord drops "#", the second drops the number, and
        // the blanks go last, which leaves "bad language". By name, only one word is dropped.
        reason = SkipWord(Cmd_ArgsText());
        if (by_number) reason = SkipWord(reason);
        reason = SkipBlanks(reason);
    }
    const std::string kicker_name = who;
    // Both the message and the removal act on host_client, so the target takes that place for the
    // moment. The message has to go out first, while the client is still connected.
    host_client = target;
    if (*reason)
        SV_PrintToClient("Kicked by %s: %s\n", kicker_name.c_str(), reason);
    else
        SV_PrintToClient("Kicked by %s\n", kicker_name.c_str());
    SV_RemoveClient(false);
    host_client = kicker;
}

void PingCmd() {
    if (!FromClient()) {
        Cmd_SendToServer();
        return;
    }
    if (!HaveServedPlayer()) return;
    SV_PrintToClient("Client ping times:\n");
    for (int slot = 0; slot < ClientSlots(); ++slot) {
        const svclient& client = svs.clients[slot];
        if (!client.active) continue;
        float total = 0;
        for (float sample : client.ping_times) total += sample;
        // The mean is taken over the full set of samples, so entries that are still zero lower it.
        // Samples are in seconds and printed in milliseconds: a mean of 0.125 shows as 125.
        total /= kNumPingTimes;
        SV_PrintToClient("%4i %s\n", static_cast<int>(total * 1000), client.name);
    }
}

// Runs a function of the game program by name with the asking player as self. It works only while
// the developer cvar is set on the machine that serves the command.
void KcexecCmd() {
    if (!FromClient()) {
        Cmd_SendToServer();
        return;
    }
    if (!developer.value || !HaveServedPlayer()) return;
    progs_function_t* function = ED_FunctionByName(Cmd_ArgAt(1));
    if (!function) {
        Con_Write("bad function\n");
        return;
    }
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(served_player);
    PR_ExecuteProgram(ED_FunctionIndex(function));
}

// Only a client that asks for itself is upgraded: typed here, there is nobody to act on.
void UpgradeCmd() {
    const char* word = Cmd_ArgAt(1);
    if (std::strlen(word) >= static_cast<std::size_t>(kUpgradeWordLimit)) return;
    Con_Write("Upgrade command: [%s]\n", word);
    if (!FromClient() || !host_client || !host_client->active) return;
    if (std::strcmp(word, "query_impaim") == 0) {
        Con_Write("--> Upgrade impaim \n");
        SV_PutStuffText(host_client->message, "impaim 1;echo ->Client; Upgrade to Impaim.\n");
    } else if (std::strcmp(word, "ProtoUp1") == 0) {
        // The record is changed and the same number is sent to the client, so that both ends
        // switch to one protocol.
        host_client->protocol = kProtocolCompact;
        Con_Write("--> '%s' upgrade to proto %d\n", host_client->name, kProtocolCompact);
        MSG_PutByte(host_client->message, Svc::Version);
        MSG_PutLong(host_client->message, kProtocolCompact);
    }
}

// First step of joining: queues the level's prepared sign-on data and then the number that tells
// the client to go on to the spawn stage. The order matters, because the client should have the
// data before it moves on. A client already in the game is refused.
void PrespawnCmd() {
    if (!FromClient()) {
        Con_Write("prespawn is not valid from the console\n");
        return;
    }
    if (!host_client || !host_client->active) return;
    if (host_client->spawned) {
        Con_Write("prespawn not valid -- allready spawned\n");
        return;
    }
    SZ_Append(host_client->message, sv.signon.data, sv.signon.cursize);
    MSG_PutByte(host_client->message, Svc::SignonNum);
    MSG_PutByte(host_client->message, Signon::Spawn);
    host_client->sendsignon = true;
}

// The player's entity made afresh by the program for a client that joins the level.
void ConnectPlayer(svclient& client) {
    edict* player = client.player;
    // Clearing wipes every field, so it has to come before the colour map, team and name are
    // filled in.
    player->clear_fields();
    player->set_float(EntityField::Colormap, static_cast<float>(NUM_FOR_EDICT(player)));
    player->set_float(EntityField::Team, static_cast<float>((client.colors & 15) + 1));
    player->set_int(EntityField::NetName, PR_SetString(client.name));
    // The saved parameters go into consecutive globals starting at SpawnParm1, where the program's
    // functions below can read them.
    for (int i = 0; i < kNumSpawnParms; ++i)
        pr_globals[static_cast<int>(GlobalWord::SpawnParm1) + i].f = client.spawn_parms[i];
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(player);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::ClientConnect));
    // Tells a newcomer from a player carried over from the previous level by comparing ages. If
    // the level is at 100 seconds, a connection made 40 seconds ago is announced, while one made
    // 500 seconds ago is not.
    if (client.netconnection && NET_RefreshTime() - client.netconnection->connect_time <= sv.time)
        Sys_ConsolePrint("%s entered the game\n", client.name);
    PR_ExecuteProgram(PR_GlobalInt(GlobalWord::PutClientInServer));
}

// The server time, every slot's name, frags and colours, and every light style.
void WriteScoresAndStyles(sizebuf& message) {
    MSG_PutByte(message, Svc::Time);
    MSG_PutFloat(message, static_cast<float>(sv.time));
    // Inactive slots are sent too, so the client's table matches the server's for every index.
    for (int slot = 0; slot < ClientSlots(); ++slot) {
        const svclient& other = svs.clients[slot];
        MSG_PutByte(message, Svc::UpdateName);
        MSG_PutByte(message, slot);
        MSG_PutString(message, other.name);
        MSG_PutByte(message, Svc::UpdateFrags);
        MSG_PutByte(message, slot);
        MSG_PutShort(message, other.old_frags);
        MSG_PutByte(message, Svc::UpdateColors);
        MSG_PutByte(message, slot);
        MSG_PutByte(message, other.colors);
    }
    for (int style = 0; style < kMaxLightStyleSlots; ++style) {
        MSG_PutByte(message, Svc::LightStyle);
        MSG_PutByte(message, style);
        MSG_PutString(message, sv.lightstyles[style]);
    }
}

// The level's secret and monster counts, found and in all.
void WriteLevelCounts(sizebuf& message) {
    const struct {
        int stat;
        GlobalWord word;
    } counts[] = {
        {Stat::TotalSecrets, GlobalWord::TotalSecrets},
        {Stat::TotalMonsters, GlobalWord::TotalMonsters},
        {Stat::Secrets, GlobalWord::FoundSecrets},
        {Stat::Monsters, GlobalWord::KilledMonsters},
    };
    for (const auto& count : counts) {
        MSG_PutByte(message, Svc::UpdateStat);
        MSG_PutByte(message, count.stat);
        MSG_PutLong(message, PR_FloatToInt(PR_GlobalFloat(count.word)));
    }
}

// The commands the client runs on joining: the aim setting, then the level's config file
// (and its environment file, which the server loads too, with env_engine).
void WriteJoinCommands(sizebuf& message) {
    // A client with improved aim on sends moves that this server would misread.
    SV_PutStuffText(message, impaim.value == 0 ? "impaim 0;echo improved aim disabled\n"
                                               : "impaim 1:echo improved aim enabled\n");
    // The longer format has 60 fixed characters and uses the level name three times, which is what
    // the size allows for, with room for the terminator.
    char text[3 * kLevelNameSize + 64];
    if (env_engine.value == 0) {
        std::snprintf(text, sizeof text, "OnConnect;set level %s;exec maps/cfgs/%s.cfg;\n", sv.name, sv.name);
    } else {
        std::snprintf(text, sizeof text,
                      "OnConnect;set level %s;exec maps/cfgs/%s.cfg; loadenv maps/%s.raw\n", sv.name, sv.name,
                      sv.name);
    }
    SV_PutStuffText(message, text);
    if (env_engine.value != 0) {
        char path[kLevelNameSize + 16];
        std::snprintf(path, sizeof path, "maps/%s.raw", sv.name);
        Env_Load(path);
    }
}

// Second step of joining: gives the client a living player and the full present state of the
// level. It may be repeated until "begin" marks the client as spawned.
void SpawnCmd() {
    if (!FromClient()) {
        Con_Write("spawn is not valid from the console\n");
        return;
    }
    if (!host_client || !host_client->active || !host_client->player) return;
    if (host_client->spawned) {
        Con_Write("Spawn not valid -- allready spawned\n");
        return;
    }
    svclient& client = *host_client;
    // Emptying comes first, so that anything the program writes for this client while
    // ConnectPlayer runs is kept in the buffer.
    SZ_Empty(client.message);
    // In a loaded game the player's entity already has its saved state, and making it afresh would
    // wipe that. The game is unpaused instead.
    if (sv.loadgame)
        sv.paused = 0;
    else
        ConnectPlayer(client);

    sizebuf& message = client.message;
    WriteScoresAndStyles(message);
    WriteLevelCounts(message);
    // The view starts as the entity faces, without roll.
    edict* player = client.player;
    const Vec3 angles = player->get_vector(EntityField::Angles);
    MSG_PutByte(message, Svc::SetAngle);
    MSG_PutAngle(message, angles.x);
    MSG_PutAngle(message, angles.y);
    MSG_PutAngle(message, 0);
    SV_WriteClientData(player, message);
    MSG_PutByte(message, Svc::SignonNum);
    MSG_PutByte(message, Signon::Begin);
    client.sendsignon = true;
    WriteJoinCommands(message);
}

// Last step of joining. From here on the client counts as spawned: it receives chat lines, and
// further prespawn or spawn commands are refused.
void BeginCmd() {
    if (!FromClient()) {
        Con_Write("begin is not valid from the console\n");
        return;
    }
    if (!host_client || !host_client->active) return;
    Con_DevWrite("Begin a game\n");
    host_client->spawned = 1;
}

}  // namespace

void Host_DropClientConnection() {
    if (hostcmd_hooks.drop_connection) hostcmd_hooks.drop_connection();
}

// If the hook has already ended the server, the check after it finds the server inactive and does
// not end it twice.
void Host_DisconnectLocal() {
    if (hostcmd_hooks.disconnect) hostcmd_hooks.disconnect();
    // Without a client the server still ends, as the client's disconnect would end it.
    if (sv.active) Host_ShutdownServer(false);
}

void Host_ShowLoadingPlaque() {
    if (hostcmd_hooks.show_loading_plaque) hostcmd_hooks.show_loading_plaque();
}

void Host_ResetSignon() {
    if (hostcmd_hooks.reset_signon) hostcmd_hooks.reset_signon();
}

// A next index of -1 marks the loop as stopped.
void Host_StopDemoLoop() {
    host_demoloop.next = -1;
}

// Without a client no hook is set, and the answer is then false.
bool Host_DemoPlayback() {
    return core_hooks.demo_playback && core_hooks.demo_playback();
}

bool Host_ClientConnected() {
    return core_hooks.client_connected && core_hooks.client_connected();
}

// Leaves at once when the console is open, on a dedicated server or when there is no quit page;
// otherwise the page takes over. The connection is dropped and the server ended before the exit.
// The code relies on Sys_Exit not returning, since the hook called below may be empty in that
// case.
void Host_QuitCmd() {
    if (key_dest == KeyDest::Console || sys_dedicated || !hostcmd_hooks.open_quit_page) {
        Host_DropClientConnection();
        if (sv.active) Host_ShutdownServer(false);
        Sys_Exit();
    }
    hostcmd_hooks.open_quit_page();
}

// Meant to run once at start. The table is the place to add a command whose handler takes its
// arguments through the Cmd_ functions.
void Host_RegisterCommands() {
    static const struct {
        const char* name;
        xcommand_t handler;
    } commands[] = {
        {"status", StatusCmd},
        {"quit", Host_QuitCmd},
        {"god", Host_GodCmd},
        {"notarget", Host_NotargetCmd},
        {"fly", Host_FlyCmd},
        {"map", MapCmd},
        {"maps", Host_MapsCmd},
        {"restart", RestartCmd},
        {"changelevel", ChangelevelCmd},
        {"connect", ConnectCmd},
        {"reconnect", ReconnectCmd},
        {"name", NameCmd},
        {"noclip", Host_NoclipCmd},
        {"version", VersionCmd},
        {"say", SayCmd},
        {"say_team", SayTeamCmd},
        {"tell", TellCmd},
        {"color", ColorCmd},
        {"kill", KillCmd},
        {"pause", PauseCmd},
        {"spawn", SpawnCmd},
        {"begin", BeginCmd},
        {"prespawn", PrespawnCmd},
        {"kick", KickCmd},
        {"ping", PingCmd},
        {"load", Host_LoadgameCmd},
        {"save", Host_SavegameCmd},
        {"give", Host_GiveCmd},
        {"startdemos", Host_StartdemosCmd},
        {"demos", Host_DemosCmd},
        {"stopdemo", Host_StopdemoCmd},
        {"viewmodel", Host_ViewmodelCmd},
        {"viewframe", Host_ViewframeCmd},
        {"viewnext", Host_ViewnextCmd},
        {"viewprev", Host_ViewprevCmd},
        {"mcache", Mod_ListCached},
        {"kcexec", KcexecCmd},
        {"upgrade", UpgradeCmd},
        {"savemapcfg", Host_SaveMapCfgCmd},
        {"savemenucfg", Host_SaveMenuCfgCmd},
        {"maplist", Host_MaplistCmd},
        {"modlist", Host_ModlistCmd},
        {"cfglist", Host_CfglistCmd},
        {"demlist", Host_DemlistCmd},
        {"hr", Host_HrCmd},
        {"cheatme", Host_CheatmeCmd},
        {"cheat_jump", Host_CheatJumpCmd},
        {"telecheat", Host_TelecheatCmd},
        {"teleclear", Host_TeleclearCmd},
    };
    for (const auto& command : commands) Cmd_AddCommand(command.name, command.handler);
    // The two script commands that work on the local server's entities.
    Cmd_AddCommand("trigger", Host_TriggerCmd);
    Cmd_AddCommand("triggerlist", Host_TriggerListCmd);
    // The cvars are set by name elsewhere, as Host_TelecheatCmd does, so they must be registered
    // before such a command runs.
    Cvar_RegisterVariable(&demopause);
    Cvar_RegisterVariable(&telecheat_x);
    Cvar_RegisterVariable(&telecheat_y);
    Cvar_RegisterVariable(&telecheat_z);
}
