// Map entity spawning: the blocks of the entity text become edicts, filtered by skill and
// deathmatch and spawned by the program's function of their class name; the engine handles
// some decorative classes, replacement classes and native brush entities itself.
#include "server/sv_spawn.h"

#include "assets/model.h"
#include "client/client.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/message.h"
#include "core/token.h"
#include "net/protocol.h"
#include "os/error.h"
#include "render/render.h"
#include "server/pr_builtins.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_native.h"
#include "server/sv_phys.h"
#include "server/vm/edict.h"
#include "server/vm/edict_text.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"
#include "server/world.h"

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

// Turns the entity text of a map into running edicts, one block at a time. ED_LoadFromFile parses
// a block, drops it if its spawn flags exclude the current mode, and passes the rest to
// SpawnEntity. That looks for a spawn function in the main program first, then tries the engine's
// own tables and special cases, then the second program, and releases what nobody claims.
// Decorations end as static records, with the edict usually released, while native classes keep
// their edict with fields set here. Models and sounds must be precached before their index is
// looked up, and an edict's fields must be read before it is released.
constexpr int kInhibitDeathmatch = 2048;
constexpr int kInhibitEasy = 256;
constexpr int kInhibitMedium = 512;
constexpr int kInhibitHard = 1024;
// Solid values 2 and 3 contain this bit, while 1 and 4 do not, so the handicap reaches only the
// entities with box-like solidity.
constexpr int kHandicapSolidBit = 2;
constexpr float kNativeThinkDelay = 3.0f;
// Shared by two unrelated variables: in `mod_cityofangels` it asks for a random monster, and in
// `temp1` it turns on the dump of unclaimed entities.
constexpr int kChooseAtRandom = 666;
constexpr float kAmbientVolume = 1.0f;
constexpr float kAmbientAttenuation = 3.0f;
constexpr float kAttenuationScale = 64.0f;
constexpr float kByteScale = 255.0f;
// The native class of the traffic generator (its behaviour has no entry of its own).
constexpr int kTrafficClass = 18;

constexpr const char* kLux = "progs/fx_lux.mdl";
constexpr const char* kGlare = "progs/fx_glare.mdl";

// Never returns null: an unset string comes back as "", so callers can test the first character or
// compare it without a check of their own.
const char* StringField(const edict* ed, EntityField word) {
    const char* text = PR_StringOrNull(ed->get_int(word));
    return text ? text : "";
}

bool Is(const char* classname, const char* name) {
    return std::strcmp(classname, name) == 0;
}

void RunOn(progs_function_t* function, edict* ed) {
    // Self has to be set before each run, because the spawn function finds the entity it works on
    // only through this global.
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(ed);
    PR_ExecuteProgram(ED_FunctionIndex(function));
}

// A static decoration; a decoration without a model has nothing to show.
void StaticAndRelease(edict* ed, const char* model) {
    // The static record is built from the edict's fields, so it has to be written before the
    // release. The edict goes back in either case.
    if (*model) ED_MakeStatic(ed, model);
    ED_Release(ed);
}

// What a native row sets; the rest of each row is written out where it is used.
struct native_setup {
    // The tables fill this struct by position, and three bools stand side by side, so a swapped or
    // inserted field would change the meaning of rows without a compile error.
    MoveType movetype;
    SolidType solid;
    bool hidden = false;    // model index 0 afterwards: the brush is not drawn
    bool touch = false;     // touch runs the native behaviour
    bool think = false;     // think runs it in 3 s
    int native_class = -1;  // -1 leaves the word alone
    // None leaves the edict's engine class as it is, like -1 for the native class.
    EngineClass engine_class = EngineClass::None;
};

