// The reader of the server's messages. One table row per message code; every index and length
// that arrives is checked before it touches a client table.
#include "client/cl_parse.h"

#include "assets/model.h"
#include "assets/palette.h"
#include "client/chase.h"
#include "client/cl_demo.h"
#include "client/cl_main.h"
#include "client/cl_progs.h"
#include "client/client.h"
#include "client/input.h"
#include "client/teamplay.h"
#include "client/view.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/error.h"
#include "core/hooks.h"
#include "core/memory.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/net.h"
#include "render/render.h"
#include "server/server.h"
#include "sound/sound.h"
#include "ui/screen.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Walks one network message from its first byte to its end and turns it into changes to cl, the
// entity tables and calls through cl_hooks. CL_ParseServerMessage hands bytes with the signal bit
// to ParseEntityUpdate and looks the others up in kMessageTable. Handlers share the read position,
// and nothing on the wire marks where one message stops, so each must read exactly its own fields
// in order. The server information sizes the scoreboard and fills the precache tables that later
// entity, sound and player messages index. While it loads files it calls CL_KeepaliveMessage,
// which borrows the same buffer and puts it back.
int cl_message_counts[kMessageCounters];
int cl_message_bytes[kMessageCounters];

namespace {

constexpr int kSyncRandom = 1;  // a model's sync type whose frames start at a random phase
constexpr float kStaticRandomYaw = 100.0f;
constexpr float kAttenuationScale = 1.0f / 64;
constexpr int kVelocityScale = 16;
constexpr int kTranslatedColumns = 16;
constexpr int kTopColumn = 16;     // the shirt range of the palette rows
constexpr int kBottomColumn = 96;  // the trousers range
constexpr int kReversedRanges = 128;
constexpr int kColourRows = 64;
constexpr int kColourColumns = 256;
constexpr int kLevelNameChars = kClientLevelNameSize - 1;
constexpr int kRuleLength = 35;
constexpr int kRuleLeft = 29, kRuleMiddle = 30, kRuleRight = 31;  // the console's line-drawing characters
constexpr int kColouredText = 2;
constexpr int kGlowAnnouncesClass = -1;
constexpr const char* kCameraModel = "progs/fx_infocam.mdl";
// Seconds (some thirty years) past which a server's level time is no time at all.
constexpr double kMaxServerTime = 1e9;

struct message_row {
    int code;
    const char* name;  // printed by "cl_messages"; null for the codes the list does not name
    // Null marks a code that is known by number but not accepted; the main loop reports it as
    // illegible.
    void (*handler)();
};

// The StatUpdate function of the HUD program: looked up at the first change, called on later ones.
struct {
    // Kept apart from the function number so that a HUD program without the function, which leaves
    // 0, is not searched again at each change.
    bool looked_up = false;
    int function = 0;
} stat_hook;

// When the last keep-alive went out, on the clock of NET_RefreshTime rather than the frame clock,
// which stands still during loading.
double keepalive_last = 0;

// A scratch copy of the message being parsed while the keep-alive reads others into the buffer.
std::uint8_t keepalive_saved[kNetMessageSize];

// Callers store the new value in cl.stats first, so the HUD function finds it there; the argument
// is the number of the statistic, not its value.
void StatChanged(int stat) {
    if (!stat_hook.looked_up) {
        stat_hook.looked_up = true;
        stat_hook.function = CL_HudFunction("StatUpdate");
        return;
    }
    if (stat_hook.function) CL_CallHudFunction(stat_hook.function, static_cast<float>(stat));
}

const std::uint8_t* StandardColourMap() {
    return host_colormap;
}

bool DemoRewinding() {
    return cl_link.demoplayback && dem_rewind.value != 0;
}

// Entity 0 is the world and entities 1 to maxclients are the players, so entity 1 belongs to
// scoreboard slot 0.
bool IsPlayer(int number) {
    return number > 0 && number <= cl.maxclients;
}

void TranslateSkin(int number) {
    if (IsPlayer(number) && cl_hooks.translate_player_skin) cl_hooks.translate_player_skin(number - 1);
}

// A player number from a message: refused at or above the server's player count.
int PlayerSlot(const char* message) {
    // Comes back as -1 when the message has run out, which the lower bound refuses. Host_Error
    // does not return, so callers can index cl.scores with the result unchecked.
    const int slot = MSG_GetByte();
    if (slot < 0 || slot >= cl.maxclients || !cl.scores) Host_Error("%s", message);
    return slot;
}

void ReadVec3(Vec3& out) {
    for (int i = 0; i < 3; ++i) out[i] = MSG_GetCoord();
}

// The colour map that a colormap number selects; numbers past the players wrap around them.
const std::uint8_t* ColourMapFor(int value) {
    if (value <= 0 || cl.maxclients <= 0 || !cl.scores) return StandardColourMap();
    // With 4 players, 6 becomes 2 and selects scores[1], while 8 becomes 0 and falls to the
    // standard map on the next line. Without that second test the index would be -1.
    if (value > cl.maxclients) value %= cl.maxclients;
    if (value == 0) return StandardColourMap();
    return cl.scores[value - 1].translations;
}

void MarkLevelChanged() {
    // The cast drops the fraction, so a level left at 83.7 seconds is recorded as 83.
    cl.completed_time = static_cast<int>(cl.time);
    if (cl_hooks.recalc_view) cl_hooks.recalc_view();
}

void CenterPrint(const char* text) {
    if (cl_hooks.center_print) cl_hooks.center_print(text);
}

// ---- The server information. ----

// A failed server information ends the connection: what follows cannot be trusted as codes.
[[noreturn]] void RefuseServerInfo(const char* text) {
    // The text can hold a model name sent by the server, so it goes in as an argument; as the
    // format itself, a percent sign in the name would be interpreted.
    Host_Error("%s", text);
}

// Names of the server information, kept until the loads that follow them.
char model_names[kMaxPrecache][kModelNameSize];
// Both lists start at slot 1, so a name's slot is the number that later messages use for that
// model or sound, and slot 0 of these arrays stays unwritten.
char sound_names[kMaxPrecache][kModelNameSize];
// The precache name handled last while the server information is read and loaded.
const char* current_precache = nullptr;

// A rule across the console, then the level's title in coloured text.
void PrintLevelBanner() {
    // Two end characters, 35 middle ones and the terminator take 38 of the 39 bytes.
    char rule[kRuleLength + 4];
    int at = 0;
    rule[at++] = static_cast<char>(kRuleLeft);
    for (int i = 0; i < kRuleLength; ++i) rule[at++] = static_cast<char>(kRuleMiddle);
    rule[at++] = static_cast<char>(kRuleRight);
    rule[at] = 0;
    Con_Write("\n\n%s\n\n", rule);
    Con_Write("%c%s\n", kColouredText, cl.levelname);
}

// The model names up to the empty one; the first (the map) also loads its location file.
// Returns how many there are.
int ReadModelList() {
    int model_count = 0;
    for (;;) {
        const char* name = MSG_GetString();
        if (!name[0]) break;
        // Tested before the count is raised, so 0 here means the first name. A map named
        // maps/e1m1.bsp loses its folder and extension and asks for e1m1.loc; a first name outside
        // maps/ only clears the old locations.
        if (model_count == 0 && cl_loadlocs.value) {
            CL_ResetLocations();
            if (Com_StrCompareN(name, "maps/", 5) == 0) {
                char base[kModelNameSize];
                Com_CutExtension(name + 5, base, sizeof base);
                CL_LoadLocFile(Com_Format("%s.loc", base), true);
            }
        }
        // Raising the count before the test keeps slot 0 free and lets at most kMaxPrecache - 1
        // names in; the name that would land on index kMaxPrecache is refused before it is copied.
        if (++model_count == kMaxPrecache) RefuseServerInfo("Server sent too many model precaches\n");
        // The copy is needed because the next MSG_GetString reuses the reader's buffer, and
        // because the loads run only after both lists are read.
        Com_StrCopyTo(model_names[model_count], name);
        current_precache = model_names[model_count];
        Mod_KeepCached(model_names[model_count]);
    }
    return model_count;
}

// The sound names up to the empty one; returns how many there are.
int ReadSoundList() {
    int sound_count = 0;
    for (;;) {
        const char* name = MSG_GetString();
        if (!name[0]) break;
        // The same limit as for models: the last usable slot is kMaxPrecache - 1.
        if (++sound_count == kMaxPrecache) RefuseServerInfo("Server sent too many sound precaches\n");
        Com_StrCopyTo(sound_names[sound_count], name);
        current_precache = sound_names[sound_count];
        S_KeepSound(sound_names[sound_count]);
    }
    return sound_count;
}

// Loads every listed model (a missing one refuses the level) and sound, keeping the
// connection alive between files.
void LoadPrecaches(int model_count, int sound_count) {
    // Starts at 1 and includes model_count, matching the slots that ReadModelList filled.
    for (int i = 1; i <= model_count; ++i) {
        current_precache = model_names[i];
        cl.model_precache[i] = Mod_LoadByName(model_names[i], false);
        if (!cl.model_precache[i]) RefuseServerInfo(Com_Format("Model %s not found\n", model_names[i]));
        // Called once per file, since a single long gap without traffic could cost the connection.
        // It reads other packets into net_message but restores the message being parsed, so
        // ParseServerInfo can go on after the loads.
        CL_KeepaliveMessage();
    }

    for (int i = 1; i <= sound_count; ++i) {
        CL_KeepaliveMessage();
        current_precache = sound_names[i];
        // The result is stored unchecked, so unlike a missing model a missing sound does not
        // refuse the level; ParseStaticSound tests for a null entry for that reason.
        cl.sound_precache[i] = S_CacheSoundName(sound_names[i]);
    }
}

void ParseServerInfo() {
    Con_DevWrite("Serverinfo packet received.\n");
    // Runs before any field is read, so everything stored below lands in a cleared level. Moving
    // it down would wipe what was just parsed.
    CL_ResetLevelState();
    current_precache = nullptr;

    const int protocol = MSG_GetLong();
    if (protocol != kProtocolStandard)
        RefuseServerInfo(Com_Format("Server version %i, not %i compatible\n", protocol, kProtocolStandard));
    cl.protocol = kProtocolStandard;

    // The count bounds every later player index. It is checked before it sizes the scoreboard, and
    // both are set before any player message can pass PlayerSlot.
    const int players = MSG_GetByte();
    if (players < 1 || players > kMaxScoreboard)
        RefuseServerInfo(Com_Format("Bad maxclients (%u) from server\n", static_cast<unsigned>(players)));
    cl.maxclients = players;
    cl.scores = Hunk_AllocArray<scoreboard_t>(players, "scores");

    cl.gametype = static_cast<GameType>(MSG_GetByte());

    Com_StrCopyN(cl.levelname, MSG_GetString(), kLevelNameChars);
    // Ends the text by hand, so a title that fills all kLevelNameChars characters is still
    // terminated before the banner prints it.
    cl.levelname[kLevelNameChars] = 0;
    PrintLevelBanner();

    // Both lists are read to their ends before anything is loaded, so a truncated message is
    // refused without loading a single file from it.
    const int model_count = ReadModelList();
    if (cl_fxprog.value) CL_CallConsoleProgram("PrecacheClient");
    const int sound_count = ReadSoundList();
    // A message cut short inside the lists holds no usable level.
    if (msg_badread) Host_Error("CL_ParseServerMessage: Bad server message");
    LoadPrecaches(model_count, sound_count);

    // The first name in the list is the map, which ReadModelList put in slot 1; entity 0 stands
    // for the world and draws it.
    cl.worldmodel = cl.model_precache[1];
    cl_entities[0].model = cl.worldmodel;
    if (cl_hooks.new_map) cl_hooks.new_map();

    Con_Write("<-- protocol upgrade request\n");
    // Only queued here, after the loads, so the keep-alives sent between files do not carry it.
    // The session stays on the standard protocol until a version message reaches ParseVersion.
    MSG_PutByte(cl_link.message, Clc::StringCmd);
    MSG_PutString(cl_link.message, kProtocolUpgradeRequest);
    Hunk_Check();
    noclip_anglehack = false;
}

// ---- Entities. ----

void ReadOriginAndAngles(entity_baseline_t& out) {
    // Each axis sends its coordinate and then its angle; reading all three coordinates first would
    // take angle bytes for positions.
    for (int i = 0; i < 3; ++i) {
        out.origin[i] = MSG_GetCoord();
        out.angles[i] = MSG_GetAngle();
    }
}

// Model, frame, colormap and skin bytes, then origin and angles: baselines and static entities.
void ReadBaseline(entity_baseline_t& out) {
    out.modelindex = static_cast<std::uint16_t>(MSG_GetByte());
    out.frame = static_cast<std::uint16_t>(MSG_GetByte());
    // The signed fields keep the bit pattern only: a byte of 200 is stored as -56, and readers
    // cast through uint8_t to get 200 back. Without that cast a colormap or skin above 127 would
    // turn negative.
    out.colormap = static_cast<std::int8_t>(MSG_GetByte());
    out.skin = static_cast<std::int8_t>(MSG_GetByte());
    ReadOriginAndAngles(out);
}

modelslot_t* ModelNumbered(int number) {
    // Slot 0 and unfilled slots pass the range check, so callers must accept a null model.
    if (number < 0 || number >= kMaxPrecache) Host_Error("CL_ParseModel: bad modnum");
    return cl.model_precache[number];
}

// The update's bit word: the first byte and the further bytes its bits announce.
std::uint32_t ReadUpdateBits(int first_bits) {
    std::uint32_t bits = static_cast<std::uint32_t>(first_bits);
    // The order of these tests matters: each further byte is merged into bits before the next
    // test, so a bit that arrives in one byte can announce the byte after it.
    if (bits & UpdateBit::MoreBits) bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 8;
    if (bits & UpdateBit::Extend1) bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 16;
    if (bits & UpdateBit::Extend2) bits |= static_cast<std::uint32_t>(MSG_GetByte()) << 24;
    return bits;
}

// Origin and angles, axis by axis as they are sent; the previous ones move down a slot.
void ReadPlacement(clentity_t& entity, std::uint32_t bits) {
    const entity_baseline_t& base = entity.baseline;
    // Keeps the last two placements, newest in slot 0, so that the entity can be moved smoothly
    // between them; the shift must come before the new values are written.
    entity.msg_origins[1] = entity.msg_origins[0];
    entity.msg_angles[1] = entity.msg_angles[0];
    Vec3& origin = entity.msg_origins[0];
    Vec3& angles = entity.msg_angles[0];
    // A clear bit means the baseline value, not the previous one. Updates are differences from the
    // baseline, so a lost packet cannot leave an entity with a stale coordinate.
    origin.x = (bits & UpdateBit::Origin1) ? MSG_GetCoord() : base.origin.x;
    angles.x = (bits & UpdateBit::Angle1) ? MSG_GetAngle() : base.angles.x;
    origin.y = (bits & UpdateBit::Origin2) ? MSG_GetCoord() : base.origin.y;
    angles.y = (bits & UpdateBit::Angle2) ? MSG_GetAngle() : base.angles.y;
    origin.z = (bits & UpdateBit::Origin3) ? MSG_GetCoord() : base.origin.z;
    angles.z = (bits & UpdateBit::Angle3) ? MSG_GetAngle() : base.angles.z;
}

// Glow size and colour; a size of kGlowAnnouncesClass sends the engine class in the red word.
void ReadGlow(clentity_t& entity, std::uint32_t bits) {
    bool class_follows = false;
    entity.glow_size = 0;
    if (bits & UpdateBit::GlowSize) {
        const float size = MSG_GetFloat();
        // The marker is not kept as a size: glow_size stays 0 and only the meaning of the red word
        // changes.
        if (size == kGlowAnnouncesClass)
            class_follows = true;
        else
            entity.glow_size = size;
    }
    entity.glow_colour = Vec3();
    if (bits & UpdateBit::GlowRed) {
        const float value = MSG_GetFloat();
        // Converting a float outside the range of int is undefined, so such values become class 0,
        // and so does a NaN because it fails both comparisons. When no class is announced,
        // engine_class keeps its earlier value.
        if (class_follows)
            entity.engine_class = static_cast<EngineClass>(
                value > -2147483648.0f && value < 2147483648.0f ? static_cast<int>(value) : 0);
        else
            entity.glow_colour.x = value;
    }
    if (bits & UpdateBit::GlowGreen) entity.glow_colour.y = MSG_GetFloat();
    if (bits & UpdateBit::GlowBlue) entity.glow_colour.z = MSG_GetFloat();
}

void ParseEntityUpdate(int first_bits) {
    // The first entity update ends the connection sequence: there is no separate message for the
    // last step, so the stage is raised here and CL_SendSignonStage acts on it.
    if (cl_link.signon == Signon::Begin) {
        cl_link.signon = Signon::Done;
        CL_SendSignonStage();
    }

    const std::uint32_t bits = ReadUpdateBits(first_bits);
    const int number = (bits & UpdateBit::LongEntity) ? MSG_GetShort() : MSG_GetByte();
    clentity_t& entity = *CL_EntityNum(number);
    const entity_baseline_t& base = entity.baseline;

    // An entity missing from the last message starts its animation and trail afresh.
    bool forcelink = false;
    // mtime[1] is the time of the previous message. With messages at 10.0, 10.1 and 10.2, an
    // entity updated at 10.0 but not at 10.1 holds 10.0 while mtime[1] is 10.1, so it restarts at
    // 10.2. The exact comparison works because msgtime is a plain copy of mtime[0], which
    // ParseTime must have set before the entities are read.
    if (entity.msgtime != cl.mtime[1]) {
        forcelink = true;
        entity.frame_start_time = 0;
        entity.pose1 = entity.pose2 = 0;
        entity.fx_time = 0;
        entity.trail_strength = 9.0f;
    }
    entity.msgtime = cl.mtime[0];

    const int modnum = (bits & UpdateBit::Model) ? MSG_GetByte() : base.modelindex;
    modelslot_t* model = ModelNumbered(modnum);
    if (model != entity.model) {
        // The random phase is drawn only when the model changes, so an entity keeps its phase from
        // message to message. An entity that loses its model is placed afresh, not moved smoothly.
        entity.model = model;
        if (model)
            entity.syncbase = model->sync_type == kSyncRandom ? Math_Random01() : 0;
        else
            forcelink = true;
        TranslateSkin(number);
    }

    // Only the low byte of the frame; the high byte travels after the glow fields and is joined
    // further down.
    int frame = (bits & UpdateBit::Frame) ? MSG_GetByte() : (base.frame & 0xFF);

    const int colormap =
        (bits & UpdateBit::Colormap) ? MSG_GetByte() : static_cast<std::uint8_t>(base.colormap);
    entity.colormap = ColourMapFor(colormap);

    const int skin = (bits & UpdateBit::Skin) ? MSG_GetByte() : static_cast<std::uint8_t>(base.skin);
    if (skin != entity.skinnum) {
        entity.skinnum = skin;
        TranslateSkin(number);
    }

    entity.effects = (bits & UpdateBit::Effects) ? MSG_GetByte() : base.effects;
    ReadPlacement(entity, bits);
    entity.alpha = (bits & UpdateBit::Alpha) ? MSG_GetFloat() : 1.0f;
    entity.scale = (bits & UpdateBit::Scale) ? MSG_GetFloat() : 1.0f;
    ReadGlow(entity, bits);

    // The high byte is shifted above the low one: a low byte of 5 with a high byte of 1 gives
    // frame 261. If only one of the two is sent, the other comes from the baseline.
    frame |= ((bits & UpdateBit::FrameHigh) ? MSG_GetByte() : (base.frame >> 8) & 0xFF) << 8;
    entity.frame = frame;

    if (bits & UpdateBit::NoLerp) forcelink = true;
    // Writing the new placement into both slots leaves nothing to interpolate, so an entity that
    // reappears or jumps does not slide across the map from its old place. This has to follow
    // ReadPlacement, which fills slot 0.
    if (forcelink) {
        entity.msg_origins[1] = entity.origin = entity.msg_origins[0];
        entity.msg_angles[1] = entity.angles = entity.msg_angles[0];
    }
    entity.forcelink = forcelink ? 1 : 0;
}

void ParseBaseline() {
    clentity_t& entity = *CL_EntityNum(MSG_GetShort());
    ReadBaseline(entity.baseline);
    // The message carries neither value, so the entity starts opaque and at normal size.
    entity.alpha = 1.0f;
    entity.scale = 1.0f;
}

void ParseStatic(bool with_alpha) {
    // Checked before the slot is touched; the table is full when the count equals its size.
    if (cl.num_statics >= MAX_STATIC_ENTITIES) Host_Error("Too many static entities");
    const int index = cl.num_statics;
    clentity_t& entity = cl_static_entities[index];
    // The slot may still hold an entity from an earlier level, and ReadBaseline fills only some of
    // the fields.
    entity = clentity_t{};
    ReadBaseline(entity.baseline);
    const entity_baseline_t& base = entity.baseline;
    cl.num_statics++;

    entity.alpha = 1.0f;
    entity.scale = 1.0f;
    entity.model = ModelNumbered(base.modelindex);
    entity.frame = base.frame;
    entity.colormap = StandardColourMap();
    entity.skinnum = static_cast<std::uint8_t>(base.skin);
    entity.effects = base.effects;
    entity.origin = base.origin;
    entity.angles = base.angles;

    if (with_alpha) {
        const int alpha = MSG_GetByte();
        // An alpha byte of 0 stands for fully opaque, not invisible; 128 gives about 0.5 and 255
        // gives 1.
        entity.alpha = alpha == 0 ? 1.0f : static_cast<float>(alpha) / 255.0f;
    } else if (entity.model) {
        if (Com_StrCompare(entity.model->name, kCameraModel) == 0)
            Camera_AddPoint(entity.origin, entity.angles);
        // Turns each grass model by a random yaw from 0 to 99.9 degrees in steps of 0.1, so that
        // patches do not all face the same way. Only the entity's angles change, not its baseline.
        if (entity.model->effect == ModelEffect::Grass)
            entity.angles.y = static_cast<float>(std::rand() % 1000) * kStaticRandomYaw / 1000.0f;
    }
    // Comes last, when model, origin and angles have their final values.
    if (cl_hooks.add_efrags) cl_hooks.add_efrags(&entity);
}

// ---- The client data. ----

// Reads a byte statistic; the hook runs when it changed.
void ReadByteStat(int stat, bool present) {
    // A field left out means 0, not unchanged, so a statistic that drops to 0 needs no byte on the
    // wire and still triggers the hook.
    const int value = present ? MSG_GetByte() : 0;
    if (cl.stats[stat] != value) {
        cl.stats[stat] = value;
        StatChanged(stat);
    }
}

void ParseClientData() {
    // The sign of the short does no harm, as the value is only ever tested bit by bit.
    const int bits = MSG_GetShort();

    cl.viewheight =
        (bits & ClientDataBit::ViewHeight) ? static_cast<float>(MSG_GetChar()) : kDefaultViewHeight;
    cl.idealpitch = (bits & ClientDataBit::IdealPitch) ? static_cast<float>(MSG_GetChar()) : 0;

    cl.mvelocity[1] = cl.mvelocity[0];
    // Kick angle and velocity alternate axis by axis on the wire. Velocity travels as a signed
    // byte in units of 16, so 20 means 320 and the range is -2048 to 2032.
    for (int i = 0; i < 3; ++i) {
        cl.punchangle[i] = (bits & (ClientDataBit::Punch1 << i)) ? static_cast<float>(MSG_GetChar()) : 0;
        cl.mvelocity[0][i] =
            (bits & (ClientDataBit::Velocity1 << i)) ? static_cast<float>(MSG_GetChar() * kVelocityScale) : 0;
    }

    const int items = MSG_GetLong();
    if (cl.items != items) {
        // Stamps only items that were absent before: going from 0x1 to 0x5 sets the time of bit 2
        // and leaves bit 0 alone. The old value must stay in cl.items until the loop is done.
        for (int j = 0; j < 32; ++j)
            if ((items & (1u << j)) && !(cl.items & (1u << j)))
                cl.item_gettime[j] = static_cast<float>(cl.time);
        cl.items = items;
    }

    cl.onground = (bits & ClientDataBit::OnGround) ? 1 : 0;
    cl.inwater = (bits & ClientDataBit::InWater) ? 1 : 0;

    // Unlike the other statistics this one is not compared first: the hook runs for each message
    // that carries a frame, and does not run when the frame is reset to 0.
    if (bits & ClientDataBit::WeaponFrame) {
        cl.stats[Stat::WeaponFrame] = MSG_GetByte();
        StatChanged(Stat::WeaponFrame);
    } else {
        cl.stats[Stat::WeaponFrame] = 0;
    }
    ReadByteStat(Stat::Armor, bits & ClientDataBit::Armor);

    const int weapon = (bits & ClientDataBit::Weapon) ? MSG_GetByte() : 0;
    if (cl.stats[Stat::Weapon] != weapon) {
        cl.stats[Stat::Weapon] = weapon;
        StatChanged(Stat::Weapon);
        // Sits inside the change test, so the switch is considered once per weapon change and not
        // with each message; an impulse of 0 means no switch.
        if (cl_autoswitch.value) {
            if (const int impulse = CL_AutoSwitchImpulse())
                Cmd_RunLine(Com_Format("impulse %i\n", impulse), CmdSource::Command);
        }
    }

    const int health = MSG_GetShort();
    if (cl.stats[Stat::Health] != health) {
        cl.stats[Stat::Health] = health;
        StatChanged(Stat::Health);
        // Triggers see only real changes of health, and run after the new value is stored.
        CL_HealthTriggers(health);
    }

    ReadByteStat(Stat::Ammo, true);
    for (int stat = Stat::Shells; stat <= Stat::Cells; ++stat) ReadByteStat(stat, true);

    int active = MSG_GetByte();
    // Outside the standard game the byte is a bit number, not a mask: 5 becomes 1 << 5, which is
    // 32. Numbers of 32 and up give 0, because shifting by the width of the type is undefined.
    if (!com_standard_game) active = active < 32 ? static_cast<int>(1u << active) : 0;
    if (cl.stats[Stat::ActiveWeapon] != active) {
        cl.stats[Stat::ActiveWeapon] = active;
        StatChanged(Stat::ActiveWeapon);
    }
}

// ---- One handler per message code. ----

void ParseNop() {
    if (cl_link.signon < Signon::Done) Con_Write("<-- server to client keepalive\n");
}

void ParseDisconnect() {
    Host_EndGame("Server disconnected\n");
}

void ParseUpdateStat() {
    const int index = MSG_GetByte();
    const int value = MSG_GetLong();
    // Both fields are already read at this point, so an index outside the table is ignored without
    // losing the place of the next message.
    if (index < 0 || index >= MAX_CL_STATS) return;
    cl.stats[index] = value;
    StatChanged(index);
}

void ParseVersion() {
    const int version = MSG_GetLong();
    if (version == kProtocolStandard) {
        Con_Write("--> Standard Server proto\n");
    } else if (version == kProtocolCompact) {
        Con_Write("--> Server upgrade proto %d\n", version);
    } else {
        // An unknown version is skipped and cl.protocol keeps its value. This is the place where
        // the compact protocol can be taken up, since ParseServerInfo accepts the standard one
        // alone.
        return;
    }
    cl.protocol = version;
}

void ParseSetView() {
    const int view = MSG_GetShort();
    if (view < 0 || view >= MAX_EDICTS) Host_Error("svc_setview >= MAX_EDICTS\n");
    cl.viewentity = view;
}

void ParseSound() {
    CL_ParseStartSoundPacket(false);
}

void ParseTime() {
    const float time = MSG_GetFloat();
    // The client's clock follows the server's, and every timer and effect the client's.
    if (!(std::fabs(time) <= kMaxServerTime)) Host_Error("CL_ParseServerMessage: bad server time");
    // Shifts the times so that mtime[1] is the previous message's; ParseEntityUpdate relies on the
    // pair to notice entities that were left out.
    cl.mtime[1] = cl.mtime[0];
    cl.mtime[0] = time;
}

void ParsePrint() {
    const char* text = MSG_GetString();
    Con_WriteText(text);
    if (cl_triggers.value) CL_TextTriggers(text);
}

void ParseStuffText() {
    Cbuf_AddText(MSG_GetString());
}

void ParseSetAngle() {
    for (int i = 0; i < 3; ++i) cl.viewangles[i] = MSG_GetAngle();
}

void ParseServerInfoMessage() {
    ParseServerInfo();
    if (cl_hooks.recalc_view) cl_hooks.recalc_view();
}

void ParseLightStyle() {
    const int style = MSG_GetByte();
    if (style < 0 || style >= MAX_LIGHTSTYLES) Host_Error("svc_lightstyle > MAX_LIGHTSTYLES");
    lightstylerec_t& record = cl_lightstyle[style];
    Com_StrCopyTo(record.map, MSG_GetString());
    // Measured on the stored copy rather than on the received string, so the length always
    // describes what map holds.
    record.length = Com_StrLen(record.map);
}

void ParseUpdateName() {
    scoreboard_t& player = cl.scores[PlayerSlot("CL_ParseServerMessage: svc_updatename > cl.maxclients")];
    Com_StrCopyTo(player.name, MSG_GetString());
}

void ParseUpdateFrags() {
    scoreboard_t& player = cl.scores[PlayerSlot("CL_ParseServerMessage: svc_updatefrags > cl.maxclients")];
    player.frags = MSG_GetShort();
}

void ParseStopSound() {
    // The mask undoes the sign of the short, so entity numbers that reach the top bit stay
    // positive after the shift. The low bits are the channel and the rest is the entity.
    const int value = MSG_GetShort() & 0xFFFF;
    S_HaltEntitySound(value >> kSoundChannelBits, value & kMaxSoundChannel);
}

void ParseUpdateColors() {
    const int slot = PlayerSlot("CL_ParseServerMessage: svc_updatecolors > cl.maxclients");
    // Must be stored first, because CL_NewTranslation reads the colours back from the scoreboard.
    cl.scores[slot].colors = MSG_GetByte();
    CL_NewTranslation(slot);
}

void ParseDamage() {
    const int armour = MSG_GetByte();
    const int blood = MSG_GetByte();
    Vec3 from;
    ReadVec3(from);
    View_ParseDamage(armour, blood, from);
}

void ParseSpawnStatic() {
    ParseStatic(false);
}

void ParseTempEntity() {
    if (cl_hooks.parse_temp_entity) {
        cl_hooks.parse_temp_entity();
        return;
    }
    // Without the reader of these the rest of the message cannot be framed.
    msg_readcount = net_message.cursize;
}

void ParseSetPause() {
    cl.paused = MSG_GetByte();
}

void ParseSignonNum() {
    const int stage = MSG_GetByte();
    // Stages may be skipped but must rise, so a repeated or earlier one is an error.
    if (stage <= cl_link.signon || stage > Signon::Done)
        Host_Error("Received signon %i when at %i", stage, cl_link.signon);
    cl_link.signon = stage;
    CL_SendSignonStage();
    // Clears the statistics of the connection phase, so that the listing covers play and not the
    // large level-start messages.
    if (stage == Signon::Done) {
        std::memset(cl_message_counts, 0, sizeof cl_message_counts);
        std::memset(cl_message_bytes, 0, sizeof cl_message_bytes);
    }
}

void ParseCenterPrint() {
    CenterPrint(MSG_GetString());
}

void CountStat(int stat) {
    // A demo played backwards meets the same messages again, so each one takes back the kill or
    // secret it once added.
    cl.stats[stat] += DemoRewinding() ? -1 : 1;
}

void ParseKilledMonster() {
    CountStat(Stat::Monsters);
}

void ParseFoundSecret() {
    CountStat(Stat::Secrets);
}

void ParseStaticSound() {
    Vec3 origin;
    ReadVec3(origin);
    const int sound = MSG_GetByte();
    const int volume = MSG_GetByte();
    const int attenuation = MSG_GetByte();
    // Checked after all fields are read, so a bad number costs one sound and not the rest of the
    // message. Volume and attenuation go on as raw byte values, without the scaling that
    // CL_ParseStartSoundPacket applies.
    if (sound >= 0 && sound < kMaxPrecache && cl.sound_precache[sound])
        S_AddStaticSound(cl.sound_precache[sound], origin, static_cast<float>(volume),
                         static_cast<float>(attenuation));
}

void ParseIntermission() {
    cl.intermission = INTERMISSION_SCORES;
    MarkLevelChanged();
    CL_RunEventTrigger("f_mapend");
}

void ParseFinale() {
    cl.intermission = INTERMISSION_FINALE;
    MarkLevelChanged();
    // The text is part of the message and is read even when no center_print hook is set, since the
    // argument is evaluated before the call.
    CenterPrint(MSG_GetString());
}

void ParseCdTrack() {
    cl.cdtrack = MSG_GetByte();
    cl.looptrack = MSG_GetByte();
    // A forced track of -1 means none. The server's two bytes are read and stored either way;
    // forcing changes only what is played.
    const bool forced = (cl_link.demoplayback || cl_link.demorecording) && cl_link.forcetrack != -1;
    CDAudio_StartTrack(forced ? cl_link.forcetrack : cl.cdtrack, true);
}

void ParseSellScreen() {
    Cmd_RunLine("help", CmdSource::Command);
}

void ParseCutScene() {
    cl.intermission = INTERMISSION_CUTSCENE;
    MarkLevelChanged();
    CenterPrint(MSG_GetString());
}

// The HUD slot messages carry up to two strings: the first is copied out before the second
// reuses the reader's buffer.
// The start that both kinds of picture-slot messages share: tag, picture, x and y.
struct lmp_head {
    char tag[kMaxMessageString];
    char picture[kMaxMessageString];
    int x, y;
};

lmp_head ReadLmpHead() {
    lmp_head head;
    // Separate statements fix the order of the reads, and both strings are copied because later
    // reads reuse the reader's buffer.
    Com_StrCopyTo(head.tag, MSG_GetString());
    Com_StrCopyTo(head.picture, MSG_GetString());
    head.x = MSG_GetShort();
    head.y = MSG_GetShort();
    return head;
}

void CL_ReadShowLmp(int origin) {
    const lmp_head head = ReadLmpHead();
    if (cl_hooks.hud_show) cl_hooks.hud_show(origin, head.tag, head.picture, head.x, head.y);
}

void ParseShowLmpMessage() {
    // This message has no origin byte, so origin 0 is implied; the update message below sends one.
    CL_ReadShowLmp(0);
}

void CL_ReadHideLmp() {
    const char* tag = MSG_GetString();
    if (cl_hooks.hud_hide) cl_hooks.hud_hide(tag);
}

void ParseSkyBox() {
    const char* name = MSG_GetString();
    if (cl_hooks.set_sky_box) cl_hooks.set_sky_box(name);
}

void ParseChangeFov() {
    const int value = MSG_GetByte();
    // Only the number: the text keeps the player's own setting for the configuration.
    fov.value = static_cast<float>(value);
}

void ParseRexec() {
    Cmd_RunLine(MSG_GetString(), CmdSource::Command);
}

void ParseUpdateLmpMessage() {
    // The argument is evaluated before the call, so the origin byte is read ahead of the tag, as
    // the message sends it.
    CL_ReadShowLmp(MSG_GetByte());
}

void CL_ReadShowLmpExt(int origin) {
    const lmp_head head = ReadLmpHead();
    const int kind = MSG_GetByte();
    const int count = MSG_GetShort();
    const int step_x = MSG_GetShort();
    const int step_y = MSG_GetShort();
    // Start at the requested place, so the printed line has sensible numbers even when no hook
    // fills them in.
    int placed_x = head.x, placed_y = head.y;
    if (cl_hooks.hud_show_extended)
        cl_hooks.hud_show_extended(origin, head.tag, head.picture, head.x, head.y, kind, count, step_x,
                                   step_y, &placed_x, &placed_y);
    Con_Write(" x: %d, y: %d \n", placed_x, placed_y);
}

void CL_ReadShowLmpExtMessage() {
    CL_ReadShowLmpExt(MSG_GetByte());
}

void CL_ReadMoveLmp() {
    char tag[kMaxMessageString];
    Com_StrCopyTo(tag, MSG_GetString());
    // Here the origin follows the tag, unlike the messages that show a picture, where it comes
    // first.
    const int origin = MSG_GetByte();
    const int x = MSG_GetShort();
    const int y = MSG_GetShort();
    if (cl_hooks.hud_move) cl_hooks.hud_move(tag, origin, x, y);
}

void CL_ReadUpdateLmp() {
    char tag[kMaxMessageString];
    Com_StrCopyTo(tag, MSG_GetString());
    // The last string of the message, so it can stay in the reader's buffer; only the tag needed a
    // copy.
    const char* picture = MSG_GetString();
    if (cl_hooks.hud_change) cl_hooks.hud_change(tag, picture);
}

void ParseSpawnStaticAlpha() {
    ParseStatic(true);
}

void ParseSoundCompact() {
    CL_ParseStartSoundPacket(true);
}

// Rows must stand in code order, because RowFor uses the code as the index. Null names belong to
// codes that the listing prints without a name.
const message_row kMessageTable[] = {
    {Svc::Bad, "svc_bad", nullptr},
    {Svc::Nop, "svc_nop", ParseNop},
    {Svc::Disconnect, "svc_disconnect", ParseDisconnect},
    {Svc::UpdateStat, "svc_updatestat", ParseUpdateStat},
    {Svc::Version, "svc_version", ParseVersion},
    {Svc::SetView, "svc_setview", ParseSetView},
    {Svc::Sound, "svc_sound", ParseSound},
    {Svc::Time, "svc_time", ParseTime},
    {Svc::Print, "svc_print", ParsePrint},
    {Svc::StuffText, "svc_stufftext", ParseStuffText},
    {Svc::SetAngle, "svc_setangle", ParseSetAngle},
    {Svc::ServerInfo, "svc_serverinfo", ParseServerInfoMessage},
    {Svc::LightStyle, "svc_lightstyle", ParseLightStyle},
    {Svc::UpdateName, "svc_updatename", ParseUpdateName},
    {Svc::UpdateFrags, "svc_updatefrags", ParseUpdateFrags},
    {Svc::ClientData, "svc_clientdata", ParseClientData},
    {Svc::StopSound, "svc_stopsound", ParseStopSound},
    {Svc::UpdateColors, "svc_updatecolors", ParseUpdateColors},
    {Svc::Particle, "svc_particle", R_FxReadParticleMessage},
    {Svc::Damage, "svc_damage", ParseDamage},
    {Svc::SpawnStatic, "svc_spawnstatic", ParseSpawnStatic},
    {Svc::SpawnBinary, "OBSOLETE svc_spawnbinary", nullptr},
    {Svc::SpawnBaseline, "svc_spawnbaseline", ParseBaseline},
    {Svc::TempEntity, "svc_temp_entity", ParseTempEntity},
    {Svc::SetPause, "svc_setpause", ParseSetPause},
    {Svc::SignonNum, "svc_signonnum", ParseSignonNum},
    {Svc::CenterPrint, "svc_centerprint", ParseCenterPrint},
    {Svc::KilledMonster, "svc_killedmonster", ParseKilledMonster},
    {Svc::FoundSecret, "svc_foundsecret", ParseFoundSecret},
    {Svc::SpawnStaticSound, "svc_spawnstaticsound", ParseStaticSound},
    {Svc::Intermission, "svc_intermission", ParseIntermission},
    {Svc::Finale, "svc_finale", ParseFinale},
    {Svc::CdTrack, "svc_cdtrack", ParseCdTrack},
    {Svc::SellScreen, "svc_sellscreen", ParseSellScreen},
    {Svc::CutScene, "svc_cutscene", ParseCutScene},
    {Svc::ShowLmp, "svc_showlmp", ParseShowLmpMessage},
    {Svc::HideLmp, "svc_hidelmp", CL_ReadHideLmp},
    {Svc::SkyBox, "svc_skybox", ParseSkyBox},
    {Svc::ChangeFov, "svc_changefov", ParseChangeFov},
    {Svc::Rexec, "svc_rexec", ParseRexec},
    {Svc::MoveLmp, "svc_movelmp", nullptr},
    {Svc::UpdateLmp, "svc_updatelmp", ParseUpdateLmpMessage},
    {Svc::ShowLmpExtended, "svc_spawnstatic", CL_ReadShowLmpExtMessage},
    {Svc::PlaceLmp, nullptr, CL_ReadMoveLmp},
    {Svc::ChangeLmpPicture, nullptr, CL_ReadUpdateLmp},
    {Svc::SpawnStaticAlpha, nullptr, ParseSpawnStaticAlpha},
    {Svc::SoundCompact, nullptr, ParseSoundCompact},
};
// Catches a missing or extra row while building. Two rows in the wrong order pass it, and RowFor
// then returns null for those codes at run time.
static_assert(sizeof kMessageTable / sizeof kMessageTable[0] == Svc::kLast + 1, "one row per code");

const message_row* RowFor(int code) {
    if (code < 0 || code > Svc::kLast) return nullptr;
    const message_row& row = kMessageTable[code];
    return row.code == code ? &row : nullptr;
}

// Holds the message being parsed while the keep-alive reads others into the same buffer.
struct saved_message {
    int size, readcount, badread;
    // There is only one copy buffer, so two of these must not be alive at once: the second would
    // overwrite the message the first is holding.
    saved_message() : size(net_message.cursize), readcount(msg_readcount), badread(msg_badread) {
        std::memcpy(keepalive_saved, net_message.data, static_cast<std::size_t>(size));
    }
    // Bytes, size, position and error flag all go back together. The main loop's byte counts also
    // depend on this, since they subtract positions taken before and after the handler.
    ~saved_message() {
        std::memcpy(net_message.data, keepalive_saved, static_cast<std::size_t>(size));
        net_message.cursize = size;
        msg_readcount = readcount;
        msg_badread = badread;
    }
    saved_message(const saved_message&) = delete;
    saved_message& operator=(const saved_message&) = delete;
};

}  // namespace

