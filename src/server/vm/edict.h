// Entity records: one array shared by all server programs, laid out by "progs.dat". An edict is an
// engine header followed by the program's field area; an entity value in game logic is the edict's
// byte offset from the start of the array (the world is edict 0, the players 1..clients). This
// component also finds definitions by name, writes values as text, dumps edicts, and reads and
// writes entity text (map entity lists and save games).
#pragma once

#include "core/link.h"
#include "core/mathlib.h"
#include "server/vm/fields.h"
#include "server/vm/progs.h"

#include <cstdint>
#include <cstdio>
#include <string>

inline constexpr int kMaxEdicts = 2048;
inline constexpr int kMaxEntityLeafs = 256;

// Engine classes of the header (set by map spawning).
enum class EngineClass : int { None = 0, Spark = 53, Vehicle = 55, Glass = 56, Ice = 57, WaterWall = 58 };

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
    bool has_flag(EntityFlag flag) const;
    // An extension field by its byte offset (PR_FindExtensionFields); offset 0 means absent.
    float get_extension(int byte_offset) const;
    void set_extension(int byte_offset, float value);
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

// The byte offsets of the optional extension fields in progs.dat (0 when the program lacks one).
struct extension_fields {
    int chat_time;
    int target[5];  // "target1".."target5"
    int button[6];  // "button3".."button8"
    int ammo_shells1, ammo_nails1, ammo_lava_nails, ammo_rockets1, ammo_multi_rockets, ammo_cells1,
        ammo_plasma;
    int nodrawtoclient, drawonlytoclient;
    int alpha, renderamt, scale;
    int glow_size, glow_red, glow_green, glow_blue;
    int items2, gravity, gravityorg;
    int autoanimagic, autoanimagic_lowframe;
    int targetname, th_die;
};
extern extension_fields pr_ext;
// Looks the extension fields up in the active program (progs.dat after loading).
void PR_FindExtensionFields();

// Text forms of a value of a definition type (bit 15 ignored): the display form of dumps and
// traces, and the save form of save games (null `value` is fatal).
std::string PR_ValueText(int type, const pr_word* value);
std::string PR_ValueTextForSave(int type, const pr_word* value);

// Prints the edict's fields ("FREE" for a free one).
void ED_Dump(const edict* ed);
void ED_DumpAll();  // "%i entities" and every edict
// Save games: one edict block, and the block of saved globals.
void ED_Write(std::FILE* file, const edict* ed);
void ED_WriteGlobalsBlock(std::FILE* file);
void ED_WriteText(std::string& out, const edict* ed);
void ED_WriteGlobalsText(std::string& out);

// Reads "key" "value" pairs up to the closing brace into the active program's globals.
void ED_ParseGlobals(const char* text);
// Reads one block (after its opening brace) into the edict; returns the text after the block.
// A block with no keys leaves the edict free.
const char* ED_ParseEdictAt(const char* text, edict* ed);
// Parses text into the word(s) of `base` (an area of `base_words` words) that the definition
// names. Returns 1, or 0 when a named field or function does not exist.
int ED_ParseValue(pr_word* base, int base_words, const progs_def_t& def, const char* text);

// Start-up: empties the progs.dat and clogic.dat progsets, registers the commands "edict",
// "edicts", "edictcount" and "profile" and the machine's variables.
void PR_InitVM();