// Applies one setup to an edict whose map keys are already parsed. Fields that the setup does not
// mention keep the values the map gave them.
void SetupNative(edict* ed, const native_setup& setup) {
    ed->set_float(EntityField::MoveType, static_cast<float>(setup.movetype));
    ed->set_float(EntityField::Solid, static_cast<float>(setup.solid));
    // Only looks the name up, so a model that is not listed yet must be precached by the caller
    // first.
    const int index = SV_ModelIndex(StringField(ed, EntityField::Model));
    ed->set_float(EntityField::ModelIndex, static_cast<float>(index));
    const modelslot_t* model = sv.models[index];
    // Index 0 stands for no model. Such an entity, or one whose slot is empty, gets a size of
    // zero.
    if (index && model)
        PF_SetEntitySize(ed, model->mins, model->maxs);
    else
        PF_SetEntitySize(ed, {}, {});
    // Has to follow the sizing: a hidden ladder keeps the bounds of its brush for touching, and
    // only then loses the index that would draw it.
    if (setup.hidden) ed->set_float(EntityField::ModelIndex, 0);
    if (setup.touch) ed->set_int(EntityField::Touch, kNativeFunctionValue);
    if (setup.think) {
        ed->set_int(EntityField::Think, kNativeFunctionValue);
        // The delay counts from the server time at spawning: at time 1.0 the first think is due at
        // 4.0.
        ed->set_float(EntityField::NextThink, static_cast<float>(sv.time + kNativeThinkDelay));
    }
    if (setup.native_class >= 0)
        ed->set_float(EntityField::NativeClass, static_cast<float>(setup.native_class));
    if (setup.engine_class != EngineClass::None) ed->engine_class = setup.engine_class;
}

constexpr MoveType kStill = MoveType::None;
constexpr MoveType kPush = MoveType::Push;
constexpr MoveType kBounce = MoveType::Bounce;
constexpr SolidType kTrigger = SolidType::Trigger;
constexpr SolidType kBsp = SolidType::Bsp;
constexpr SolidType kBox = SolidType::BBox;

struct native_row {
    const char* classname;
    // When set, the entity's own model key is precached before SetupNative asks for its index.
    bool precache_own_model;
    native_setup setup;
};

int Class(NativeClass c) {
    return static_cast<int>(c);
}

// Searched from the top, and the first match wins. After the movement and solid types the columns
// are hidden, touch, think, native class and engine class, so `func_rotate` is a hidden BSP pusher
// that both touches and thinks. A row with -1 relies on its engine class alone.
const native_row kNativeRows[] = {
    {"func_ladder", false, {kPush, kTrigger, true, true, false, Class(NativeClass::Ladder)}},
    {"func_healer", false, {kPush, kTrigger, true, true, false, Class(NativeClass::Healer)}},
    {"func_ammo", false, {kPush, kTrigger, true, true, false, Class(NativeClass::Ammo)}},
    {"func_rotate", false, {kPush, kBsp, true, true, true, Class(NativeClass::Rotate)}},
    {"func_forcefield", false, {kPush, kTrigger, true, true, false, Class(NativeClass::ForceField)}},
    {"func_pushable",
     false,
     {kBounce, SolidType::SlideBox, false, true, false, Class(NativeClass::Pushable)}},
    {"func_floormirror", false, {kStill, kTrigger, true, true, false, Class(NativeClass::FloorMirror)}},
    {"func_floor", false, {kStill, kTrigger, true, true, false, Class(NativeClass::Floor)}},
    {"misc_fan", true, {kStill, kBox, false, false, true, Class(NativeClass::Fan)}},
    {"func_conveyor", false, {kStill, kTrigger, true, true, false, Class(NativeClass::Conveyor)}},
    {"func_floathing", false, {kPush, kBsp, false, false, false, -1, EngineClass::Vehicle}},
    {"decor_zumacar", true, {kBounce, kBox, false, true, false, Class(NativeClass::ZumaCar)}},
    {"traffic_gen1", true, {MoveType::Fly, kBox, false, false, true, kTrafficClass}},
    {"func_glass", false, {kPush, kBsp, false, false, false, -1, EngineClass::Glass}},
    {"func_ice", false, {kPush, kBsp, false, false, false, -1, EngineClass::Ice}},
    {"func_waterwall", false, {kPush, kBsp, false, false, false, -1, EngineClass::WaterWall}},
};

struct static_row {
    const char* classname;
    const char* model;  // null: the entity's own model
};

// These classes leave no edict behind: EngineSpawn writes the static record and releases the
// entity.
const static_row kStaticRows[] = {
    {"misc_model", nullptr},     {"static_brush", nullptr},         {"misc_staticsmoke", "progs/fx_fm.mdl"},
    {"light_environment", kLux}, {"env_glow", "progs/fx_glow.mdl"}, {"light_glare", kGlare},
    {"func_water", nullptr},
};

// Runs the replacement class when the program has it; false sends the entity on to the
// second program.
bool SpawnAs(edict* ed, const char* name) {
    progs_function_t* function = ED_FunctionByName(name);
    if (!function) return false;
    // The skin key was set for the class being replaced, and would otherwise carry over to the new
    // one. The class name field itself is not changed.
    ed->set_float(EntityField::Skin, 0);
    RunOn(function, ed);
    return true;
}

