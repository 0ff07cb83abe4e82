// The engine's extension builtins: strings, console variables, edict counts and chains,
// visibility and radius damage, and small helpers for the game logic. The HUD picture and
// temporary-entity slots have files of their own.
#include "server/pr_builtins.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "core/token.h"
#include "net/protocol.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/sv_user.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
#include "server/vm/edict_text.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/world.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Room for 123 characters and the terminating zero. The builtins below that build text in a local
// buffer cut it to fit this size.
constexpr int kTempStringSize = 124;
// A sight line that covers more than this share of its length counts as complete, which leaves a
// little room for rounding at the far end.
constexpr float kVisibleFraction = 0.99999f;
// Added to the damage amount to get the blast's reach: a damage of 120 looks at edicts up to 160
// units away.
constexpr float kSplashReach = 40.0f;
// Bounds the walk over pr_ext.target; target k is paired with bit k of the flags that slot 180
// reads, so the bits are 1, 2, 4 and 8.
constexpr int kTargetCount = 4;

// The names that the extension check answers; two appear twice.
constexpr const char* kExtensions =
    "LK_DLIGHTS LK_RAIN LK_SNOW LK_RAILTRAIL LK_PLASMA LK_SLOWMO DP_ENT_ALPHA DP_ENT_SCALE DP_ENT_GLOW "
    "DP_GFX_FOG DP_MONSTERWALK DP_MOVETYPEBOUNCEMISSILE DP_MOVETYPEFOLLOW DP_INPUTBUTTONS DP_REGISTERCVAR "
    "DP_SOLIDCORPSE DP_KORVA2_MODEL DP_HALFLIFE_MAP DP_SV_DRAWONLYTOCLIENT DP_SV_NODRAWTOCLIENT DP_SV_SLOWMO "
    "DP_KC_FINDCHAIN DP_KC_FINDCHAINFLOAT DP_KC_VECTORVECTORS DP_CL_LOADSKY DP_GFX_SKYBOX "
    "DP_GFX_EXTERNALTEXTURES DP_KORVA2_MODEL DP_KORVA3_MODEL DP_SV_SLOWMO TW_SV_STEPCONTROL NEH_RESTOREGAME "
    "ORN_MD3_MODEL ORN_EF_EXTRA ORN_EF2_EXTRA ORN_EF3_EXTRA ORN_MOVMAGNETIC ORN_MOVMAGNETICFOLLOW "
    "ORN_MOVRELATIVESTATIC ORN_MOD_PROGS ORN_AUTORAIN ORN_AUTOZING ORN_AUTOSNOW ORN_AUTOLIGHTDAY "
    "ORN_AUTOLAVA "
    "ORN_AUTOFLUOR ORN_AUTOFOGWATER ORN_AUTOFOOT ORN_BOB2 ORN_STATICFX ORN_MODPREDATOR ORN_BPAKLOAD "
    "ORN_MAPMODELS ORN_THEMEFOLDER ORN_SVSKY ORN_MENU_MISC2 ORN_STEPSIZE ORN_AUTOANIMATION ORN_AUTOVANISH "
    "ORN_TE_PARTICLEBLAST ORN_TE_IMPLOSIONFX ORN_TE_STATICFOG ORN_TE_LIGHTNINGX ORN_TE_LIGHTNING4 "
    "ORN_TE_TRAILS ORN_TE_ALIENEXPLOSION ORN_TE_EXPLOSIONSMALL3 ORN_TE_EXPLOSIONSMALL2 ORN_TE_EXPLOSIONSMALL "
    "ORN_TE_CUSTOMFX ORN_SHOWLMP2 ORN_SHOWLMP3 ORN_STATCOUNT ORN_HUDMANAGER ORN_ZONEFOGS ORN_LOCALMENUS1 "
    "ORN_LOCALMENUS2 ORN_SUN";

