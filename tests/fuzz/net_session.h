// A level of the sample game served in this process, and a bare client joined to it through
// the loopback driver: it signs on with the string commands that the real client answers the
// sign-on stages with, reads everything the server sends (keeping it when asked), and sends
// the messages it is given. The network targets and their seed writer share it.
#pragma once

#include "fuzz_support.h"

#include <cstdint>
#include <vector>

using SessionMessage = std::vector<std::uint8_t>;

// Starts the server's side of the engine (its variables and commands, the program machine and
// its builtins, models, the network, the server) on a core that Fuzz_StartCore started with
// the sample, and with `with_client` the client's side without a screen (below). Only the
// first call does anything.
void Session_StartServer(bool with_client = false);
// The sample's first map running and the client signed on, from wherever things stand: the
// map starts again when no level runs, the client connects again when it was dropped. Aborts
// the process when that cannot be done, since no input could be tried then.
void Session_Join();
bool Session_SignedOn();
// One host frame (which runs the server's part), then the client reads what the server sent.
void Session_Frame();
// Sends a message from the client; a refused send closes the connection.
void Session_Send(const std::uint8_t* data, int length, bool reliable);
// Tells the server the client is leaving, and closes the connection.
void Session_Leave();

// The client's side without a screen or a sound card: the parser with the hooks that do not
// draw (temporary entities, beams and projectiles, HUD slots, the centre print, the damage
// kick, sounds on simulated output, the teamplay triggers, static entities linked into the
// world's leaves) and the frame's entity update after each message. The renderer's own hooks
// stay empty, so skins, skies and lightmaps are never built.
//
// Parses one message from a server as the client's frame does: the client clock moves on by
// one frame, then the entities and temporary entities are moved and relinked.
void Session_ClientParse(const std::uint8_t* data, int length);
// Ends the client's connection as the host does after an error in a frame.
void Session_ClientDrop();

// What the sample's server sent a client that signed on and then walked in a circle for
// `walk_frames` frames, jumping, changing weapons and firing them; and the moves it sent.
// The server is shut down afterwards.
struct SessionRecording {
    std::vector<SessionMessage> signon;  // from the server information to the first update
    std::vector<SessionMessage> walk;    // the frames after it
    std::vector<SessionMessage> moves;
};
SessionRecording Session_Record(int walk_frames);
// The client, disconnected first, signs on from the recorded messages as from a remote
// server's; aborts when they do not bring it to the last sign-on stage.
void Session_ClientSignOn(const std::vector<SessionMessage>& signon);

// Held around an input's work: the level's memory is the engine's to manage, so a level that
// the input loaded or started again stays when it ends (Fuzz_Run would free it otherwise).
struct SessionKeepsLevel {
    SessionKeepsLevel() = default;
    SessionKeepsLevel(const SessionKeepsLevel&) = delete;
    SessionKeepsLevel& operator=(const SessionKeepsLevel&) = delete;
    ~SessionKeepsLevel() { Fuzz_MarkSetUp(); }
};

// While set, every message the client receives is appended to it, in order.
extern std::vector<SessionMessage>* session_received;

// Client messages, for seeds: a move (view angles in degrees, the three speeds, the buttons
// and an impulse) and a string command.
SessionMessage Session_MoveMessage(float time, float pitch, float yaw, int forward, int side, int up,
                                   int buttons, int impulse);
SessionMessage Session_CommandMessage(const char* text);