// The engine's own handling of a class that "progs.dat" lacks; false when the class is not one.
bool EngineSpawn(edict* ed, const char* classname) {
    for (const static_row& row : kStaticRows) {
        if (!Is(classname, row.classname)) continue;
        StaticAndRelease(ed, row.model ? row.model : StringField(ed, EntityField::Model));
        return true;
    }
    for (const native_row& row : kNativeRows) {
        if (!Is(classname, row.classname)) continue;
        const char* model = StringField(ed, EntityField::Model);
        // An empty model name skips the precache, and SetupNative then goes on with the empty
        // name.
        if (row.precache_own_model && *model) ED_PrecacheModelByName(model);
        SetupNative(ed, row.setup);
        return true;
    }
    if (Is(classname, "play_ambient")) {
        const char* sound = StringField(ed, EntityField::Noise);
        if (*sound) {
            // ED_MakeStaticSound finds its sound only in the precache list, so without this step
            // it would print a complaint and send nothing.
            ED_PrecacheSoundByName(sound);
            ED_MakeStaticSound(ed->get_vector(EntityField::Origin), sound, kAmbientVolume,
                               kAmbientAttenuation);
        }
        ED_Release(ed);
        return true;
    }
    if (Is(classname, "item_mdl")) {
        StaticAndRelease(ed, StringField(ed, EntityField::Message));
        return true;
    }
    if (Is(classname, "func_illusionary") || Is(classname, "func_wall")) {
        const char* model = StringField(ed, EntityField::Model);
        // The 1.0 counts only when the program has no alpha field. Otherwise the entity's own
        // value is sent.
        if (*model) ED_MakeStaticAlpha(ed, model, 1.0f);
        ED_Release(ed);
        return true;
    }
    if (Is(classname, "light_drama")) {
        if (progs_function_t* train = ED_FunctionByName("misc_teleporttrain")) {
            ED_PrecacheModelByName(kGlare);
            RunOn(train, ed);
            // Comes after the train's spawn function so that the glare replaces whatever model
            // index that function left.
            ed->set_float(EntityField::ModelIndex, static_cast<float>(SV_ModelIndex(kGlare)));
        } else {
            StaticAndRelease(ed, kGlare);
        }
        return true;
    }
    if (Is(classname, "hostage_entity"))
        return SpawnAs(ed, (std::rand() & 1) ? "monster_enforcer" : "monster_army");
    if (Is(classname, "env_sound")) return SpawnAs(ed, "light_fluoro");
    if (Is(classname, "func_weakwall")) {
        ED_PrecacheModelByName(kGlare);
        SetupNative(ed, {kPush, kBsp, false, true, false, Class(NativeClass::WeakWall)});
        return true;
    }
    if (Is(classname, "decor_lasertoplayer")) {
        constexpr const char* kLaser = "progs/fx_laserbeam.mdl";
        ED_PrecacheModelByName(kLaser);
        // This class does not go through SetupNative, so its movement type, solidity and size stay
        // as they were before.
        ed->set_float(EntityField::ModelIndex, static_cast<float>(SV_ModelIndex(kLaser)));
        ed->set_float(EntityField::NativeClass, static_cast<float>(Class(NativeClass::LaserToPlayer)));
        ed->set_int(EntityField::Think, kNativeFunctionValue);
        ed->set_float(EntityField::NextThink, static_cast<float>(sv.time + kNativeThinkDelay));
        return true;
    }
    if (Is(classname, "misc_spark")) {
        // Unlike the plain decorations, the edict is kept after the static glare is written,
        // because its native behaviour still has to think.
        ED_MakeStatic(ed, kGlare);
        ed->set_float(EntityField::NativeClass, static_cast<float>(Class(NativeClass::Spark)));
        ed->set_int(EntityField::Think, kNativeFunctionValue);
        ed->set_float(EntityField::NextThink, static_cast<float>(sv.time + kNativeThinkDelay));
        return true;
    }
    if (Is(classname, "func_vehicle1")) {
        // For this class MoveDirection holds a position, the map's origin key, and not a
        // direction. Code that reads the field must allow for that.
        ed->set_vector(EntityField::MoveDirection, ed->get_vector(EntityField::Origin));
        SetupNative(ed, {kPush, kBsp, false, true, false, Class(NativeClass::Vehicle), EngineClass::Vehicle});
        return true;
    }
    return false;
}