// Slot 82 builds its result here and registers this address, so the buffer has to outlive the
// call. Each call writes over the text of the one before.
char concat_result[kTempStringSize];
// The zone copies that slot 79 made; slot 80 frees only these.
std::vector<char*> zone_copies;

// The program's self global holds an entity reference, not a pointer, so it is converted on each
// use.
edict* Self() {
    return PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self));
}

// --- strings ---

void PF_strzone() {
    const char* text = PR_ParmString(0);
    char* copy = Com_StrDupZone(text);
    // The same pointer goes into zone_copies and into the string table. PF_strunzone later finds
    // the copy by that address, not by comparing its text.
    zone_copies.push_back(copy);
    PR_ReturnInt(PR_SetString(copy));
}

void PF_strunzone() {
    const int value = PR_ParmInt(0);
    const char* text = PR_StringOrNull(value);
    // Only an address that strzone recorded can match, so a literal, a temporary string or a copy
    // that was already released is left alone.
    const auto found = std::find(zone_copies.begin(), zone_copies.end(), text);
    if (text && found != zone_copies.end()) {
        // The order matters: the string reference is dropped while its text still exists, the
        // memory is freed next, and the list entry goes last because found is still needed to
        // reach the pointer.
        PR_DropString(value);
        Z_Free(*found);
        zone_copies.erase(found);
    }
    // The parameter word is cleared whether or not anything was freed.
    pr_globals[PR_ParmWord(0)].i = 0;
}

void PF_strlen() {
    PR_ReturnFloat(static_cast<float>(Com_StrLen(PR_ParmString(0))));
}

void PF_strcat() {
    Com_StrCopyTo(concat_result, PF_ConcatArgs(0));
    PR_ReturnInt(PR_SetPermanentString(concat_result));
}

void PF_substring() {
    const char* text = PR_ParmString(0);
    const int length = Com_StrLen(text);
    int start = PF_IntParm(1);
    const int count = PF_IntParm(2);
    // A start past the end falls back to the last character. For an empty text that gives -1,
    // which the next line lifts to 0.
    if (start >= length) start = length - 1;
    if (start < 0) start = 0;
    char out[kTempStringSize] = {};
    if (count > 0 && length > 0) {
        // The smallest of the three limits wins. With "rocket", start 4 and count 5, only 2
        // characters remain, so the result is "et". A count of zero or less never gets here and
        // returns an empty string.
        const int take = std::min({count, length - start, kTempStringSize - 1});
        std::memcpy(out, text + start, static_cast<std::size_t>(take));
        out[take] = 0;
    }
    PR_ReturnInt(PF_TempString(out));
}

void PF_stof() {
    PR_ReturnFloat(static_cast<float>(std::atof(PR_ParmString(0))));
}

void PF_stov() {
    PR_ReturnVector(Com_ParseVec3(PR_ParmString(0), true));
}

void PF_randomvec() {
    Vec3 v;
    // Stretches a number from 0 to 1 over the range -1 to 1, so 0.25 becomes -0.5. The components
    // are drawn separately and the vector is not brought to unit length.
    for (int i = 0; i < 3; ++i) v[i] = Math_Random01() * 2 - 1;
    PR_ReturnVector(v);
}

// What slot 91 counts, by the selector the program passes; any value beyond Solid counts Step.
enum class EdictCountKind : int {
    All = 0,        // the edict count
    InUse = 1,      // those not free
    WithModel = 2,  // in use with a model name
    Solid = 3,      // in use with a non-zero solid type
    Step = 4,       // in use with movement type step
};

void PF_edictcount() {
    // One pass gathers all the totals; the selector then only picks which of them to return.
    const edict_counts counts = ED_CountEdicts();
    int count;
    switch (static_cast<EdictCountKind>(PF_IntParm(0))) {
        case EdictCountKind::All:
            count = counts.all;
            break;
        case EdictCountKind::InUse:
            count = counts.in_use;
            break;
        case EdictCountKind::WithModel:
            count = counts.with_model;
            break;
        case EdictCountKind::Solid:
            count = counts.solid;
            break;
        case EdictCountKind::Step:
        default:
            count = counts.step;
            break;
    }
    PR_ReturnFloat(static_cast<float>(count));
}

