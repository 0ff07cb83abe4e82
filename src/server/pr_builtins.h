// The server's builtins: the standard set (slots 1..78) and the engine's extensions (79..120,
// 174..183, 400..433) in the one builtin table. Slot 120 belongs to the native behaviours and
// 121..173 to the particle effects; the rest of the table is filled here.
//
// The builtins that act on the local client (sounds and effects played at once in single play,
// centre text, the client's statistics) reach it through pf_hooks; an empty hook does nothing,
// so a dedicated server and the tests run without a client.
#pragma once

#include "core/mathlib.h"
#include "core/message.h"

#include <cstdint>

struct edict;
struct svclient;

// Fills the standard and extension slots of PR_BuiltinTable and the native behaviours' slot 120.
// Call once at start-up, before a program runs; calling it again changes nothing.
void PR_RegisterServerBuiltins();

struct pf_client_hooks {
    // True when server output is acted on locally instead of sent as messages (single play
    // without a demo). Empty: output always goes as messages.
    bool (*local_output)() = nullptr;
    // The origin of the client's view entity; false when there is none.
    bool (*view_origin)(Vec3& origin) = nullptr;
    // Plays the client's precached sound `index` at a point.
    void (*play_sound_at)(int entnum, int channel, int index, const Vec3& origin, float volume,
                          float attenuation) = nullptr;
    // Loads a sound and plays it at the listener (slot 177).
    void (*play_local_sound)(const char* name, int channel, float volume) = nullptr;
    // The palette particle effect drawn at once.
    void (*palette_effect)(const Vec3& origin, const Vec3& direction, int colour, int count) = nullptr;
    // A coloured line drawn for one frame.
    void (*color_line)(const Vec3& start, const Vec3& end, int colour) = nullptr;
    // The centre text of the local screen.
    void (*centre_print)(const char* text) = nullptr;
    // The client's statistic `index` (0..255).
    int (*client_stat)(int index) = nullptr;
    // The name of the client's current precache entry, or null.
    const char* (*current_precache_name)() = nullptr;
    // Slot 183: loads the HUD picture pics/<file> into a free slot under `tag`, placed by anchor
    // `code` at (x, y).
    void (*hud_load)(const char* file, const char* tag, int code, int x, int y) = nullptr;
};
extern pf_client_hooks pf_hooks;

// Parts shared by the builtin files.

// Edicts 1..svs.maxclients are the clients.
bool PF_IsClient(const edict* ed);
// The server's record of a client edict (PF_IsClient must hold).
svclient& PF_ClientOf(const edict* ed);
// The client of entity parameter `parm`; an entity that is no client is the program error
// `not_client` ("Parm 0 not a client", "WriteDest: not a client" ...).
svclient& PF_ClientParm(int parm, const char* not_client);
// The word of a field value given by game logic; a value outside the field area is the program
// error "bad field %d".
int PF_FieldWord(int value);
// String parameters from `first` up to the argument count, joined in the 256-byte buffer (cut).
const char* PF_ConcatArgs(int first);
// Copies text into the 124-byte temporary buffer (cut) and returns its string value.
int PF_TempString(const char* text);
// True when server output goes as messages (see pf_hooks.local_output).
bool PF_OutputAsMessages();
// The precache builtins: parameter 0 is the name; the name is the result.
void PF_precache_model();
void PF_precache_sound();
// Sets mins, maxs and size (program error "backwards mins/maxs" when a min is above its max)
// and relinks the entity without touching triggers.
void PF_SetEntitySize(edict* ed, const Vec3& mins, const Vec3& maxs);
// Writes the static-entity message (code 20) for the entity with the model of that name into
// the sign-on buffer; the model must be precached.
void PF_WriteStaticEntity(edict* ed, const char* model);
// Puts the fields every static-entity message starts with: `code`, the model's index, frame,
// colour map, skin, then origin and angles interleaved.
void PF_PutStaticFields(sizebuf& message, int code, edict* ed, const char* model);
// Appends the whole message when it fits the buffer's limit; otherwise leaves the buffer as it
// was and returns false.
bool PF_AppendWhole(sizebuf& to, const sizebuf& message, int limit);
// The integer part of float parameter `parm` (PR_FloatToInt).
int PF_IntParm(int parm);

// A message built whole before it joins a buffer, so that a full buffer never gets half of one:
// write `buffer` with the MSG_Put* calls, then hand it to PF_ToDatagram or PF_ToClient. A message
// longer than the storage grows on the heap.
struct pf_message {
    sizebuf buffer;
    std::uint8_t storage[1024];
    pf_message();
    ~pf_message();
    pf_message(const pf_message&) = delete;
    pf_message& operator=(const pf_message&) = delete;
};
// True while the level's unreliable datagram has room for another event message.
bool PF_DatagramHasRoom();
// Appends the whole message to the unreliable datagram, or drops it when it does not fit.
void PF_ToDatagram(const pf_message& message);
// Appends the message to the client's reliable message; growing it past the wire limit only
// gets the client dropped.
void PF_ToClient(svclient& client, const pf_message& message);

// Registration of the extension, HUD picture, temporary-entity and file slots
// (PR_RegisterServerBuiltins calls them).
void PR_RegisterExtensionBuiltins();
void PR_RegisterHudBuiltins();
void PR_RegisterTempEntityBuiltins();
void PR_RegisterFileBuiltins();
