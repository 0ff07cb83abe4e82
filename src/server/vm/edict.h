// Entity records: one array shared by all server programs, laid out by "progs.dat". An edict is an
// engine header followed by the program's field area; an entity value in game logic is the edict's
// byte offset from the start of the array (the world is edict 0, the players 1..clients). Here
// also: finding definitions of the active program by name or offset. The text forms of values
// and entity text are in edict_text.h.
#pragma once

#include "core/link.h"
#include "core/mathlib.h"
#include "net/protocol.h"  // EngineClass of the header
#include "server/vm/fields.h"
#include "server/vm/progs.h"

#include <cstdint>

inline constexpr int kMaxEdicts = 2048;
inline constexpr int kMaxEntityLeafs = 256;

// The state last sent to clients as the entity's baseline.
struct edict_baseline {
    Vec3 origin;
    Vec3 angles;
    int modelindex = 0;
    int frame = 0;
    int effects = 0;
    int colormap = 0;
    int skin = 0;
};

// Route-finding memory of a monster (zero for a new entity).
struct edict_route {
    Vec3 last_seen;   // where it last knew its enemy to be
    Vec3 own_point;   // where it stood then
    Vec3 spotted_at;  // on an enemy: where it stood when a monster last saw it
    int flags = 0;
};

struct edict {
    int free = 0;  // 1 = free
    link_t area;   // the world-link node; unlinked nodes keep their pointers
    int num_leafs = 0;
    std::int16_t leafnums[kMaxEntityLeafs] = {};
    edict_baseline baseline;
    float freetime = 0;  // level time at which it was freed
    edict_route route;
    EngineClass engine_class = EngineClass::None;

    // The program's field area (pr_edicts.field_words words).
    pr_word* fields();
    const pr_word* fields() const;

    // System field words; a word beyond the program's field count reads as 0 and a write to it
    // is dropped.
    float get_float(EntityField word) const;
    int get_int(EntityField word) const;
    Vec3 get_vector(EntityField word) const;
    void set_float(EntityField word, float value);
    void set_int(EntityField word, int value);
    void set_vector(EntityField word, const Vec3& value);
    // The flags word as its bits (integer part, as PR_FloatToInt gives it).
    int flags() const;
    bool has_flag(EntityFlag flag) const;
    void set_flag(EntityFlag flag);
    void clear_flag(EntityFlag flag);
    // The solid word (integer part).
    SolidType solid() const;
    // An extension field by its byte offset (PR_FindExtensionFields); offset 0 means absent.
    float get_extension(int byte_offset) const;
    int get_extension_int(int byte_offset) const;  // an entity- or function-valued one
    void set_extension(int byte_offset, float value);
    // Zeroes the whole field area (the engine header stays).
    void clear_fields();
};

// The bytes of the engine header before the field area.
inline constexpr int kEdictHeaderSize = (static_cast<int>(sizeof(edict)) + 7) & ~7;

// The level's edict array.
struct edict_table {
    std::uint8_t* base = nullptr;  // null before a level
    int count = 0;                 // edicts in use; only grows within a level
    int capacity = 0;              // kMaxEdicts once a level is set up
    int stride = 0;                // the edict size laid out by progs.dat
    int field_words = 0;           // progs.dat's entity field count
    int client_count = 0;          // players: edicts 1..client_count
};
extern edict_table pr_edicts;

// What the VM needs of the server, which sets these at start-up. Empty hooks behave as a host
// without a running server: level time 0, nothing linked, the world writable.
struct vm_server_hooks {
    void (*unlink_entity)(edict* ed) = nullptr;  // takes it out of the world's area lists
    double (*level_time)() = nullptr;
    bool (*server_active)() = nullptr;  // state "active": assignments to the world are refused
    double (*client_time)() = nullptr;  // the client's time, for "conproc.dat"
};
extern vm_server_hooks vm_hooks;

// Allocates the level's array ("edicts", capacity kMaxEdicts, on the hunk) with the layout of
// the loaded progs.dat; `client_count` players follow the world. Call after PR_LoadServerProgsets.
void ED_SetupLevel(int client_count);
// Lays the array out for an edict size and field count (PR_LoadServerProgsets calls it).
void ED_SetLayout(int edict_size, int field_words);

// Edict n; n outside 0..capacity - 1 is fatal "EDICT_NUM: bad number %i".
edict* EDICT_NUM(int n);
// Its number; outside 0..count - 1 is Host_Error "NUM_FOR_EDICT: bad pointer %d/%d".
int NUM_FOR_EDICT(const edict* ed);
// Entity values of the game logic. A value that is not an in-use edict's offset is a program error.
edict* PROG_TO_EDICT(int value);
int EDICT_TO_PROG(const edict* ed);
// The edict whose world-link node this is.
edict* ED_FromAreaLink(link_t* link);

// A cleared, in-use edict: a free one freed long enough ago, a new one at the end, or, with the
// array full, a free one freed a moment ago, then one taken over (unlinked first). Host_Error
// "ED_Alloc: no free edicts" when none can be had.
edict* ED_Alloc();
// Frees it: unlinks it and clears the fields that clients see; remembers the time.
void ED_Release(edict* ed);
// Zeroes the field area and the route state, marks it in use, engine class none.
void ED_ClearEdict(edict* ed);
// What the level's edicts hold: all of them, those in use, and of those the ones with a model
// name, with a non-zero solid type and with movement type step ("edictcount" and slot 91).
struct edict_counts {
    int all = 0, in_use = 0, with_model = 0, solid = 0, step = 0;
};
edict_counts ED_CountEdicts();
// Copies the whole field area of one edict over another's (the engine headers stay).
void ED_CopyFields(edict* to, const edict* from);

// Definitions of the active program by name (first match) or word offset; null when absent.
const progs_def_t* ED_FieldByName(const char* name);
const progs_def_t* ED_GlobalByName(const char* name);
progs_function_t* ED_FunctionByName(const char* name);
const progs_def_t* ED_FieldAtOffset(int word);
const progs_def_t* ED_GlobalAtOffset(int word);
// 4 x the definition's word offset, or 0 when absent.
int ED_FieldOffset(const char* name);
int ED_GlobalOffset(const char* name);
// The index of a function record of the active program.
int ED_FunctionIndex(const progs_function_t* record);

// Start-up: empties the progs.dat and clogic.dat progsets, registers the commands "edict",
// "edicts", "edictcount" and "profile" and the machine's variables.
void PR_InitVM();