// Leading spaces and tabs are skipped in the text but not in the prefix: "  god on" starts with
// "god", while a prefix that begins with a space cannot match. Case counts, and an empty prefix
// matches any text.
void PF_startswith() {
    const char* text = PR_ParmString(0);
    const char* prefix = PR_ParmString(1);
    while (*text == ' ' || *text == '\t') ++text;
    PR_ReturnFloat(std::strncmp(text, prefix, std::strlen(prefix)) == 0 ? 1.0f : 0.0f);
}

// Quotes and line ends would end the queued line early and start a command of their own.
std::string Quotable(const char* text) {
    // Unwanted characters are dropped, not escaped: a;b comes out as ab.
    std::string out;
    for (; *text; ++text)
        if (*text != '"' && *text != '\n' && *text != '\r' && *text != ';') out += *text;
    return out;
}

void PF_setcvarcmd() {
    const std::string name = Quotable(PR_ParmString(0));
    const std::string value = Quotable(PR_ParmString(1));
    // The fixed parts of the line and its terminating zero take 9 bytes, so 16 spare bytes hold
    // them whatever the lengths of the name and value.
    std::vector<char> line(name.size() + value.size() + 16);
    std::snprintf(line.data(), line.size(), "set %s \"%s\"\n", name.c_str(), value.c_str());
    // The line is only queued here; the variable changes when the command buffer is next run.
    // PF_runcommand, in contrast, runs its text before it returns.
    Cbuf_AddText(line.data());
}

void PF_verticaltext() {
    const char* text = PR_ParmString(0);
    char out[kTempStringSize];
    int used = 0;
    // Each character takes two bytes, and one more must stay free for the terminating zero. At
    // most 61 characters fit, using 122 bytes; "ab" becomes a, line feed, b, line feed.
    for (; *text && used + 2 < kTempStringSize; ++text) {
        out[used++] = *text;
        out[used++] = '\n';
    }
    out[used] = 0;
    PR_ReturnInt(PF_TempString(out));
}

void PF_setnumberedglobal() {
    const char* prefix = PR_ParmString(0);
    const int number = PR_FloatToInt(std::floor(PR_ParmFloat(1)));
    const char* value = PR_ParmString(2);
    char name[kTempStringSize];
    // Always two digits, taken from the tens and units without a sign: 7 gives 07, 123 gives 23
    // and -5 gives 05. With the prefix "slot", 7 names the global slot07.
    std::snprintf(name, sizeof name, "%s%d%d", prefix, std::abs(number / 10 % 10), std::abs(number % 10));
    const int name_value = PF_TempString(name);
    // The lookup can fail, since the name is put together at run time. The program then gets 0 and
    // no global is touched.
    const progs_def_t* def = ED_GlobalByName(PR_GetString(name_value));
    if (!def) {
        PR_ReturnFloat(0);
        return;
    }
    // The text is parsed according to the type in the definition and written straight into the
    // globals, with their count passed along.
    ED_ParseValue(pr_globals, pr_progset->numglobals, *def, value);
    PR_ReturnFloat(1);
}

void PF_rexec() {
    svclient& client = PF_ClientParm(0, "Parm 0 not a client");
    // The text goes to that client as if it were the one being served.
    struct served_client {
        // This initialiser runs before the constructor body, so it saves the old host_client
        // before the new one replaces it. The destructor puts it back however the function is
        // left, and later code goes on serving the right client.
        svclient* const previous = host_client;
        explicit served_client(svclient& chosen) { host_client = &chosen; }
        ~served_client() { host_client = previous; }
    } served(client);
    // The text is passed as an argument and not as the format, so a percent sign in it has no
    // special meaning.
    SV_ExecOnClient("%s", PR_ParmString(1));
}