const char* CL_CurrentPrecacheName() {
    // Points into the name arrays, so it stays valid after loading and then still gives the last
    // name handled; it is null until the first name of a level is read.
    return current_precache;
}

const char* CL_MessageName(int code) {
    const message_row* row = RowFor(code);
    return row ? row->name : nullptr;
}

clentity_t* CL_EntityNum(int number) {
    if (number < 0 || number >= MAX_EDICTS) Host_Error("CL_EntityNum: %i is an invalid number", number);
    // Fills the gap up to the requested number so that every entity below num_entities has a
    // colour map. With 10 entities in use, asking for 12 prepares 10, 11 and 12 and leaves the
    // count at 13.
    while (cl.num_entities <= number) {
        cl_entities[cl.num_entities].colormap = StandardColourMap();
        cl.num_entities++;
    }
    return &cl_entities[number];
}

void CL_ParseServerMessage() {
    if (cl_shownet.value == 1)
        Con_Write("%i ", net_message.cursize);
    else if (cl_shownet.value == 2)
        Con_Write("------------------\n");

    // Cleared for each message, so the player counts as standing only if client data in this
    // message says so.
    cl.onground = 0;
    MSG_StartReading();
    for (;;) {
        // Readers flag a read past the end rather than stopping, so a handler that ran short is
        // caught here, before its successor's code is read.
        if (msg_badread) Host_Error("CL_ParseServerMessage: Bad server message");
        const int start = msg_readcount;
        const int code = MSG_GetByte();
        // The end of the message. It must be tested before the signal bit, because -1 has all bits
        // set and would pass for an entity update.
        if (code == -1) return;
        if (code & UpdateBit::Signal) {
            ParseEntityUpdate(code & 0x7F);
            continue;
        }
        const message_row* row = RowFor(code);
        if (!row || !row->handler) {
            Con_Write("CL_ParseServerMessage: Illegible server message\n");
            Con_Write("message: %i\n", code);
            continue;
        }
        // Entity updates leave the loop body earlier and so are not in these counts. The byte
        // total includes the code itself, as start was taken before it was read.
        cl_message_counts[code]++;
        row->handler();
        cl_message_bytes[code] += msg_readcount - start;
    }
}

