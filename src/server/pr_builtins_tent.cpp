// The temporary-entity builtins (slots 113, 116 and 418..431): one-off effects sent to every
// client in the unreliable datagram, a generic one whose payload follows its type and fixed ones
// with a type of their own.
#include "server/pr_builtins.h"

#include "core/console.h"
#include "core/message.h"
#include "net/protocol.h"
#include "server/vm/builtins.h"
#include "server/vm/edict.h"

namespace {

// Each builtin here builds one complete message in a local pf_message and hands it to
// PF_ToDatagram as its last step. A message opens with the two bytes of TempEntityHeader, and the
// payload must follow in exactly the order and widths the client reads for that type, because no
// length is written. Arguments come from the parameter block of the running game program. The
// table at the end ties slot numbers to functions, with the two templates instantiated once per
// effect type.
constexpr int kStaticFxByteCount = 5;

void PutCoords(sizebuf& m, const Vec3& v) {
    for (int i = 0; i < 3; ++i) MSG_PutCoord(m, v[i]);
}

// The program's `self` global holds an entity as a program value, so it is converted to a pointer
// before NUM_FOR_EDICT can turn it into an entity number.
edict* Self() {
    return PROG_TO_EDICT(PR_GlobalInt(GlobalWord::Self));
}

void TempEntityHeader(sizebuf& m, int type) {
    MSG_PutByte(m, Svc::TempEntity);
    MSG_PutByte(m, type);
}

// The payload is a version byte, two vectors from parameters 0 and 1, then five bytes from
// parameters 3 to 7.
void PF_staticfx() {
    if (!PF_DatagramHasRoom()) return;
    pf_message message;
    sizebuf& m = message.buffer;
    TempEntityHeader(m, TempEntity::StaticFx);
    MSG_PutByte(m, TempEntity::kStaticFxVersion);
    PutCoords(m, PR_ParmVector(0));
    PutCoords(m, PR_ParmVector(1));
    for (int i = 0; i < kStaticFxByteCount; ++i) MSG_PutByte(m, PF_IntParm(3 + i));
    PF_ToDatagram(message);
}

// These types carry an entity number before the first position and one more position after it.
// ModelBeam also carries the number, but its longer payload is handled apart.
bool IsBeam(int type) {
    return type == TempEntity::Lightning1 || type == TempEntity::Lightning2 ||
           type == TempEntity::Lightning3 || type == TempEntity::Beam || type == TempEntity::StarBeam;
}

// Parameter 0 is the type and parameter 1 a position that every type sends; what parameters 2 and
// up mean depends on the type. ParticleBlast, for example, sends vectors 1, 2 and 3, then bytes 4
// and 5.
void PF_tempentity() {
    if (!PF_DatagramHasRoom()) return;
    const int type = PF_IntParm(0);
    pf_message message;
    sizebuf& m = message.buffer;
    TempEntityHeader(m, type);
    // Beams are filed on the client by their entity: the calling entity owns them.
    if (IsBeam(type) || type == TempEntity::ModelBeam) MSG_PutShort(m, NUM_FOR_EDICT(Self()));
    PutCoords(m, PR_ParmVector(1));
    switch (type) {
        // These types are complete with the one position already written.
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
            PutCoords(m, PR_ParmVector(2));
            break;
        case TempEntity::Explosion2:
            MSG_PutByte(m, PF_IntParm(2));
            MSG_PutByte(m, PF_IntParm(3));
            break;
        // The last value goes out as a short, so it can exceed the 255 that a byte holds.
        case TempEntity::Snow:
        case TempEntity::Rain:
            PutCoords(m, PR_ParmVector(2));
            MSG_PutShort(m, PF_IntParm(3));
            break;
        case TempEntity::RailTrail:
        case TempEntity::Trails:
            PutCoords(m, PR_ParmVector(2));
            PutCoords(m, PR_ParmVector(3));
            break;
        case TempEntity::ModelBeam:
            PutCoords(m, PR_ParmVector(2));
            MSG_PutByte(m, PF_IntParm(3));
            MSG_PutString(m, PR_ParmString(4));
            break;
        case TempEntity::ParticleBlast:
            PutCoords(m, PR_ParmVector(2));
            PutCoords(m, PR_ParmVector(3));
            MSG_PutByte(m, PF_IntParm(4));
            MSG_PutByte(m, PF_IntParm(5));
            break;
        default:
            Con_Write("Unimplemented Builtin handling\n");
            break;
    }
    PF_ToDatagram(message);
}

// The type is a template argument, so each instance is a plain function without parameters, as the
// builtin table needs. The slot fixes the type, which leaves parameter 0 free for the position.
template <int Type>
void PointTempEntity() {
    pf_message message;
    sizebuf& m = message.buffer;
    TempEntityHeader(m, Type);
    PutCoords(m, PR_ParmVector(0));
    PF_ToDatagram(message);
}

// Produces the same bytes as the Explosion2 case of PF_tempentity, with every parameter one place
// lower.
void PF_te_explosion2() {
    pf_message message;
    sizebuf& m = message.buffer;
    TempEntityHeader(m, TempEntity::Explosion2);
    PutCoords(m, PR_ParmVector(0));
    MSG_PutByte(m, PF_IntParm(1));  // colour start
    MSG_PutByte(m, PF_IntParm(2));  // colour count
    PF_ToDatagram(message);
}

// The owner is the entity in parameter 0, not `self`, so a program can start a beam for another
// entity. The byte order matches the beam types of PF_tempentity.
template <int Type>
void BeamTempEntity() {
    pf_message message;
    sizebuf& m = message.buffer;
    TempEntityHeader(m, Type);
    MSG_PutShort(m, NUM_FOR_EDICT(PR_ParmEntity(0)));
    PutCoords(m, PR_ParmVector(1));
    PutCoords(m, PR_ParmVector(2));
    PF_ToDatagram(message);
}

// Each row carries its own slot number, so the slots may have gaps.
const builtin_row kTempEntityRows[] = {
    {113, "staticfx", PF_staticfx},
    {116, "tempentity", PF_tempentity},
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
};

}  // namespace

void PR_RegisterTempEntityBuiltins() {
    PR_RegisterBuiltins(kTempEntityRows);
}
