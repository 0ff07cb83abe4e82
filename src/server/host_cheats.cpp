// Cheat commands on the served player and on the program's current entity, and the model viewer.
#include "server/host_cheats.h"

#include "assets/alias_k1.h"
#include "assets/model.h"
#include "core/args.h"
#include "core/cmd.h"
#include "core/console.h"
#include "core/cvar.h"
#include "net/protocol.h"
#include "server/host_commands.h"
#include "server/server.h"
#include "server/sv_phys.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Runs the cheats a player types for himself, the ones that act on whichever entity the game
// program is working on, and the commands that steer a test model on the map. Player cheats get
// their target from CheatPlayer, which forwards a locally typed command and yields the served
// player once the command runs for a client. Entity cheats go through CheatEntity or ProgramSelf
// to the program's self global. A handler stops when its helper returns null, so the rules for
// refusing live in the helpers. Changes are written straight into entity fields, as floats even
// where these hold bits or enum values.
bool noclip_anglehack = false;

namespace {

// Bits of the items word that "give" sets.
constexpr int kFirstWeaponBit = 1;  // "2" is the first weapon that can be given
constexpr int kItemGrenadeLauncher = ItemMask(ItemBit::GrenadeLauncher);  // "6" of the second add-on pack
constexpr int kItemProximityGun = ItemMask(ItemBit::TavrenicProximity);   // "6a" of the second add-on pack
constexpr int kItemLaserCannon = ItemMask(ItemBit::TavrenicLaser);        // "9" of the second add-on pack
constexpr int kItemMjolnir = ItemMask(ItemBit::TavrenicMjolnir);          // "0" of the second add-on pack
constexpr float kAddonWeaponLimit = 64;  // weapons above this use the first pack's alternative ammunition
constexpr float kCheatJumpSpeed = 500;
constexpr float kGameSpyHealth = -300;
constexpr float kQuarterTurn = 90, kFullTurn = 360;  // degrees of the turning cheat

// The served player for a player cheat, or null when the cheat goes elsewhere or is refused.
edict* CheatPlayer() {
    // A command typed here is only passed on, so the caller gets null and must do nothing. The
    // player and deathmatch checks below apply when the command arrives from a client.
    if (Cmd_Source() == CmdSource::Command) {
        Cmd_SendToServer();
        return nullptr;
    }
    if (!host_client || !host_client->active || !served_player) return nullptr;
    if (PR_GlobalFloat(GlobalWord::Deathmatch) != 0) return nullptr;
    return served_player;
}

// The entity that the program's "self" global names; null without a level or when the global
// holds no entity offset.
edict* ProgramSelf() {
    if (!sv.active || !pr_edicts.base || pr_edicts.stride <= 0) return nullptr;
    // The global holds an offset from the start of the entity array, not an index. With a stride
    // of 1000, the value 3000 names entity 3, while 3500 falls inside an entity and is refused, as
    // is an offset at or past the entity count.
    const int value = PR_GlobalInt(GlobalWord::Self);
    if (value < 0 || value % pr_edicts.stride != 0 || value / pr_edicts.stride >= pr_edicts.count)
        return nullptr;
    return EDICT_NUM(value / pr_edicts.stride);
}

// The program's current entity for the entity cheats: null without a level, in deathmatch, or
// when the global holds no in-use entity.
edict* CheatEntity() {
    // This repeats the test in ProgramSelf because the deathmatch global is read before that call,
    // and the program's data may be read only once a level is up.
    if (!sv.active || !pr_edicts.base || pr_edicts.stride <= 0) return nullptr;
    if (PR_GlobalFloat(GlobalWord::Deathmatch) != 0) return nullptr;
    edict* ent = ProgramSelf();
    return ent && !ent->free ? ent : nullptr;
}

// Gives an empty string instead of null for an entity without a name, so callers can pass the
// result to strcmp or a %s format directly.
const char* NameOf(const edict* ent) {
    const char* name = PR_StringOrNull(ent->get_int(EntityField::NetName));
    return name ? name : "";
}

// Flips a bit of the flags word; true when it is now set.
bool ToggleFlag(edict* player, EntityFlag flag) {
    if (player->has_flag(flag)) {
        player->clear_flag(flag);
        return false;
    }
    player->set_flag(flag);
    return true;
}

// The items field is a float that carries a bit mask, so it is converted to int, merged and
// converted back. With 1 stored and 16 added it becomes 17; adding a bit that is already set
// changes nothing. A float keeps integers exact only within 24 significant bits, so the span from
// the lowest to the highest set bit must stay within that.
void AddItems(edict* player, int bits) {
    const int items = PR_FloatToInt(player->get_float(EntityField::Items)) | bits;
    player->set_float(EntityField::Items, static_cast<float>(items));
}

// Expects a word that starts with a digit. The second pack's digits are tried first because there
// "6", "9" and "0" mean other items than the plain shift would give.
void GiveWeapon(edict* player, const char* word) {
    const char c = word[0];
    if (com_addon2) {
        if (c == '6') {
            AddItems(player, word[1] == 'a' ? kItemProximityGun : kItemGrenadeLauncher);
            return;
        }
        if (c == '9') {
            AddItems(player, kItemLaserCannon);
            return;
        }
        if (c == '0') {
            AddItems(player, kItemMjolnir);
            return;
        }
    }
    // Each digit from "2" up selects the next bit: "2" gives 1 << 0 = 1, "3" gives 2 and "6" gives
    // 1 << 4 = 16. The test keeps "0" and "1" from producing a negative shift count.
    if (c >= '2') AddItems(player, kFirstWeaponBit << (c - '2'));
}

// Ammunition of the first add-on pack: the pack's own field when the program has it, and the
// standard count only while the current weapon is of the kind (`alternative`: above the limit).
void GiveAddonAmmo(edict* player, int extension, EntityField count, bool alternative, float value) {
    // An extension of zero means that the loaded program lacks the field, so the write is skipped.
    if (extension) player->set_extension(extension, value);
    // The two kinds share one standard count, which therefore has to show the kind the current
    // weapon uses. Weapon 64 still counts as normal and 128 as alternative, so giving lava nails
    // while weapon 64 is held fills only the pack's own field.
    const bool high = player->get_float(EntityField::Weapon) > kAddonWeaponLimit;
    if (high == alternative) player->set_float(count, value);
}

// The amount replaces the old count and is not added to it. The letters l, m and p work only with
// the first add-on pack; an unknown letter, or the terminator of an empty word, changes nothing.
void GiveAmmo(edict* player, char c, float v) {
    const bool pack = com_addon1 != 0;
    switch (c) {
        case 's':
            if (pack && pr_ext.ammo_shells1) player->set_extension(pr_ext.ammo_shells1, v);
            player->set_float(EntityField::AmmoShells, v);
            break;
        case 'n':
            if (pack)
                GiveAddonAmmo(player, pr_ext.ammo_nails1, EntityField::AmmoNails, false, v);
            else
                player->set_float(EntityField::AmmoNails, v);
            break;
        case 'l':
            if (pack) GiveAddonAmmo(player, pr_ext.ammo_lava_nails, EntityField::AmmoNails, true, v);
            break;
        case 'r':
            if (pack)
                GiveAddonAmmo(player, pr_ext.ammo_rockets1, EntityField::AmmoRockets, false, v);
            else
                player->set_float(EntityField::AmmoRockets, v);
            break;
        case 'm':
            if (pack) GiveAddonAmmo(player, pr_ext.ammo_multi_rockets, EntityField::AmmoRockets, true, v);
            break;
        case 'c':
            if (pack)
                GiveAddonAmmo(player, pr_ext.ammo_cells1, EntityField::AmmoCells, false, v);
            else
                player->set_float(EntityField::AmmoCells, v);
            break;
        case 'p':
            if (pack) GiveAddonAmmo(player, pr_ext.ammo_plasma, EntityField::AmmoCells, true, v);
            break;
        case 'h':
            player->set_float(EntityField::Health, v);
            break;
        default:
            break;
    }
}

// The lowest-numbered entity of class "viewthing", or null (with the message).
edict* FindViewthing() {
    if (sv.active && pr_edicts.base) {
        for (int n = 0; n < pr_edicts.count; ++n) {
            edict* ent = EDICT_NUM(n);
            // Freed slots stay in the array and may hold old field values, so they are passed over
            // before the class name is read.
            if (ent->free) continue;
            const char* classname = PR_StringOrNull(ent->get_int(EntityField::ClassName));
            if (classname && std::strcmp(classname, "viewthing") == 0) return ent;
        }
    }
    Con_Write("No viewthing on map\n");
    return nullptr;
}

// The model that the client shows for the viewthing: the client's table, or the server's
// (the same indices) on a host without a client.
modelslot_t* ViewthingModel(const edict* ent) {
    const int index = PR_FloatToInt(ent->get_float(EntityField::ModelIndex));
    // The index comes from a float field that the program can set to anything, so it is checked
    // before either table is used.
    if (index < 0 || index >= kMaxModels) return nullptr;
    if (hostcmd_hooks.model_at) return hostcmd_hooks.model_at(index);
    return sv.models[index];
}

// Gives 0 for a model without frames, so that callers clamping to it never store -1.
int LastFrame(const modelslot_t* model) {
    return model->frame_count > 0 ? model->frame_count - 1 : 0;
}

// Prints only for a loaded alias model in the K1 format, since the extra data is cast to that mesh
// layout. The frame is checked again against the mesh's own count before it indexes the name
// table.
void PrintFrameName(modelslot_t* model, int frame) {
    if (model->needs_load || model->type != ModelType::Alias || model->alias_format != AliasFormat::K1)
        return;
    const aliasmesh_t* mesh = static_cast<const aliasmesh_t*>(Mod_Extradata(model));
    if (!mesh || frame < 0 || frame >= mesh->numframes) return;
    Con_Write("frame %i: %s\n", frame, Alias_Frames(mesh)[frame].name);
}

// Moves the viewthing by the given number of frames and stops at both ends without wrapping. With
// 6 frames, stepping forward from 5 stays at 5, and stepping back from 0 stays at 0.
void StepFrame(int step) {
    edict* ent = FindViewthing();
    if (!ent) return;
    modelslot_t* model = ViewthingModel(ent);
    if (!model) return;
    int frame = PR_FloatToInt(ent->get_float(EntityField::Frame)) + step;
    if (frame > LastFrame(model)) frame = LastFrame(model);
    if (frame < 0) frame = 0;
    ent->set_float(EntityField::Frame, static_cast<float>(frame));
    PrintFrameName(model, frame);
}

}  // namespace