void CL_ParseStartSoundPacket(bool compact) {
    int entity = 0, channel = 0, volume = kDefaultSoundVolume;
    float attenuation = kDefaultSoundAttenuation;
    int sound = 0;
    // The compact form sends only the sound number and the origin; entity, channel, volume and
    // attenuation keep the defaults above.
    if (compact) {
        sound = MSG_GetByte();
    } else {
        const int mask = MSG_GetByte();
        if (mask & SoundBit::Volume) volume = MSG_GetByte();
        if (mask & SoundBit::Attenuation) attenuation = static_cast<float>(MSG_GetByte()) * kAttenuationScale;
        // Masked to 16 bits before the shift for the same reason as in ParseStopSound; it also
        // means entity cannot be negative, so the check below needs only an upper bound.
        const int value = MSG_GetShort() & 0xFFFF;
        entity = value >> kSoundChannelBits;
        channel = value & kMaxSoundChannel;
        sound = MSG_GetByte();
    }
    Vec3 origin;
    ReadVec3(origin);
    if (entity >= MAX_EDICTS) Host_Error("CL_ParseStartSoundPacket: ent = %i", entity);
    // An unknown sound is dropped quietly, after the origin has been read, so the next message
    // still starts in the right place.
    if (sound < 0 || sound >= kMaxPrecache) return;
    if (cl_hooks.start_sound)
        cl_hooks.start_sound(entity, channel, cl.sound_precache[sound], origin,
                             static_cast<float>(volume) / 255.0f, attenuation);
}

