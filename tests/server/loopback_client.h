// A small client for the server's end-to-end tests. It connects through the network layer
// (to "local", the loopback driver), answers the sign-on stages with the string commands a
// real client sends, sends a move command every frame once it is signed on, and reads the
// server's messages: enough of them to follow the sign-on and the entities, the rest read
// past by their layouts.
//
// One client at a time is installed into the host command hooks, so that "map", "connect",
// "load" and "disconnect" connect and drop it as they would the real client.
#pragma once

#include "core/mathlib.h"
#include "core/message.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct ksocket;

inline constexpr int kLoopClientMessageSize = 1024;
inline constexpr int kLoopMoveBufferSize = 128;
// The first moves of a level are built but never sent.
inline constexpr int kLoopUnsentMoves = 2;

// One entity as the client knows it: its baseline and its latest update.
struct loop_entity {
    Vec3 baseline_origin;
    Vec3 baseline_angles;
    int baseline_model = 0;
    Vec3 origin;
    Vec3 angles;
    int model = 0;
    int updates = 0;
};

struct loop_client {
    ksocket* connection = nullptr;
    int signon = 0;  // 0 at connect .. 4 once the first entity update arrived

    // What the client sends: its identity at sign-on, and the move of every frame.
    std::string name = "walker";
    int color = 0;
    std::string spawn_parms;
    Vec3 viewangles;  // also set by the server (svc_setangle)
    float forwardmove = 0, sidemove = 0, upmove = 0;
    int buttons = 0;  // MoveButton bits
    int impulse = 0;  // sent once, then 0

    // The level, from the server information on (all reset by it).
    int protocol = 0;
    int maxclients = 0;
    std::string level_title;
    std::vector<std::string> models;  // from index 1
    std::vector<std::string> sounds;  // from index 1
    int view_entity = 0;
    float server_time = 0;  // the newest svc_time
    int moves_built = 0;
    int moves_sent = 0;
    std::map<int, loop_entity> entities;
    int stats[256] = {};
    bool onground = false;  // from the client data

    // What was heard, for the tests to inspect.
    std::vector<int> stages;  // every sign-on stage received, in order
    std::vector<std::string> prints;
    std::vector<std::string> stuffed;
    bool server_disconnected = false;
    // The first thing that could not be read or went wrong ("" while all is well). Reading a
    // message stops at an unreadable code, as nothing after it can be found.
    std::string fault;

    sizebuf message;  // reliable bytes waiting to go to the server
    std::uint8_t message_buf[kLoopClientMessageSize];
};

// Makes `client` the one that the host commands connect, drop and reset.
void LoopClient_Install(loop_client& client);
// Removes the hooks again.
void LoopClient_Uninstall();
// Opens a connection to `host`; false when none opens. The sign-on starts at stage 0.
bool LoopClient_Connect(loop_client& client, const char* host);
// Tells the server and closes the connection (nothing when there is none).
void LoopClient_Disconnect(loop_client& client);
// Reads and parses every message waiting from the server. A lost connection closes it and is
// recorded as the fault.
void LoopClient_Read(loop_client& client);
// At stage 4 builds and sends this frame's move; then sends the reliable message when the
// connection can take it.
void LoopClient_Write(loop_client& client);
// Appends a string command to the reliable message.
void LoopClient_Command(loop_client& client, const std::string& text);
