// The system field words of an entity: the words of the program's field area that the engine
// reads and writes by number. A program may have as few as kMinEntityFields field words; the
// engine's accessors (edict.h) read a word beyond the program's count as 0 and drop writes to it.
#pragma once

enum class EntityField : int {
    ModelIndex = 0,
    AbsMin = 1,  // 1..3
    AbsMax = 4,  // 4..6
    LocalTime = 7,
    MoveType = 8,
    Solid = 9,
    Origin = 10,     // 10..12
    OldOrigin = 13,  // 13..15
    Velocity = 16,   // 16..18
    Angles = 19,     // 19..21 (20 is the yaw)
    Yaw = 20,
    Roll = 21,
    AngularVelocity = 22,  // 22..24 (23 is the yaw turn rate)
    PunchAngle = 25,       // 25..27
    ClassName = 28,
    Model = 29,
    Frame = 30,
    Skin = 31,
    Effects = 32,
    Mins = 33,  // 33..35
    Maxs = 36,  // 36..38
    Size = 39,  // 39..41
    Touch = 42,
    Use = 43,
    Think = 44,
    Blocked = 45,
    NextThink = 46,
    GroundEntity = 47,
    Health = 48,
    Frags = 49,  // also the native behaviours' speed
    NativeClass = 50,
    Weapon = 50,       // the player's weapon (the same word)
    WeaponModel = 51,  // string
    WeaponFrame = 52,
    CurrentAmmo = 53,
    AmmoShells = 54,  // 54..57: four ammunition counts
    AmmoNails = 55,
    AmmoRockets = 56,
    AmmoCells = 57,
    Items = 58,
    TakeDamage = 59,
    Chain = 60,
    ViewOffset = 62,  // 62..64
    AttackButton = 65,
    JumpButton = 67,
    Impulse = 68,
    FixAngle = 69,
    ViewAngles = 70,  // 70..72 (also an offset vector of the native behaviours)
    IdealPitch = 73,
    NetName = 74,
    Enemy = 75,
    Flags = 76,
    Colormap = 77,
    Team = 78,
    TeleportTime = 80,
    ArmorValue = 82,
    WaterLevel = 83,
    WaterType = 84,
    IdealYaw = 85,
    YawSpeed = 86,
    AimEntity = 87,
    GoalEntity = 88,
    SpawnFlags = 89,
    DamageTaken = 92,
    DamageSaved = 93,
    DamageInflictor = 94,
    Owner = 95,
    MoveDirection = 96,  // 96..98
    Message = 99,        // the world's level title
    Sounds = 100,        // the world's CD track
    Noise = 101,
    FadeMode = 110,
    Attraction = 111,
};

inline constexpr int kMinEntityFields = 105;

// Values of the solid word.
enum class SolidType : int { Not = 0, Trigger = 1, BBox = 2, SlideBox = 3, Bsp = 4, Corpse = 5 };

// Bits of the flags word.
enum class EntityFlag : int {
    Fly = 1,
    Swim = 2,
    Client = 8,
    InWater = 16,
    Monster = 32,
    GodMode = 64,
    NoTarget = 128,
    Item = 256,
    OnGround = 512,
    PartialGround = 1024,
    WaterJump = 2048,
};