void Host_GodCmd() {
    edict* player = CheatPlayer();
    if (!player) return;
    Con_Write(ToggleFlag(player, EntityFlag::GodMode) ? "godmode ON\n" : "godmode OFF\n");
}

void Host_NotargetCmd() {
    edict* player = CheatPlayer();
    if (!player) return;
    Con_Write(ToggleFlag(player, EntityFlag::NoTarget) ? "notarget ON\n" : "notarget OFF\n");
}

// Turning the cheat off always goes back to walking, whatever the movement type was before it was
// turned on. The global flag is switched together with the field.
void Host_NoclipCmd() {
    edict* player = CheatPlayer();
    if (!player) return;
    if (SV_MoveTypeOf(player) == MoveType::NoClip) {
        player->set_float(EntityField::MoveType, static_cast<float>(MoveType::Walk));
        noclip_anglehack = false;
        Con_Write("noclip OFF\n");
    } else {
        player->set_float(EntityField::MoveType, static_cast<float>(MoveType::NoClip));
        noclip_anglehack = true;
        Con_Write("noclip ON\n");
    }
}

// The state is read from the movement type itself, so a second "fly" finds Fly and returns the
// player to walking.
void Host_FlyCmd() {
    edict* player = CheatPlayer();
    if (!player) return;
    if (SV_MoveTypeOf(player) == MoveType::Fly) {
        player->set_float(EntityField::MoveType, static_cast<float>(MoveType::Walk));
        Con_Write("flymode OFF\n");
    } else {
        player->set_float(EntityField::MoveType, static_cast<float>(MoveType::Fly));
        Con_Write("flymode ON\n");
    }
}

