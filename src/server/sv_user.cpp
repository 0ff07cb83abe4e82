// Client messages on the server, and the player's movement from its move commands.
#include "server/sv_user.h"

#include "core/cmd.h"
#include "core/console.h"
#include "core/host_clock.h"
#include "core/message.h"
#include "core/strings.h"
#include "net/net.h"
#include "net/protocol.h"
#include "os/terminal.h"
#include "server/server.h"
#include "server/sv_clients.h"
#include "server/sv_main.h"
#include "server/sv_phys.h"
#include "server/vm/edict.h"
#include "server/vm/extension_fields.h"
#include "server/vm/interpreter.h"
#include "server/world.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

sv_user_hooks_t sv_user_hooks;

namespace {

constexpr int kExecBufferSize = 1024;
// Punch length lost per second: a 0.05 second frame takes 0.5 off.
constexpr float kPunchDecay = 10.0f;
constexpr float kRollFactor = 4.0f;
// The body leans by a third of the view pitch with the sign turned: a view pitch of 30 gives an
// entity pitch of -10.
constexpr float kPitchFactor = -0.33333334f;
constexpr float kSinkSpeed = 60.0f;
constexpr float kWaterSpeedFactor = 0.7f;
constexpr float kAirAccelerateLimit = 30.0f;
constexpr float kEdgeProbeAhead = 16.0f;
constexpr float kEdgeProbeDepth = 34.0f;
// Compared with the squared length, so it stands for a speed of 0.01 units per second.
constexpr float kStopVelocitySquared = 0.0001f;
constexpr float kPitchProbeStep = 12.0f;
constexpr float kPitchProbeDepth = 160.0f;
constexpr int kPitchProbeFirst = 3;
constexpr int kPitchProbeLast = 8;
constexpr float kPitchStepTolerance = 0.1f;
constexpr int kSwimLevel = 2;
// A ping sample comes from the time the client says it sent the move: a clock that is not a
// number, or one that far off, measures nothing ("ping" prints samples in milliseconds).
constexpr double kPingSampleLimit = 1000.0;

// The commands a client may run on the server.
constexpr const char* kClientCommands[] = {
    "status",   "god",  "notarget", "fly",  "name",  "noclip",  "say",
    "say_team", "tell", "color",    "kill", "pause", "spawn",   "begin",
    "prespawn", "kick", "ping",     "give", "ban",   "upgrade", "kcexec",
};

// The movement state of the player being moved.
struct move_state {
    edict* player;
    // Read only, for the ledge probe in UserFriction; the position itself is not moved here.
    Vec3 origin;
    Vec3 velocity;
    // Taken from the edict's flag before the move and chooses between friction with full
    // acceleration and air control.
    bool onground;
    usercmd_t cmd;
    Vec3 angles;
};

bool Finite(const Vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Slows a player on the ground in proportion to its horizontal speed. With sv_stopspeed 100, a
// friction of 4 and a 0.05 second frame, speed 50 loses 0.05 x 100 x 4 = 20, so the velocity is
// scaled by 30 / 50.
void UserFriction(move_state& m) {
    const float speed = Math_LengthXY(m.velocity);
    // Returning here keeps the divisions by speed below away from zero; the vertical speed is left
    // alone.
    if (speed < 1) {
        m.velocity.x = 0;
        m.velocity.y = 0;
        return;
    }
    // The probe starts 16 units ahead in the direction of travel, at the height of the player's
    // feet, and goes 34 units down. A trace that hits nothing means a drop lies ahead, and
    // edgefriction then multiplies the friction.
    Vec3 start = m.origin + Vec3{m.velocity.x, m.velocity.y, 0} / speed * kEdgeProbeAhead;
    start.z = m.origin.z + m.player->get_vector(EntityField::Mins).z;
    Vec3 stop = start;
    stop.z -= kEdgeProbeDepth;
    const tracehit trace = SV_Trace(start, Vec3{}, Vec3{}, stop, TraceType::NoMonsters, m.player);
    const float friction =
        trace.fraction == 1.0f ? sv_friction.value * edgefriction.value : sv_friction.value;

    // Below sv_stopspeed the loss no longer shrinks with the speed, so a slow player comes to a
    // full stop instead of creeping ever slower.
    const float control = speed < sv_stopspeed.value ? sv_stopspeed.value : speed;
    float newspeed = speed - SV_FrameTime() * control * friction;
    if (newspeed <= 0) {
        m.velocity = Vec3{};
        return;
    }
    m.velocity *= newspeed / speed;
}

// Adds only the speed still missing along wishdir, a unit vector; speed across it is neither
// counted nor reduced. With wishspeed 320 and 300 already along wishdir, at most 20 is added,
// however large the acceleration step is.
void Accelerate(move_state& m, const Vec3& wishdir, float wishspeed) {
    const float add = wishspeed - Dot(m.velocity, wishdir);
    if (add <= 0) return;
    float step = sv_accelerate.value * wishspeed * SV_FrameTime();
    if (step > add) step = add;
    m.velocity += wishdir * step;
}

// Like Accelerate, but the speed wanted along the wish is capped at 30 while the step still grows
// with the full wishspeed. So a player in the air steers quickly yet gains nothing in a direction
// where it already moves at 30 or more. The wish comes by value because it is made a unit vector
// here.
void AirAccelerate(move_state& m, Vec3 wish, float wishspeed) {
    float limited = Math_MakeUnit(wish);
    if (limited > kAirAccelerateLimit) limited = kAirAccelerateLimit;
    const float add = limited - Dot(m.velocity, wish);
    if (add <= 0) return;
    float step = sv_accelerate.value * wishspeed * SV_FrameTime();
    if (step > add) step = add;
    m.velocity += wish * step;
}

void WaterMove(move_state& m) {
    Vec3 forward, right, up;
    // The full view angles are used, pitch included, so swimming forward follows the view up or
    // down; AirMove takes the yaw alone.
    Math_AnglesToVectors(m.player->get_vector(EntityField::ViewAngles), &forward, &right, &up);
    Vec3 wish = forward * m.cmd.forwardmove + right * m.cmd.sidemove;
    // Without any input the player drifts down at 60 units per second instead of hanging still.
    if (!m.cmd.forwardmove && !m.cmd.sidemove && !m.cmd.upmove)
        wish.z -= kSinkSpeed;
    else
        wish.z += m.cmd.upmove;

    float wishspeed = Math_Length(wish);
    if (wishspeed > sv_maxspeed.value) {
        wish *= sv_maxspeed.value / wishspeed;
        wishspeed = sv_maxspeed.value;
    }
    // Applied after the cap, so with sv_maxspeed 320 the fastest swim is 224.
    wishspeed *= kWaterSpeedFactor;

    // Water friction works on all three axes and needs no ground. The reduced speed is kept in
    // newspeed because the acceleration below is measured against it.
    const float speed = Math_Length(m.velocity);
    float newspeed = 0;
    if (speed) {
        newspeed = speed - SV_FrameTime() * speed * sv_friction.value;
        if (newspeed <= 0) {
            newspeed = 0;
            m.velocity = Vec3{};
        } else {
            m.velocity *= newspeed / speed;
        }
    }
    if (!wishspeed) return;
    // This compares plain speeds, not the part along the wish as Accelerate does: a player already
    // at the wanted speed gains nothing in a new direction until friction has slowed it.
    const float add = wishspeed - newspeed;
    if (add <= 0) return;
    Math_MakeUnit(wish);
    float step = sv_accelerate.value * wishspeed * SV_FrameTime();
    if (step > add) step = add;
    m.velocity += wish * step;
}

// Handles walking, falling and flying, and also noclip; SV_ApplyMoveCommand sends here whatever is
// neither a water jump nor a swim.
void AirMove(move_state& m) {
    Vec3 forward, right, up;
    // Only the yaw counts, so looking up or down does not shorten the forward move.
    Math_AnglesToVectors(Vec3{0, m.angles.y, 0}, &forward, &right, &up);
    float fmove = m.cmd.forwardmove;
    const float smove = m.cmd.sidemove;
    // Just out of a teleporter the player cannot back into it again.
    if (sv.time < m.player->get_float(EntityField::TeleportTime) && fmove < 0) fmove = 0;

    Vec3 wish = forward * fmove + right * smove;
    const MoveType type = SV_MoveTypeOf(m.player);
    // A walker gets no vertical wish, since its upward and downward speed comes from elsewhere;
    // other movement types take upmove directly.
    wish.z = type == MoveType::Walk ? 0.0f : m.cmd.upmove;
    // The copy becomes the unit direction while wish keeps its length, which the noclip and air
    // branches need.
    Vec3 wishdir = wish;
    float wishspeed = Math_MakeUnit(wishdir);
    if (wishspeed > sv_maxspeed.value) {
        wish *= sv_maxspeed.value / wishspeed;
        wishspeed = sv_maxspeed.value;
    }

    if (type == MoveType::NoClip) {
        // Noclip takes the wish as its velocity, with no friction or acceleration, so it stops in
        // the same frame as the input.
        m.velocity = wish;
    } else if (m.onground) {
        UserFriction(m);
        Accelerate(m, wishdir, wishspeed);
    } else {
        AirAccelerate(m, wish, wishspeed);
    }
}

// Shortens the punch while keeping its direction. The stop at zero keeps a long frame from turning
// the kick round.
void DecayPunch(edict* player) {
    Vec3 punch = player->get_vector(EntityField::PunchAngle);
    float length = Math_MakeUnit(punch);
    length -= kPunchDecay * SV_FrameTime();
    if (length < 0) length = 0;
    player->set_vector(EntityField::PunchAngle, punch * length);
}

void SetButtons(edict* player, int buttons) {
    player->set_float(EntityField::AttackButton, (buttons & MoveButton::Attack) ? 1.0f : 0.0f);
    player->set_float(EntityField::JumpButton, (buttons & MoveButton::Jump) ? 1.0f : 0.0f);
    for (int i = 0; i < MoveButton::kExtraButtons; ++i) {
        // A zero entry names no field, so that button is not passed on.
        if (!pr_ext.button[i]) continue;
        // The extra buttons occupy consecutive bits from Button3 upwards, so index 0 tests Button3
        // and index 1 the next higher bit.
        player->set_extension(pr_ext.button[i], (buttons & (MoveButton::Button3 << i)) ? 1.0f : 0.0f);
    }
}

void RunClientString(const char* line) {
    if (SV_ClientMayRun(line))
        Cmd_RunLine(line, CmdSource::Client);
    else
        Con_DevWrite("%s tried to %s\n", host_client->name, line);
}

}  // namespace

// Tokenizing replaces the current command arguments, so a caller that still needs the earlier ones
// must read them first. A line without words is refused.
bool SV_ClientMayRun(const char* line) {
    Cmd_Tokenize(line);
    if (Cmd_ArgCount() == 0) return false;
    const char* word = Cmd_ArgAt(0);
    for (const char* name : kClientCommands)
        if (Com_StrCompareNoCase(word, name) == 0) return true;
    return false;
}

// The reads follow the order of the fields in the message: time, three angles, three moves,
// buttons, impulse. Changing that order, or skipping a read, shifts everything after it.
void SV_ReadMoveCommand(usercmd_t& cmd) {
    svclient& client = *host_client;
    const float sent_time = MSG_GetFloat();
    const double ping = sv.time - sent_time;
    // A ring of the last kNumPingTimes samples: num_pings keeps counting and its remainder picks
    // the oldest entry to overwrite. A move sent at 12.25 and read at 12.5 stores 0.25.
    client.ping_times[client.num_pings % kNumPingTimes] =
        std::fabs(ping) < kPingSampleLimit ? static_cast<float>(ping) : 0.0f;
    client.num_pings++;

    // Held apart until the whole message has been read and the numbers are known to be finite, so
    // a bad angle leaves the previous view in place.
    Vec3 angles;
    for (int i = 0; i < 3; ++i) angles[i] = impaim.value ? MSG_GetFloat() : MSG_GetAngle();
    cmd.forwardmove = static_cast<float>(MSG_GetShort());
    cmd.sidemove = static_cast<float>(MSG_GetShort());
    cmd.upmove = static_cast<float>(MSG_GetShort());
    const int buttons = MSG_GetByte();
    const int impulse = MSG_GetByte();
    if (msg_badread) return;  // the caller drops the client

    edict* player = served_player;
    if (Finite(angles)) {
        cmd.viewangles = angles;
        if (player) player->set_vector(EntityField::ViewAngles, angles);
    }
    if (!player) return;
    SetButtons(player, buttons);
    // Zero is not stored, so a later move without an impulse does not wipe out one the program has
    // yet to handle.
    if (impulse) player->set_float(EntityField::Impulse, static_cast<float>(impulse));
}

// The outer loop takes messages until none is waiting; the inner one takes commands from a single
// message. Both work on host_client, which the caller must set.
bool SV_ReadClientMessage() {
    for (;;) {
        const int received = NET_GetMessage(host_client->netconnection);
        if (received == kNetLost) {
            Sys_ConsolePrint("SV_ReadClientMessage: NET_GetMessage failed\n");
            return false;
        }
        if (received == kNetNothing) return true;

        MSG_StartReading();
        for (bool more = true; more;) {
            // Checked before each command because a string command that has just run may have
            // ended this client's connection.
            if (!host_client->active) return false;
            if (msg_badread) {
                Sys_ConsolePrint("SV_ReadClientMessage: badread\n");
                return false;
            }
            const int code = MSG_GetChar();
            switch (code) {
                // A read of -1 ends this message, and the outer loop asks for the next one.
                case -1:
                    more = false;
                    break;
                case Clc::Nop:
                    Sys_ConsolePrint("clc_nop\n");
                    break;
                case Clc::Disconnect:
                    return false;
                case Clc::Move:
                    SV_ReadMoveCommand(host_client->cmd);
                    break;
                case Clc::StringCmd: {
                    const char* text = MSG_GetString();
                    // This leaves only the switch; the check at the top of the loop then reports
                    // the bad read and gives up the client. A move cut short ends the same way.
                    if (msg_badread) break;
                    char line[kMaxMessageString];
                    // The command runs on a copy of its own, not on the text the message reader
                    // returned.
                    Com_StrCopyTo(line, text);
                    RunClientString(line);
                    break;
                }
                default:
                    Sys_ConsolePrint("SV_ReadClientMessage: unknown command char, val %d\n", code);
                    return false;
            }
        }
    }
}

// Sets host_client and served_player for each client in turn, as the reading and movement
// functions take their subject from these two globals.
void SV_ProcessClients() {
    for (int i = 0; i < svs.maxclients; ++i) {
        host_client = &svs.clients[i];
        if (!host_client->active) continue;
        served_player = host_client->player;
        if (!SV_ReadClientMessage()) {
            SV_RemoveClient(false);
            continue;
        }
        if (!host_client->spawned) {
            // Moves sent before the spawn are thrown away, so the player does not enter the game
            // with an old command still in force.
            host_client->cmd = usercmd_t{};
            continue;
        }
        // With a single client slot, movement also waits while the keys go elsewhere than the
        // game; with more slots it goes on. Messages have been read by now in either case, so a
        // pause does not hold them up.
        const bool keys_to_game = !sv_user_hooks.keys_to_game || sv_user_hooks.keys_to_game();
        if (sv.paused || !(svs.maxclients > 1 || keys_to_game)) continue;
        SV_ApplyMoveCommand();
        edict* player = served_player;
        const Vec3 velocity = player->get_vector(EntityField::Velocity);
        if (Dot(velocity, velocity) < kStopVelocitySquared) player->set_vector(EntityField::Velocity, Vec3{});
    }
    // Cleared so that later code does not act on the last client by mistake; SV_ExecOnClient, for
    // one, tests for null.
    host_client = nullptr;
    served_player = nullptr;
}

// Works on a copy of the movement state and stores the velocity once at the end. The angles come
// first, because AirMove takes its yaw from them.
void SV_ApplyMoveCommand() {
    edict* player = served_player;
    if (!player || !host_client) return;
    if (SV_MoveTypeOf(player) == MoveType::None) return;

    move_state m{};
    m.player = player;
    m.onground = player->has_flag(EntityFlag::OnGround);
    // Comes before the health test so that the kick also fades for a dead player.
    DecayPunch(player);
    if (player->get_float(EntityField::Health) <= 0) return;

    m.cmd = host_client->cmd;
    m.origin = player->get_vector(EntityField::Origin);
    m.velocity = player->get_vector(EntityField::Velocity);
    m.angles = player->get_vector(EntityField::Angles);
    const Vec3 view = player->get_vector(EntityField::ViewAngles);
    const Vec3 punch = player->get_vector(EntityField::PunchAngle);
    // The roll is worked out from the angles stored earlier, before the new pitch and yaw replace
    // them.
    m.angles.z = View_RollAngle(m.angles, m.velocity) * kRollFactor;
    // While FixAngle is set the entity's own pitch and yaw stand, and the client's view does not
    // override them.
    if (!player->get_float(EntityField::FixAngle)) {
        m.angles.x = (view.x + punch.x) * kPitchFactor;
        m.angles.y = view.y + punch.y;
    }
    player->set_vector(EntityField::Angles, m.angles);

    // During a water jump the move command is ignored: the horizontal velocity is held at
    // MoveDirection until the time runs out or the player is out of the water. The vertical
    // velocity is kept.
    if (player->has_flag(EntityFlag::WaterJump)) {
        if (sv.time > player->get_float(EntityField::TeleportTime) ||
            !player->get_float(EntityField::WaterLevel)) {
            player->clear_flag(EntityFlag::WaterJump);
            // AirMove refuses backward movement until TeleportTime, so a jump that ends early must
            // clear it.
            player->set_float(EntityField::TeleportTime, 0);
        }
        const Vec3 direction = player->get_vector(EntityField::MoveDirection);
        m.velocity.x = direction.x;
        m.velocity.y = direction.y;
    } else if (player->get_float(EntityField::WaterLevel) >= kSwimLevel &&
               SV_MoveTypeOf(player) != MoveType::NoClip) {
        WaterMove(m);
    } else {
        AirMove(m);
    }
    player->set_vector(EntityField::Velocity, m.velocity);
}

// Measures the floor at six points 36 to 96 units ahead and sets a pitch only for an even slope or
// flat ground; otherwise the earlier value stays.
void SV_ComputeIdealPitch() {
    edict* player = served_player;
    if (!player || !player->has_flag(EntityFlag::OnGround)) return;

    const float yaw = player->get_float(EntityField::Yaw) * math_deg_to_rad;
    const Vec3 origin = player->get_vector(EntityField::Origin);
    const float view_height = player->get_vector(EntityField::ViewOffset).z;
    constexpr int kProbes = kPitchProbeLast - kPitchProbeFirst + 1;
    float heights[kProbes];
    for (int i = 0; i < kProbes; ++i) {
        const float reach = kPitchProbeStep * static_cast<float>(kPitchProbeFirst + i);
        const Vec3 top{origin.x + std::cos(yaw) * reach, origin.y + std::sin(yaw) * reach,
                       origin.z + view_height};
        const Vec3 bottom{top.x, top.y, top.z - kPitchProbeDepth};
        const tracehit trace = SV_Trace(top, Vec3{}, Vec3{}, bottom, TraceType::NoMonsters, player);
        // The probe began inside a wall or found no floor within 160 units, so there is no slope
        // to follow.
        if (trace.allsolid || trace.fraction == 1.0f) return;
        // With the top at 100 and a fraction of 0.5 the floor lies at 100 - 80 = 20.
        heights[i] = top.z + trace.fraction * (bottom.z - top.z);
    }

    float direction = 0;
    int steps = 0;
    for (int i = 1; i < kProbes; ++i) {
        // Cutting off the fraction makes differences below one unit count as level.
        const float step = std::trunc(heights[i] - heights[i - 1]);
        if (step == 0) continue;
        // Two unequal steps, such as 8 and then 16, or up and then down, are no steady slope.
        if (direction && std::fabs(step - direction) > kPitchStepTolerance) return;
        ++steps;
        direction = step;
    }
    if (!direction) {
        player->set_float(EntityField::IdealPitch, 0);
        return;
    }
    // A single step is a kerb, not a slope, so the pitch is left alone.
    if (steps < 2) return;
    // Rising ground gives a negative pitch: steps of 8 with a scale of 0.5 store -4.
    player->set_float(EntityField::IdealPitch, -direction * sv_idealpitchscale.value);
}

void SV_ExecOnClient(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = Com_VFormat(kExecBufferSize, format, args);
    va_end(args);
    // Tested after va_end, so the argument list is closed on this path too.
    if (!host_client) return;
    MSG_PutByte(host_client->message, Svc::Rexec);
    MSG_PutString(host_client->message, text.c_str());
}
