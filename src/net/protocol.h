// The game protocol between server and client: message codes in both directions, the bits
// of the entity update, of the client data and of the sound message, and the temporary-entity
// types. The server writes these; the client reads them. Constants only.
#pragma once

#include <cstdint>

// Server-to-client message codes. A byte with bit 7 set is not a code but an entity update.
namespace Svc {
enum : int {
    Bad = 0,
    Nop = 1,
    Disconnect = 2,
    UpdateStat = 3,  // byte stat, long value
    Version = 4,     // long protocol
    SetView = 5,     // short entity
    Sound = 6,       // see SoundBit
    Time = 7,        // float level time
    Print = 8,       // string
    StuffText = 9,   // string, appended to the command buffer
    SetAngle = 10,   // angle x3
    ServerInfo = 11,
    LightStyle = 12,    // byte style, string
    UpdateName = 13,    // byte player, string
    UpdateFrags = 14,   // byte player, short frags
    ClientData = 15,    // see ClientDataBit
    StopSound = 16,     // short (entity << 3 | channel)
    UpdateColors = 17,  // byte player, byte colours
    Particle = 18,      // coord x3, char x3 direction * 16, byte count, byte colour
    Damage = 19,        // byte armour, byte blood, coord x3 source
    SpawnStatic = 20,
    SpawnBinary = 21,  // obsolete: illegible
    SpawnBaseline = 22,
    TempEntity = 23,  // byte TempEntity type, then its data
    SetPause = 24,
    SignonNum = 25,
    CenterPrint = 26,
    KilledMonster = 27,
    FoundSecret = 28,
    SpawnStaticSound = 29,  // coord x3, byte sound, byte volume, byte attenuation * 64
    Intermission = 30,
    Finale = 31,
    CdTrack = 32,  // byte track, byte loop track
    SellScreen = 33,
    CutScene = 34,
    ShowLmp = 35,  // string tag, string picture, short x, short y
    HideLmp = 36,  // string tag
    SkyBox = 37,
    ChangeFov = 38,
    Rexec = 39,             // string run at once as one console line
    MoveLmp = 40,           // illegible
    UpdateLmp = 41,         // byte origin code, then as ShowLmp
    ShowLmpExtended = 42,   // byte origin, tag, picture, x, y, byte kind, count, step x, step y
    PlaceLmp = 43,          // string tag, byte origin code, short x, short y
    ChangeLmpPicture = 44,  // string tag, string picture
    SpawnStaticAlpha = 45,  // as SpawnStatic, then byte alpha
    SoundCompact = 46,      // byte sound, coord x3 (entity 0, channel 0, full volume, attenuation 1)
};
inline constexpr int kLast = SoundCompact;
}  // namespace Svc

// Client-to-server message codes.
namespace Clc {
enum : int {
    Bad = 0,
    Nop = 1,
    Disconnect = 2,
    Move = 3,       // float time, 3 angles, short forward, side, up, byte buttons, byte impulse
    StringCmd = 4,  // string
};
}  // namespace Clc

// Bits of the client's button byte in a move command.
namespace MoveButton {
enum : int {
    Attack = 0x01,
    Jump = 0x02,
    Button3 = 0x04,  // then 0x08 .. 0x80 for buttons 4 .. 8
};
inline constexpr int kExtraButtons = 6;  // "button3" .. "button8"
}  // namespace MoveButton

// Bits of an entity update. The first byte always carries Signal; MoreBits announces a second
// byte, Extend1 a third and Extend2 a fourth.
namespace UpdateBit {
enum : std::uint32_t {
    MoreBits = 0x1,
    Origin1 = 0x2,
    Origin2 = 0x4,
    Origin3 = 0x8,
    Angle2 = 0x10,
    NoLerp = 0x20,  // a step-moving entity: no interpolation, no data
    Frame = 0x40,
    Signal = 0x80,
    Angle1 = 0x100,
    Angle3 = 0x200,
    Model = 0x400,
    Colormap = 0x800,
    Skin = 0x1000,
    Effects = 0x2000,
    LongEntity = 0x4000,
    Extend1 = 0x8000,
    Scale = 0x10000,
    Alpha = 0x20000,
    GlowSize = 0x40000,
    GlowRed = 0x80000,  // the engine class when the glow size is -1
    GlowGreen = 0x100000,
    GlowBlue = 0x200000,
    FrameHigh = 0x400000,
    Extend2 = 0x800000,
};
inline constexpr std::uint32_t kGlowAll = GlowSize | GlowRed | GlowGreen | GlowBlue;
}  // namespace UpdateBit

