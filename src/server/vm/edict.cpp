// Entity records: the level's array, numbering, allocation and freeing, field access, and the
// lookups of definitions by name and offset.
#include "server/vm/edict.h"

#include "core/console.h"
#include "core/error.h"
#include "core/memory.h"
#include "server/vm/interpreter.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

// The level's single edict array. The stride and field count come from the loaded program through
// ED_SetLayout; count is the part in use so far, capacity the whole allocation.
edict_table pr_edicts;
vm_server_hooks vm_hooks;

namespace {

// Freed edicts wait before reuse so that clients do not see one entity turn into another:
// within a level's first seconds they are reused at once, later after a moment; with the array
// full the waits are shorter.
constexpr float kReuseAtOnceBefore = 2.0f;
constexpr float kReuseAfter = 0.5f;
constexpr float kFullReuseAtOnceBefore = 32.0f;
constexpr float kFullReuseAfter = 0.05f;
constexpr int kTakeOverEffectBit = 0x10;
constexpr int kKeepEffectBit = 8;
constexpr int kMovingTypeBits = 0xF;

// Without the hook time stands at zero.
double LevelTime() {
    return vm_hooks.level_time ? vm_hooks.level_time() : 0.0;
}

// Guards the field accessors: outside the program's fields a read gives zero and a write is
// dropped. The whole value must fit, so with 100 field words a vector may start at word 97 but not
// at 98.
bool InRange(EntityField word, int size) {
    const int w = static_cast<int>(word);
    return w >= 0 && w + size <= pr_edicts.field_words;
}

// Edicts lie stride bytes apart, a size known only at run time, so ordinary edict pointer
// arithmetic would land in the wrong place. It makes no range check; callers keep n in bounds.
edict* At(int n) {
    return reinterpret_cast<edict*>(pr_edicts.base + static_cast<std::ptrdiff_t>(n) * pr_edicts.stride);
}

// With the normal waits, an edict freed at 10.0 is refused at 10.25 and accepted at 10.75, while
// one freed at 1.5 is accepted at any time.
bool Reusable(const edict* ed, float at_once_before, float after, double now) {
    return ed->free && (ed->freetime < at_once_before || now - ed->freetime > after);
}

edict* FindFree(float at_once_before, float after) {
    const double now = LevelTime();
    // The world is edict 0 and the client slots follow it; neither is ever handed out.
    for (int n = pr_edicts.client_count + 1; n < pr_edicts.count; ++n) {
        edict* ed = At(n);
        if (Reusable(ed, at_once_before, after, now)) return ed;
    }
    return nullptr;
}

// An in-use edict that the full array gives up: first one the program marked as expendable,
// then a moving one without the effect that keeps it.
edict* FindTakeOver() {
    for (int n = pr_edicts.client_count + 1; n < pr_edicts.count; ++n) {
        edict* ed = At(n);
        if (PR_FloatToInt(ed->get_float(EntityField::Effects)) & kTakeOverEffectBit) return ed;
    }
    for (int n = pr_edicts.client_count + 1; n < pr_edicts.count; ++n) {
        edict* ed = At(n);
        if (!(PR_FloatToInt(ed->get_float(EntityField::Effects)) & kKeepEffectBit) &&
            (PR_FloatToInt(ed->get_float(EntityField::MoveType)) & kMovingTypeBits)) {
            Con_DevWrite("Fly entity removed by engine, MAX_EDICTS error\n");
            return ed;
        }
    }
    return nullptr;
}

// Compares names one by one and returns the first match, or null, so the cost grows with the
// program's definitions.
const progs_def_t* DefByName(const progs_def_t* defs, int count, const char* name) {
    const progset_t* set = pr_progset;
    if (!defs) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(set->strings + defs[i].s_name, name) == 0) return &defs[i];
    }
    return nullptr;
}

const progs_def_t* DefAt(const progs_def_t* defs, int count, int word) {
    if (!defs) return nullptr;
    for (int i = 0; i < count; ++i) {
        if (defs[i].ofs == word) return &defs[i];
    }
    return nullptr;
}

}  // namespace

// The program's fields begin straight after a header of fixed size, which holds the engine's own
// data and is out of the program's reach.
pr_word* edict::fields() {
    return reinterpret_cast<pr_word*>(reinterpret_cast<std::uint8_t*>(this) + kEdictHeaderSize);
}

const pr_word* edict::fields() const {
    return reinterpret_cast<const pr_word*>(reinterpret_cast<const std::uint8_t*>(this) + kEdictHeaderSize);
}

float edict::get_float(EntityField word) const {
    return InRange(word, 1) ? fields()[static_cast<int>(word)].f : 0.0f;
}

int edict::get_int(EntityField word) const {
    return InRange(word, 1) ? fields()[static_cast<int>(word)].i : 0;
}

Vec3 edict::get_vector(EntityField word) const {
    if (!InRange(word, 3)) return {};
    const pr_word* w = fields() + static_cast<int>(word);
    return {w[0].f, w[1].f, w[2].f};
}