void CL_NewTranslation(int slot) {
    if (slot < 0 || slot >= cl.maxclients || !cl.scores)
        Host_Error("CL_NewTranslation: slot > cl.maxclients");
    scoreboard_t& player = cl.scores[slot];
    const std::uint8_t* source = StandardColourMap();
    std::uint8_t* dest = player.translations;
    if (source)
        std::memcpy(dest, source, kTranslationSize);
    else
        for (int i = 0; i < kTranslationSize; ++i) dest[i] = static_cast<std::uint8_t>(i & 0xFF);
    if (cl_hooks.translate_player_skin) cl_hooks.translate_player_skin(slot);

    // The high four bits of colors pick the shirt and the low four the trousers, each as the first
    // column of a range of 16. For 0x4D, top is 64 and bottom is 208.
    const int top = player.colors & 0xF0;
    const int bottom = (player.colors & 0x0F) << 4;
    for (int row = 0; row < kColourRows; ++row) {
        std::uint8_t* line = dest + row * kColourColumns;
        const std::uint8_t* from = (source ? source : dest) + row * kColourColumns;
        std::uint8_t copy[kColourColumns];
        // Without a standard map, from and line are the same row. The copy keeps the trousers from
        // reading shirt columns that have just been replaced, as would happen with bottom equal to
        // 16.
        std::memcpy(copy, from, kColourColumns);
        for (int j = 0; j < kTranslatedColumns; ++j) {
            // Ranges from 128 up are stored in the opposite direction and are read backwards. With
            // top at 64, column 16 takes entry 64; with bottom at 208, column 96 takes entry 223
            // and column 111 takes entry 208.
            line[kTopColumn + j] =
                top < kReversedRanges ? copy[top + j] : copy[top + kTranslatedColumns - 1 - j];
            line[kBottomColumn + j] =
                bottom < kReversedRanges ? copy[bottom + j] : copy[bottom + kTranslatedColumns - 1 - j];
        }
    }
}