// The first character picks the branch: "give 6" goes to the weapons and "give s 50" sets the
// shells to 50. A missing or non-numeric amount is read by atoi as 0, and weapons ignore the
// amount.
void Host_GiveCmd() {
    edict* player = CheatPlayer();
    if (!player) return;
    const char* word = Cmd_ArgAt(1);
    const float v = static_cast<float>(std::atoi(Cmd_ArgAt(2)));
    if (word[0] >= '0' && word[0] <= '9')
        GiveWeapon(player, word);
    else
        GiveAmmo(player, word[0], v);
}

// Health goes up by one per call, except for two player names that get a fixed value instead. The
// comparison is exact, including upper and lower case.
void Host_CheatmeCmd() {
    edict* ent = CheatEntity();
    if (!ent) return;
    const char* name = NameOf(ent);
    Con_Write("Cheater! %s\n", name);
    if (std::strcmp(name, "GameSpy") == 0)
        ent->set_float(EntityField::Health, kGameSpyHealth);
    else if (std::strcmp(name, "Wendlecot") == 0)
        ent->set_float(EntityField::Health, 1);
    else
        ent->set_float(EntityField::Health, ent->get_float(EntityField::Health) + 1);
}

void Host_CheatJumpCmd() {
    edict* ent = CheatEntity();
    if (!ent) return;
    Con_Write("Cheater! %s\n", NameOf(ent));
    Vec3 velocity = ent->get_vector(EntityField::Velocity);
    // Only the vertical part is replaced, so the entity keeps its horizontal speed, and repeated
    // calls do not add up beyond 500.
    velocity.z = kCheatJumpSpeed;
    ent->set_vector(EntityField::Velocity, velocity);
}

