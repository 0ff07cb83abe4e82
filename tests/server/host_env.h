// A level for the host command tests: a game folder (also the working folder), an assembled
// program, the level's edicts and client slots whose players are edicts 1.., the host commands
// registered, and the console's output collected through its log.
#pragma once

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/files.h"
#include "core/message.h"
#include "core/strings.h"
#include "host/host.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/terminal.h"
#include "server/host_commands.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/progs.h"
#include "support/core_env.h"
#include "support/temp_folder.h"
#include "writers/progs_asm.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class HostEnv : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(base_ / "ov1");
        old_folder_ = std::filesystem::current_path();
        std::filesystem::current_path(base_.path());
        TestCore_Start(args_, base_.path().c_str());
        for (cvar_rec* v : {&teamplay, &pausable, &skill, &deathmatch, &coop, &mod_turbo, &impaim, &hostname})
            Cvar_RegisterVariable(v);
        Cvar_Create("_cl_name", "player", 0);
        Cvar_Create("_cl_color", "0", 0);
        Host_RegisterCommands();
        sv = svlevel{};
        svs = svstatic{};
        host_client = nullptr;
        served_player = nullptr;
        hostcmd_hooks = hostcmd_hooks_t{};
        sys_dedicated = false;
        pr_progs.builtins = &PR_BuiltinTable;
        con.debuglog = true;
        Output();
    }
    void TearDown() override {
        con.debuglog = false;
        hostcmd_hooks = hostcmd_hooks_t{};
        sys_dedicated = false;
        std::filesystem::current_path(old_folder_);
    }

    // The program's globals and fields; a test adds its own before Start.
    void Program() {
        as.system_globals();
        as.system_fields();
        as.field_at("netname", kTypeString, static_cast<int>(EntityField::NetName));
        as.field_at("items", kTypeFloat, static_cast<int>(EntityField::Items));
        // The engine calls these whatever the test: they do nothing here.
        const int nothing = as.declare_function("nothing");
        for (const char* global : {"client_disconnect", "frame_start"})
            as.set_int(as.global_word(global), nothing);
        as.function("nothing").ret();
        as.end_function();
        programmed_ = true;
    }
    // Loads the program and sets up a level named "start" with `clients` empty slots.
    void Start(int clients = 1) {
        if (!programmed_) Program();
        write("progs.dat", as.finish());
        const int size = PR_LoadProgset("progs.dat", pr_progs, kProgsCrcStandard);
        ASSERT_GT(size, 0);
        ED_SetLayout(size, pr_progs.entityfields);
        PR_FindExtensionFields();
        SV_AllocateClients(clients, clients < kMinClientSlots ? kMinClientSlots : clients);
        ED_SetupLevel(clients);
        SZ_Attach(sv.reliable_datagram, sv.reliable_datagram_buf, kMaxDatagram);
        SZ_Attach(sv.datagram, sv.datagram_buf, kMaxDatagram);
        SZ_Attach(sv.signon, sv.signon_buf, kMaxSignonBuffer);
        for (int i = 0; i < svs.maxclientslimit; ++i) {
            svclient& client = svs.clients[i];
            SZ_Attach(client.message, client.msgbuf, kMaxClientMessage);
            client.message.allowoverflow = 1;
            if (i < clients) client.player = EDICT_NUM(i + 1);
        }
        sv.num_edicts = pr_edicts.count;
        Com_StrCopyTo(sv.name, "start");
        sv.active = 1;
        sv.state = ServerState::Active;
        Output();
    }
    // Makes slot `slot` an active, spawned client of that name.
    svclient& Join(int slot, const char* name, bool spawned = true) {
        svclient& client = svs.clients[slot];
        client.active = 1;
        client.spawned = spawned ? 1 : 0;
        Com_StrCopyTo(client.name, name);
        client.player->set_int(EntityField::NetName, PR_SetString(client.name));
        client.player->set_float(EntityField::Health, 100);
        return client;
    }
    // A line typed here, and one sent by the client in `slot`.
    void Run(const std::string& line) { Cmd_RunLine(line.c_str(), CmdSource::Command); }
    void RunAs(int slot, const std::string& line) {
        host_client = &svs.clients[slot];
        served_player = host_client->player;
        Cmd_RunLine(line.c_str(), CmdSource::Client);
        host_client = nullptr;
        served_player = nullptr;
    }

    // What the console printed since the last call.
    std::string Output() {
        const char* name = Con_LogName();
        std::ifstream in(name, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        std::filesystem::remove(name);
        return text.str();
    }

    // Files of the game folder in use.
    std::string GamePath(const std::string& name) const { return std::string(com_gamedir) + "/" + name; }
    void write(const std::string& name, const Bytes& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(GamePath(name)).parent_path());
        ASSERT_TRUE(WriteFileBytes(GamePath(name), bytes));
    }
    std::string ReadGameFile(const std::string& name) const {
        std::ifstream in(GamePath(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string Folder() const { return base_.path(); }

    ProgsAssembler as;
    std::vector<std::string> args_;

private:
    TempFolder base_;
    std::filesystem::path old_folder_;
    bool programmed_ = false;
};

// The texts of the print messages in a message buffer (other codes this suite produces are
// skipped by their layout; an unknown code ends the walk).
inline std::vector<std::string> PrintsIn(const sizebuf& message) {
    std::vector<std::string> prints;
    int i = 0;
    auto text = [&] {
        std::string out;
        while (i < message.cursize && message.data[i]) out += static_cast<char>(message.data[i++]);
        ++i;
        return out;
    };
    while (i < message.cursize) {
        const int code = message.data[i++];
        switch (code) {
            case Svc::Print:
                prints.push_back(text());
                break;
            case Svc::StuffText:
                text();
                break;
            case Svc::UpdateName:
                ++i, text();
                break;
            case Svc::UpdateColors:
                i += 2;
                break;
            case Svc::UpdateFrags:
                i += 3;
                break;
            case Svc::SetPause:
                i += 1;
                break;
            case Svc::Version:
                i += 4;
                break;
            case Svc::Disconnect:
                break;
            default:
                return prints;
        }
    }
    return prints;
}

inline std::vector<std::uint8_t> BytesOf(const sizebuf& message) {
    return std::vector<std::uint8_t>(message.data, message.data + message.cursize);
}