// Classes that "progs.dat" does not spawn go to "clogic.dat", then vanish.
void SpawnBySecondProgram(edict* ed, const char* classname) {
    // The scope object lives to the end of this block, so the lookup and the run happen inside it,
    // while the dump and release below happen after it has ended.
    if (pr_clogic.header) {
        ProgsetScope scope(&pr_clogic);
        progs_function_t* function = nullptr;
        // Remembers the last class found, so a run of entities of one class needs a single lookup.
        // Failed lookups are not remembered and leave the earlier entry in place.
        if (pr_clogic.cached_function && std::strcmp(pr_clogic.cached_name, classname) == 0) {
            function = pr_clogic.cached_function;
        } else if ((function = ED_FunctionByName(classname))) {
            std::snprintf(pr_clogic.cached_name, sizeof pr_clogic.cached_name, "%s", classname);
            pr_clogic.cached_function = function;
        }
        if (function) {
            RunOn(function, ed);
            return;
        }
    }
    if (developer.value != 0 || temp1.value == kChooseAtRandom) {
        Con_Write("No spawn function for:\n");
        ED_Dump(ed);
    }
    ED_Release(ed);
}

bool Inhibited(const edict* ed) {
    const int flags = PR_FloatToInt(ed->get_float(EntityField::SpawnFlags));
    // Deathmatch is decided first and ignores skill: flags of 1792 (256 + 512 + 1024) keep an
    // entity out of skills 0, 1, 2 and above, yet it still appears in deathmatch.
    if (deathmatch.value != 0) return flags & kInhibitDeathmatch;
    const int level = PR_FloatToInt(skill.value);
    // A negative skill filters nothing.
    if (level < 0) return false;
    if (level == 0) return flags & kInhibitEasy;
    if (level == 1) return flags & kInhibitMedium;
    return flags & kInhibitHard;
}

// The monster that a light becomes in the city-of-angels mode.
const char* CityMonster() {
    int n = PR_FloatToInt(mod_cityofangels.value);
    if (n == kChooseAtRandom) n = PR_FloatToInt(static_cast<float>(Math_Rand15()) * 7 / kRandMax) + 1;
    // The mode's value picks a class by number; the one past the table names "temp1"'s class.
    static constexpr const char* kCityMonsters[] = {
        "monster_wizard",   "monster_demon1",   "monster_army", "monster_hell_knight",
        "monster_enforcer", "monster_shambler", "monster_dog"};
    constexpr int kCityMonsterCount = static_cast<int>(std::size(kCityMonsters));
    // The number counts from 1, so 3 gives `monster_army` at index 2. With seven names, 8 takes
    // the class from `temp1`, and anything else, such as 0 or 9, falls back to the first name.
    if (n >= 1 && n <= kCityMonsterCount) return kCityMonsters[n - 1];
    if (n == kCityMonsterCount + 1) return temp1.string;
    return kCityMonsters[0];
}

void SpawnEntity(edict* ed) {
    const char* classname = PR_StringOrNull(ed->get_int(EntityField::ClassName));
    // Without a class name there is nothing to look up, so the block is reported to developers and
    // the edict returned.
    if (!classname || !*classname) {
        Con_DevWrite("No classname for:\n");
        ED_Dump(ed);
        ED_Release(ed);
        return;
    }
    progs_function_t* function = ED_FunctionByName(classname);

    const bool light = Is(classname, "light");
    const float showlight = mod_showlight.value;
    // The markers here and below are extra static copies. The entity itself is not released and
    // still goes on to its normal spawn.
    if ((showlight != 0 || mod_tenebrae.value != 0) && light) ED_MakeStatic(ed, kLux);
    if (showlight == 2 && Is(classname, "path_corner")) ED_MakeStatic(ed, "progs/fx_sparkshower.mdl");
    if (mod_cityofangels.value != 0 && light) {
        function = ED_FunctionByName(CityMonster());
        if (function) RunOn(function, ed);
    }
    if (Is(classname, "light_fluoro")) ED_MakeStatic(ed, kLux);
    if (Is(classname, "light_fluorospark")) ED_MakeStatic(ed, "progs/fx_xlux.mdl");
    if (Is(classname, "info_intermission")) ED_MakeStatic(ed, "progs/fx_infocam.mdl");

    if (!function) {
        // The engine's classes come before the second program, so a name known to both is handled
        // natively unless EngineSpawn returns false.
        if (!EngineSpawn(ed, classname)) SpawnBySecondProgram(ed, classname);
        return;
    }
    RunOn(function, ed);
    const float handicap = mod_handicap.value;
    // Runs after the spawn function, which may set health and solidity or free the entity. With a
    // handicap of 0.5, a health of 100 becomes 50. Entities spawned by the engine or the second
    // program returned earlier and are not scaled.
    if (handicap != 0 && !ed->free && (PR_FloatToInt(ed->get_float(EntityField::Solid)) & kHandicapSolidBit))
        ed->set_float(EntityField::Health, ed->get_float(EntityField::Health) * handicap);
}

}  // namespace

