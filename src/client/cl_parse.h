// The reader of the server's messages: every server-to-client code, the entity updates, the
// server information, the client data, baselines, static entities and sounds, and the world
// keys of a loaded map. A malformed message ends the connection with a Host_Error; it never
// reaches outside a client table.
#pragma once

#include "client/client.h"  // the protocol version 15 (kProtocolStandard)
#include "net/protocol.h"

struct clentity_t;

inline constexpr int kMessageCounters = 100;  // counter slots, indexed by message code
inline constexpr double kClientKeepaliveSeconds = 5.0;

// Messages and bytes received per code since Signon::Done ("cl_messages").
extern int cl_message_counts[kMessageCounters];
extern int cl_message_bytes[kMessageCounters];

// The name "cl_messages" prints for a code; null for the codes the table has no name for.
const char* CL_MessageName(int code);

// Parses the message in net_message to its end.
void CL_ParseServerMessage();
// The entity of a number, growing the entity count to cover it; Host_Error "CL_EntityNum: %i
// is an invalid number" for numbers outside 0..2047.
clentity_t* CL_EntityNum(int number);
// Between precaches of a map load: answers the server's keep-alives (nothing with a local
// server or a demo), and sends one of the client's own every five seconds.
void CL_KeepaliveMessage();
// The model or sound name that the last server information read or loaded last; null before
// the first and at the start of each.
const char* CL_CurrentPrecacheName();
// Reads a sound message (the short form of code 46 when `compact`) and starts the sound.
void CL_ParseStartSoundPacket(bool compact);
// Rebuilds the colour translation of player `slot` from its colours.
void CL_NewTranslation(int slot);
// "cl_messages".
void CL_MessagesCmd();