// One command both stores and uses a spot, and the three cvars are its only memory. While all of
// them are zero, the call saves the present origin; once any is set, the call moves the entity
// there. The spot stays stored until Host_TeleclearCmd zeroes it, so it can be used again and
// again.
void Host_TelecheatCmd() {
    edict* ent = CheatEntity();
    if (!ent) return;
    if (telecheat_x.value != 0 || telecheat_y.value != 0 || telecheat_z.value != 0) {
        // Written straight into the entity: the next move relinks it.
        ent->set_vector(EntityField::Origin, {telecheat_x.value, telecheat_y.value, telecheat_z.value});
        Con_Write("[%s] Teleported! %f %f %f\n", NameOf(ent), telecheat_x.value, telecheat_y.value,
                  telecheat_z.value);
        return;
    }
    Con_Write("[%s] Drop teleport landing!\n", NameOf(ent));
    const Vec3 origin = ent->get_vector(EntityField::Origin);
    char text[64];
    std::snprintf(text, sizeof text, "%f", origin.x);
    Cvar_Set("telecheat_x", text);
    std::snprintf(text, sizeof text, "%f", origin.y);
    Cvar_Set("telecheat_y", text);
    std::snprintf(text, sizeof text, "%f", origin.z);
    Cvar_Set("telecheat_z", text);
}

void Host_TeleclearCmd() {
    // The entity itself is not needed; the call only applies the same conditions as the other
    // entity cheats.
    if (!CheatEntity()) return;
    Cvar_Set("telecheat_x", "0");
    Cvar_Set("telecheat_y", "0");
    Cvar_Set("telecheat_z", "0");
}

// Uses ProgramSelf and not CheatEntity, so deathmatch does not stop it. A yaw of 300 becomes 390
// and wraps to 30, while 270 becomes 360 and is kept because the test is strict. The same yaw goes
// into view and body so that both face one way.
void Host_Rotate90Cmd() {
    edict* self = ProgramSelf();
    if (!self) return;
    Vec3 view = self->get_vector(EntityField::ViewAngles);
    float yaw = view[YAW] + kQuarterTurn;
    if (yaw > kFullTurn) yaw -= kFullTurn;
    view[YAW] = yaw;
    self->set_vector(EntityField::ViewAngles, view);
    Vec3 angles = self->get_vector(EntityField::Angles);
    angles[YAW] = yaw;
    self->set_vector(EntityField::Angles, angles);
    self->set_float(EntityField::FixAngle, 1);
}

// The model is loaded before anything is changed, so a failed load leaves the viewthing as it was.
// The frame goes back to 0 because the old number may not exist in the new model. The entity keeps
// its model index; the hook replaces what that index stands for.
void Host_ViewmodelCmd() {
    edict* ent = FindViewthing();
    if (!ent) return;
    modelslot_t* model = Mod_LoadByName(Cmd_ArgAt(1), false);
    if (!model) {
        Con_Write("Can't load %s\n", Cmd_ArgAt(1));
        return;
    }
    ent->set_float(EntityField::Frame, 0);
    const int index = PR_FloatToInt(ent->get_float(EntityField::ModelIndex));
    if (hostcmd_hooks.set_model_at && index >= 0 && index < kMaxModels)
        hostcmd_hooks.set_model_at(index, model);
}

// Jumps to a frame by number, clamped to the model's range: with 6 frames, 9 becomes 5 and -2
// becomes 0. Text that is not a number selects frame 0.
void Host_ViewframeCmd() {
    edict* ent = FindViewthing();
    if (!ent) return;
    modelslot_t* model = ViewthingModel(ent);
    if (!model) return;
    int frame = std::atoi(Cmd_ArgAt(1));
    if (frame >= model->frame_count) frame = LastFrame(model);
    if (frame < 0) frame = 0;
    ent->set_float(EntityField::Frame, static_cast<float>(frame));
}

void Host_ViewnextCmd() {
    StepFrame(1);
}

void Host_ViewprevCmd() {
    StepFrame(-1);
}