// Bits of the client-data message.
namespace ClientDataBit {
enum : int {
    ViewHeight = 0x1,
    IdealPitch = 0x2,
    Punch1 = 0x4,      // << axis
    Velocity1 = 0x20,  // << axis
    Items = 0x200,     // always set; the items follow in every message
    OnGround = 0x400,
    InWater = 0x800,
    WeaponFrame = 0x1000,
    Armor = 0x2000,
    Weapon = 0x4000,  // always set by the server
};
}  // namespace ClientDataBit

// The view height that the client data leaves out.
inline constexpr int kDefaultViewHeight = 22;

// Bits of the sound message's field mask, and the values a missing field stands for.
namespace SoundBit {
enum : int {
    Volume = 0x1,
    Attenuation = 0x2,
};
}  // namespace SoundBit
inline constexpr int kDefaultSoundVolume = 255;
inline constexpr float kDefaultSoundAttenuation = 1.0f;
inline constexpr int kSoundChannelBits = 3;  // short = entity << 3 | channel
inline constexpr int kMaxSoundChannel = 7;

// The player statistics carried by Svc::UpdateStat and the client data.
namespace Stat {
enum : int {
    Health = 0,
    Frags = 1,
    Weapon = 2,
    Ammo = 3,
    Armor = 4,
    WeaponFrame = 5,
    Shells = 6,
    Nails = 7,
    Rockets = 8,
    Cells = 9,
    ActiveWeapon = 10,
    TotalSecrets = 11,
    TotalMonsters = 12,
    Secrets = 13,
    Monsters = 14,
};
}  // namespace Stat

// The bits of the client data's items word, by number. The add-on packs give some of the
// higher bits items of their own. The active weapon is sent as its item's mask.
namespace ItemBit {
enum : int {
    Shotgun = 0,
    SuperShotgun = 1,
    Nailgun = 2,
    SuperNailgun = 3,
    GrenadeLauncher = 4,
    RocketLauncher = 5,
    Lightning = 6,
    TavrenicMjolnir = 7,
    Shells = 8,
    Axe = 12,
    Armor1 = 13,
    Armor2 = 14,
    Armor3 = 15,
    TavrenicProximity = 16,
    Key1 = 17,
    Key2 = 18,
    Invisibility = 19,
    Invulnerability = 20,
    Suit = 21,
    Quad = 22,
    TavrenicLaser = 23,
    SkarnArmor1 = 23,
    TavrenicWetsuit = 24,
    TavrenicShield = 25,
    Sigil1 = 28,
    SkarnShield = 29,
};
}  // namespace ItemBit

// The mask of item bit `bit` in the items word.
constexpr int ItemMask(int bit) {
    return static_cast<int>(1u << bit);
}