void CL_KeepaliveMessage() {
    const bool local = core_hooks.server_active && core_hooks.server_active();
    // A server in this process or a demo has no remote end that could time out.
    if (local || cl_link.demoplayback) return;

    {
        // The inner block ends its life before the sending part, so the interrupted message is
        // back in place by then.
        saved_message saved;
        // Empties the queue of waiting packets. During loading only one-byte nops are acceptable;
        // anything else would have to be parsed against tables that are still being filled, so it
        // ends the connection.
        for (;;) {
            const int result = CL_GetMessage();
            if (result == kDemoNothing) break;
            if (result == kDemoLost) Host_Error("CL_KeepaliveMessage: CL_GetMessage failed");
            if (result == kDemoReliable) Host_Error("CL_KeepaliveMessage: received a message");
            MSG_StartReading();
            if (net_message.cursize != 1 || MSG_GetByte() != Svc::Nop)
                Host_Error("CL_KeepaliveMessage: datagram wasn't a nop");
        }
    }

    // Loading does not advance the frame clock, so this reads the network's.
    const double now = NET_RefreshTime();
    // Called after every file but sends at most once per interval, so a run of small files does
    // not flood the server.
    if (now - keepalive_last < kClientKeepaliveSeconds) return;
    keepalive_last = now;
    Con_Write("--> client to server keepalive\n");
    MSG_PutByte(cl_link.message, Clc::Nop);
    NET_SendMessage(cl_link.netcon, cl_link.message);
    // Emptied once sent, so that anything queued along with the nop does not go out a second time.
    SZ_Empty(cl_link.message);
}

void CL_MessagesCmd() {
    for (int code = 0; code <= Svc::kLast; ++code) {
        if (!cl_message_counts[code]) continue;
        const char* name = CL_MessageName(code);
        // Bytes are shown in units of 1024, so 1536 bytes print as 1.50k.
        Con_Write("%d:%s: %d msgs: %0.2fk\n", code, name ? name : "", cl_message_counts[code],
                  cl_message_bytes[code] / 1024.0);
    }
}