void PF_cvar_string() {
    PR_ReturnInt(PF_TempString(Cvar_TextOf(PR_ParmString(0))));
}

void PF_checkextension() {
    const char* name = PR_ParmString(0);
    Con_Write("Client check for extension: %s\n", name);
    const std::size_t length = std::strlen(name);
    const char* entry = kExtensions;
    // Walks the list one name at a time without copying it. Case is ignored, and the first match
    // ends the search, so names that are listed twice do no harm.
    while (*entry) {
        const char* end = std::strchr(entry, ' ');
        // The last name has no space after it, so its size is taken up to the terminating zero.
        // The step forward then lands on that zero and ends the loop.
        const std::size_t size = end ? static_cast<std::size_t>(end - entry) : std::strlen(entry);
        if (length <= size && Com_StrCompareNoCaseN(entry, name, static_cast<int>(length)) == 0) {
            PR_ReturnFloat(1);
            return;
        }
        entry += size;
        while (*entry == ' ') ++entry;
    }
    PR_ReturnFloat(0);
}

// The line runs from b to a, so b is the viewer; PF_visiblefromself passes the program's self
// there. The result is already the 1 or 0 that the program receives.
float Visible(edict* a, edict* b) {
    const tracehit trace = SV_Trace(b->get_vector(EntityField::Origin), {}, {},
                                    a->get_vector(EntityField::Origin), TraceType::NoMonsters, a);
    // A line that passes through both open space and water counts as blocked, even if nothing
    // solid stopped it.
    if (trace.inopen && trace.inwater) return 0;
    return trace.ent == a || trace.fraction > kVisibleFraction ? 1.0f : 0.0f;
}

void PF_visible() {
    PR_ReturnFloat(Visible(PR_ParmEntity(0), PR_ParmEntity(1)));
}

void PF_visiblefromself() {
    PR_ReturnFloat(Visible(PR_ParmEntity(0), Self()));
}

void PF_anglemod() {
    PR_ReturnFloat(Math_QuantiseAngle(PR_ParmFloat(0)));
}

// Traces from the target towards the inflictor and ignores monsters, so other creatures do not
// shield the target. It reads both origins afresh, unlike the distance in PF_radiusdamage, which
// uses the origin saved at the start.
bool CanDamage(edict* target, edict* inflictor) {
    const Vec3 from = target->get_vector(EntityField::Origin);
    const Vec3 to = inflictor->get_vector(EntityField::Origin);
    // A pusher is tested with a bare line and may be what the line stops on. Any other target
    // sweeps its own box along the path and must get all the way, so a gap narrower than the
    // target protects it.
    if (SV_MoveTypeOf(target) == MoveType::Push) {
        const tracehit trace = SV_Trace(from, {}, {}, to, TraceType::NoMonsters, Self());
        return trace.fraction == 1 || trace.ent == target;
    }
    const tracehit trace = SV_Trace(from, target->get_vector(EntityField::Mins),
                                    target->get_vector(EntityField::Maxs), to, TraceType::NoMonsters, Self());
    return trace.fraction == 1;
}