// Engine classes: the number an entity update carries in its glow words (a glow size of -1,
// then the class in place of the red glow) that picks the client's extended effects and the
// way the renderer draws the entity. Map spawning sets Spark and the classes from Vehicle on
// (the server's edict header holds them); a program may send any number, and the client
// ignores those it does not know.
enum class EngineClass : int {
    None = 0,
    SpinPitch = 1,
    SpinRoll = 2,
    SpinYaw = 3,
    SpinAll = 4,
    Bob = 5,
    Snow = 6,
    Snow2 = 7,
    Embers = 8,
    Dust = 9,
    SmokeField = 10,
    Fire = 11,
    SinkDeep = 12,  // bobs below its place
    Sink = 13,
    Drip = 14,
    Ash = 15,
    SmokeTrail = 16,
    FallingSmokeTrail = 17,
    Fire2 = 18,
    BubbleTrail = 19,
    Hidden = 20,  // never drawn
    FireBall = 21,
    FlickerLight = 27,
    SmokeColumn1 = 28,
    BrightShade = 29,  // lit as if by full light
    DarkShade = 30,
    NoDepth = 32,  // a sprite drawn over everything
    SmokeColumn3 = 33,
    SmokeColumn2 = 34,
    FlameLight = 36,
    BlueFlame = 37,
    StretchedTrail = 48,  // its grenade trail stretches along one axis
    SmallWhiteFlare = 49,
    LargeWhiteFlare = 50,
    ViewPlaced = 51,   // the weapon model, placed like any entity
    NoDepthSeen = 52,  // a sprite drawn over everything while in sight
    Spark = 53,        // a piece thrown by a "misc_spark"; a glowing tracer follows it
    FadedOut = 54,     // not drawn: faded out by distance
    Vehicle = 55,      // "func_vehicle1" and "func_floathing": bobs with a phase of its own
    Glass = 56,        // "func_glass": translucent, with the chrome layer
    Ice = 57,          // "func_ice": translucent, with the environment-map layer
    WaterWall = 58,    // "func_waterwall": translucent
};

// The game type of the server information.
enum class GameType : int { CoopOrSingle = 0, Deathmatch = 1 };

// Sign-on stages of a connecting client. The server moves it on with Svc::SignonNum and the
// stage (the last one, Done, the client reaches by itself at the first entity update); the
// client answers each stage with the command it is named for.
namespace Signon {
enum : int {
    None = 0,      // connected, nothing received yet
    Prespawn = 1,  // the server information arrived; the client asks for "prespawn"
    Spawn = 2,     // the level's sign-on data arrived; the client sends its name and "spawn"
    Begin = 3,     // the player's state arrived; the client sends "begin"
    Done = 4,      // in the game: moves are sent and the view is drawn
};
}  // namespace Signon
// Protocol versions of the server information: the standard messages, and the compact ones
// the server switches a client to when it asks with kProtocolUpgradeRequest.
inline constexpr int kProtocolStandard = 15;
inline constexpr int kProtocolCompact = 16;
// The string command a client sends to ask for the compact protocol.
inline constexpr const char* kProtocolUpgradeRequest = "upgrade ProtoUp1\n";

// Temporary-entity types (after Svc::TempEntity).
namespace TempEntity {
enum : int {
    Spike = 0,
    SuperSpike = 1,
    GunShot = 2,
    Explosion = 3,
    TarExplosion = 4,
    Lightning1 = 5,  // beam: short entity, coord x3 start, coord x3 end
    Lightning2 = 6,
    WizSpike = 7,
    KnightSpike = 8,
    Lightning3 = 9,
    LavaSplash = 10,
    Teleport = 11,
    Explosion2 = 12,  // V1, byte colour start, byte colour count
    Beam = 13,
    Snow = 14,  // V1, V2, short count
    Rain = 15,
    Plasma = 16,
    RailTrail = 17,  // V1, V2, V3
    CustomFx = 18,   // V1, V2, V3, six bytes
    ExplosionSmall = 19,
    ExplosionSmall2 = 20,
    ExplosionSmall3 = 21,
    AlienExplosion = 22,
    NetworkFirst = 23,  // 23 .. 45: read by the effects program
    NetworkLast = 45,
    Trails = 46,     // V1, V2, V3
    StarBeam = 47,   // beam: short entity, coord x3 start, coord x3 end
    ModelBeam = 48,  // short entity, coord x3 start, coord x3 end, byte flags, string model
    StaticFx = 49,   // byte version, coord x6, five bytes
    Implosion = 50,
    StaticFog = 51,
    ParticleBlast = 52,  // V1, V2, V3, byte, byte
};
inline constexpr int kCount = ParticleBlast + 1;
inline constexpr int kLast = ParticleBlast;
inline constexpr int kStaticFxVersion = 1;
}  // namespace TempEntity