void edict::set_float(EntityField word, float value) {
    if (InRange(word, 1)) fields()[static_cast<int>(word)].f = value;
}

void edict::set_int(EntityField word, int value) {
    if (InRange(word, 1)) fields()[static_cast<int>(word)].i = value;
}

void edict::set_vector(EntityField word, const Vec3& value) {
    if (!InRange(word, 3)) return;
    pr_word* w = fields() + static_cast<int>(word);
    w[0].f = value.x;
    w[1].f = value.y;
    w[2].f = value.z;
}

int edict::flags() const {
    return PR_FloatToInt(get_float(EntityField::Flags));
}

bool edict::has_flag(EntityFlag flag) const {
    return (flags() & static_cast<int>(flag)) != 0;
}

// Flags are kept as a float, as the program sees them, so the bits are changed on an integer and
// converted back.
void edict::set_flag(EntityFlag flag) {
    set_float(EntityField::Flags, static_cast<float>(flags() | static_cast<int>(flag)));
}

void edict::clear_flag(EntityFlag flag) {
    set_float(EntityField::Flags, static_cast<float>(flags() & ~static_cast<int>(flag)));
}

SolidType edict::solid() const {
    return static_cast<SolidType>(PR_FloatToInt(get_float(EntityField::Solid)));
}

// Takes a byte offset as ED_FieldOffset returns it: 420 reads word 105. Zero means the program has
// no such field and reads as 0.
float edict::get_extension(int byte_offset) const {
    if (byte_offset <= 0) return 0.0f;
    return get_float(static_cast<EntityField>(byte_offset / 4));
}

int edict::get_extension_int(int byte_offset) const {
    if (byte_offset <= 0) return 0;
    return get_int(static_cast<EntityField>(byte_offset / 4));
}

void edict::clear_fields() {
    std::memset(fields(), 0, sizeof(pr_word) * static_cast<std::size_t>(pr_edicts.field_words));
}

edict_counts ED_CountEdicts() {
    // The physics' movement type "step".
    constexpr int kMoveTypeStep = 4;
    edict_counts counts;
    counts.all = pr_edicts.count;
    for (int n = 0; n < pr_edicts.count; ++n) {
        const edict* ed = At(n);
        if (ed->free) continue;
        ++counts.in_use;
        if (ed->get_int(EntityField::Model) != 0) ++counts.with_model;
        if (ed->get_float(EntityField::Solid) != static_cast<float>(SolidType::Not)) ++counts.solid;
        if (PR_FloatToInt(ed->get_float(EntityField::MoveType)) == kMoveTypeStep) ++counts.step;
    }
    return counts;
}

// Only the program's fields are copied. The header stays, so the target keeps its own links and
// free mark; memmove also allows an edict to be copied onto itself.
void ED_CopyFields(edict* to, const edict* from) {
    std::memmove(to->fields(), from->fields(),
                 sizeof(pr_word) * static_cast<std::size_t>(pr_edicts.field_words));
}

void edict::set_extension(int byte_offset, float value) {
    if (byte_offset > 0) set_float(static_cast<EntityField>(byte_offset / 4), value);
}

// Must run before ED_SetupLevel, which sizes the array by this stride.
void ED_SetLayout(int edict_size, int field_words) {
    pr_edicts.stride = edict_size;
    pr_edicts.field_words = field_words;
}

void ED_SetupLevel(int client_count) {
    if (pr_edicts.stride < kEdictHeaderSize) Sys_Fatal("ED_SetupLevel: no program lays the edicts out");
    pr_edicts.base = static_cast<std::uint8_t*>(Hunk_AllocName(kMaxEdicts * pr_edicts.stride, "edicts"));
    // Starts each header's life in the raw hunk memory with its default values.
    for (int n = 0; n < kMaxEdicts; ++n) new (At(n)) edict{};
    pr_edicts.capacity = kMaxEdicts;
    pr_edicts.client_count = client_count;
    // The world and the client slots count as in use from the start: 4 clients give a count of 5,
    // and ED_Alloc grows the array from number 5.
    pr_edicts.count = client_count + 1;
}

edict* EDICT_NUM(int n) {
    // Checked against the capacity, not the count, so an edict that has not been handed out yet
    // can be reached; NUM_FOR_EDICT accepts only those below the count.
    if (n < 0 || n >= pr_edicts.capacity) Sys_Fatal("EDICT_NUM: bad number %i", n);
    return At(n);
}

int NUM_FOR_EDICT(const edict* ed) {
    const std::ptrdiff_t offset = reinterpret_cast<const std::uint8_t*>(ed) - pr_edicts.base;
    // The division rounds down, so a pointer into the middle of an edict gives that edict's
    // number.
    const long long n = pr_edicts.stride ? offset / pr_edicts.stride : -1;
    if (!pr_edicts.base || n < 0 || n >= pr_edicts.count)
        Host_Error("NUM_FOR_EDICT: bad pointer %d/%d", static_cast<int>(n), pr_edicts.count);
    return static_cast<int>(n);
}