void ED_PrecacheModelByName(const char* name) {
    // The builtin takes its argument from the program's first parameter word, as if a program had
    // called it, so whatever that word held before is overwritten.
    pr_globals[PR_ParmWord(0)].i = PR_SetString(name);
    PF_precache_model();
}

void ED_PrecacheSoundByName(const char* name) {
    pr_globals[PR_ParmWord(0)].i = PR_SetString(name);
    PF_precache_sound();
}

void ED_MakeStatic(edict* ed, const char* model) {
    ED_PrecacheModelByName(model);
    PF_WriteStaticEntity(ed, model);
}

void ED_MakeStaticAlpha(edict* ed, const char* model, float default_alpha) {
    sizebuf message;
    // The record is put together in this small local buffer and then handed to the sign-on data in
    // one piece.
    std::uint8_t storage[32];
    SZ_Attach(message, storage, sizeof storage);
    PF_PutStaticFields(message, Svc::SpawnStaticAlpha, ed, model);
    // The client reads the byte as a fraction of 255 (0 meaning opaque), so the default is
    // scaled like the field.
    const float alpha = pr_ext.alpha ? ed->get_extension(pr_ext.alpha) : default_alpha;
    MSG_PutByte(message, PR_FloatToInt(alpha * kByteScale));
    PF_AppendWhole(sv.signon, message, kMaxSignonBuffer);
}

void ED_MakeStaticSound(const Vec3& origin, const char* sound, float volume, float attenuation) {
    int index = -1;
    // The list ends at its first empty slot, so entries must stay contiguous to be found.
    for (int i = 0; i < kMaxSounds && sv.sound_precache[i]; ++i) {
        if (std::strcmp(sv.sound_precache[i], sound) == 0) {
            index = i;
            break;
        }
    }
    if (index < 0) {
        Con_Write("no precache: %s\n", sound);
        return;
    }
    sizebuf message;
    std::uint8_t storage[32];
    SZ_Attach(message, storage, sizeof storage);
    MSG_PutByte(message, Svc::SpawnStaticSound);
    for (int i = 0; i < 3; ++i) MSG_PutCoord(message, origin[i]);
    MSG_PutByte(message, index);
    MSG_PutByte(message, PR_FloatToInt(volume * kByteScale));
    // The scaled value has to fit one byte: 3.0 becomes 192, and an attenuation of 4.0 would
    // already give 256. Volume reaches 255 at 1.0.
    MSG_PutByte(message, PR_FloatToInt(attenuation * kAttenuationScale));
    PF_AppendWhole(sv.signon, message, kMaxSignonBuffer);
}

void ED_LoadFromFile(const char* text) {
    // Set once before the first block, so that spawn functions which read the time see the
    // server's clock.
    PR_GlobalFloat(GlobalWord::Time) = static_cast<float>(sv.time);
    int inhibited = 0;
    // Null only until the first block is read, which is how the loop knows to put that block into
    // edict 0, the world. Later blocks get a fresh edict each.
    edict* ed = nullptr;
    for (;;) {
        text = Com_NextToken(text);
        if (!text) break;
        // Anything but an opening brace between blocks means the text is malformed, and loading
        // stops with a fatal error.
        if (std::strcmp(com_token, "{") != 0)
            Sys_Fatal("ED_LoadFromFile: found %s when expecting {", com_token);
        ed = ed ? ED_Alloc() : EDICT_NUM(0);
        text = ED_ParseEdictAt(text, ed);
        // An edict that is still free after parsing has nothing to spawn. It is neither released
        // again nor counted as inhibited.
        if (ed->free) continue;
        if (Inhibited(ed)) {
            ED_Release(ed);
            ++inhibited;
            continue;
        }
        SpawnEntity(ed);
    }
    Con_DevWrite("%i entities inhibited\n", inhibited);
}