void PF_radiusdamage() {
    edict* inflictor = PR_ParmEntity(0);
    edict* attacker = PR_ParmEntity(1);
    // The inputs are read before the loop because each damage call below overwrites parameter
    // words 0 to 3, and the called function may move the inflictor.
    const float damage = PR_ParmFloat(2);
    const int damage_function = PR_ParmInt(4);
    const int inflictor_value = EDICT_TO_PROG(inflictor);
    const int attacker_value = EDICT_TO_PROG(attacker);
    const Vec3 origin = inflictor->get_vector(EntityField::Origin);
    edict* chain = SV_World();
    // The damage function may free and spawn edicts: the count is read again each time round.
    for (int n = 1; n < pr_edicts.count; ++n) {
        edict* ed = EDICT_NUM(n);
        if (ed->free || ed->get_float(EntityField::Solid) == static_cast<float>(SolidType::Not)) continue;
        const int distance = PR_FloatToInt(Math_Length(origin - SV_EntityCentre(ed)));
        if (distance > damage + kSplashReach) continue;
        // Half a point is lost for each unit of distance. With damage 120 at distance 100 that
        // leaves 120 - 50 = 70, or 35 if the edict is the attacker itself.
        int points = PR_FloatToInt(damage - static_cast<float>(distance) * 0.5f);
        if (ed == attacker) points = PR_FloatToInt(static_cast<float>(points) * 0.5f);
        // Linking comes before the damage tests, so an edict within reach gets a new chain value
        // even when it is shielded or has no points left to take.
        ed->set_int(EntityField::Chain, EDICT_TO_PROG(chain));
        chain = ed;
        if (points <= 0 || !CanDamage(ed, inflictor)) continue;
        const char* classname = PR_StringOrNull(ed->get_int(EntityField::ClassName));
        if (classname && std::strcmp(classname, "monster_shambler") == 0) points /= 2;
        Con_Write("T_Damage %f\n", static_cast<double>(damage_function));
        // The four arguments are written again for every target, because the function called for
        // the previous one may have changed these words.
        pr_globals[PR_ParmWord(0)].i = EDICT_TO_PROG(ed);
        pr_globals[PR_ParmWord(1)].i = inflictor_value;
        pr_globals[PR_ParmWord(2)].i = attacker_value;
        pr_globals[PR_ParmWord(3)].f = static_cast<float>(points);
        PR_ExecuteProgram(damage_function);
    }
}

void PF_colorline() {
    // Does nothing in cooperative or deathmatch play. The hook may also be unset, so it is tested
    // before the call.
    if (coop.value != 0 || deathmatch.value != 0) return;
    if (pf_hooks.color_line) pf_hooks.color_line(PR_ParmVector(0), PR_ParmVector(1), PF_IntParm(2));
}

void PF_quickmenuitem() {
    int item = PF_IntParm(2);
    // Numbers outside 1 to 9 all go to item 0: 12 sets menu_0 and xmenu_0. Each variable is set
    // only if it already exists, and one may be missing without affecting the other.
    if (item < 1 || item > 9) item = 0;
    char name[16];
    std::snprintf(name, sizeof name, "menu_%d", item);
    if (Cvar_Lookup(name)) Cvar_Set(name, PR_ParmString(0));
    std::snprintf(name, sizeof name, "xmenu_%d", item);
    if (Cvar_Lookup(name)) Cvar_Set(name, PR_ParmString(1));
}

// --- console variables and helpers ---

void PF_cvar_set_ext() {
    Cvar_Set(PR_ParmString(0), PR_ParmString(1));
}

void PF_runcommand() {
    // The text is copied first, because the commands run by the next line may reuse the memory
    // that the parameter points to.
    const std::string text = PR_ParmString(0);
    // Empties the queue so that earlier commands keep their place ahead of this text. The second
    // run then carries the text out before the program continues.
    Cbuf_Run();
    Cbuf_AddText(text.c_str());
    Cbuf_Run();
}

void PF_cvar_setnumber() {
    Cvar_SetNumber(PR_ParmString(0), PR_ParmFloat(1));
}

void PF_localsound() {
    if (pf_hooks.play_local_sound)
        pf_hooks.play_local_sound(PR_ParmString(0), PF_IntParm(1), PR_ParmFloat(2));
}

void PF_print() {
    Con_Write("%s", PR_ParmString(0));
}

