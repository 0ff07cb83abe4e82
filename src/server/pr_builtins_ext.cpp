// The engine's extension builtins: strings, console variables, edict counts and chains,
// visibility and radius damage, HUD picture and temporary-entity messages, and small helpers
// for the game logic.
#include "server/pr_builtins.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/protocol.h"
#include "server/server.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"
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

constexpr int kTempStringSize = 124;
constexpr float kRandomScale = 32767.0f;
constexpr int kRandomMask = 0x7fff;
constexpr float kVisibleFraction = 0.99999f;
constexpr float kSplashReach = 40.0f;
constexpr int kAnchorShift = 8000;
constexpr int kTargetCount = 4;
constexpr int kStaticFxByteCount = 5;
constexpr int kMessageScratch = 1024;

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

char concat_result[kTempStringSize];
// The zone copies that slot 79 made; slot 80 frees only these.
std::vector<char*> zone_copies;

edict* Self() {
    return PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self));
}

edict* World() {
    return EDICT_NUM(0);
}

int Int(int parm) {
    return PR_FloatToInt(PR_ParmFloat(parm));
}

// A message built whole before it joins a buffer, so that a full buffer never gets half of one.
struct Message {
    sizebuf buffer;
    std::uint8_t storage[kMessageScratch];
    Message() {
        SZ_Attach(buffer, storage, sizeof storage);
        buffer.allowoverflow = 1;
    }
    ~Message() {
        if (buffer.owns_heap_storage) std::free(buffer.data);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    void byte(int v) { MSG_PutByte(buffer, v); }
    void shortv(int v) { MSG_PutShort(buffer, v); }
    void coord(float v) { MSG_PutCoord(buffer, v); }
    void coords(const Vec3& v) {
        for (int i = 0; i < 3; ++i) MSG_PutCoord(buffer, v[i]);
    }
    void string(const char* text) { MSG_PutString(buffer, text); }
};

bool DatagramHasRoom() {
    return sv.datagram.cursize <= kDatagramEventLimit;
}

void ToDatagram(const Message& message) {
    PF_AppendWhole(sv.datagram, message.buffer, kMaxDatagram);
}

// A client's reliable message grows past the wire limit only to have the client dropped.
void ToClient(svclient& client, const Message& message) {
    SZ_Append(client.message, message.buffer.data, message.buffer.cursize);
}

svclient& ClientParm(int parm) {
    edict* ent = PR_ParmEntity(parm);
    if (!PF_IsClient(ent)) PR_ProgramError("WriteDest: not a client");
    return svs.clients[NUM_FOR_EDICT(ent) - 1];
}

int FieldWord(int value) {
    if (value < 0 || value >= pr_edicts.field_words) PR_ProgramError("bad field %d", value);
    return value;
}

// --- strings ---

void PF_strzone() {
    const char* text = PR_ParmString(0);
    char* copy = Com_StrDupZone(text);
    zone_copies.push_back(copy);
    PR_ReturnInt(PR_SetString(copy));
}

void PF_strunzone() {
    const int value = PR_ParmInt(0);
    const char* text = PR_StringOrNull(value);
    const auto found = std::find(zone_copies.begin(), zone_copies.end(), text);
    if (text && found != zone_copies.end()) {
        PR_DropString(value);
        Z_Free(*found);
        zone_copies.erase(found);
    }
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
    int start = Int(1);
    const int count = Int(2);
    if (start >= length) start = length - 1;
    if (start < 0) start = 0;
    char out[kTempStringSize] = {};
    if (count > 0 && length > 0) {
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
    const char* s = PR_ParmString(0);
    Vec3 v;
    for (int i = 0; i < 3; ++i) {
        while (*s == ' ' || *s == '\'') ++s;
        v[i] = static_cast<float>(std::atof(s));
        while (*s && *s != ' ') ++s;
    }
    PR_ReturnVector(v);
}

void PF_randomvec() {
    Vec3 v;
    for (int i = 0; i < 3; ++i) v[i] = static_cast<float>(std::rand() & kRandomMask) / kRandomScale * 2 - 1;
    PR_ReturnVector(v);
}

void PF_edictcount() {
    const int selector = Int(0);
    int count = 0;
    for (int n = 0; n < pr_edicts.count; ++n) {
        const edict* ed = EDICT_NUM(n);
        switch (selector) {
            case 0:
                ++count;
                break;
            case 1:
                count += !ed->free;
                break;
            case 2:
                count += !ed->free && ed->get_int(EntityField::Model) != 0;
                break;
            case 3:
                count += !ed->free && ed->get_float(EntityField::Solid) != 0;
                break;
            default:
                count += !ed->free && SV_MoveTypeOf(ed) == MoveType::Step;
                break;
        }
    }
    PR_ReturnFloat(static_cast<float>(count));
}

void PF_startswith() {
    const char* text = PR_ParmString(0);
    const char* prefix = PR_ParmString(1);
    while (*text == ' ' || *text == '\t') ++text;
    PR_ReturnFloat(std::strncmp(text, prefix, std::strlen(prefix)) == 0 ? 1.0f : 0.0f);
}

// Quotes and line ends would end the queued line early and start a command of their own.
std::string Quotable(const char* text) {
    std::string out;
    for (; *text; ++text)
        if (*text != '"' && *text != '\n' && *text != '\r' && *text != ';') out += *text;
    return out;
}

void PF_setcvarcmd() {
    const std::string name = Quotable(PR_ParmString(0));
    const std::string value = Quotable(PR_ParmString(1));
    std::vector<char> line(name.size() + value.size() + 16);
    std::snprintf(line.data(), line.size(), "set %s \"%s\"\n", name.c_str(), value.c_str());
    Cbuf_AddText(line.data());
}

void PF_verticaltext() {
    const char* text = PR_ParmString(0);
    char out[kTempStringSize];
    int used = 0;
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
    std::snprintf(name, sizeof name, "%s%d%d", prefix, std::abs(number / 10 % 10), std::abs(number % 10));
    const int name_value = PF_TempString(name);
    const progs_def_t* def = ED_GlobalByName(PR_GetString(name_value));
    if (!def) {
        PR_ReturnFloat(0);
        return;
    }
    ED_ParseValue(pr_globals, pr_progset->numglobals, *def, value);
    PR_ReturnFloat(1);
}

void PF_rexec() {
    svclient& client = []() -> svclient& {
        edict* ent = PR_ParmEntity(0);
        if (!PF_IsClient(ent)) PR_ProgramError("Parm 0 not a client");
        return svs.clients[NUM_FOR_EDICT(ent) - 1];
    }();
    Message message;
    message.byte(Svc::Rexec);
    message.string(PR_ParmString(1));
    ToClient(client, message);
}

void PF_cvar_string() {
    PR_ReturnInt(PF_TempString(Cvar_TextOf(PR_ParmString(0))));
}

void PF_checkextension() {
    const char* name = PR_ParmString(0);
    Con_Write("Client check for extension: %s\n", name);
    const std::size_t length = std::strlen(name);
    const char* entry = kExtensions;
    while (*entry) {
        const char* end = std::strchr(entry, ' ');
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

float Visible(edict* a, edict* b) {
    const tracehit trace = SV_Trace(b->get_vector(EntityField::Origin), {}, {},
                                    a->get_vector(EntityField::Origin), TraceType::NoMonsters, a);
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

bool CanDamage(edict* target, edict* inflictor) {
    const Vec3 from = target->get_vector(EntityField::Origin);
    const Vec3 to = inflictor->get_vector(EntityField::Origin);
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
    const float damage = PR_ParmFloat(2);
    const int damage_function = PR_ParmInt(4);
    const int inflictor_value = EDICT_TO_PROG(inflictor);
    const int attacker_value = EDICT_TO_PROG(attacker);
    const Vec3 origin = inflictor->get_vector(EntityField::Origin);
    edict* chain = World();
    // The damage function may free and spawn edicts: the count is read again each time round.
    for (int n = 1; n < pr_edicts.count; ++n) {
        edict* ed = EDICT_NUM(n);
        if (ed->free || ed->get_float(EntityField::Solid) == 0) continue;
        const int distance = PR_FloatToInt(Math_Length(origin - SV_EntityCentre(ed)));
        if (distance > damage + kSplashReach) continue;
        int points = PR_FloatToInt(damage - static_cast<float>(distance) * 0.5f);
        if (ed == attacker) points = PR_FloatToInt(static_cast<float>(points) * 0.5f);
        ed->set_int(EntityField::Chain, EDICT_TO_PROG(chain));
        chain = ed;
        if (points <= 0 || !CanDamage(ed, inflictor)) continue;
        const char* classname = PR_StringOrNull(ed->get_int(EntityField::ClassName));
        if (classname && std::strcmp(classname, "monster_shambler") == 0) points /= 2;
        Con_Write("T_Damage %f\n", static_cast<double>(damage_function));
        pr_globals[PR_ParmWord(0)].i = EDICT_TO_PROG(ed);
        pr_globals[PR_ParmWord(1)].i = inflictor_value;
        pr_globals[PR_ParmWord(2)].i = attacker_value;
        pr_globals[PR_ParmWord(3)].f = static_cast<float>(points);
        PR_ExecuteProgram(damage_function);
    }
}

// --- HUD pictures ---

// The anchor moves a coordinate into the range that tells the client to place it from an edge
// or the centre.
void AnchoredPosition(int anchor, int& x, int& y) {
    if (anchor == 4 || anchor == 7 || anchor == 8) y += kAnchorShift;
    if (anchor == 4 || anchor == 5 || anchor == 6) x += kAnchorShift;
}

void HudShow(Message& m, int p) {
    const int anchor = Int(p + 4);
    int x = Int(p + 2), y = Int(p + 3);
    AnchoredPosition(anchor, x, y);
    m.byte(Svc::UpdateLmp);
    m.byte(anchor);
    m.string(PR_ParmString(p));
    m.string(PR_ParmString(p + 1));
    m.shortv(x);
    m.shortv(y);
}

void HudHide(Message& m, int p) {
    m.byte(Svc::HideLmp);
    m.string(PR_ParmString(p));
}

void HudMove(Message& m, int p) {
    const int anchor = Int(p + 3);
    int x = Int(p + 1), y = Int(p + 2);
    AnchoredPosition(anchor, x, y);
    m.byte(Svc::PlaceLmp);
    m.string(PR_ParmString(p));
    m.byte(anchor);
    m.shortv(x);
    m.shortv(y);
}

void HudUpdate(Message& m, int p) {
    m.byte(Svc::ChangeLmpPicture);
    m.string(PR_ParmString(p));
    m.string(PR_ParmString(p + 1));
}

// A HUD message to all (client_parm < 0) or to the client of that parameter.
template <void (*Build)(Message&, int)>
void HudMessage(int client_parm) {
    if (!DatagramHasRoom()) return;
    Message message;
    Build(message, 0);
    if (client_parm < 0)
        ToDatagram(message);
    else
        ToClient(ClientParm(client_parm), message);
}

void PF_showpic() {
    HudMessage<HudShow>(-1);
}
void PF_hidepic() {
    HudMessage<HudHide>(-1);
}
void PF_movepic() {
    HudMessage<HudMove>(-1);
}
void PF_changepic() {
    HudMessage<HudUpdate>(-1);
}
void PF_showpic_client() {
    HudMessage<HudShow>(5);
}
void PF_hidepic_client() {
    HudMessage<HudHide>(1);
}
void PF_movepic_client() {
    HudMessage<HudMove>(4);
}
void PF_changepic_client() {
    HudMessage<HudUpdate>(2);
}

// --- temporary entities ---

void TempEntityHeader(Message& m, int type) {
    m.byte(Svc::TempEntity);
    m.byte(type);
}

void PF_staticfx() {
    if (!DatagramHasRoom()) return;
    Message m;
    TempEntityHeader(m, TempEntity::StaticFx);
    m.byte(TempEntity::kStaticFxVersion);
    m.coords(PR_ParmVector(0));
    m.coords(PR_ParmVector(1));
    for (int i = 0; i < kStaticFxByteCount; ++i) m.byte(Int(3 + i));
    ToDatagram(m);
}

bool IsBeam(int type) {
    return type == TempEntity::Lightning1 || type == TempEntity::Lightning2 ||
           type == TempEntity::Lightning3 || type == TempEntity::Beam || type == TempEntity::StarBeam;
}

void PF_tempentity() {
    if (!DatagramHasRoom()) return;
    const int type = Int(0);
    Message m;
    TempEntityHeader(m, type);
    // Beams are filed on the client by their entity: the calling entity owns them.
    if (IsBeam(type) || type == TempEntity::ModelBeam) m.shortv(NUM_FOR_EDICT(Self()));
    m.coords(PR_ParmVector(1));
    switch (type) {
        case TempEntity::Spike:
        case TempEntity::SuperSpike:
        case TempEntity::GunShot:
        case TempEntity::Explosion:
        case TempEntity::TarExplosion:
        case TempEntity::WizSpike:
        case TempEntity::KnightSpike:
        case TempEntity::LavaSplash:
        case TempEntity::Teleport:
        case TempEntity::Plasma:
        case TempEntity::ExplosionSmall:
        case TempEntity::ExplosionSmall2:
        case TempEntity::ExplosionSmall3:
        case TempEntity::AlienExplosion:
        case TempEntity::Implosion:
        case TempEntity::StaticFog:
            break;
        case TempEntity::Lightning1:
        case TempEntity::Lightning2:
        case TempEntity::Lightning3:
        case TempEntity::Beam:
        case TempEntity::StarBeam:
            m.coords(PR_ParmVector(2));
            break;
        case TempEntity::Explosion2:
            m.byte(Int(2));
            m.byte(Int(3));
            break;
        case TempEntity::Snow:
        case TempEntity::Rain:
            m.coords(PR_ParmVector(2));
            m.shortv(Int(3));
            break;
        case TempEntity::RailTrail:
        case TempEntity::Trails:
            m.coords(PR_ParmVector(2));
            m.coords(PR_ParmVector(3));
            break;
        case TempEntity::ModelBeam:
            m.coords(PR_ParmVector(2));
            m.byte(Int(3));
            m.string(PR_ParmString(4));
            break;
        case TempEntity::ParticleBlast:
            m.coords(PR_ParmVector(2));
            m.coords(PR_ParmVector(3));
            m.byte(Int(4));
            m.byte(Int(5));
            break;
        default:
            Con_Write("Unimplemented Builtin handling\n");
            break;
    }
    ToDatagram(m);
}

template <int Type>
void PointTempEntity() {
    Message m;
    TempEntityHeader(m, Type);
    m.coords(PR_ParmVector(0));
    ToDatagram(m);
}

void PF_te_explosion2() {
    Message m;
    TempEntityHeader(m, TempEntity::Explosion2);
    m.coords(PR_ParmVector(0));
    m.byte(Int(1));  // colour start
    m.byte(Int(2));  // colour count
    ToDatagram(m);
}

template <int Type>
void BeamTempEntity() {
    Message m;
    TempEntityHeader(m, Type);
    m.shortv(NUM_FOR_EDICT(PR_ParmEntity(0)));
    m.coords(PR_ParmVector(1));
    m.coords(PR_ParmVector(2));
    ToDatagram(m);
}

void PF_colorline() {
    if (Cvar_NumberOf("coop") != 0 || Cvar_NumberOf("deathmatch") != 0) return;
    if (pf_hooks.color_line) pf_hooks.color_line(PR_ParmVector(0), PR_ParmVector(1), Int(2));
}

void PF_quickmenuitem() {
    int item = Int(2);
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
    const std::string text = PR_ParmString(0);
    Cbuf_Run();
    Cbuf_AddText(text.c_str());
    Cbuf_Run();
}

void PF_cvar_setnumber() {
    Cvar_SetNumber(PR_ParmString(0), PR_ParmFloat(1));
}

void PF_localsound() {
    if (pf_hooks.play_local_sound) pf_hooks.play_local_sound(PR_ParmString(0), Int(1), PR_ParmFloat(2));
}

void PF_print() {
    Con_Write("%s", PR_ParmString(0));
}

float AngleInHalfTurn(float a) {
    a = std::fmod(a, 360.0f);
    if (a > 180) a -= 360;
    if (a <= -180) a += 360;
    return a;
}

void PF_anglediff() {
    const float a = PR_ParmFloat(0), b = PR_ParmFloat(1);
    if (!std::isfinite(a) || !std::isfinite(b)) {
        PR_ReturnFloat(0);
        return;
    }
    const float d = AngleInHalfTurn(a) - AngleInHalfTurn(b);
    PR_ReturnFloat(std::fabs(d) > 180 ? 360 - std::fabs(d) : d);
}

void PF_multitarget() {
    edict* e = PR_ParmEntity(0);
    const float v = PR_ParmFloat(1);
    if (v == 0 || NUM_FOR_EDICT(e) == 0 || v == std::bit_cast<float>(EDICT_TO_PROG(e))) {
        PR_ReturnFloat(0);
        return;
    }
    for (int k = 0; k < kTargetCount; ++k) {
        const int offset = pr_ext.target[k];
        if (!offset || e->get_extension(offset) != v) continue;
        const int bits = PR_FloatToInt(e->get_extension(pr_ext.chat_time));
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
    const int index = Int(0);
    const bool valid = index >= 0 && index <= 255 && pf_hooks.client_stat;
    PR_ReturnFloat(valid ? static_cast<float>(pf_hooks.client_stat(index)) : 0.0f);
}

void PF_loadhud() {
    if (pf_hooks.hud_load_builtin) pf_hooks.hud_load_builtin();
}

// --- entities ---

void PF_copyentity() {
    const edict* from = PR_ParmEntity(0);
    edict* to = PR_ParmEntity(1);
    std::memmove(to->fields(), from->fields(),
                 sizeof(pr_word) * static_cast<std::size_t>(pr_edicts.field_words));
}

void PF_setcolor() {
    edict* ent = PR_ParmEntity(0);
    if (!PF_IsClient(ent)) {
        Con_Write("tried to setcolor a non-client\n");
        return;
    }
    const int number = NUM_FOR_EDICT(ent);
    svclient& client = svs.clients[number - 1];
    client.colors = Int(1);
    ent->set_float(EntityField::Team, static_cast<float>((client.colors & 15) + 1));
    Message m;
    m.byte(Svc::UpdateColors);
    m.byte(number - 1);
    m.byte(client.colors);
    PF_AppendWhole(sv.reliable_datagram, m.buffer, kMaxDatagram);
}

template <typename Match>
void FindChain(Match match) {
    const int field = FieldWord(PR_ParmInt(0));
    edict* chain = World();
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
    if (!*wanted) {
        PR_ReturnEntity(World());
        return;
    }
    FindChain([wanted](const pr_word& w) {
        const char* text = PR_StringOrNull(w.i);
        return text && std::strcmp(text, wanted) == 0;
    });
}

void PF_findchainfloat() {
    const float wanted = PR_ParmFloat(1);
    FindChain([wanted](const pr_word& w) { return w.f == wanted; });
}

void PF_vectorvectors() {
    Vec3 forward = PR_ParmVector(0);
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
    {104, "showpic", PF_showpic},
    {105, "hidepic", PF_hidepic},
    {106, "movepic", PF_movepic},
    {107, "changepic", PF_changepic},
    {108, "showpicent", PF_showpic_client},
    {109, "hidepicent", PF_hidepic_client},
    {110, "movepicent", PF_movepic_client},
    {111, "changepicent", PF_changepic_client},
    {113, "staticfx", PF_staticfx},
    {116, "tempentity", PF_tempentity},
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
    {418, "te_gunshot", PointTempEntity<TempEntity::GunShot>},
    {419, "te_spike", PointTempEntity<TempEntity::Spike>},
    {420, "te_superspike", PointTempEntity<TempEntity::SuperSpike>},
    {421, "te_explosion", PointTempEntity<TempEntity::Explosion>},
    {422, "te_tarexplosion", PointTempEntity<TempEntity::TarExplosion>},
    {423, "te_wizspike", PointTempEntity<TempEntity::WizSpike>},
    {424, "te_knightspike", PointTempEntity<TempEntity::KnightSpike>},
    {425, "te_lavasplash", PointTempEntity<TempEntity::LavaSplash>},
    {426, "te_teleport", PointTempEntity<TempEntity::Teleport>},
    {427, "te_explosion2", PF_te_explosion2},
    {428, "te_lightning1", BeamTempEntity<TempEntity::Lightning1>},
    {429, "te_lightning2", BeamTempEntity<TempEntity::Lightning2>},
    {431, "te_beam", BeamTempEntity<TempEntity::Beam>},
    {432, "vectorvectors", PF_vectorvectors},
};

constexpr int kNoEffectSlots[] = {405, 406, 407, 408, 409, 410, 411, 412, 413, 414, 415, 416, 417, 430, 433};

}  // namespace

void PR_RegisterExtensionBuiltins() {
    PR_RegisterBuiltins(kExtensionRows);
    for (int slot : kNoEffectSlots) {
        const builtin_row row{slot, "nothing", PF_nothing};
        PR_RegisterBuiltins(&row, 1);
    }
}

const char* PR_ExtensionList() {
    return kExtensions;
}