edict* PROG_TO_EDICT(int value) {
    const long long limit = static_cast<long long>(pr_edicts.count) * pr_edicts.stride;
    // The value must be the exact start of an edict: with a stride of 600, 1200 is edict 2 and
    // 1000 is an error. While no edicts exist the limit is zero, so the test ends before the
    // remainder could divide by a zero stride.
    if (value < 0 || value >= limit || value % pr_edicts.stride != 0)
        PR_ProgramError("bad entity value %d", value);
    return reinterpret_cast<edict*>(pr_edicts.base + value);
}

int EDICT_TO_PROG(const edict* ed) {
    return NUM_FOR_EDICT(ed) * pr_edicts.stride;
}

// The world's lists link the area node inside the edict, so stepping back by the node's offset
// gives the edict itself.
edict* ED_FromAreaLink(link_t* link) {
    return reinterpret_cast<edict*>(reinterpret_cast<std::uint8_t*>(link) - offsetof(edict, area));
}

// Leaves the area node untouched, so an edict must be out of the world's lists before it is
// cleared for reuse.
void ED_ClearEdict(edict* ed) {
    ed->clear_fields();
    ed->route = edict_route{};
    ed->free = 0;
    ed->engine_class = EngineClass::None;
}

// Tries the gentlest source first: an edict freed long enough ago, then a new one at the end of
// the array, then a freed one after a shorter wait, and last an edict still in use. The result has
// all its fields zeroed.
edict* ED_Alloc() {
    edict* ed = FindFree(kReuseAtOnceBefore, kReuseAfter);
    if (!ed && pr_edicts.count < pr_edicts.capacity) ed = At(pr_edicts.count++);
    if (!ed) ed = FindFree(kFullReuseAtOnceBefore, kFullReuseAfter);
    if (!ed) {
        ed = FindTakeOver();
        // The taken edict is still filed in the world; its node must leave the lists first.
        if (ed && !ed->free && vm_hooks.unlink_entity) vm_hooks.unlink_entity(ed);
    }
    if (!ed) Host_Error("ED_Alloc: no free edicts");
    ED_ClearEdict(ed);
    return ed;
}

// Takes the edict out of the world and resets the fields that make it visible, solid or due to
// think. The others keep their old values until ED_Alloc clears them, so a program holding a stale
// reference can still read them.
void ED_Release(edict* ed) {
    if (vm_hooks.unlink_entity) vm_hooks.unlink_entity(ed);
    ed->free = 1;
    ed->set_int(EntityField::Model, 0);
    ed->set_float(EntityField::TakeDamage, 0);
    ed->set_float(EntityField::ModelIndex, 0);
    ed->set_float(EntityField::Colormap, 0);
    ed->set_float(EntityField::Skin, 0);
    ed->set_float(EntityField::Frame, 0);
    ed->set_vector(EntityField::Origin, {});
    ed->set_vector(EntityField::Angles, {});
    ed->set_float(EntityField::NextThink, -1);
    ed->set_float(EntityField::Solid, static_cast<float>(SolidType::Not));
    // Starts the wait that Reusable measures.
    ed->freetime = static_cast<float>(LevelTime());
}

const progs_def_t* ED_FieldByName(const char* name) {
    return DefByName(pr_progset->fielddefs, pr_progset->numfielddefs, name);
}

const progs_def_t* ED_GlobalByName(const char* name) {
    return DefByName(pr_progset->globaldefs, pr_progset->numglobaldefs, name);
}

progs_function_t* ED_FunctionByName(const char* name) {
    const progset_t* set = pr_progset;
    if (!set->functions) return nullptr;
    for (int i = 0; i < set->numfunctions; ++i) {
        if (std::strcmp(set->strings + set->functions[i].s_name, name) == 0) return &set->functions[i];
    }
    return nullptr;
}

const progs_def_t* ED_FieldAtOffset(int word) {
    return DefAt(pr_progset->fielddefs, pr_progset->numfielddefs, word);
}

const progs_def_t* ED_GlobalAtOffset(int word) {
    return DefAt(pr_progset->globaldefs, pr_progset->numglobaldefs, word);
}

// Returns bytes, four to a word, so a field at word 105 gives 420. Zero stands for an unknown
// name, which get_extension and set_extension treat as an absent field.
int ED_FieldOffset(const char* name) {
    const progs_def_t* def = ED_FieldByName(name);
    return def ? 4 * def->ofs : 0;
}

int ED_GlobalOffset(const char* name) {
    const progs_def_t* def = ED_GlobalByName(name);
    return def ? 4 * def->ofs : 0;
}

// The record must belong to the active program's function table, as the index is its distance from
// the table's start.
int ED_FunctionIndex(const progs_function_t* record) {
    return static_cast<int>(record - pr_progset->functions);
}