// Brings a finite angle into the range above -180 up to and including 180: 270 becomes -90, and
// -180 becomes 180. The remainder keeps the sign of the input, hence a correction on each side.
float AngleInHalfTurn(float a) {
    a = std::fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

void PF_anglediff() {
    const float a = PR_ParmFloat(0), b = PR_ParmFloat(1);
    // An infinite angle has no remainder and would turn the result into a non-number, so such
    // input gives 0.
    if (!std::isfinite(a) || !std::isfinite(b)) {
        PR_ReturnFloat(0);
        return;
    }
    // Both angles are reduced first, so 350 and 10 become -10 and 10 and differ by -20, not 340.
    const float d = AngleInHalfTurn(a) - AngleInHalfTurn(b);
    PR_ReturnFloat(std::fabs(d) > 180 ? 360 - std::fabs(d) : d);
}

void PF_multitarget() {
    edict* e = PR_ParmEntity(0);
    const float v = PR_ParmFloat(1);
    // An entity reference is an integer, but this parameter was read as a float. The reference is
    // therefore reinterpreted bit for bit, not converted, to test whether v names the entity
    // itself.
    if (v == 0 || NUM_FOR_EDICT(e) == 0 || v == std::bit_cast<float>(EDICT_TO_PROG(e))) {
        PR_ReturnFloat(0);
        return;
    }
    for (int k = 0; k < kTargetCount; ++k) {
        const int offset = pr_ext.target[k];
        // An offset of 0 means there is no such field to read, so that target is skipped.
        if (!offset || e->get_extension(offset) != v) continue;
        const int bits = PR_FloatToInt(e->get_extension(pr_ext.chat_time));
        // The first matching target decides: 2 if its bit is set, otherwise 1. For k = 2 the bit
        // is 4, so flags of 5 give 2 and flags of 3 give 1.
        PR_ReturnFloat(bits & (1 << k) ? 2.0f : 1.0f);
        return;
    }
    PR_ReturnFloat(0);
}

void PF_precachename() {
    const char* name = pf_hooks.current_precache_name ? pf_hooks.current_precache_name() : nullptr;
    Con_Write("Actual precache is: %s \n", name ? name : "");
}

void PF_clientstat() {
    const int index = PF_IntParm(0);
    // Accepts indexes 0 to 255. A bad index or an unset hook gives 0, which the program cannot
    // tell from a statistic that is 0.
    const bool valid = index >= 0 && index <= 255 && pf_hooks.client_stat;
    PR_ReturnFloat(valid ? static_cast<float>(pf_hooks.client_stat(index)) : 0.0f);
}

void PF_loadhud() {
    if (!pf_hooks.hud_load) return;
    pf_hooks.hud_load(PR_ParmString(0), PR_ParmString(1), PR_FloatToInt(PR_ParmFloat(2)),
                      PR_FloatToInt(PR_ParmFloat(3)), PR_FloatToInt(PR_ParmFloat(4)));
}

// --- entities ---

void PF_copyentity() {
    const edict* from = PR_ParmEntity(0);
    edict* to = PR_ParmEntity(1);
    ED_CopyFields(to, from);
}

void PF_setcolor() {
    edict* ent = PR_ParmEntity(0);
    if (!PF_IsClient(ent)) {
        Con_Write("tried to setcolor a non-client\n");
        return;
    }
    const int number = NUM_FOR_EDICT(ent);
    svclient& client = PF_ClientOf(ent);
    client.colors = PF_IntParm(1);
    // The team is the low four bits plus one, so it runs from 1 to 16: colours 77 give 13 + 1 =
    // 14.
    ent->set_float(EntityField::Team, static_cast<float>((client.colors & 15) + 1));
    pf_message m;
    MSG_PutByte(m.buffer, Svc::UpdateColors);
    // Edict 0 is the world and clients start at edict 1, so the client index is one less than the
    // edict number.
    MSG_PutByte(m.buffer, number - 1);
    MSG_PutByte(m.buffer, client.colors);
    PF_AppendWhole(sv.reliable_datagram, m.buffer, kMaxDatagram);
}

template <typename Match>
void FindChain(Match match) {
    const int field = PF_FieldWord(PR_ParmInt(0));
    edict* chain = SV_World();
    for (int n = 1; n < pr_edicts.count; ++n) {
        edict* ed = EDICT_NUM(n);
        if (ed->free || !match(ed->fields()[field])) continue;
        ed->set_int(EntityField::Chain, EDICT_TO_PROG(chain));
        chain = ed;
    }
    PR_ReturnEntity(chain);
}

void PF_findchain() {
    const char* wanted = PR_ParmString(1);
    // An empty search text gives an empty chain at once, instead of collecting every edict whose
    // field holds an empty string.
    if (!*wanted) {
        PR_ReturnEntity(SV_World());
        return;
    }
    FindChain([wanted](const pr_word& w) {
        const char* text = PR_StringOrNull(w.i);
        return text && std::strcmp(text, wanted) == 0;
    });
}

void PF_findchainfloat() {
    const float wanted = PR_ParmFloat(1);
    // Compares exactly, so searching for 0 also collects the edicts in use that never had this
    // field set.
    FindChain([wanted](const pr_word& w) { return w.f == wanted; });
}

void PF_vectorvectors() {
    Vec3 forward = PR_ParmVector(0);
    // The parameter need not have unit length. The three axes are left in the program's globals,
    // and no result is returned.
    Math_MakeUnit(forward);
    Vec3 right, up;
    Math_PerpAndCross(forward, right, up);
    PR_SetGlobalVector(GlobalWord::Forward, forward);
    PR_SetGlobalVector(GlobalWord::Right, right);
    PR_SetGlobalVector(GlobalWord::Up, up);
}

void PF_nothing() {}

const builtin_row kExtensionRows[] = {
    {79, "strzone", PF_strzone},
    {80, "strunzone", PF_strunzone},
    {81, "strlen", PF_strlen},
    {82, "strcat", PF_strcat},
    {83, "substring", PF_substring},
    {84, "stof", PF_stof},
    {85, "stov", PF_stov},
    {90, "randomvec", PF_randomvec},
    {91, "edictcount", PF_edictcount},
    {92, "startswith", PF_startswith},
    {93, "setcvarcmd", PF_setcvarcmd},
    {94, "verticaltext", PF_verticaltext},
    {95, "setnumberedglobal", PF_setnumberedglobal},
    {96, "rexec", PF_rexec},
    {97, "cvar_string", PF_cvar_string},
    {99, "checkextension", PF_checkextension},
    {100, "visible", PF_visible},
    {101, "visiblefromself", PF_visiblefromself},
    {102, "anglemod", PF_anglemod},
    {103, "radiusdamage", PF_radiusdamage},
    {117, "colorline", PF_colorline},
    {118, "quickmenuitem", PF_quickmenuitem},
    {174, "cvar_set_ext", PF_cvar_set_ext},
    {175, "runcommand", PF_runcommand},
    {176, "cvar_setnumber", PF_cvar_setnumber},
    {177, "localsound", PF_localsound},
    {178, "print", PF_print},
    {179, "anglediff", PF_anglediff},
    {180, "multitarget", PF_multitarget},
    {181, "precachename", PF_precachename},
    {182, "clientstat", PF_clientstat},
    {183, "loadhud", PF_loadhud},
    {400, "copyentity", PF_copyentity},
    {401, "setcolor", PF_setcolor},
    {402, "findchain", PF_findchain},
    {403, "findchainfloat", PF_findchainfloat},
    {432, "vectorvectors", PF_vectorvectors},
};

// These slots do nothing when called, so a program that uses one simply carries on. None of them
// may also appear in kExtensionRows.
constexpr int kNoEffectSlots[] = {405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 430, 433};

}  // namespace

void PR_RegisterExtensionBuiltins() {
    PR_RegisterBuiltins(kExtensionRows);
    for (int slot : kNoEffectSlots) {
        // The row lasts for one turn of the loop, so registration has to take what it needs from
        // it before returning.
        const builtin_row row{slot, "nothing", PF_nothing};
        PR_RegisterBuiltins(&row, 1);
    }
}

// This is a constant text with names separated by spaces; callers must not free or change it.
const char* PR_ExtensionList() {
    return kExtensions;
}
