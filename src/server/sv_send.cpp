// End of a server frame: frags, broadcasts, each client's datagram and reliable message, and
// the per-entity pass that follows.
#include "server/sv_send.h"

#include "assets/model.h"
#include "core/args.h"
#include "core/console.h"
#include "core/files.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/terminal.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/sv_user.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/vm/progs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

cvar_rec mod_showbbox("mod_showbbox", "0");
// The value 2 is what turns on the random flies effect in SV_EntityFrameUpdate.
cvar_rec r_efflies("r_efflies", "2", CVAR_ARCHIVE);
cvar_rec mod_mousehud("mod_mousehud", "0");
// A hook may be left unset; the code here tests each one before calling it.
sv_send_hooks_t sv_send_hooks;

namespace {

// Longest silence, in seconds, toward a client that is still connecting and has nothing queued.
constexpr double kKeepaliveSeconds = 5.0;
// An origin component within this distance of the baseline is not sent.
constexpr float kOriginTolerance = 0.1f;
constexpr float kTranslucentAlpha = 0.3f;
// This is 1 / 255: a render amount of 255 becomes opaque and 128 about half translucent.
constexpr float kRenderAmountScale = 0.003921569f;
constexpr float kMaxScale = 4.0f;
constexpr float kMaxGlowSize = 1024.0f;
// Stands in the glow size slot to say that the next value is an engine class rather than a colour.
constexpr float kEngineClassGlow = -1.0f;
constexpr float kFatVisDistance = 8.0f;
// Velocity goes out in steps of 16 units so that it fits a signed byte: 320 is sent as 20, and the
// range reaches about 2000 units per second either way.
constexpr int kVelocityScale = 16;
constexpr int kFirstLongEntity = 256;  // numbers from here on take two bytes
constexpr int kEffectsMuzzleFlash = 2;
constexpr int kEffectsFlies = 1;
constexpr int kFadeMarker = 23;
constexpr float kFadeStep = 0.01f;
constexpr float kFadeEnd = 0.02f;
// Scales the random number for the flies effect. With the threshold of 2, values up to 131 pass,
// since 131 gives 1.999 and 132 gives 2.014.
constexpr float kFliesScale = 0.015259255f;
constexpr float kFliesThreshold = 2.0f;
constexpr int kItems2Shift = 23;
constexpr int kServerFlagsShift = 28;
// Room thresholds of a client datagram below which less important entities are left out.
constexpr int kRoomLight = 16;
constexpr int kRoomHeavy = 8;
constexpr int kRoomCritical = 6;
// The largest entity update: four bit bytes, number, five bytes, six coordinates and angles,
// six floats and the frame's high byte.
constexpr int kMaxEntityUpdate = 4 + 2 + 5 + 9 + 24 + 1;

// The fat visibility set of the client being served.
int fatbytes = 0;
// Filled by BuildFatPvs and read by TouchesVisibleLeaf, so it is valid just until the next
// client's entities are written.
std::uint8_t fatpvs[kVisRowSize];

// Pointer states of picture-model entities for the pointer test.
enum PointerCode : int {
    kPointerEnter = 1,
    kPointerStay = 2,
    kPointerPress = 3,
    kPointerRelease = 4,
    kPointerLeave = 5
};
// Pointer state from the previous frame, indexed by entity number. SV_PointerHitEntity compares
// against it to tell entering from staying and a press from a held button.
std::uint8_t pointer_over[kMaxEdicts];
std::uint8_t pointer_pressed[kMaxEdicts];
int sv_pointer_buttons = 0;  // no part of the engine sets them

void AddToFatPvs(const Vec3& point, mnode_t* node) {
    modelslot_t* world = sv.worldmodel;
    // Follows one side of the tree in the loop and recurses just where the point lies within 8
    // units of a plane. A distance of 20 takes the front child alone; a distance of 5 takes both.
    while (node) {
        if (Mod_IsLeaf(node)) {
            const std::uint8_t* bits = Mod_LeafVisBits(reinterpret_cast<mleaf_t*>(node), world);
            // Rows are combined, so the set covers whatever can be seen from any leaf near the
            // point. An entity therefore does not vanish when the eye sits close to a leaf
            // boundary.
            for (int i = 0; i < fatbytes; ++i) fatpvs[i] |= bits[i];
            return;
        }
        const mplane_t& plane = *node->plane;
        const float d = Dot(point, plane.normal) - plane.dist;
        if (d > kFatVisDistance) {
            node = node->children[0];
        } else if (d < -kFatVisDistance) {
            node = node->children[1];
        } else {
            AddToFatPvs(point, node->children[0]);
            node = node->children[1];
        }
    }
}

void BuildFatPvs(const Vec3& point) {
    // Rounds up to whole bytes with some to spare: 100 leaves give 131 >> 3 = 16 bytes, or 128
    // bits. The cap keeps the clearing and the combining inside the array.
    fatbytes = (sv.worldmodel->numleafs + 31) >> 3;
    if (fatbytes > kVisRowSize) fatbytes = kVisRowSize;
    std::memset(fatpvs, 0, static_cast<std::size_t>(fatbytes));
    if (sv.worldmodel->nodes) AddToFatPvs(point, sv.worldmodel->nodes);
}

bool TouchesVisibleLeaf(const edict* entity) {
    for (int i = 0; i < entity->num_leafs; ++i) {
        const int leaf = entity->leafnums[i];
        // Negative numbers and leaves beyond the built set are skipped, which keeps the read
        // inside the row. Leaf 13 is bit 5 of byte 1.
        if (leaf < 0 || (leaf >> 3) >= fatbytes) continue;
        if (fatpvs[leaf >> 3] & (1 << (leaf & 7))) return true;
    }
    return false;
}

const char* StringField(const edict* entity, EntityField word) {
    const char* text = PR_StringOrNull(entity->get_int(word));
    return text ? text : "";
}

modelslot_t* ModelOf(const edict* entity) {
    const int index = PR_FloatToInt(entity->get_float(EntityField::ModelIndex));
    // Index 0 stands for no model. The table entry itself can be null as well, so callers have to
    // test the result.
    if (index <= 0 || index >= kMaxModels) return nullptr;
    return sv.models[index];
}

bool IsPictureModel(const edict* entity) {
    const modelslot_t* model = ModelOf(entity);
    return model && model->type == ModelType::Picture;
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Whether a nearly full datagram leaves this entity out.
bool DroppedForRoom(const edict* entity, int room) {
    const char* classname = StringField(entity, EntityField::ClassName);
    // The three thresholds are nested: with 5 bytes left all three tests apply, with 10 just the
    // first. Passing them does not promise a place, as the finished update must still fit.
    if (room < kRoomLight) {
        Con_Write("packet overflow\n");
        const char* model = StringField(entity, EntityField::Model);
        if (*model && (std::strcmp(classname, "spike") == 0 || StartsWith(model, "progs/zom") ||
                       StartsWith(model, "progs/gib")))
            return true;
    }
    if (room < kRoomHeavy) {
        Con_Write("packet overflow..heavy level\n");
        if (!*classname) return true;
    }
    if (room < kRoomCritical) {
        const MoveType type = SV_MoveTypeOf(entity);
        if (type == MoveType::Fly || type == MoveType::Bounce) return true;
    }
    return false;
}

void ShowBoundingBox(const edict* entity) {
    // Lines need a local display and the drawing hook, so a dedicated server draws nothing.
    if (sys_dedicated || !sv_send_hooks.red_line) return;
    const Vec3 lo = entity->get_vector(EntityField::AbsMin);
    const Vec3 hi = entity->get_vector(EntityField::AbsMax);
    Vec3 corner[8];
    for (int i = 0; i < 8; ++i)
        corner[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
    // Each edge joins two corners that differ in one axis.
    for (int i = 0; i < 8; ++i)
        for (int axis = 1; axis < 8; axis <<= 1)
            if (!(i & axis)) sv_send_hooks.red_line(corner[i], corner[i | axis]);
}

// Whether the entity is left out of this client's datagram before any room is counted.
bool HiddenFrom(const edict* entity, const edict* player, int player_value) {
    // The player's own entity passes before the other tests, so it is sent even without a model.
    // The client needs its position in any case.
    if (entity == player) return false;
    if (!entity->get_float(EntityField::ModelIndex)) return true;
    if (!*StringField(entity, EntityField::Model)) return true;
    // Both fields hold an entity reference in the program's own form, which is why they are
    // compared with the converted player value and not with an entity number.
    if (pr_ext.nodrawtoclient && entity->get_extension_int(pr_ext.nodrawtoclient) == player_value)
        return true;
    if (pr_ext.drawonlytoclient) {
        const int only = entity->get_extension_int(pr_ext.drawonlytoclient);
        // Zero means no restriction; any other value limits the entity to that one player.
        if (only && only != player_value) return true;
    }
    // Pictures are placed by screen position, as the pointer test shows, so the visibility of
    // world leaves says nothing about them.
    if (IsPictureModel(entity)) return false;
    return !TouchesVisibleLeaf(entity);
}

bool IsTranslucentClass(EngineClass type) {
    return type == EngineClass::Glass || type == EngineClass::Ice || type == EngineClass::WaterWall;
}

// How an entity is drawn beyond its baseline: translucency, size and glow.
struct entity_look {
    float alpha = 1.0f;
    float scale = 1.0f;
    float glow[4] = {0, 0, 0, 0};  // size, red, green, blue
    bool glows = false;
};

// The look from the engine class and the program's extension fields; false when the entity is
// not sent at all (an alpha below 0).
bool EntityLook(const edict* entity, entity_look& look) {
    look.alpha = IsTranslucentClass(entity->engine_class) ? kTranslucentAlpha : 1.0f;
    // Later sources win: the class default gives way to the alpha field when the program defines
    // it, and a render amount other than 0 replaces both. The negative test comes between them, so
    // a render amount cannot bring back an entity hidden by its alpha.
    if (pr_ext.alpha) look.alpha = entity->get_extension(pr_ext.alpha);
    if (look.alpha < 0) return false;
    if (pr_ext.renderamt) {
        const float amount = entity->get_extension(pr_ext.renderamt);
        if (amount) look.alpha = amount * kRenderAmountScale;
    }

    // Large values are cut to the maximum here. A scale of 0 or less passes through and makes
    // BuildEntityUpdate leave the scale out.
    if (pr_ext.scale) look.scale = entity->get_extension(pr_ext.scale);
    if (look.scale > kMaxScale) look.scale = kMaxScale;

    float* glow = look.glow;
    if (pr_ext.glow_size) glow[0] = entity->get_extension(pr_ext.glow_size);
    if (glow[0] > kMaxGlowSize) glow[0] = kMaxGlowSize;
    if (pr_ext.glow_red) glow[1] = entity->get_extension(pr_ext.glow_red);
    if (pr_ext.glow_green) glow[2] = entity->get_extension(pr_ext.glow_green);
    if (pr_ext.glow_blue) glow[3] = entity->get_extension(pr_ext.glow_blue);
    // An engine class takes over the glow values: the size slot gets the marker and the red slot
    // the class number. Green and blue keep what the program gave.
    if (entity->engine_class != EngineClass::None) {
        glow[0] = kEngineClassGlow;
        glow[1] = static_cast<float>(static_cast<int>(entity->engine_class));
    }
    look.glows = entity->engine_class != EngineClass::None || glow[0] >= 0 || glow[0] == kEngineClassGlow;
    return true;
}

// One entity's update: what changed since its baseline, and the values to send.
struct entity_update {
    int number = 0;
    std::uint32_t bits = 0;
    Vec3 origin, angles;
    int modelindex = 0, frame = 0, colormap = 0, skin = 0, effects = 0;
    entity_look look;
};

constexpr std::uint32_t kOriginBits[3] = {UpdateBit::Origin1, UpdateBit::Origin2, UpdateBit::Origin3};
constexpr std::uint32_t kAngleBits[3] = {UpdateBit::Angle1, UpdateBit::Angle2, UpdateBit::Angle3};

// The bits of an update against the entity's baseline; false when the entity is not sent.
bool BuildEntityUpdate(int number, const edict* entity, entity_update& update) {
    if (!EntityLook(entity, update.look)) return false;
    const edict_baseline& base = entity->baseline;
    std::uint32_t bits = 0;
    update.number = number;
    update.origin = entity->get_vector(EntityField::Origin);
    update.angles = entity->get_vector(EntityField::Angles);
    for (int i = 0; i < 3; ++i) {
        // Differences are taken against the fixed baseline, not against the last update sent. A
        // lost datagram therefore needs no repair, and slow movement cannot build up unnoticed
        // beyond the tolerance.
        const float moved = update.origin[i] - base.origin[i];
        if (moved < -kOriginTolerance || moved > kOriginTolerance) bits |= kOriginBits[i];
        if (update.angles[i] != base.angles[i]) bits |= kAngleBits[i];
    }
    if (SV_MoveTypeOf(entity) == MoveType::Step) bits |= UpdateBit::NoLerp;
    update.colormap = PR_FloatToInt(entity->get_float(EntityField::Colormap));
    update.skin = PR_FloatToInt(entity->get_float(EntityField::Skin));
    update.frame = PR_FloatToInt(entity->get_float(EntityField::Frame));
    update.effects = PR_FloatToInt(entity->get_float(EntityField::Effects));
    update.modelindex = PR_FloatToInt(entity->get_float(EntityField::ModelIndex));
    if (update.colormap != base.colormap) bits |= UpdateBit::Colormap;
    if (update.skin != base.skin) bits |= UpdateBit::Skin;
    if (update.frame != base.frame) bits |= UpdateBit::Frame;
    if (update.effects != base.effects) bits |= UpdateBit::Effects;
    if (update.modelindex != base.modelindex) bits |= UpdateBit::Model;

    const entity_look& look = update.look;
    if (look.alpha < 1) bits |= UpdateBit::Alpha;
    if (look.scale > 0 && look.scale <= kMaxScale) bits |= UpdateBit::Scale;
    if (look.glows) bits |= UpdateBit::kGlowAll;
    // The frame is sent in two parts. Frame 300 is 1 * 256 + 44, so 44 goes into the ordinary
    // frame byte and 1 into this one; frames below 256 with such a baseline do without it.
    if (((update.frame >> 8) & 0xFF) != ((base.frame >> 8) & 0xFF)) bits |= UpdateBit::FrameHigh;
    if (number >= kFirstLongEntity) bits |= UpdateBit::LongEntity;
    // These flags announce further bit bytes, so they are set after all other bits are known. With
    // bit 17 as the highest, Extend1 and MoreBits are added and three bit bytes go out.
    if (bits > 0xFFFFFF) bits |= UpdateBit::Extend2;
    if (bits > 0xFFFF) bits |= UpdateBit::Extend1;
    if (bits > 0xFF) bits |= UpdateBit::MoreBits;
    update.bits = bits;
    return true;
}

void PutEntityUpdate(sizebuf& out, const entity_update& update) {
    const std::uint32_t bits = update.bits;
    // The reader has just the bits to tell which fields follow, so the order of the writes below
    // is part of the protocol. Changing it here means changing the reader too.
    MSG_PutByte(out, static_cast<int>((bits & 0xFF) | UpdateBit::Signal));
    if (bits & UpdateBit::MoreBits) MSG_PutByte(out, static_cast<int>((bits >> 8) & 0xFF));
    if (bits & UpdateBit::Extend1) MSG_PutByte(out, static_cast<int>((bits >> 16) & 0xFF));
    if (bits & UpdateBit::Extend2) MSG_PutByte(out, static_cast<int>((bits >> 24) & 0xFF));
    if (bits & UpdateBit::LongEntity)
        MSG_PutShort(out, update.number);
    else
        MSG_PutByte(out, update.number);
    if (bits & UpdateBit::Model) MSG_PutByte(out, update.modelindex);
    if (bits & UpdateBit::Frame) MSG_PutByte(out, update.frame);
    if (bits & UpdateBit::Colormap) MSG_PutByte(out, update.colormap);
    if (bits & UpdateBit::Skin) MSG_PutByte(out, update.skin);
    if (bits & UpdateBit::Effects) MSG_PutByte(out, update.effects);
    // Origin and angle alternate axis by axis; they are not two separate groups.
    for (int i = 0; i < 3; ++i) {
        if (bits & kOriginBits[i]) MSG_PutCoord(out, update.origin[i]);
        if (bits & kAngleBits[i]) MSG_PutAngle(out, update.angles[i]);
    }
    if (bits & UpdateBit::Alpha) MSG_PutFloat(out, update.look.alpha);
    if (bits & UpdateBit::Scale) MSG_PutFloat(out, update.look.scale);
    // One bit stands for all four glow floats, so size and colours are sent together or not at
    // all.
    if (bits & UpdateBit::GlowSize) {
        for (float value : update.look.glow) MSG_PutFloat(out, value);
    }
    if (bits & UpdateBit::FrameHigh) MSG_PutByte(out, (update.frame >> 8) & 0xFF);
}

// Writes one entity's update into `out`; false when the entity is not sent at all.
bool WriteEntityUpdate(int number, const edict* entity, sizebuf& out) {
    entity_update update;
    if (!BuildEntityUpdate(number, entity, update)) return false;
    PutEntityUpdate(out, update);
    return true;
}

void BroadcastFrags() {
    for (int i = 0; i < svs.maxclients; ++i) {
        svclient& changed = svs.clients[i];
        if (!changed.player) continue;
        const int frags = PR_FloatToInt(changed.player->get_float(EntityField::Frags));
        // Compares whole numbers, so a score is sent once when it changes and not again in later
        // frames. The old value is updated after the inner loop, when all active clients have the
        // change queued.
        if (changed.old_frags == frags) continue;
        for (int j = 0; j < svs.maxclients; ++j) {
            svclient& client = svs.clients[j];
            if (!client.active) continue;
            MSG_PutByte(client.message, Svc::UpdateFrags);
            MSG_PutByte(client.message, i);
            MSG_PutShort(client.message, frags);
        }
        changed.old_frags = frags;
    }
    for (int j = 0; j < svs.maxclients; ++j) {
        svclient& client = svs.clients[j];
        if (client.active) SZ_Append(client.message, sv.reliable_datagram.data, sv.reliable_datagram.cursize);
    }
    // Emptied after the loop, because all active clients must get the same shared data first.
    SZ_Empty(sv.reliable_datagram);
}

// The spawned client's datagram; false when it could not be sent.
bool SendClientDatagram(svclient& client) {
    std::uint8_t storage[kMaxDatagram];
    sizebuf message;
    SZ_Attach(message, storage, sizeof storage);
    MSG_PutByte(message, Svc::Time);
    MSG_PutFloat(message, static_cast<float>(sv.time));
    SV_WriteClientData(client.player, message);
    SV_WriteEntityUpdates(client.player, message);
    // The shared datagram comes last and is added whole or not at all, so a frame crowded with
    // entities loses these broadcasts rather than cutting one in half.
    if (message.cursize + sv.datagram.cursize < message.maxsize)
        SZ_Append(message, sv.datagram.data, sv.datagram.cursize);
    return NET_SendUnreliable(client.netconnection, message) != -1;
}

bool SendNop(svclient& client) {
    std::uint8_t storage[4];
    sizebuf message;
    SZ_Attach(message, storage, sizeof storage);
    MSG_PutChar(message, Svc::Nop);
    const bool sent = NET_SendUnreliable(client.netconnection, message) != -1;
    // Restarts the keepalive interval, so the next empty message is at least five seconds away.
    client.last_message = host_realclock;
    return sent;
}

int LowestBitNumber(int value) {
    // Turns a single-bit weapon value into its position: 32 gives 5. With several bits set the
    // lowest counts.
    for (int bit = 0; bit < 32; ++bit)
        if (value & (1 << bit)) return bit;
    return 0;  // no weapon: the reader still takes one byte
}

void RunEntityFunction(edict* entity, EntityField word, int code) {
    const int function = entity->get_int(word);
    if (!function) return;
    // The program function receives the pointer code through the trace fraction global, as these
    // functions take no arguments. Zero in the field means there is nothing to run.
    PR_GlobalFloat(GlobalWord::TraceFraction) = static_cast<float>(code);
    PR_GlobalInt(GlobalWord::Self) = EDICT_TO_PROG(entity);
    PR_GlobalInt(GlobalWord::Other) = EDICT_TO_PROG(EDICT_NUM(0));
    PR_ExecuteProgram(function);
}

}  // namespace

void SV_RegisterSendVariables() {
    Cvar_RegisterVariable(&mod_showbbox);
    Cvar_RegisterVariable(&r_efflies);
    Cvar_RegisterVariable(&mod_mousehud);
}

// Several independent reasons are enough: more than one player in the menu setting, a dedicated
// server, a demo in use or a running server. An unset hook counts as no.
bool SV_NeedsNetMessages() {
    if (sv_send_hooks.menu_maxplayers && sv_send_hooks.menu_maxplayers() > 1) return true;
    if (sys_dedicated) return true;
    if (sv_send_hooks.demo_active && sv_send_hooks.demo_active()) return true;
    return sv.active != 0;
}

void SV_WriteClientData(edict* player, sizebuf& message) {
    const float taken = player->get_float(EntityField::DamageTaken);
    const float saved = player->get_float(EntityField::DamageSaved);
    if (taken || saved) {
        const edict* inflictor = PROG_TO_EDICT(player->get_int(EntityField::DamageInflictor));
        const Vec3 source = SV_EntityCentre(inflictor);
        MSG_PutByte(message, Svc::Damage);
        MSG_PutByte(message, PR_FloatToInt(saved));
        MSG_PutByte(message, PR_FloatToInt(taken));
        for (int i = 0; i < 3; ++i) MSG_PutCoord(message, source[i]);
        // Damage is cleared once written, so hits add up between frames and are reported a single
        // time.
        player->set_float(EntityField::DamageTaken, 0);
        player->set_float(EntityField::DamageSaved, 0);
    }

    // The pitch function takes no argument and works on served_player, so the player is put there
    // for the call and the former value restored. It has to run before the ideal pitch is read
    // below.
    edict* const previous = served_player;
    served_player = player;
    SV_ComputeIdealPitch();
    served_player = previous;

    if (player->get_float(EntityField::FixAngle)) {
        const Vec3 angles = player->get_vector(EntityField::Angles);
        MSG_PutByte(message, Svc::SetAngle);
        for (int i = 0; i < 3; ++i) MSG_PutAngle(message, angles[i]);
        // A one-time request: without the reset, the view would be forced to these angles in each
        // following frame.
        player->set_float(EntityField::FixAngle, 0);
    }

    const Vec3 view_offset = player->get_vector(EntityField::ViewOffset);
    const Vec3 punch = player->get_vector(EntityField::PunchAngle);
    const Vec3 velocity = player->get_vector(EntityField::Velocity);
    const float ideal_pitch = player->get_float(EntityField::IdealPitch);
    const float weapon_frame = player->get_float(EntityField::WeaponFrame);
    const float armor = player->get_float(EntityField::ArmorValue);

    // These two bits are always set because the items and the weapon model are always written
    // below. Other bits mark values that are left out while they have their usual value.
    int bits = ClientDataBit::Items | ClientDataBit::Weapon;
    if (view_offset.z != kDefaultViewHeight) bits |= ClientDataBit::ViewHeight;
    if (ideal_pitch) bits |= ClientDataBit::IdealPitch;
    for (int i = 0; i < 3; ++i) {
        // Shifting the first bit by the axis relies on the three punch bits, and likewise the
        // three velocity bits, being adjacent.
        if (punch[i]) bits |= ClientDataBit::Punch1 << i;
        if (velocity[i]) bits |= ClientDataBit::Velocity1 << i;
    }
    // On ground and in water are carried by the bits alone; no value follows for them.
    if (player->has_flag(EntityFlag::OnGround)) bits |= ClientDataBit::OnGround;
    if (player->get_float(EntityField::WaterLevel) >= 2) bits |= ClientDataBit::InWater;
    if (weapon_frame) bits |= ClientDataBit::WeaponFrame;
    if (armor) bits |= ClientDataBit::Armor;

    // The upper bits of the item word are shared. With the second item field its bit 0 lands on
    // bit 23; otherwise the server flags go in from bit 28, so flags of 3 set bits 28 and 29.
    int items = PR_FloatToInt(player->get_float(EntityField::Items));
    if (pr_ext.items2)
        items |= PR_FloatToInt(player->get_extension(pr_ext.items2)) << kItems2Shift;
    else
        items |= PR_FloatToInt(PR_GlobalFloat(GlobalWord::ServerFlags)) << kServerFlagsShift;

    MSG_PutByte(message, Svc::ClientData);
    MSG_PutShort(message, bits);
    if (bits & ClientDataBit::ViewHeight) MSG_PutChar(message, PR_FloatToInt(view_offset.z));
    if (bits & ClientDataBit::IdealPitch) MSG_PutChar(message, PR_FloatToInt(ideal_pitch));
    for (int i = 0; i < 3; ++i) {
        if (bits & (ClientDataBit::Punch1 << i)) MSG_PutChar(message, PR_FloatToInt(punch[i]));
        if (bits & (ClientDataBit::Velocity1 << i))
            MSG_PutChar(message, PR_FloatToInt(velocity[i] / kVelocityScale));
    }
    MSG_PutLong(message, items);
    if (bits & ClientDataBit::WeaponFrame) MSG_PutByte(message, PR_FloatToInt(weapon_frame));
    if (bits & ClientDataBit::Armor) MSG_PutByte(message, PR_FloatToInt(armor));
    MSG_PutByte(message, SV_ModelIndex(StringField(player, EntityField::WeaponModel)));
    MSG_PutShort(message, PR_FloatToInt(player->get_float(EntityField::Health)));
    MSG_PutByte(message, PR_FloatToInt(player->get_float(EntityField::CurrentAmmo)));
    MSG_PutByte(message, PR_FloatToInt(player->get_float(EntityField::AmmoShells)));
    MSG_PutByte(message, PR_FloatToInt(player->get_float(EntityField::AmmoNails)));
    MSG_PutByte(message, PR_FloatToInt(player->get_float(EntityField::AmmoRockets)));
    MSG_PutByte(message, PR_FloatToInt(player->get_float(EntityField::AmmoCells)));
    const int weapon = PR_FloatToInt(player->get_float(EntityField::Weapon));
    // Outside the standard game weapon bits can be too large for a byte, so the bit number is sent
    // instead: 4096 goes out as 12.
    MSG_PutByte(message, com_standard_game ? weapon : LowestBitNumber(weapon));
}

void SV_WriteEntityUpdates(edict* player, sizebuf& message) {
    // Visibility is taken from the eyes, not from the origin, which can lie in another leaf.
    BuildFatPvs(player->get_vector(EntityField::Origin) + player->get_vector(EntityField::ViewOffset));
    const int player_value = EDICT_TO_PROG(player);

    std::uint8_t storage[kMaxEntityUpdate + 8];
    sizebuf update;
    for (int e = 1; e < pr_edicts.count; ++e) {
        edict* entity = EDICT_NUM(e);
        if (entity->free) continue;
        if (HiddenFrom(entity, player, player_value)) continue;

        const int room = message.maxsize - message.cursize;
        // The test for room comes before the update is built, so a nearly full datagram gives up
        // less important entities first and keeps its last bytes for others.
        if (room < kRoomLight && DroppedForRoom(entity, room)) continue;
        if (mod_showbbox.value) ShowBoundingBox(entity);

        SZ_Attach(update, storage, sizeof storage);
        // Built in a separate buffer, so its size is known before the client's message is touched.
        if (!WriteEntityUpdate(e, entity, update)) continue;
        // What does not fit whole is left out of this frame: half an update would corrupt
        // everything after it.
        if (update.cursize > message.maxsize - message.cursize) continue;
        SZ_Append(message, update.data, update.cursize);
    }
}

void SV_SendAllClientMessages() {
    BroadcastFrags();

    for (int i = 0; i < svs.maxclients; ++i) {
        // SV_RemoveClient takes no client, so the current one is named through this global. It is
        // cleared after the loop so that later code does not act on the last slot.
        host_client = &svs.clients[i];
        svclient& client = *host_client;
        if (!client.active) continue;

        if (client.spawned) {
            if (!SendClientDatagram(client)) {
                SV_RemoveClient(true);
                continue;
            }
        } else if (!client.sendsignon) {
            // This client is still connecting and no reliable message is due, so all it may need
            // is a sign of life. With sendsignon set, the branch is skipped and the reliable part
            // below runs.
            if (host_realclock - client.last_message > kKeepaliveSeconds && !SendNop(client))
                SV_RemoveClient(true);
            continue;
        }

        // A reliable message that grew past what a driver carries cannot be delivered.
        if (client.message.overflowed || client.message.cursize > NET_MAXMESSAGE) {
            SV_RemoveClient(true);
            client.message.overflowed = 0;
            continue;
        }
        if (!client.message.cursize && !client.dropasap) continue;
        // If the connection is still busy, the message stays queued and can grow until a later
        // frame sends it. That is why its size is checked above.
        if (!NET_ReadyToSend(client.netconnection)) continue;
        if (client.dropasap) {
            // An ordered drop passes false, while the broken connections handled here pass true.
            SV_RemoveClient(false);
            continue;
        }
        if (NET_SendMessage(client.netconnection, client.message) == -1) SV_RemoveClient(true);
        SZ_Empty(client.message);
        client.last_message = host_realclock;
        // One signon message is sent per request; after this the client gets just keepalives until
        // the flag is set again or it has spawned.
        client.sendsignon = false;
    }
    host_client = nullptr;

    // Must follow the sending loop: it removes the muzzle flash, which all clients have to be
    // offered first.
    SV_EntityFrameUpdate();
}

void SV_PointerHitEntity(edict* entity) {
    const int number = NUM_FOR_EDICT(entity);
    const Vec3 origin = entity->get_vector(EntityField::Origin);
    const Vec3 absmax = entity->get_vector(EntityField::AbsMax);
    const float x = static_cast<float>(sv_pointer_x), y = static_cast<float>(sv_pointer_y);
    // The rectangle starts at the origin and uses the absolute maximum as its size, edges
    // excluded. Origin (100, 50) with a maximum of (64, 32) covers x between 100 and 164 and y
    // between 50 and 82.
    const bool over = x > origin.x && x < origin.x + absmax.x && y > origin.y && y < origin.y + absmax.y;
    const bool pressed = over && (sv_pointer_buttons & 1);
    if (over)
        RunEntityFunction(entity, EntityField::Touch, pointer_over[number] ? kPointerStay : kPointerEnter);
    if (pressed && !pointer_pressed[number]) RunEntityFunction(entity, EntityField::Use, kPointerPress);
    // Pressed requires the pointer to be over the entity, so sliding off with the button held
    // counts as a release, and that is reported before the leave.
    if (!pressed && pointer_pressed[number]) RunEntityFunction(entity, EntityField::Use, kPointerRelease);
    if (!over && pointer_over[number]) RunEntityFunction(entity, EntityField::Touch, kPointerLeave);
    // Stored after the calls, which still need the previous state to choose their codes.
    pointer_over[number] = over;
    pointer_pressed[number] = pressed;
}

void SV_EntityFrameUpdate() {
    for (int e = 1; e < pr_edicts.count; ++e) {
        edict* entity = EDICT_NUM(e);
        if (entity->free) continue;
        const int effects = PR_FloatToInt(entity->get_float(EntityField::Effects));
        // The flash lasts one frame: the program sets it, the clients get it, and this removes
        // that bit alone, so effects of 6 become 4.
        entity->set_float(EntityField::Effects, static_cast<float>(effects & ~kEffectsMuzzleFlash));

        if (entity->get_float(EntityField::FadeMode) == kFadeMarker && pr_ext.alpha) {
            const float alpha = entity->get_extension(pr_ext.alpha);
            // An alpha of 0 counts as not yet started and begins the fade at 1. From there 0.01
            // goes off per frame, and after about 98 frames the entity is freed.
            if (alpha == 0) {
                entity->set_extension(pr_ext.alpha, 1.0f);
            } else if (alpha > kFadeEnd) {
                entity->set_extension(pr_ext.alpha, alpha - kFadeStep);
            } else {
                ED_Release(entity);
                // The entity is gone, so the remaining steps must not touch its fields.
                continue;
            }
        }

        if (pr_ext.autoanimagic) {
            const float first = entity->get_extension(pr_ext.autoanimagic);
            if (first) {
                const int low = pr_ext.autoanimagic_lowframe
                                    ? PR_FloatToInt(entity->get_extension(pr_ext.autoanimagic_lowframe))
                                    : 0;
                const float frame = entity->get_float(EntityField::Frame);
                // Counts the frame down and jumps back to the first value at the low end. With
                // first 9 and low 5 the frames run 9, 8, 7, 6, 5 and then 9 again.
                entity->set_float(EntityField::Frame, low < frame ? frame - 1 : first);
            }
        }

        if (r_efflies.value == 2 && entity->get_float(EntityField::Health) < 0) {
            const int r = Math_Rand15();
            if (r * kFliesScale < kFliesThreshold) {
                // Effects are read again because the muzzle flash was removed above. The flies bit
                // is not cleared here, so a dead entity that was picked once keeps it.
                const int now = PR_FloatToInt(entity->get_float(EntityField::Effects));
                entity->set_float(EntityField::Effects, static_cast<float>(now | kEffectsFlies));
            }
        }

        // Comes last because it can run program functions, which may change the entity in ways the
        // earlier steps do not expect.
        if (mod_mousehud.value && IsPictureModel(entity)) SV_PointerHitEntity(entity);
    }
}
